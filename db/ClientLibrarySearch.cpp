/*
 * Builds the ordered list of paths where the Windows program tries the client library, and turns
 * load failures into the texts and advice the unattended run prints. Instance folders are compared
 * without regard to case and after a separator is added, so "C:\FB" and "c:\fb\" are searched
 * once.
 */
#include "db/ClientLibrarySearch.h"

#include <algorithm>
#include <cctype>

namespace db {

namespace {

// Adds a backslash only when the folder ends in neither separator, so "C:\FB" becomes "C:\FB\" and
// "C:/FB/" stays as it is. An empty folder stays empty.
std::string WithSeparator(std::string AFolder) {
  if (!AFolder.empty() && AFolder.back() != '\\' && AFolder.back() != '/') {
    AFolder.push_back('\\');
  }
  return AFolder;
}

// Windows file names compare without regard to case.
bool SameFolder(const std::string& A, const std::string& B) {
  // std::ranges::equal also compares the lengths, so only folders that differ in letter case or in
  // a missing trailing separator match.
  return std::ranges::equal(WithSeparator(A), WithSeparator(B), [](char AX, char AY) {
    return std::tolower(static_cast<unsigned char>(AX)) == std::tolower(static_cast<unsigned char>(AY));
  });
}

}  // namespace

std::vector<std::string> WindowsClientLibraryCandidates(const std::string& AProgramFolder,
                                                        const std::vector<std::string>& AInstanceFolders,
                                                        bool AProgramIs32Bit) {
  static constexpr const char* Names[] = {"gds32.dll", "fbclient.dll"};
  std::vector<std::string> Candidates;
  // An empty program folder adds no own copies, which leaves the bare names first.
  if (!AProgramFolder.empty()) {
    for (const char* Name : Names) {
      Candidates.push_back(WithSeparator(AProgramFolder) + Name);
    }
  }
  for (const char* Name : Names) {
    Candidates.emplace_back(Name);
  }
  std::vector<std::string> Searched;
  for (const std::string& Folder : AInstanceFolders) {
    // Searched keeps the first spelling seen, and the candidates are built from that spelling.
    if (Folder.empty() || std::ranges::any_of(Searched, [&](const std::string& AOther) { return SameFolder(AOther, Folder); })) {
      continue;
    }
    Searched.push_back(Folder);
    const std::string Root = WithSeparator(Folder);
    Candidates.push_back(Root + "fbclient.dll");
    Candidates.push_back(Root + "bin\\fbclient.dll");
    if (AProgramIs32Bit) {
      Candidates.push_back(Root + "WOW64\\fbclient.dll");
    }
  }
  return Candidates;
}

std::string ClientLoadFailureText(TClientLoadFailure AFailure) {
  switch (AFailure) {
    case TClientLoadFailure::NotFound:
      return "не найдена";
    case TClientLoadFailure::OtherBitness:
      return "другой разрядности";
    case TClientLoadFailure::DependencyMissing:
      return "не загружаются библиотеки, от которых она зависит";
    case TClientLoadFailure::EntryPointsMissing:
      return "нет нужных функций";
  }
  // A value outside the four named ones gets an empty text.
  return {};
}

std::optional<std::string> OtherBitnessAdvice(const std::vector<TClientLoadAttempt>& AAttempts,
                                              const std::string& AProgramName, int AProgramBits) {
  // Only the first attempt that failed for bitness is named. AProgramBits of 64 gives "32", and
  // any other value gives "64".
  const auto Found = std::ranges::find(AAttempts, TClientLoadFailure::OtherBitness, &TClientLoadAttempt::FFailure);
  if (Found == AAttempts.end()) {
    return std::nullopt;
  }
  const std::string Bits = AProgramBits == 64 ? "32" : "64";
  return "Библиотека " + Found->FFileName + " предназначена для " + Bits + "-разрядных программ: используйте " +
         Bits + "-разрядную программу " + AProgramName;
}

}  // namespace db
