#pragma once

#include <memory>
#include <thread>

#include "app/WizardScreen.h"

namespace app {

// Where the update run's thread and the window's thread meet: the window's screen as every
// thread may call it. A call made on the window's thread goes straight to the window. A call
// made on another thread is queued to the window's thread, in the order of the calls; one with
// an answer (a box, the file dialog) waits for it there, the others return at once.
//
// A box asked for by another thread while a box of the window's own thread is open (the close
// question, say) waits until that box is closed, so that boxes never pile up on each other.
class TWindowThreadScreen final : public TWizardScreen {
public:
  // Made on the window's thread, which it takes for the window's from then on.
  explicit TWindowThreadScreen(TWizardScreen& AWindow);
  ~TWindowThreadScreen() override;
  TWindowThreadScreen(const TWindowThreadScreen&) = delete;
  TWindowThreadScreen& operator=(const TWindowThreadScreen&) = delete;

  [[nodiscard]] bool OnWindowThread() const { return std::this_thread::get_id() == FWindowThread; }

  // Boxes that other threads ask for are not shown until ShowBoxes: each is answered at once,
  // with Ok or No. For a run that the user has asked to stop and that has nothing more to ask.
  void AnswerBoxesUnseen();
  void ShowBoxes();
  // The window goes away: nothing reaches it any more, and a thread that waits for an answer
  // gets the unseen one. On the window's thread.
  void Detach();

  // TWizardScreen
  void SetActivePage(int APageIndex) override;
  [[nodiscard]] int ActivePage() const override;
  void SetNextEnabled(bool AEnabled) override;
  void SetLabelText(TWizardLabel ALabel, const std::string& AText) override;
  void SetTitleFont(int APointsLarger, bool ABold) override;
  void SetDBFileText(const std::string& AText) override;
  void SetCancelCaption(const std::string& ACaption) override;
  [[nodiscard]] std::optional<std::string> RunOpenDialog() override;
  TModalResult ShowMessageBox(const TMessageBox& ABox) override;
  void AppendLogLine(const std::string& ALine) override;
  void ShowProgress(std::uint64_t ADone, std::uint64_t ATotal) override;
  void HideProgress() override;
  void CloseWindow() override;
  void Terminate() override;
  [[nodiscard]] TLocaleTimeSettings ReadLocaleTimeSettings() const override;
  // Runs ATask at once on the window's thread, else queued like every other call.
  void RunOnWindowThread(std::function<void()> ATask) override;

private:
  struct TShared;

  // Runs AAction on the window's thread: at once there, else queued without waiting.
  void Tell(std::function<void(TWizardScreen&)> AAction);
  // Runs AAction on the window's thread and gives its answer; AUnseen when the window is
  // gone, or for an unseen box.
  template <typename TAnswer>
  TAnswer Ask(std::function<TAnswer(TWizardScreen&)> AAction, TAnswer AUnseen, bool ABox) const;

  std::thread::id FWindowThread;
  std::shared_ptr<TShared> FShared;
};

}  // namespace app
