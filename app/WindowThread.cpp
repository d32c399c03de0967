/*
 * Makes a TWizardScreen callable from any thread by sending each call to the thread this object
 * was made on. Calls from other threads go into TShared's queue, and each queued call posts one
 * RunQueued task through the wrapped window's RunOnWindowThread; whichever of those tasks runs
 * first drains the queue in order. Ask blocks its caller on the condition variable until the
 * queued call stores its answer or Detach clears the window. ShowModal counts open boxes,
 * RunQueued holds back a queued box while one is open, and the last box to close posts the drain
 * again.
 */
#include "app/WindowThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace app {

// Held through shared_ptr by the screen and by every task it posts, so a task that runs after the
// screen is gone still finds the mutex and a null Window.
struct TWindowThreadScreen::TShared {
  struct TCall {
    std::function<void(TWizardScreen&)> Run;
    bool Modal = false;  // shows a box or a dialog
  };

  explicit TShared(TWizardScreen& AWindow) : Window(&AWindow) {}

  // Queues a call made on another thread and has the window's thread run the queue; false
  // when the window is gone. The window's own queue is told under the lock, so that the window
  // cannot go away meanwhile.
  static bool Queue(const std::shared_ptr<TShared>& AShared, TCall ACall) {
    const std::lock_guard Lock(AShared->Mutex);
    if (AShared->Window == nullptr) {
      return false;
    }
    AShared->Calls.push_back(std::move(ACall));
    // One task per call; an earlier task's drain may already have run this call, and this task
    // then finds the queue empty and returns.
    AShared->Window->RunOnWindowThread([AShared] { RunQueued(AShared); });
    return true;
  }

  // On the window's thread: the queued calls in their order, up to a box that has to wait for
  // an open one.
  static void RunQueued(const std::shared_ptr<TShared>& AShared) {
    for (;;) {
      TCall Next;
      TWizardScreen* Target = nullptr;
      {
        const std::lock_guard Lock(AShared->Mutex);
        // A box at the front also holds back every call behind it, so the order is kept; this
        // drain is restarted by TClosed when the last open box closes.
        if (AShared->Window == nullptr || AShared->Calls.empty() ||
            (AShared->Calls.front().Modal && AShared->OpenModals > 0)) {
          return;
        }
        Next = std::move(AShared->Calls.front());
        AShared->Calls.pop_front();
        Target = AShared->Window;
      }
      // Run outside the lock, because the call may lock Mutex itself, as Ask's stored answer and
      // ShowModal's close do.
      Next.Run(*Target);
    }
  }

  // On the window's thread: a box or a dialog, counted while it is open; what waited for it
  // runs after it, once the window's loop turns again.
  template <typename TAnswer>
  static TAnswer ShowModal(const std::shared_ptr<TShared>& AShared, const std::function<TAnswer()>& AShow) {
    // OpenModals is touched on the window's thread only, so it needs no lock; the count lets boxes
    // nest, and only the outermost one's closing restarts the queue.
    ++AShared->OpenModals;
    struct TClosed {
      const std::shared_ptr<TShared>& Shared;
      // A destructor, so the count drops and the queue restarts even when AShow throws.
      ~TClosed() {
        if (--Shared->OpenModals == 0) {
          const std::lock_guard Lock(Shared->Mutex);
          if (Shared->Window != nullptr && !Shared->Calls.empty()) {
            // Needed because a RunQueued that ran while the box was open returned at the held-back
            // box and is not called again on its own.
            Shared->Window->RunOnWindowThread([Shared = Shared] { RunQueued(Shared); });
          }
        }
      }
    } Closed{AShared};
    return AShow();
  }

  bool AnswersUnseen() {
    const std::lock_guard Lock(Mutex);
    return Unseen;
  }

  std::mutex Mutex;
  std::condition_variable Answered;
  TWizardScreen* Window;  // none once detached; changed on the window's thread only
  // Filled by Queue, emptied from the front by RunQueued and all at once by Detach.
  std::deque<TCall> Calls;
  // Set by AnswerBoxesUnseen; read when a box is asked for and again when its queued call runs.
  bool Unseen = false;
  int OpenModals = 0;  // the window's thread only
};

// Takes the constructing thread as the window's; OnWindowThread compares every later caller
// against it.
TWindowThreadScreen::TWindowThreadScreen(TWizardScreen& AWindow)
    : FWindowThread(std::this_thread::get_id()), FShared(std::make_shared<TShared>(AWindow)) {}

TWindowThreadScreen::~TWindowThreadScreen() { Detach(); }

void TWindowThreadScreen::AnswerBoxesUnseen() {
  const std::lock_guard Lock(FShared->Mutex);
  FShared->Unseen = true;
}

void TWindowThreadScreen::ShowBoxes() {
  const std::lock_guard Lock(FShared->Mutex);
  FShared->Unseen = false;
}

void TWindowThreadScreen::Detach() {
  {
    const std::lock_guard Lock(FShared->Mutex);
    FShared->Window = nullptr;
    // A waiting Ask's queued Run is dropped here too, so its Answer stays empty and only the
    // notification below wakes the waiter.
    FShared->Calls.clear();
  }
  // Waiting Ask callers wake, find Window null and return their unseen answer.
  FShared->Answered.notify_all();
}

void TWindowThreadScreen::Tell(std::function<void(TWizardScreen&)> AAction) {
  if (OnWindowThread()) {
    // Read without the lock because only this thread ever changes Window.
    if (FShared->Window != nullptr) {
      AAction(*FShared->Window);
    }
    return;
  }
  // When the window is gone the action is dropped.
  static_cast<void>(TShared::Queue(FShared, {std::move(AAction), false}));
}

template <typename TAnswer>
TAnswer TWindowThreadScreen::Ask(std::function<TAnswer(TWizardScreen&)> AAction, TAnswer AUnseen,
                                 bool ABox) const {
  // The local copy keeps TShared alive across the wait independently of FShared.
  const std::shared_ptr<TShared> Shared = FShared;
  if (OnWindowThread()) {
    if (Shared->Window == nullptr) {
      return AUnseen;
    }
    // On the window's thread a box runs directly, since waiting on its own queue would never end,
    // and the unseen flag is not consulted; ShowModal still counts it so that boxes queued by
    // other threads wait behind it.
    if (!ABox) {
      return AAction(*Shared->Window);
    }
    return TShared::ShowModal<TAnswer>(Shared, [&] { return AAction(*Shared->Window); });
  }
  // Checked here to answer at once, and again inside Run because AnswerBoxesUnseen may be called
  // while the box waits in the queue.
  if (ABox && Shared->AnswersUnseen()) {
    return AUnseen;
  }
  // Shared with Run so that Run can still store into it after this call has returned on Detach.
  auto Answer = std::make_shared<std::optional<TAnswer>>();
  const auto Run = [Shared, Answer, AAction = std::move(AAction), AUnseen, ABox](TWizardScreen& AWindow) {
    TAnswer Value = AUnseen;
    if (!ABox) {
      Value = AAction(AWindow);
    } else if (!Shared->AnswersUnseen()) {
      Value = TShared::ShowModal<TAnswer>(Shared, [&] { return AAction(AWindow); });
    }
    {
      const std::lock_guard Lock(Shared->Mutex);
      *Answer = std::move(Value);
    }
    Shared->Answered.notify_all();
  };
  // Queued as modal when ABox, so it waits behind any open box.
  if (!TShared::Queue(Shared, {Run, ABox})) {
    return AUnseen;
  }
  std::unique_lock Lock(Shared->Mutex);
  // The predicate covers spurious wake-ups and a Detach that comes before the answer; Answer is
  // read under the lock Run writes it under.
  Shared->Answered.wait(Lock, [&] { return Answer->has_value() || Shared->Window == nullptr; });
  return Answer->has_value() ? std::move(**Answer) : AUnseen;
}

void TWindowThreadScreen::SetActivePage(int APageIndex) {
  Tell([APageIndex](TWizardScreen& AWindow) { AWindow.SetActivePage(APageIndex); });
}

int TWindowThreadScreen::ActivePage() const {
  // -1 when the window is gone.
  return Ask<int>([](TWizardScreen& AWindow) { return AWindow.ActivePage(); }, -1, false);
}

void TWindowThreadScreen::SetNextEnabled(bool AEnabled) {
  Tell([AEnabled](TWizardScreen& AWindow) { AWindow.SetNextEnabled(AEnabled); });
}

void TWindowThreadScreen::SetLabelText(TWizardLabel ALabel, const std::string& AText) {
  Tell([ALabel, AText](TWizardScreen& AWindow) { AWindow.SetLabelText(ALabel, AText); });
}

void TWindowThreadScreen::SetTitleFont(int APointsLarger, bool ABold) {
  Tell([APointsLarger, ABold](TWizardScreen& AWindow) { AWindow.SetTitleFont(APointsLarger, ABold); });
}

void TWindowThreadScreen::SetDBFileText(const std::string& AText) {
  Tell([AText](TWizardScreen& AWindow) { AWindow.SetDBFileText(AText); });
}

void TWindowThreadScreen::SetCancelCaption(const std::string& ACaption) {
  Tell([ACaption](TWizardScreen& AWindow) { AWindow.SetCancelCaption(ACaption); });
}

std::optional<std::string> TWindowThreadScreen::RunOpenDialog() {
  return Ask<std::optional<std::string>>([](TWizardScreen& AWindow) { return AWindow.RunOpenDialog(); },
                                         std::nullopt, true);
}

TModalResult TWindowThreadScreen::ShowMessageBox(const TMessageBox& ABox) {
  // An Ok-only box is answered Ok and any other buttons No, so a yes/no question left unseen reads
  // as No.
  const TModalResult Unseen = ABox.Buttons == TMessageButtons::Ok ? TModalResult::Ok : TModalResult::No;
  return Ask<TModalResult>([ABox](TWizardScreen& AWindow) { return AWindow.ShowMessageBox(ABox); }, Unseen, true);
}

void TWindowThreadScreen::AppendLogLine(const std::string& ALine) {
  Tell([ALine](TWizardScreen& AWindow) { AWindow.AppendLogLine(ALine); });
}

void TWindowThreadScreen::ShowProgress(std::uint64_t ADone, std::uint64_t ATotal) {
  Tell([ADone, ATotal](TWizardScreen& AWindow) { AWindow.ShowProgress(ADone, ATotal); });
}

void TWindowThreadScreen::HideProgress() {
  Tell([](TWizardScreen& AWindow) { AWindow.HideProgress(); });
}

void TWindowThreadScreen::CloseWindow() {
  Tell([](TWizardScreen& AWindow) { AWindow.CloseWindow(); });
}

void TWindowThreadScreen::Terminate() {
  Tell([](TWizardScreen& AWindow) { AWindow.Terminate(); });
}

TLocaleTimeSettings TWindowThreadScreen::ReadLocaleTimeSettings() const {
  return Ask<TLocaleTimeSettings>([](TWizardScreen& AWindow) { return AWindow.ReadLocaleTimeSettings(); },
                                  TLocaleTimeSettings{}, false);
}

void TWindowThreadScreen::RunOnWindowThread(std::function<void()> ATask) {
  // The window argument is unused; going through Tell keeps the task in order with the other
  // queued calls.
  Tell([ATask = std::move(ATask)](TWizardScreen& /*AWindow*/) { ATask(); });
}

}  // namespace app
