#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace update {

enum class TMessageIcon { Error, Question, Information };
enum class TMessageButtons { Ok, YesNo };
enum class TModalResult { Ok, Yes, No };

// Which of the run's questions a Yes/No message asks: for a host that answers them itself, as the
// run without a window does from its command line.
enum class TRunQuestion { None, DeleteBackup, RestoreInterrupted, DiscardPendingBackup };

// Who owns a message. One of the application keeps the user from the rest of the program while
// it is shown; one without an owner does not. Both hold up the step that shows them.
enum class TMessageOwner { Application, None };

// What the user is told or asked, and waited for.
struct TMessageBox {
  std::string Text;
  std::optional<std::string> Caption;  // none: the system's default title
  TMessageIcon Icon = TMessageIcon::Error;
  TMessageButtons Buttons = TMessageButtons::Ok;
  TMessageOwner Owner = TMessageOwner::Application;
  // Yes is the default answer of Yes/No unless this asks for No: for a question whose Yes cannot
  // be undone.
  bool DefaultNo = false;
  TRunQuestion Question = TRunQuestion::None;
};

// Whoever started the update run and shows it: the window, or the command line. Called on the
// run's thread, which need not be the one that made the host.
class TUpdateRunHost {
public:
  virtual ~TUpdateRunHost() = default;

  // A line of the update log, stamped with the moment of this call.
  virtual void AddLogMessage(const std::string& AMessage) = 0;
  // The backup copy's progress: ADone of ATotal bytes; 0 of 0 before the first slice.
  virtual void ShowProgress(std::uint64_t ADone, std::uint64_t ATotal) = 0;
  virtual void HideProgress() = 0;
  // Tells or asks the user, and waits for the answer.
  virtual TModalResult ShowMessageBox(const TMessageBox& ABox) = 0;
  // An error that is not one of the run's own answers, shown as the application shows any error
  // that escapes what it was doing.
  virtual void ShowApplicationException(const std::exception& AError) = 0;
};

}  // namespace update
