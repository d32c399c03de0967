#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/UpdateLog.h"
#include "update/RunHost.h"

namespace app {

// The run's messages, which the window shows as message boxes.
using update::TMessageBox;
using update::TMessageButtons;
using update::TMessageIcon;
using update::TMessageOwner;
using update::TModalResult;

enum class TWizardLabel { AppTitle, DBVersionInfo, DebugMode };

// What the wizard needs of the window toolkit, all called on the window's thread but
// RunOnWindowThread. The Qt and the Win32 windows implement it; tests use a fake.
class TWizardScreen {
public:
  virtual ~TWizardScreen() = default;

  virtual void SetActivePage(int APageIndex) = 0;
  [[nodiscard]] virtual int ActivePage() const = 0;
  virtual void SetNextEnabled(bool AEnabled) = 0;
  virtual void SetLabelText(TWizardLabel ALabel, const std::string& AText) = 0;
  // The title label's font: the window font enlarged by APointsLarger, bold or not.
  virtual void SetTitleFont(int APointsLarger, bool ABold) = 0;
  virtual void SetDBFileText(const std::string& AText) = 0;
  virtual void SetCancelCaption(const std::string& ACaption) = 0;
  // Runs the file-open dialog; the full path of the chosen file, or none when cancelled.
  [[nodiscard]] virtual std::optional<std::string> RunOpenDialog() = 0;
  virtual TModalResult ShowMessageBox(const TMessageBox& ABox) = 0;
  virtual void AppendLogLine(const std::string& ALine) = 0;
  // The progress bar of the update page: shown with ADone of ATotal, or hidden.
  virtual void ShowProgress(std::uint64_t ADone, std::uint64_t ATotal) = 0;
  virtual void HideProgress() = 0;
  // Queues ATask to run on the window's thread, from its message loop, after the tasks queued
  // before it; callable from any thread, and returns at once. A task queued while the window
  // goes away may never run.
  virtual void RunOnWindowThread(std::function<void()> ATask) = 0;
  // Asks the window to close; closing goes through the wizard's close query.
  virtual void CloseWindow() = 0;
  // Ends the application without showing the window any further.
  virtual void Terminate() = 0;
  // The user's regional settings for dates and times, read now.
  [[nodiscard]] virtual TLocaleTimeSettings ReadLocaleTimeSettings() const = 0;
};

}  // namespace app
