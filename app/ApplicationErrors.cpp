/*
 * Builds three error texts, each computed from its arguments alone. The first is the application
 * title taken from the executable path. The second is the default error text, which ends the
 * message with a full stop. The third is the last-resort box text, which names the exception
 * class, the module, a fixed-width hex address and the message.
 */
#include "app/ApplicationErrors.h"

#include <cctype>
#include <cstdio>

#include "app/Texts.h"

namespace app {

std::string ApplicationTitle(const std::string& AExecutablePath) {
  const auto Slash = AExecutablePath.find_last_of("/\\");
  std::string Name = Slash == std::string::npos ? AExecutablePath : AExecutablePath.substr(Slash + 1);
  const auto Dot = Name.find_last_of('.');
  if (Dot != std::string::npos) {
    Name.erase(Dot);
  }
  // Starts at 1, so the first character keeps its case: "C:\Tools\DBUPDATE.EXE" becomes "DBUPDATE"
  // after the erase at the last dot, then "Dbupdate".
  for (size_t I = 1; I < Name.size(); ++I) {
    Name[I] = static_cast<char>(std::tolower(static_cast<unsigned char>(Name[I])));
  }
  return Name;
}

std::string DefaultErrorText(const std::string& AMessage) {
  // The byte is compared unsigned, so "Error" gets a full stop and so does any UTF-8 ending (bytes
  // above 0x7F). "Done!" and "x)" get none, because '!' and ')' sort before '.'.
  if (!AMessage.empty() && static_cast<unsigned char>(AMessage.back()) > '.') {
    return AMessage + ".";
  }
  return AMessage;
}

std::string ApplicationErrorText(const std::string& AClassName, const std::string& AModuleName,
                                 std::uintptr_t AAddress, const std::string& AMessage) {
  // Two hex digits per byte plus the terminator; on a 64-bit build 0x140001000 prints zero-padded
  // as "0000000140001000".
  char Address[2 * sizeof AAddress + 1];
  std::snprintf(Address, sizeof Address, "%0*llX", static_cast<int>(2 * sizeof AAddress),
                static_cast<unsigned long long>(AAddress));
  // Here only an actual '.' suppresses the added full stop, unlike DefaultErrorText's comparison.
  const bool EndsWithFullStop = !AMessage.empty() && AMessage.back() == '.';
  return texts::SExceptionStart + AClassName + texts::SInModule + AModuleName + texts::SAtAddress + Address + ".\r\n" +
         AMessage + (EndsWithFullStop ? "" : ".") + "\r\n";
}

}  // namespace app
