/*
 * Loads the client library into a TClientLibraryStart and reports a platform::EError as the
 * last-resort box text. An empty Library means failure. For a library not found, it also fills the
 * per-candidate lines and the bitness advice. Exceptions of other types pass to the caller.
 */
#include "app/ClientLibraryStart.h"

#include "app/ApplicationErrors.h"
#include "db/ClientLibrarySearch.h"
#include "platform/Exception.h"

namespace app {

void DescribeClientSearch(const db::EIBClientLibraryNotFound& AMissing, const std::string& AModuleName,
                          TClientLibraryStart& AStart) {
  for (const db::TClientLoadAttempt& Attempt : AMissing.Attempts()) {
    AStart.AttemptLines.push_back(Attempt.FFileName + ": " + db::ClientLoadFailureText(Attempt.FFailure));
  }
  // Passes this build's pointer width in bits, 64 on a 64-bit build, so the advice can compare the
  // candidates' bitness with the program's.
  AStart.BitnessAdvice =
      db::OtherBitnessAdvice(AMissing.Attempts(), AModuleName, static_cast<int>(8 * sizeof(void*)));
}

TClientLibraryStart StartClientLibrary(const std::vector<std::string>& ANames, const std::string& AModuleName,
                                       std::uintptr_t AAddress) {
  TClientLibraryStart Start;
  try {
    Start.Library = db::TIBClientLibrary::Load(ANames);
  } catch (const platform::EError& Error) {
    Start.ErrorText = ApplicationErrorText(Error.ClassName(), AModuleName, AAddress, Error.what());
    // Only a not-found error carries attempts; any other EError leaves AttemptLines empty and
    // BitnessAdvice unset.
    if (const auto* Missing = dynamic_cast<const db::EIBClientLibraryNotFound*>(&Error)) {
      DescribeClientSearch(*Missing, AModuleName, Start);
    }
  }
  return Start;
}

}  // namespace app
