#pragma once

#include "app/win/WinHandles.h"

namespace app::win {

// The picture in the executable's RCDATA resource AResourceId (any format the system's imaging
// component reads, JPEG among them) as a 24-bit bitmap; none when the resource is missing or
// cannot be read. Its pixels are those of 96 DPI: at APixelsPerInch it is scaled to match, and
// at 96 left as it is. The calling thread must have COM.
[[nodiscard]] TBitmap LoadResourceImage(int AResourceId, int APixelsPerInch = 96);

}  // namespace app::win
