#pragma once

#include <QLocale>

#include "app/UpdateLog.h"

namespace app {

// The date and time settings of a Qt locale, in the terms the update log formats with; for one
// without a pattern of its own (C, POSIX, C.UTF-8, none), year-first numbers and a 24-hour clock
// ("2026-12-13 22:18:21").
[[nodiscard]] TLocaleTimeSettings ReadTimeSettings(const QLocale& ALocale);

}  // namespace app
