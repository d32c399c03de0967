#pragma once

// For the Windows tests under Wine: the Linux side of the machine, to make what a Windows program
// cannot make but may meet (symbolic links, FIFOs, device nodes, a small volume mounted on a
// folder) where the Windows side then finds it. Wine starts a Linux program that CreateProcessW
// names, but hands back no process to wait for: a command tells of its end by a file that
// appears once it is complete. On Windows there is no Linux side, and the tests that need one
// skip.

#include "platform/win/WindowsApi.h"

#include <memory>
#include <string>

#include "platform/win/WideText.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

namespace testsupport {

class TLinuxSide {
public:
  // What a command said and its exit status; -1 when it did not run or did not end in time.
  struct TOutcome {
    int Status = -1;
    std::string Said;
  };

  TLinuxSide()
      : FUnixNameOf(reinterpret_cast<TUnixNameOf>(WineFunction("wine_get_unix_file_name"))),
        FDosNameOf(reinterpret_cast<TDosNameOf>(WineFunction("wine_get_dos_file_name"))) {}

  [[nodiscard]] bool Available() const { return FUnixNameOf != nullptr && FDosNameOf != nullptr; }

  // The Linux path of the Windows path APath; empty when it has none.
  [[nodiscard]] std::string UnixPathOf(const std::string& APath) const {
    if (!Available()) {
      return {};
    }
    const std::unique_ptr<char, THeapFree> Name(FUnixNameOf(platform::win::WidenUtf8(APath).c_str()));
    return Name ? std::string(Name.get()) : std::string();
  }

  // Runs ACommand in the Linux shell, its arguments quoted by Quoted: Wine splits the command
  // line as Windows does, so it must hold no double quote.
  [[nodiscard]] TOutcome Run(const std::string& ACommand) const {
    TOutcome Outcome;
    const std::string Said = FFiles.File("said" + std::to_string(++FRuns));
    const std::string Status = FFiles.File("status" + std::to_string(FRuns));
    const std::unique_ptr<wchar_t, THeapFree> Shell(Available() ? FDosNameOf("/bin/sh") : nullptr);
    if (!Shell || ACommand.find('"') != std::string::npos) {
      return Outcome;
    }
    const std::string Part = Quoted(UnixPathOf(Status) + ".part");
    const std::string Script = "(" + ACommand + ") >" + Quoted(UnixPathOf(Said)) + " 2>&1; echo $? >" + Part +
                               " && mv " + Part + " " + Quoted(UnixPathOf(Status));
    std::wstring CommandLine = L"sh -c \"" + platform::win::WidenUtf8(Script) + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    if (!CreateProcessW(Shell.get(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                        &Process)) {
      return Outcome;
    }
    for (const HANDLE Handle : {Process.hThread, Process.hProcess}) {
      if (Handle != nullptr) {
        CloseHandle(Handle);
      }
    }
    for (int Attempt = 0; Attempt < 3000; ++Attempt) {
      if (GetFileAttributesW(platform::win::WidenUtf8(Status).c_str()) != INVALID_FILE_ATTRIBUTES) {
        Outcome.Status = std::stoi(testsupport::ReadFileBytes(Status));
        Outcome.Said = testsupport::ReadFileBytes(Said);
        return Outcome;
      }
      Sleep(20);
    }
    return Outcome;
  }

  // AText as one word of the shell.
  [[nodiscard]] static std::string Quoted(const std::string& AText) {
    std::string Word = "'";
    for (const char Char : AText) {
      Word += Char == '\'' ? std::string("'\\''") : std::string(1, Char);
    }
    return Word + "'";
  }

private:
  using TUnixNameOf = char*(CDECL*)(const wchar_t*);
  using TDosNameOf = wchar_t*(CDECL*)(const char*);
  // Wine's path converters hand over text from the process heap.
  struct THeapFree {
    void operator()(void* AText) const { HeapFree(GetProcessHeap(), 0, AText); }
  };

  static void (*WineFunction(const char* AName))() {
    return reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), AName));
  }

  TUnixNameOf FUnixNameOf;
  TDosNameOf FDosNameOf;
  TTempFolder FFiles;
  mutable int FRuns = 0;
};

// The folder AFolder (a Windows path) and all in it removed by the Linux side when the object
// goes, for a folder that holds what only the Linux side makes: the C library's removal of a
// folder, and hence the temporary folder's, never ends under Wine when it meets a FIFO, a device
// node or a symbolic link.
class TLinuxRemoval {
public:
  TLinuxRemoval(const TLinuxSide& ALinux, const std::string& AFolder)
      : FLinux(ALinux), FFolder(TLinuxSide::Quoted(ALinux.UnixPathOf(AFolder))) {}
  ~TLinuxRemoval() {
    if (FLinux.Available()) {
      (void)FLinux.Run("rm -rf " + FFolder);
    }
  }
  TLinuxRemoval(const TLinuxRemoval&) = delete;
  TLinuxRemoval& operator=(const TLinuxRemoval&) = delete;

private:
  const TLinuxSide& FLinux;
  std::string FFolder;
};

// A tmpfs of ASize bytes mounted by the Linux side on the new folder AFolder (a Windows path),
// unmounted when the object goes. Where it cannot be had (not under Wine, not root), Reason()
// says why.
class TLinuxSmallVolume {
public:
  TLinuxSmallVolume(const TLinuxSide& ALinux, const std::string& AFolder, std::uint64_t ASize) : FLinux(ALinux) {
    if (!ALinux.Available()) {
      FReason = "not under Wine: no Linux side to mount a file system";
      return;
    }
    if (!CreateDirectoryW(platform::win::WidenUtf8(AFolder).c_str(), nullptr)) {
      FReason = "cannot make the folder to mount on: error " + std::to_string(GetLastError());
      return;
    }
    FMountPoint = TLinuxSide::Quoted(ALinux.UnixPathOf(AFolder));
    const TLinuxSide::TOutcome Mount =
        ALinux.Run("mount -t tmpfs -o size=" + std::to_string(ASize) + " tmpfs " + FMountPoint);
    if (Mount.Status != 0) {
      FReason = "the Linux side cannot mount a tmpfs here (it needs root): " + Mount.Said;
      return;
    }
    FMounted = true;
  }
  ~TLinuxSmallVolume() {
    if (FMounted) {
      (void)FLinux.Run("umount -l " + FMountPoint);
    }
  }
  TLinuxSmallVolume(const TLinuxSmallVolume&) = delete;
  TLinuxSmallVolume& operator=(const TLinuxSmallVolume&) = delete;

  [[nodiscard]] bool Mounted() const { return FMounted; }
  [[nodiscard]] const std::string& Reason() const { return FReason; }

private:
  const TLinuxSide& FLinux;
  std::string FMountPoint;
  std::string FReason;
  bool FMounted = false;
};

}  // namespace testsupport
