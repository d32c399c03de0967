#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/IBDatabase.h"
#include "db/IBErrors.h"

namespace app {

// The client library that every start of the program loads before anything else, or why none
// could be had: the pieces each start shows its own way (the window in its last-resort box, the
// command line as lines on standard error).
struct TClientLibraryStart {
  std::shared_ptr<const db::TIBClientLibrary> Library;
  // Without a library: the last-resort box's text (see ApplicationErrorText).
  std::string ErrorText;
  // For a library not found: each candidate tried and why it was passed over ("<file>: <why>").
  std::vector<std::string> AttemptLines;
  // For one of them of the other bitness: which program to take instead.
  std::optional<std::string> BitnessAdvice;
};

// Loads the first of ANames that loads with every entry point. AModuleName is the program's file
// name as the box names it, AAddress where in the program the start stands.
[[nodiscard]] TClientLibraryStart StartClientLibrary(const std::vector<std::string>& ANames,
                                                     const std::string& AModuleName, std::uintptr_t AAddress);

// The candidates' lines and the advice of a search that found nothing, for the program's module
// AModuleName.
void DescribeClientSearch(const db::EIBClientLibraryNotFound& AMissing, const std::string& AModuleName,
                          TClientLibraryStart& AStart);

}  // namespace app
