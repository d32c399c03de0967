#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/WizardScreen.h"

namespace app::testing {

// What the fake screen shows, and how the user answers.
struct TScreenRecord {
  int Page = -1;
  bool NextEnabled = true;
  std::map<TWizardLabel, std::string> Labels;
  int TitlePointsLarger = 0;
  bool TitleBold = false;
  std::string DBFileText;
  std::string CancelCaption = "Отмена";
  std::deque<std::optional<std::string>> DialogAnswers;
  std::deque<TModalResult> BoxAnswers;  // an empty queue answers Yes (or Ok)
  std::vector<TMessageBox> Boxes;
  std::vector<std::string> Log;
  int CloseRequests = 0;
  bool Terminated = false;
  TLocaleTimeSettings TimeSettings;
  std::function<void(const TMessageBox&)> OnBox;  // runs while a box is "shown"
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Progress;
  bool ProgressVisible = false;
  std::function<void()> OnTask;  // after each queued task: what the user does meanwhile
};

// A screen that remembers what the wizard showed and answers dialogs and boxes from queues. The
// test's thread plays the window's: what other threads queue for it runs in RunTasksUntil.
class TFakeScreen : public TWizardScreen, public TScreenRecord {
public:
  // Forgets what was shown and queued, as a new window would.
  void Reset() {
    static_cast<TScreenRecord&>(*this) = TScreenRecord{};
    const std::lock_guard Lock(FTasksMutex);
    FTasks.clear();
  }

  void SetActivePage(int APageIndex) override { Page = APageIndex; }
  [[nodiscard]] int ActivePage() const override { return Page; }
  void SetNextEnabled(bool AEnabled) override { NextEnabled = AEnabled; }
  void SetLabelText(TWizardLabel ALabel, const std::string& AText) override { Labels[ALabel] = AText; }
  void SetTitleFont(int APointsLarger, bool ABold) override {
    TitlePointsLarger = APointsLarger;
    TitleBold = ABold;
  }
  void SetDBFileText(const std::string& AText) override { DBFileText = AText; }
  void SetCancelCaption(const std::string& ACaption) override { CancelCaption = ACaption; }
  [[nodiscard]] std::optional<std::string> RunOpenDialog() override {
    if (DialogAnswers.empty()) {
      return std::nullopt;
    }
    auto Answer = DialogAnswers.front();
    DialogAnswers.pop_front();
    return Answer;
  }
  TModalResult ShowMessageBox(const TMessageBox& ABox) override {
    Boxes.push_back(ABox);
    if (OnBox) {
      OnBox(ABox);
    }
    if (BoxAnswers.empty()) {
      return ABox.Buttons == TMessageButtons::Ok ? TModalResult::Ok : TModalResult::Yes;
    }
    const TModalResult Answer = BoxAnswers.front();
    BoxAnswers.pop_front();
    return Answer;
  }
  void AppendLogLine(const std::string& ALine) override { Log.push_back(ALine); }
  void ShowProgress(std::uint64_t ADone, std::uint64_t ATotal) override {
    Progress.emplace_back(ADone, ATotal);
    ProgressVisible = true;
  }
  void HideProgress() override { ProgressVisible = false; }
  void RunOnWindowThread(std::function<void()> ATask) override {
    {
      const std::lock_guard Lock(FTasksMutex);
      FTasks.push_back(std::move(ATask));
    }
    FTaskQueued.notify_all();
  }

  // The window's message loop: runs the queued tasks as they come until ADone says so; false
  // when nothing came for AQuiet.
  bool RunTasksUntil(const std::function<bool()>& ADone,
                     std::chrono::milliseconds AQuiet = std::chrono::milliseconds(120000)) {
    while (!ADone()) {
      std::function<void()> Task;
      {
        std::unique_lock Lock(FTasksMutex);
        if (!FTaskQueued.wait_for(Lock, AQuiet, [this] { return !FTasks.empty(); })) {
          return false;
        }
        Task = std::move(FTasks.front());
        FTasks.pop_front();
      }
      Task();
      if (OnTask) {
        OnTask();
      }
    }
    return true;
  }
  void CloseWindow() override { ++CloseRequests; }
  void Terminate() override { Terminated = true; }
  [[nodiscard]] TLocaleTimeSettings ReadLocaleTimeSettings() const override { return TimeSettings; }

private:
  std::mutex FTasksMutex;
  std::condition_variable FTaskQueued;
  std::deque<std::function<void()>> FTasks;
};

}  // namespace app::testing
