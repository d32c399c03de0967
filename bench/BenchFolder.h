#pragma once

// What the benchmarks that work on files share: the folder the caller chose for them, and a
// fresh folder of their own in it.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A new empty folder in AWhere, named from APrefix.
inline std::filesystem::path MakeFolder(const std::filesystem::path& AWhere, const std::string& APrefix) {
  std::string Template = (AWhere / (APrefix + "-XXXXXX")).string();
  if (::mkdtemp(Template.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder in " + AWhere.string());
  }
  return Template;
}

// The main of a benchmark that works in a folder: --folder=DIR, else TMPDIR or /tmp; the other
// arguments go to the benchmark library. ASetUp registers the benchmark for that folder.
inline int RunInFolder(int AArgc, char** AArgv,
                       const std::function<void(const std::filesystem::path& AWhere)>& ASetUp) {
  std::filesystem::path Where = std::filesystem::temp_directory_path();
  std::vector<char*> Arguments;
  for (int Index = 0; Index < AArgc; ++Index) {
    const std::string_view Argument = AArgv[Index];
    if (Argument.starts_with("--folder=")) {
      Where = std::string(Argument.substr(9));
    } else {
      Arguments.push_back(AArgv[Index]);
    }
  }
  int Count = static_cast<int>(Arguments.size());
  benchmark::Initialize(&Count, Arguments.data());
  ASetUp(Where);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
