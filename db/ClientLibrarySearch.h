#pragma once

#include <optional>
#include <string>
#include <vector>

namespace db {

// Why one candidate for the client library was passed over.
enum class TClientLoadFailure { NotFound, OtherBitness, DependencyMissing, EntryPointsMissing };

struct TClientLoadAttempt {
  std::string FFileName;  // as it was tried: a bare name or a full path
  TClientLoadFailure FFailure;
  bool operator==(const TClientLoadAttempt&) const = default;
};

// Where the Windows program looks for the client library, in this order: gds32.dll, then
// fbclient.dll, from AProgramFolder (the program's own copy wins over anything installed); the
// same names through the system's search; then in each of AInstanceFolders (the installed
// Firebird servers the registry names) fbclient.dll of 3.0 and later, bin\fbclient.dll of 2.x
// and, for a 32-bit program beside a 64-bit server, the 32-bit client in WOW64. A folder given
// twice (both registry views name the same server) is searched once.
[[nodiscard]] std::vector<std::string> WindowsClientLibraryCandidates(
    const std::string& AProgramFolder, const std::vector<std::string>& AInstanceFolders, bool AProgramIs32Bit);

// The reason as the unattended run prints it after the file's name.
[[nodiscard]] std::string ClientLoadFailureText(TClientLoadFailure AFailure);

// For a library of the other bitness among AAttempts, the line that tells the user which
// program to take instead; none when every candidate failed for another reason.
[[nodiscard]] std::optional<std::string> OtherBitnessAdvice(const std::vector<TClientLoadAttempt>& AAttempts,
                                                            const std::string& AProgramName, int AProgramBits);

}  // namespace db
