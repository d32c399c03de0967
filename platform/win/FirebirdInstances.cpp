/*
 * Reads the folder that Firebird's installer records as DefaultInstance, once from the 64-bit
 * registry view and once from the 32-bit one, and returns the folders found in UTF-8. A key or
 * value that is missing or is not a string gives nothing for that view. TKey closes each opened
 * key when it goes out of scope.
 */
#include "platform/win/FirebirdInstances.h"

#include <memory>
#include <type_traits>

#include "platform/win/WideText.h"
#include "platform/win/WindowsApi.h"

namespace platform::win {

namespace {

struct TKeyCloser {
  void operator()(HKEY AKey) const noexcept { RegCloseKey(AKey); }
};
using TKey = std::unique_ptr<std::remove_pointer_t<HKEY>, TKeyCloser>;

constexpr const wchar_t* InstancesKey = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";

std::wstring DefaultInstance(REGSAM AView) {
  HKEY Opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, InstancesKey, 0, KEY_QUERY_VALUE | AView, &Opened) != ERROR_SUCCESS) {
    return {};
  }
  const TKey Key(Opened);
  DWORD Type = 0;
  DWORD Size = 0;
  if (RegQueryValueExW(Key.get(), L"DefaultInstance", nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS ||
      (Type != REG_SZ && Type != REG_EXPAND_SZ) || Size == 0) {
    return {};
  }
  // Size counts bytes, so one extra unit gives a value stored without its terminator room to end
  // in one; 10 bytes become a 6-unit buffer.
  std::wstring Value(Size / sizeof(wchar_t) + 1, L'\0');
  Size = static_cast<DWORD>(Value.size() * sizeof(wchar_t));
  if (RegQueryValueExW(Key.get(), L"DefaultInstance", nullptr, &Type, reinterpret_cast<BYTE*>(Value.data()), &Size) !=
      ERROR_SUCCESS) {
    return {};
  }
  // The stored text may or may not end in its terminator.
  Value.resize(Value.find(L'\0') == std::wstring::npos ? Value.size() : Value.find(L'\0'));
  return Value;
}

}  // namespace

std::vector<std::string> FirebirdInstanceFolders() {
  std::vector<std::string> Folders;
  // Nothing here removes duplicates, so a folder both views report is listed twice.
  for (const REGSAM View : {REGSAM{KEY_WOW64_64KEY}, REGSAM{KEY_WOW64_32KEY}}) {
    if (const std::wstring Folder = DefaultInstance(View); !Folder.empty()) {
      Folders.push_back(NarrowToUtf8(Folder));
    }
  }
  return Folders;
}

}  // namespace platform::win
