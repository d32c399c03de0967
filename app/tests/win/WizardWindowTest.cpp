#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "update/RunFiles.h"
#include "app/tests/MemoryResources.h"
#include "app/tests/TestScripts.h"
#include "app/win/ufrmMainWindow.h"
#include "package/EmbeddedResources.h"
#include "package/UpdatePackage.h"
#include "platform/win/WideText.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FixtureDatabase.h"
#include "testsupport/ForwardingFileOperations.h"
#include "testsupport/PackagedUpdate.h"
#include "testsupport/Process.h"
#include "testsupport/TempFolder.h"

#include "platform/win/WindowsApi.h"

#include <commctrl.h>
#include <dlgs.h>

namespace app {
namespace {

using platform::win::NarrowToUtf8;
using platform::win::WidenUtf8;
using namespace std::chrono_literals;

constexpr auto Patience = 10s;  // how long the user waits for a window to show or to change
constexpr auto RunPatience = 120s;  // how long a whole update run may take under Wine

const char* const ExecutablePath = "C:\\Program Files\\dbupdate\\dbupdate.exe";

// The client library is used only to connect, which none of these tests does.
TWizardEnvironment Environment(std::vector<std::string> AArguments = {}) {
  return TWizardEnvironment{package::EmbeddedResources(), nullptr, std::move(AArguments), ExecutablePath};
}

std::string TextOf(HWND AWindow) {
  std::wstring Text(static_cast<std::size_t>(GetWindowTextLengthW(AWindow)) + 1, L'\0');
  Text.resize(static_cast<std::size_t>(GetWindowTextW(AWindow, Text.data(), static_cast<int>(Text.size()))));
  return NarrowToUtf8(Text);
}

std::string ClassOf(HWND AWindow) {
  wchar_t Name[64] = {};
  GetClassNameW(AWindow, Name, 64);
  return NarrowToUtf8(Name);
}

LONG StyleOf(HWND AWindow) { return GetWindowLongW(AWindow, GWL_STYLE); }

// Shown as far as the control itself goes (the window around it may be hidden).
bool Shown(HWND AControl) { return (StyleOf(AControl) & WS_VISIBLE) != 0; }

HWND ControlOf(HWND AWindow, TControlId AId) {
  struct TSearch {
    int Id;
    HWND Found;
  } Search{static_cast<int>(AId), nullptr};
  EnumChildWindows(
      AWindow,
      [](HWND AChild, LPARAM AData) -> BOOL {
        auto& Found = *reinterpret_cast<TSearch*>(AData);
        if (GetDlgCtrlID(AChild) == Found.Id) {
          Found.Found = AChild;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Search));
  return Search.Found;
}

struct TPlace {
  int Left;
  int Top;
  int Width;
  int Height;
  bool operator==(const TPlace&) const = default;
};

void PrintTo(const TPlace& APlace, std::ostream* AOut) {
  *AOut << APlace.Left << "," << APlace.Top << " " << APlace.Width << "x" << APlace.Height;
}

// Where a control stands in the client area of its parent.
TPlace PlaceOf(HWND AControl) {
  RECT Rect{};
  GetWindowRect(AControl, &Rect);
  MapWindowPoints(nullptr, GetParent(AControl), reinterpret_cast<POINT*>(&Rect), 2);
  return {Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top};
}

LOGFONTW FontOf(HWND AControl) {
  LOGFONTW Font{};
  const auto Handle = reinterpret_cast<HFONT>(SendMessageW(AControl, WM_GETFONT, 0, 0));
  if (Handle != nullptr) {
    GetObjectW(Handle, sizeof(Font), &Font);
  }
  return Font;
}

// The system's DPI, as the screen's device context tells it.
int SystemPixelsPerInch() {
  const HDC Screen = GetDC(nullptr);
  const int PixelsPerInch = GetDeviceCaps(Screen, LOGPIXELSY);
  ReleaseDC(nullptr, Screen);
  return PixelsPerInch;
}

int FontHeightOfPoints(int APoints) { return -MulDiv(APoints, SystemPixelsPerInch(), 72); }

template <typename TCondition>
bool WaitUntil(TCondition ACondition, std::chrono::steady_clock::duration APatience = Patience) {
  const auto Deadline = std::chrono::steady_clock::now() + APatience;
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > Deadline) {
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A visible top-level window of the thread with this window class.
HWND FindThreadWindow(DWORD AThread, const wchar_t* AClass) {
  struct TSearch {
    const wchar_t* Class;
    HWND Found;
  } Search{AClass, nullptr};
  EnumThreadWindows(
      AThread,
      [](HWND AWindow, LPARAM AData) -> BOOL {
        auto& Found = *reinterpret_cast<TSearch*>(AData);
        wchar_t Name[64] = {};
        GetClassNameW(AWindow, Name, 64);
        if (IsWindowVisible(AWindow) && std::wstring_view(Name) == Found.Class) {
          Found.Found = AWindow;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Search));
  return Search.Found;
}

struct TSeenBox {
  bool Shown = false;
  std::string Title;
  std::string Text;
  HWND Owner = nullptr;
  bool WindowEnabled = false;  // the wizard's window, while the box was on the screen
  int DefaultButton = 0;  // the push button that Enter presses
  int DefId = 0;          // the default button the box itself names (DM_GETDEFID)
  int FocusedButton = 0;  // the button that had the focus as the box showed
};

// Plays the user's part on a thread of its own while the test's thread turns a modal loop: a
// box's, the file dialog's or the window's own. The script starts with the object; the
// object's end waits for the script's.
class TUser {
public:
  explicit TUser(std::function<void(TUser&)> AScript)
      : FThread(GetCurrentThreadId()), FWorker([this, Script = std::move(AScript)] { Script(*this); }) {}
  ~TUser() { FWorker.join(); }
  TUser(const TUser&) = delete;
  TUser& operator=(const TUser&) = delete;

  [[nodiscard]] HWND WaitForWindow(const wchar_t* AClass,
                                   std::chrono::steady_clock::duration APatience = Patience) const {
    HWND Found = nullptr;
    WaitUntil([&] { return (Found = FindThreadWindow(FThread, AClass)) != nullptr; }, APatience);
    return Found;
  }

  // Waits for a message box, reads it, notes how AWindow stands meanwhile and presses AButton.
  TSeenBox AnswerBox(int AButton, HWND AWindow = nullptr,
                     std::chrono::steady_clock::duration APatience = Patience) const {
    const HWND Box = WaitForWindow(L"#32770", APatience);
    if (Box == nullptr) {
      return {};
    }
    TSeenBox Seen{true, TextOf(Box), TextOf(GetDlgItem(Box, 0xFFFF)), GetWindow(Box, GW_OWNER),
                  AWindow != nullptr && IsWindowEnabled(AWindow) != FALSE, 0};
    for (const int Button : {IDOK, IDYES, IDNO}) {
      const HWND Control = GetDlgItem(Box, Button);
      if (Control != nullptr && (GetWindowLongW(Control, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        Seen.DefaultButton = Button;
      }
    }
    DWORD_PTR DefId = 0;
    if (SendMessageTimeoutW(Box, DM_GETDEFID, 0, 0, SMTO_BLOCK, 5000, &DefId) != 0 && HIWORD(DefId) == DC_HASDEFID) {
      Seen.DefId = LOWORD(DefId);
    }
    if (const HWND Focused = Focus(); Focused != nullptr && GetParent(Focused) == Box) {
      Seen.FocusedButton = GetDlgCtrlID(Focused);
    }
    PostMessageW(Box, WM_COMMAND, MAKEWPARAM(AButton, BN_CLICKED), 0);
    WaitUntil([&] { return IsWindow(Box) == FALSE; });  // not to be found again by the next step
    return Seen;
  }

  // A key pressed while the focus is where the test's thread has it.
  void PressKey(WPARAM AKey) const {
    GUITHREADINFO Info{};
    Info.cbSize = sizeof(Info);
    GetGUIThreadInfo(FThread, &Info);
    const HWND Target = Info.hwndFocus != nullptr ? Info.hwndFocus : Info.hwndActive;
    PostMessageW(Target, WM_KEYDOWN, AKey, 1);
    PostMessageW(Target, WM_KEYUP, AKey, static_cast<LPARAM>(0xC0000001U));
  }

  // Ends the message loop of the test's thread with status 99: what a script does when the
  // window fails to close as it should, rather than wait for ever.
  void EndLoop() const { PostThreadMessageW(FThread, WM_QUIT, 99, 0); }

  [[nodiscard]] HWND Focus() const {
    GUITHREADINFO Info{};
    Info.cbSize = sizeof(Info);
    GetGUIThreadInfo(FThread, &Info);
    return Info.hwndFocus;
  }

  // The file dialog or a box that the test's thread shows, if any.
  [[nodiscard]] HWND ShownDialog() const { return FindThreadWindow(FThread, L"#32770"); }

private:
  DWORD FThread;
  std::thread FWorker;
};

void Click(HWND AButton) { SendMessageW(AButton, BM_CLICK, 0, 0); }

// Input as the keyboard and the mouse send it: to the window in front, and in it to the control
// with the focus or under the pointer. The tests' windows are the only ones on their desktop.
void SendUserInput(std::vector<INPUT> AInput) {
  const UINT Sent = SendInput(static_cast<UINT>(AInput.size()), AInput.data(), sizeof(INPUT));
  if (Sent != AInput.size()) {
    ADD_FAILURE() << "the system took " << Sent << " of " << AInput.size() << " input events";
  }
}

INPUT KeyEvent(WORD AKey, bool AUp) {
  INPUT Event{};
  Event.type = INPUT_KEYBOARD;
  Event.ki.wVk = AKey;
  Event.ki.wScan = static_cast<WORD>(MapVirtualKeyW(AKey, MAPVK_VK_TO_VSC));
  Event.ki.dwFlags = AUp ? KEYEVENTF_KEYUP : 0;
  return Event;
}

// A key pressed and let go, with Shift held down around it if AShift.
void Press(WORD AKey, bool AShift = false) {
  std::vector<INPUT> Events;
  if (AShift) {
    Events.push_back(KeyEvent(VK_SHIFT, false));
  }
  Events.push_back(KeyEvent(AKey, false));
  Events.push_back(KeyEvent(AKey, true));
  if (AShift) {
    Events.push_back(KeyEvent(VK_SHIFT, true));
  }
  SendUserInput(std::move(Events));
}

// Text typed, each character a key of its own (as an input method sends characters beyond the
// keyboard's layout).
void Type(const std::string& AText) {
  std::vector<INPUT> Events;
  for (const wchar_t Char : WidenUtf8(AText)) {
    for (const DWORD Up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT Event{};
      Event.type = INPUT_KEYBOARD;
      Event.ki.wScan = Char;
      Event.ki.dwFlags = KEYEVENTF_UNICODE | Up;
      Events.push_back(Event);
    }
  }
  SendUserInput(std::move(Events));
}

// The pointer moved to the middle of AControl and the left button pressed and let go there.
void ClickWithMouse(HWND AControl) {
  RECT Rect{};
  GetWindowRect(AControl, &Rect);
  const auto Absolute = [](int APixel, int AMetric) {
    return static_cast<LONG>(MulDiv(APixel, 65535, GetSystemMetrics(AMetric) - 1));
  };
  std::vector<INPUT> Events(3);
  for (INPUT& Event : Events) {
    Event.type = INPUT_MOUSE;
  }
  Events[0].mi.dx = Absolute((Rect.left + Rect.right) / 2, SM_CXSCREEN);
  Events[0].mi.dy = Absolute((Rect.top + Rect.bottom) / 2, SM_CYSCREEN);
  Events[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  Events[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  Events[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendUserInput(std::move(Events));
}

// The test's thread turns its message loop, as the window's own loop would, until ACondition
// holds; false when it never does.
template <typename TCondition>
bool PumpUntil(TCondition ACondition, std::chrono::steady_clock::duration APatience = RunPatience) {
  const auto Deadline = std::chrono::steady_clock::now() + APatience;
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > Deadline) {
      return false;
    }
    MSG Message{};
    while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&Message);
      DispatchMessageW(&Message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

std::vector<std::string> FilesIn(const std::filesystem::path& AFolder) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(AFolder)) {
    Names.push_back(testsupport::Utf8Of(Entry.path().filename()));
  }
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Whether ALines stand in AText in their order.
bool HoldsInOrder(const std::string& AText, const std::vector<std::string>& ALines) {
  std::size_t From = 0;
  for (const std::string& Line : ALines) {
    From = AText.find(Line, From);
    if (From == std::string::npos) {
      return false;
    }
  }
  return true;
}

using testsupport::EmbeddedDescriptor;

using testing::LongStatementBlock;
using testing::SChangeBlock;

const std::string SStopped = "Обновление базы данных прервано пользователем";
const std::string SRestored = "Файл базы данных восстановлен";

// A copy that takes at least ADuration, as on a slow disk: its progress told all the way, so
// that a stop still ends it at its next slice.
class TSlowCopy final : public testsupport::TForwardingFileOperations {
public:
  explicit TSlowCopy(std::chrono::milliseconds ADuration) : FDuration(ADuration) {}

  platform::TFileResult CopyFileNoReplace(const std::string& AFrom, const std::string& ATo,
                                          const platform::TCopyProgress& AProgress) override {
    const auto Start = std::chrono::steady_clock::now();
    return TForwardingFileOperations::CopyFileNoReplace(AFrom, ATo, [&](std::uint64_t ACopied, std::uint64_t ATotal) {
      const double Share = ATotal == 0 ? 1.0 : static_cast<double>(ACopied) / static_cast<double>(ATotal);
      const auto Due = Start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(FDuration * Share);
      do {
        AProgress(ACopied, ATotal);
        std::this_thread::sleep_for(20ms);
      } while (std::chrono::steady_clock::now() < Due);
    });
  }

private:
  std::chrono::milliseconds FDuration;
};

// Another thread asks the window for an answer every 20 ms, as Windows does to tell a hung
// window, from the moment the window shows until it is gone: the longest wait for an answer,
// and whether Windows ever took the window for hung. Read once Stop has returned.
class TResponseWatch {
public:
  explicit TResponseWatch(HWND AWindow) : FThread([this, AWindow](std::stop_token AStop) { Watch(AWindow, AStop); }) {}
  TResponseWatch(const TResponseWatch&) = delete;
  TResponseWatch& operator=(const TResponseWatch&) = delete;

  void Stop() {
    FThread.request_stop();
    FThread.join();
  }

  std::chrono::steady_clock::duration Longest{};
  bool Hung = false;
  int Answers = 0;
  int Unanswered = 0;  // not within a second

private:
  void Watch(HWND AWindow, const std::stop_token& AStop) {
    while (!AStop.stop_requested() && IsWindow(AWindow) && !IsWindowVisible(AWindow)) {
      std::this_thread::sleep_for(1ms);
    }
    while (!AStop.stop_requested()) {
      const auto Start = std::chrono::steady_clock::now();
      DWORD_PTR Result = 0;
      const bool Answered = SendMessageTimeoutW(AWindow, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &Result) != 0;
      const auto Waited = std::chrono::steady_clock::now() - Start;
      if (IsWindow(AWindow) == FALSE) {
        return;  // a wait cut short by the window's end tells nothing
      }
      Longest = std::max(Longest, Answered ? Waited : std::chrono::steady_clock::duration(1s));
      Hung = Hung || IsHungAppWindow(AWindow) != FALSE;
      Answers += Answered ? 1 : 0;
      Unanswered += Answered ? 0 : 1;
      std::this_thread::sleep_for(20ms);
    }
  }

  std::jthread FThread;  // last: it uses the fields above
};

// What a control showed when its window went, and when that was: the log of a window that
// closes itself, read on its way out.
class TLastWords {
public:
  explicit TLastWords(HWND AControl) : FControl(AControl) {
    SetWindowSubclass(AControl, &Procedure, 0, reinterpret_cast<DWORD_PTR>(this));
  }
  ~TLastWords() {
    if (!FGone) {
      RemoveWindowSubclass(FControl, &Procedure, 0);
    }
  }
  TLastWords(const TLastWords&) = delete;
  TLastWords& operator=(const TLastWords&) = delete;

  std::string Text;
  std::chrono::steady_clock::time_point Moment;

private:
  static LRESULT CALLBACK Procedure(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam, UINT_PTR /*AId*/,
                                    DWORD_PTR AData) {
    if (AMessage == WM_DESTROY) {
      auto& Self = *reinterpret_cast<TLastWords*>(AData);
      Self.Text = TextOf(AWindow);
      Self.Moment = std::chrono::steady_clock::now();
      Self.FGone = true;  // the subclass goes with the window
    }
    return DefSubclassProc(AWindow, AMessage, AWParam, ALParam);
  }

  HWND FControl;
  bool FGone = false;
};

package::TUpdatePackage EmbeddedPackage() {
  package::TUpdatePackage Package;
  EXPECT_TRUE(package::LoadUpdateInfo(package::EmbeddedResources(), Package));
  return Package;
}

// The programs as Explorer, the taskbar and Properties show them, the window program and the
// console one beside it alike: the icon at the sizes Windows asks for, the version information,
// the manifest Windows runs them by, and the subsystem that decides whether a command line waits.
// The window takes the icon too.
TEST(WizardWindow, TheProgramsCarryTheirIconAndVersionInformation) {
  struct TProgramFile {
    const wchar_t* Name;
    WORD Subsystem;
  };
  for (const TProgramFile& File : {TProgramFile{L"dbupdate.exe", IMAGE_SUBSYSTEM_WINDOWS_GUI},
                                   TProgramFile{L"dbupdate.com", IMAGE_SUBSYSTEM_WINDOWS_CUI}}) {
    SCOPED_TRACE(NarrowToUtf8(File.Name));
    std::wstring Program(MAX_PATH, L'\0');
    Program.resize(GetModuleFileNameW(nullptr, Program.data(), MAX_PATH));
    Program = Program.substr(0, Program.find_last_of(L"\\/") + 1) + L"..\\bin\\" + File.Name;
    {
      std::ifstream Image(std::filesystem::path(Program), std::ios::binary);
      std::vector<char> Header(4096);
      Image.read(Header.data(), static_cast<std::streamsize>(Header.size()));
      IMAGE_DOS_HEADER Dos{};
      std::memcpy(&Dos, Header.data(), sizeof Dos);
      ASSERT_LT(static_cast<std::size_t>(Dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS), Header.size());
      IMAGE_NT_HEADERS Nt{};
      std::memcpy(&Nt, Header.data() + Dos.e_lfanew, sizeof Nt);
      EXPECT_EQ(Nt.OptionalHeader.Subsystem, File.Subsystem);
    }
    const HMODULE Module = LoadLibraryExW(Program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(Module, nullptr) << NarrowToUtf8(Program);
    const HRSRC Group = FindResourceW(Module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(Group, nullptr) << "the program's icon";
    const auto* Directory = static_cast<const std::uint8_t*>(LockResource(LoadResource(Module, Group)));
    const int Count = Directory[4] | (Directory[5] << 8);
    std::vector<int> Sizes;
    for (int Index = 0; Index < Count; ++Index) {
      const int Width = Directory[6 + Index * 14];  // 0 stands for 256
      Sizes.push_back(Width == 0 ? 256 : Width);
    }
    std::sort(Sizes.begin(), Sizes.end());
    EXPECT_EQ(Sizes, (std::vector<int>{16, 24, 32, 48, 256}));
    // The manifest: per-monitor DPI awareness (version 2, else 1; "true/pm" for Windows 8.1 and
    // older) and long paths.
    const HRSRC ManifestInfo = FindResourceW(Module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(ManifestInfo, nullptr) << "the program's manifest";
    const std::string Manifest(static_cast<const char*>(LockResource(LoadResource(Module, ManifestInfo))),
                               SizeofResource(Module, ManifestInfo));
    for (const char* Entry :
         {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
          "PerMonitor</dpiAwareness>",
          "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
          "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
          "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">", "<windowsSettings>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""}) {
      EXPECT_NE(Manifest.find(Entry), std::string::npos) << Entry;
    }
    FreeLibrary(Module);

    const DWORD InfoSize = GetFileVersionInfoSizeW(Program.c_str(), nullptr);
    ASSERT_GT(InfoSize, 0U) << "version information";
    std::vector<std::uint8_t> Info(InfoSize);
    ASSERT_TRUE(GetFileVersionInfoW(Program.c_str(), 0, InfoSize, Info.data()));
    const auto Value = [&](const wchar_t* AName) {
      wchar_t* Text = nullptr;
      UINT Length = 0;
      const std::wstring Path = std::wstring(L"\\StringFileInfo\\041904B0\\") + AName;
      if (!VerQueryValueW(Info.data(), Path.c_str(), reinterpret_cast<void**>(&Text), &Length) || Text == nullptr) {
        return std::string("(none)");
      }
      return NarrowToUtf8(Text);
    };
    EXPECT_EQ(Value(L"FileDescription"), "Мастер обновления базы данных");
    EXPECT_EQ(Value(L"ProductName"), "Мастер обновления базы данных");
    EXPECT_EQ(Value(L"OriginalFilename"), NarrowToUtf8(File.Name));
    EXPECT_EQ(Value(L"FileVersion"), DBUPDATE_VERSION);
    EXPECT_EQ(Value(L"ProductVersion"), DBUPDATE_VERSION);
    EXPECT_EQ(Value(L"CompanyName"), DBUPDATE_COPYRIGHT_HOLDER);
    EXPECT_NE(Value(L"LegalCopyright").find(DBUPDATE_COPYRIGHT_HOLDER), std::string::npos);

  }

  // The tests carry the window's resources, icon included.
  TfrmMainWindow Window(Environment());
  EXPECT_NE(GetClassLongPtrW(Window.Handle(), GCLP_HICON), 0);
  EXPECT_NE(GetClassLongPtrW(Window.Handle(), GCLP_HICONSM), 0);
}

// A visible top-level window of a program whose file name ends in AProgram, of the class
// AClass (a dialog box's "#32770") or, without one, of any other; waited for up to 60 s.
HWND WaitForWindowOfProgram(const std::wstring& AProgram, const wchar_t* AClass) {
  struct TSearch {
    std::wstring Program;
    const wchar_t* Class;
    HWND Found = nullptr;
  } Search{AProgram, AClass};
  const auto Check = [](HWND AWindow, LPARAM AContext) -> BOOL {
    auto& Wanted = *reinterpret_cast<TSearch*>(AContext);
    DWORD ProcessId = 0;
    GetWindowThreadProcessId(AWindow, &ProcessId);
    const HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ProcessId);
    if (Process == nullptr) {
      return TRUE;
    }
    std::wstring Image(MAX_PATH, L'\0');
    DWORD Size = MAX_PATH;
    Image.resize(QueryFullProcessImageNameW(Process, 0, Image.data(), &Size) ? Size : 0);
    CloseHandle(Process);
    wchar_t Class[64] = {};
    GetClassNameW(AWindow, Class, 64);
    const bool Dialog = std::wstring_view(Class) == L"#32770";
    if (IsWindowVisible(AWindow) && Image.ends_with(Wanted.Program) &&
        (Wanted.Class != nullptr ? std::wstring_view(Class) == Wanted.Class : !Dialog)) {
      Wanted.Found = AWindow;
      return FALSE;
    }
    return TRUE;
  };
  for (int Attempt = 0; Attempt < 600 && Search.Found == nullptr; ++Attempt) {
    EnumWindows(Check, reinterpret_cast<LPARAM>(&Search));
    if (Search.Found == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return Search.Found;
}

// The console program without options is the wizard's window, and whoever started it waits for
// it: it runs while the window is up and ends, with status 0, when the window closes.
TEST(WizardWindow, TheConsoleProgramWithoutOptionsIsTheWindowAndEndsWithIt) {
  // The program finds the database client where the tests find theirs: beside them.
  const char* Path = std::getenv("PATH");
  _putenv_s("PATH", (testsupport::FileBesideTestProgram("") + ";" + (Path != nullptr ? Path : "")).c_str());
  const testsupport::TTempFolder Outputs;
  testsupport::TStartedProgram Program({testsupport::FileBesideTestProgram("../bin/dbupdate.com")},
                                       Outputs.File("output.txt"), Outputs.File("errors.txt"));
  ASSERT_TRUE(Program.Started());
  const HWND Main = WaitForWindowOfProgram(L"\\dbupdate.com", nullptr);
  ASSERT_NE(Main, nullptr) << testsupport::ReadFileBytes(Outputs.File("errors.txt"));
  PostMessageW(Main, WM_CLOSE, 0, 0);
  const HWND Question = WaitForWindowOfProgram(L"\\dbupdate.com", L"#32770");
  ASSERT_NE(Question, nullptr);
  EXPECT_EQ(TextOf(Question), "Выход");
  PostMessageW(Question, WM_COMMAND, IDYES, 0);
  EXPECT_EQ(Program.Wait(), 0);
}

void ExpectCentredOnTheWorkArea(HWND AMain) {
  RECT Frame{};
  RECT WorkArea{};
  GetWindowRect(AMain, &Frame);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &WorkArea, 0);
  EXPECT_NEAR(Frame.left + Frame.right, WorkArea.left + WorkArea.right, 2) << "centred across";
  EXPECT_NEAR(Frame.top + Frame.bottom, WorkArea.top + WorkArea.bottom, 2) << "centred down";
}

TEST(WizardWindow, ControlsStandWhereTheLayoutPutsThem) {
  TfrmMainWindow Window(Environment());
  const HWND Main = Window.Handle();
  ASSERT_NE(Main, nullptr);
  EXPECT_EQ(ClassOf(Main), "frmMain");
  EXPECT_EQ(TextOf(Main), "Мастер обновления базы данных");
  RECT Client{};
  GetClientRect(Main, &Client);
  EXPECT_EQ((TPlace{Client.left, Client.top, Client.right, Client.bottom}), (TPlace{0, 0, 609, 393}));
  const LONG Style = StyleOf(Main);
  EXPECT_EQ(Style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(Style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0) << "fixed border, close box only";
  ExpectCentredOnTheWorkArea(Main);

  const std::vector<std::pair<TControlId, TPlace>> Places = {
      {TControlId::UpdateLogo_Image, {0, 0, 177, 337}},      {TControlId::UpdatePages_Notebook, {176, 0, 433, 337}},
      {TControlId::Info_Page, {0, 0, 433, 337}},              {TControlId::SelectDB_Page, {0, 0, 433, 337}},
      {TControlId::Update_Page, {0, 0, 433, 337}},            {TControlId::SelectDB_ButtonEdit, {16, 112, 401, 21}},
      {TControlId::Backup_ProgressBar, {16, 34, 401, 16}},   {TControlId::UpdateLog_Memo, {16, 56, 401, 265}},
      {TControlId::UpdateTools_Panel, {176, 336, 433, 57}},  {TControlId::Next_Button, {233, 16, 89, 25}},
      {TControlId::Cancel_Button, {328, 16, 89, 25}},
  };
  for (const auto& [Id, Place] : Places) {
    const HWND Control = ControlOf(Main, Id);
    ASSERT_NE(Control, nullptr) << static_cast<int>(Id);
    EXPECT_EQ(PlaceOf(Control), Place) << static_cast<int>(Id);
  }
  // Word-wrapped labels: as high as their texts need.
  const std::vector<std::pair<TControlId, int>> Labels = {{TControlId::AppTitle_Label, 16},
                                                          {TControlId::DBVersionInfo_Label, 88},
                                                          {TControlId::SelectDB_Label, 16},
                                                          {TControlId::UpdateLog_Label, 16}};
  for (const auto& [Id, Top] : Labels) {
    const HWND Label = ControlOf(Main, Id);
    const TPlace Place = PlaceOf(Label);
    EXPECT_EQ((TPlace{Place.Left, Place.Top, Place.Width, 0}), (TPlace{16, Top, 401, 0})) << static_cast<int>(Id);
    EXPECT_TRUE(Place.Height > 0 || TextOf(Label).empty()) << static_cast<int>(Id);
  }
  EXPECT_EQ(PlaceOf(ControlOf(Main, TControlId::DebugMode_Label)).Left, 8);
  EXPECT_EQ(PlaceOf(ControlOf(Main, TControlId::DebugMode_Label)).Top, 343);
  // The title's two lines at 14 points stay clear of the version text.
  const TPlace Title = PlaceOf(ControlOf(Main, TControlId::AppTitle_Label));
  EXPECT_LE(Title.Top + Title.Height, 88);

  const std::vector<std::pair<TControlId, std::string>> Texts = {
      {TControlId::SelectDB_Label,
       "Выберите базу данных для обновления. Внимание! Перед началом обновления необходимо убедится в том, что "
       "никакие другие программы не подключены к базе."},
      {TControlId::UpdateLog_Label, "Обновление базы данных"},
      {TControlId::Next_Button, "Далее >"},
      {TControlId::Cancel_Button, "Отмена"},
      {TControlId::SelectDB_EllipsisButton, "…"},
      {TControlId::SelectDB_Edit, ""},
      {TControlId::DebugMode_Label, ""},
      {TControlId::UpdateLog_Memo, ""},
      {TControlId::Info_Page, "INFO"},
      {TControlId::SelectDB_Page, "SELECTDB"},
      {TControlId::Update_Page, "UPDATE"},
  };
  for (const auto& [Id, Text] : Texts) {
    EXPECT_EQ(TextOf(ControlOf(Main, Id)), Text) << static_cast<int>(Id);
  }
  // The package's own title and description, or the wizard's standard texts.
  if (const package::TUpdatePackage Package = EmbeddedPackage(); Package.FGeneralUpdInfo) {
    EXPECT_EQ(TextOf(ControlOf(Main, TControlId::AppTitle_Label)), Package.FUpdTitle);
    EXPECT_EQ(TextOf(ControlOf(Main, TControlId::DBVersionInfo_Label)), Package.FUpdDescription);
  } else {
    EXPECT_EQ(TextOf(ControlOf(Main, TControlId::AppTitle_Label)),
              "Мастер обновления базы данных программы \"Тарвелон\"");
    EXPECT_TRUE(TextOf(ControlOf(Main, TControlId::DBVersionInfo_Label)).starts_with("Этот мастер поможет"));
  }

  for (const TControlId Id : {TControlId::DBVersionInfo_Label, TControlId::SelectDB_Label, TControlId::SelectDB_Edit,
                              TControlId::UpdateLog_Memo, TControlId::Next_Button, TControlId::Cancel_Button,
                              TControlId::DebugMode_Label}) {
    const LOGFONTW Font = FontOf(ControlOf(Main, Id));
    EXPECT_EQ(NarrowToUtf8(Font.lfFaceName), "Tahoma") << static_cast<int>(Id);
    EXPECT_EQ(Font.lfHeight, FontHeightOfPoints(8)) << static_cast<int>(Id);
  }
  const LOGFONTW TitleFont = FontOf(ControlOf(Main, TControlId::AppTitle_Label));
  EXPECT_EQ(NarrowToUtf8(TitleFont.lfFaceName), "Tahoma");
  EXPECT_EQ(TitleFont.lfHeight, FontHeightOfPoints(14));
  EXPECT_EQ(TitleFont.lfWeight, FW_BOLD);

  const HWND Next = ControlOf(Main, TControlId::Next_Button);
  EXPECT_EQ(StyleOf(Next) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_TRUE(IsWindowEnabled(Next));
  EXPECT_EQ(SendMessageW(Main, DM_GETDEFID, 0, 0), MAKELRESULT(static_cast<int>(TControlId::Next_Button), DC_HASDEFID));
  EXPECT_EQ(StyleOf(ControlOf(Main, TControlId::UpdateTools_Bevel)) & SS_TYPEMASK, SS_ETCHEDHORZ);

  const HWND Memo = ControlOf(Main, TControlId::UpdateLog_Memo);
  constexpr LONG MemoStyle = ES_MULTILINE | ES_READONLY | WS_HSCROLL | WS_VSCROLL;
  EXPECT_EQ(StyleOf(Memo) & MemoStyle, MemoStyle);
  EXPECT_EQ(ClassOf(ControlOf(Main, TControlId::Backup_ProgressBar)), NarrowToUtf8(PROGRESS_CLASSW));
  EXPECT_FALSE(Shown(ControlOf(Main, TControlId::Backup_ProgressBar)));
  EXPECT_EQ(SendMessageW(ControlOf(Main, TControlId::Backup_ProgressBar), PBM_GETRANGE, FALSE, 0), 1000);

  // The log reads on the face colour of buttons: what its page answers for it.
  const HDC Context = GetDC(Memo);
  EXPECT_EQ(SendMessageW(GetParent(Memo), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(Context),
                         reinterpret_cast<LPARAM>(Memo)),
            reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
  ReleaseDC(Memo, Context);

  const auto Logo = reinterpret_cast<HBITMAP>(
      SendMessageW(ControlOf(Main, TControlId::UpdateLogo_Image), STM_GETIMAGE, IMAGE_BITMAP, 0));
  ASSERT_NE(Logo, nullptr) << "the JPEG resource decodes";
  BITMAP Bitmap{};
  GetObjectW(Logo, sizeof(Bitmap), &Bitmap);
  EXPECT_EQ((TPlace{0, 0, Bitmap.bmWidth, Bitmap.bmHeight}), (TPlace{0, 0, 177, 337}));

  EXPECT_EQ(Window.ActivePage(), InfoPage);
  EXPECT_TRUE(Shown(ControlOf(Main, TControlId::Info_Page)));
  EXPECT_FALSE(Shown(ControlOf(Main, TControlId::SelectDB_Page)));
  EXPECT_FALSE(Shown(ControlOf(Main, TControlId::Update_Page)));
}

// Every control of the window by its identifier, where it stands in the window's client area.
std::map<int, RECT> ControlRects(HWND AMain) {
  std::map<int, RECT> Rects;
  EnumChildWindows(
      AMain,
      [](HWND AChild, LPARAM AData) -> BOOL {
        auto& Found = *reinterpret_cast<std::map<int, RECT>*>(AData);
        RECT Rect{};
        GetWindowRect(AChild, &Rect);
        MapWindowPoints(nullptr, GetAncestor(AChild, GA_ROOT), reinterpret_cast<POINT*>(&Rect), 2);
        Found[GetDlgCtrlID(AChild)] = Rect;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Rects));
  return Rects;
}

bool Overlap(const RECT& AFirst, const RECT& ASecond) {
  RECT Common{};
  return IntersectRect(&Common, &AFirst, &ASecond) != FALSE;
}

bool Contains(const RECT& AOuter, const RECT& AInner) {
  return AInner.left >= AOuter.left && AInner.top >= AOuter.top && AInner.right <= AOuter.right &&
         AInner.bottom <= AOuter.bottom;
}

// The pairs of controls with one parent that overlap.
std::set<std::pair<int, int>> OverlappingSiblings(HWND AMain) {
  const std::map<int, RECT> Rects = ControlRects(AMain);
  std::set<std::pair<int, int>> Pairs;
  for (const auto& [First, FirstRect] : Rects) {
    for (const auto& [Second, SecondRect] : Rects) {
      if (First < Second &&
          GetParent(ControlOf(AMain, TControlId{First})) == GetParent(ControlOf(AMain, TControlId{Second})) &&
          Overlap(FirstRect, SecondRect)) {
        Pairs.emplace(First, Second);
      }
    }
  }
  return Pairs;
}

// What the control's text needs with its own font: a word-wrapped label at its width, any
// other control on one line.
SIZE TextNeeds(HWND AControl, bool AWrapped) {
  const std::wstring Text = WidenUtf8(TextOf(AControl));
  const HDC Context = GetDC(AControl);
  const HGDIOBJ Old = SelectObject(Context, reinterpret_cast<HFONT>(SendMessageW(AControl, WM_GETFONT, 0, 0)));
  RECT Client{};
  GetClientRect(AControl, &Client);
  RECT Needed{0, 0, AWrapped ? Client.right : 0, 0};
  DrawTextW(Context, Text.c_str(), static_cast<int>(Text.size()), &Needed,
            DT_CALCRECT | DT_NOPREFIX | (AWrapped ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(Context, Old);
  ReleaseDC(AControl, Context);
  return {Needed.right - Needed.left, Needed.bottom - Needed.top};
}

// The window moved to a monitor of APixelsPerInch: told as Windows tells it, with the frame
// Windows suggests for the client area that DPI asks for.
void MoveToMonitorOf(HWND AMain, int APixelsPerInch) {
  RECT Suggested{0, 0, MulDiv(609, APixelsPerInch, 96), MulDiv(393, APixelsPerInch, 96)};
  AdjustWindowRectEx(&Suggested, static_cast<DWORD>(StyleOf(AMain)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(AMain, GWL_EXSTYLE)));
  OffsetRect(&Suggested, 100 - Suggested.left, 50 - Suggested.top);
  SendMessageW(AMain, WM_DPICHANGED, MAKEWPARAM(APixelsPerInch, APixelsPerInch), reinterpret_cast<LPARAM>(&Suggested));
}

// The window's layout at one DPI: its client area, where each control stands in it, and which
// controls with one parent overlap.
struct TLayout {
  RECT Client;
  std::map<int, RECT> Controls;
  std::set<std::pair<int, int>> Overlapping;
};

TLayout LayoutOf(HWND AMain) {
  TLayout Layout{{}, ControlRects(AMain), OverlappingSiblings(AMain)};
  GetClientRect(AMain, &Layout.Client);
  return Layout;
}

// AAt144 is AAt96 half as large again: every control at 1.5 times its place, in the client area
// and in its parent, overlapping nothing it did not overlap at 96.
void ExpectHalfAgainAsLarge(HWND AMain, const TLayout& AAt96, const TLayout& AAt144) {
  EXPECT_NEAR(AAt144.Client.right, AAt96.Client.right * 1.5, 1);
  EXPECT_NEAR(AAt144.Client.bottom, AAt96.Client.bottom * 1.5, 1);
  ASSERT_EQ(AAt144.Controls.size(), AAt96.Controls.size());
  const std::set<TControlId> Labels = {TControlId::AppTitle_Label, TControlId::DBVersionInfo_Label,
                                       TControlId::SelectDB_Label, TControlId::UpdateLog_Label,
                                       TControlId::DebugMode_Label};
  for (const auto& [Id, Rect] : AAt144.Controls) {
    const RECT& Before = AAt96.Controls.at(Id);
    EXPECT_NEAR(Rect.left, Before.left * 1.5, 2) << Id;
    EXPECT_NEAR(Rect.top, Before.top * 1.5, 2) << Id;
    if (!Labels.contains(static_cast<TControlId>(Id))) {  // a label is as large as its text in the new font
      EXPECT_NEAR(Rect.right, Before.right * 1.5, 2) << Id;
      EXPECT_NEAR(Rect.bottom, Before.bottom * 1.5, 2) << Id;
    }
    EXPECT_TRUE(Contains(AAt144.Client, Rect)) << Id;
    const HWND Control = ControlOf(AMain, TControlId{Id});
    if (GetParent(Control) != AMain) {
      EXPECT_TRUE(Contains(AAt144.Controls.at(GetDlgCtrlID(GetParent(Control))), Rect)) << Id << " in its parent";
    }
  }
  EXPECT_EQ(AAt144.Overlapping, AAt96.Overlapping);
}

// The window at 144 DPI: its texts unclipped in the fonts of that DPI, and the logo drawn for it.
void ExpectTextsAndLogoAt144(HWND AMain) {
  for (const TControlId Id : {TControlId::AppTitle_Label, TControlId::DBVersionInfo_Label, TControlId::SelectDB_Label,
                              TControlId::UpdateLog_Label, TControlId::DebugMode_Label, TControlId::Next_Button,
                              TControlId::Cancel_Button}) {
    const HWND Control = ControlOf(AMain, Id);
    const bool Wrapped = Id != TControlId::DebugMode_Label && Id != TControlId::Next_Button &&
                         Id != TControlId::Cancel_Button;
    const SIZE Needed = TextNeeds(Control, Wrapped);
    const TPlace Place = PlaceOf(Control);
    EXPECT_GT(Needed.cy, 0) << static_cast<int>(Id);
    EXPECT_LE(Needed.cx, Place.Width) << static_cast<int>(Id);
    EXPECT_LE(Needed.cy, Place.Height) << static_cast<int>(Id);
  }
  EXPECT_EQ(FontOf(ControlOf(AMain, TControlId::SelectDB_Label)).lfHeight, -MulDiv(8, 144, 72));
  EXPECT_EQ(FontOf(ControlOf(AMain, TControlId::Cancel_Button)).lfHeight, -MulDiv(8, 144, 72));
  EXPECT_EQ(FontOf(ControlOf(AMain, TControlId::AppTitle_Label)).lfHeight, -MulDiv(14, 144, 72));
  EXPECT_EQ(FontOf(ControlOf(AMain, TControlId::AppTitle_Label)).lfWeight, FW_BOLD);
  const auto Logo = reinterpret_cast<HBITMAP>(
      SendMessageW(ControlOf(AMain, TControlId::UpdateLogo_Image), STM_GETIMAGE, IMAGE_BITMAP, 0));
  BITMAP Bitmap{};
  ASSERT_NE(GetObjectW(Logo, sizeof(Bitmap), &Bitmap), 0);
  EXPECT_EQ((TPlace{0, 0, Bitmap.bmWidth, Bitmap.bmHeight}), (TPlace{0, 0, 266, 506}));
}

// On a monitor at 150 % (144 DPI) the window is the same window half as large again, its texts
// unclipped in the fonts and with the logo of that DPI. Back at 96 DPI all is as it was.
TEST(WizardWindow, AMonitorOfAnotherDpiScalesTheWholeLayout) {
  TfrmMainWindow Window(Environment({"-debug"}));
  const HWND Main = Window.Handle();
  Click(ControlOf(Main, TControlId::Next_Button));  // the selection page and its long label shown
  const TLayout At96 = LayoutOf(Main);

  MoveToMonitorOf(Main, 144);
  ExpectHalfAgainAsLarge(Main, At96, LayoutOf(Main));
  ExpectTextsAndLogoAt144(Main);

  MoveToMonitorOf(Main, 96);
  const TLayout Back = LayoutOf(Main);
  EXPECT_EQ((TPlace{Back.Client.left, Back.Client.top, Back.Client.right, Back.Client.bottom}),
            (TPlace{0, 0, 609, 393}));
  for (const auto& [Id, Rect] : Back.Controls) {
    EXPECT_TRUE(EqualRect(&Rect, &At96.Controls.at(Id))) << Id << " back in its place";
  }
  EXPECT_EQ(FontOf(ControlOf(Main, TControlId::SelectDB_Label)).lfHeight, FontHeightOfPoints(8));
}

// On a system at 150 % the window is made at that scale from the start, with no move between
// monitors: as large as one moved there from 96 DPI. Its 96-DPI layout, to compare with, is the
// one a move to a 96-DPI monitor gives, which the test above holds to the layout made at 96.
// The ctest entry wizard_window_tests_144dpi runs it on such a system.
TEST(WizardWindow, ASystemOf144DpiMakesTheWholeLayoutAt144) {
  if (const int PixelsPerInch = SystemPixelsPerInch(); PixelsPerInch != 144) {
    GTEST_SKIP() << "The system's DPI is " << PixelsPerInch
                 << ", not 144: the ctest entry wizard_window_tests_144dpi runs this test at 144";
  }
  TfrmMainWindow Window(Environment({"-debug"}));
  const HWND Main = Window.Handle();
  Click(ControlOf(Main, TControlId::Next_Button));
  ExpectCentredOnTheWorkArea(Main);
  ExpectTextsAndLogoAt144(Main);
  const TLayout At144 = LayoutOf(Main);

  MoveToMonitorOf(Main, 96);
  const TLayout At96 = LayoutOf(Main);
  ASSERT_EQ((TPlace{At96.Client.left, At96.Client.top, At96.Client.right, At96.Client.bottom}),
            (TPlace{0, 0, 609, 393}));
  ExpectHalfAgainAsLarge(Main, At96, At144);
}

TEST(WizardWindow, DebugSwitchShowsTheDebugLabel) {
  TfrmMainWindow Window(Environment({"-DeBuG"}));
  const HWND Label = ControlOf(Window.Handle(), TControlId::DebugMode_Label);
  EXPECT_EQ(TextOf(Label), "Debug Mode");
  const TPlace Place = PlaceOf(Label);
  EXPECT_EQ((TPlace{Place.Left, Place.Top, 0, 0}), (TPlace{8, 343, 0, 0}));
  EXPECT_GT(Place.Width, 0);
  EXPECT_GT(Place.Height, 0);
}

TEST(WizardWindow, NextGoesOnToTheSelectionAndWaitsForAFile) {
  TfrmMainWindow Window(Environment());
  const HWND Main = Window.Handle();
  const HWND Next = ControlOf(Main, TControlId::Next_Button);
  Click(Next);
  EXPECT_EQ(Window.ActivePage(), SelectDBPage);
  EXPECT_FALSE(Shown(ControlOf(Main, TControlId::Info_Page)));
  EXPECT_TRUE(Shown(ControlOf(Main, TControlId::SelectDB_Page)));
  EXPECT_FALSE(IsWindowEnabled(Next));
  Click(Next);
  EXPECT_EQ(Window.ActivePage(), SelectDBPage) << "a disabled Next does nothing";
}

// Types AFile into the file dialog, as a user may, and confirms it; the filter the dialog
// offered.
std::string ChooseInDialog(const TUser& AUser, const std::string& AFile) {
  const HWND Dialog = AUser.WaitForWindow(L"#32770");
  if (Dialog == nullptr) {
    ADD_FAILURE() << "no file dialog";
    return {};
  }
  std::string Filter = TextOf(GetDlgItem(Dialog, cmb1));
  const HWND FileName = GetDlgItem(Dialog, cmb13) != nullptr ? GetDlgItem(Dialog, cmb13) : GetDlgItem(Dialog, edt1);
  SendMessageTimeoutW(FileName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(WidenUtf8(AFile).c_str()), SMTO_BLOCK, 5000,
                      nullptr);
  PostMessageW(Dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return Filter;
}

TEST(WizardWindow, FileDialogChoosesTheDatabase) {
  const testsupport::TTempFolder Folder;
  // A name beyond the ANSI code page: the path goes through in UTF-16 and UTF-8 only.
  const std::filesystem::path DatabasePath = Folder.Path() / WidenUtf8("база клиента.fdb");
  const std::string DatabaseFile = NarrowToUtf8(DatabasePath.wstring());
  std::ofstream(DatabasePath) << "not opened here";

  TfrmMainWindow Window(Environment());
  const HWND Main = Window.Handle();
  Click(ControlOf(Main, TControlId::Next_Button));
  std::string Filter;
  {
    TUser User([&](TUser& AUser) { Filter = ChooseInDialog(AUser, DatabaseFile); });
    Click(ControlOf(Main, TControlId::SelectDB_EllipsisButton));
  }
  EXPECT_EQ(Filter, "Базы данных (*.fdb)");
  EXPECT_EQ(Window.Wizard().DBFileName(), DatabaseFile);
  EXPECT_EQ(TextOf(ControlOf(Main, TControlId::SelectDB_Edit)), DatabaseFile);
  EXPECT_TRUE(IsWindowEnabled(ControlOf(Main, TControlId::Next_Button)));
}

// The whole update, as the user goes through it in the window, on a database of the package's
// "from" version: the copy, the checks and every block through the real client library, on the
// run's own thread while the window's loop turns.
TEST(WizardWindow, TheUpdateRunsThroughTheWindow) {
  if (!testsupport::EmbedsUpdate121()) GTEST_SKIP() << testsupport::SAboutUpdate121;
  const testsupport::TTempFolder Folder;
  const std::string DatabaseFile = testsupport::MakeDemoDatabase(Folder, "client.fdb");
  TfrmMainWindow Window(TWizardEnvironment{package::EmbeddedResources(), testsupport::ClientLibrary(), {},
                                           ExecutablePath});
  const HWND Main = Window.Handle();
  Click(ControlOf(Main, TControlId::Next_Button));
  {
    TUser User([&](TUser& AUser) { ChooseInDialog(AUser, DatabaseFile); });
    Click(ControlOf(Main, TControlId::SelectDB_EllipsisButton));
  }
  TSeenBox Question;
  {
    TUser User([&](TUser& AUser) { Question = AUser.AnswerBox(IDYES, Main, RunPatience); });
    Click(ControlOf(Main, TControlId::Next_Button));
    EXPECT_TRUE(Window.Wizard().UpdateRunning()) << "Next returns while the run goes on";
    EXPECT_TRUE(PumpUntil([&] { return !Window.Wizard().UpdateRunning(); }));
  }

  EXPECT_EQ(Question.Text, "Удалить резервную копию базы данных?");
  EXPECT_TRUE(Window.Wizard().UpdateComplete());
  EXPECT_EQ(TextOf(ControlOf(Main, TControlId::Cancel_Button)), "Закрыть");
  EXPECT_FALSE(IsWindowEnabled(ControlOf(Main, TControlId::Next_Button)));
  EXPECT_FALSE(IsWindowVisible(ControlOf(Main, TControlId::Backup_ProgressBar)));
  const std::string Log = TextOf(ControlOf(Main, TControlId::UpdateLog_Memo));
  EXPECT_TRUE(HoldsInOrder(Log, {"Резервная копия базы данных успешно создана;",
                                 "Подготовка к обновлению и проверка базы данных завершена;",
                                 "Обновление базы данных завершено;", "Резервная копия базы данных удалена;"}))
      << Log;
  EXPECT_EQ(testsupport::QueryColumn(DatabaseFile, "SELECT COUNT(*) AS N FROM RDB$RELATION_FIELDS WHERE "
                                                   "RDB$RELATION_NAME = 'T_PROJECT' AND RDB$FIELD_NAME = 'ICONID'",
                                     "N"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{"client.fdb"})
      << "no backup, record or temporary file is left";
}

// A run whose copy takes over a second and whose statement would take minutes: the window
// answers all through it, as quickly as ever. Cancel and Yes stop the statement, put the database
// back as it was, leave nothing beside it, and close the window once the run is over.
TEST(WizardWindow, TheWindowAnswersAllThroughARunAndCancelPutsTheDatabaseBack) {
  const testsupport::TTempFolder Folder;
  const std::string DatabaseFile = testsupport::MakeDemoDatabase(Folder, "client.fdb");
  const std::string Before = testsupport::ReadFileBytes(DatabaseFile);
  const testing::TMemoryResources Package(EmbeddedDescriptor(), SChangeBlock + "--block--\r\n" + LongStatementBlock());
  TWizardEnvironment Settings{Package, testsupport::ClientLibrary(), {}, ExecutablePath};
  Settings.FileOperations = std::make_shared<TSlowCopy>(1500ms);
  TfrmMainWindow Window(std::move(Settings));
  const HWND Main = Window.Handle();
  const HWND Cancel = ControlOf(Main, TControlId::Cancel_Button);
  const HWND Memo = ControlOf(Main, TControlId::UpdateLog_Memo);
  Click(ControlOf(Main, TControlId::Next_Button));
  {
    TUser User([&](TUser& AUser) { ChooseInDialog(AUser, DatabaseFile); });
    Click(ControlOf(Main, TControlId::SelectDB_EllipsisButton));
  }

  const TLastWords Log(Memo);
  TSeenBox Question;
  std::chrono::steady_clock::time_point Answered;
  int Status = -1;
  TResponseWatch Watch(Main);
  {
    TUser User([&](TUser& AUser) {
      // The statement of the second block has begun and runs on.
      if (!WaitUntil([&] { return TextOf(Memo).find("Выполнение блока обновления 1") != std::string::npos; },
                     RunPatience)) {
        AUser.EndLoop();
        return;
      }
      std::this_thread::sleep_for(2s);
      PostMessageW(Cancel, BM_CLICK, 0, 0);
      Question = AUser.AnswerBox(IDYES, Main);
      Answered = std::chrono::steady_clock::now();
      if (!WaitUntil([&] { return IsWindow(Main) == FALSE; }, RunPatience)) {
        AUser.EndLoop();
      }
    });
    PostMessageW(ControlOf(Main, TControlId::Next_Button), BM_CLICK, 0, 0);
    Status = Window.Run();
  }
  Watch.Stop();

  std::cout << "Longest wait for the window's answer during the run: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Watch.Longest).count() << " ms ("
            << Watch.Answers << " answers)\n"
            << "From Yes to the window closed: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Log.Moment - Answered).count() << " ms\n";
  // A window that waited for the copy or the statement would leave a call unanswered for
  // seconds; how long it keeps a caller waiting at worst is the benchmark's to show (the Qt
  // window's bench_window_wait), not a timed test's, which a busy machine would fail.
  EXPECT_EQ(Watch.Unanswered, 0);
  EXPECT_GT(Watch.Answers, 0);
  EXPECT_FALSE(Watch.Hung);
  EXPECT_EQ(Question.Text, "Выйти из программы обновления?");
  EXPECT_EQ(Status, 0) << "the window closed itself";
  EXPECT_FALSE(IsWindow(Main));
  EXPECT_TRUE(HoldsInOrder(Log.Text, {"Выполнение блока обновления 1", SStopped, SRestored})) << Log.Text;
  EXPECT_TRUE(testsupport::ReadFileBytes(DatabaseFile) == Before) << "the database as it was before the run";
  EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{"client.fdb"})
      << "no backup, record or temporary file is left";
}

// The close box and Cancel both ask first; No keeps the window, Yes closes it.
TEST(WizardWindow, ClosingAsksFirst) {
  const std::vector<std::pair<const char*, std::function<void(HWND)>>> Ways = {
      {"close box", [](HWND AMain) { SendMessageW(AMain, WM_CLOSE, 0, 0); }},
      {"Cancel", [](HWND AMain) { Click(ControlOf(AMain, TControlId::Cancel_Button)); }},
  };
  for (const auto& [Name, Close] : Ways) {
    TfrmMainWindow Window(Environment());
    const HWND Main = Window.Handle();
    TSeenBox Seen;
    {
      TUser User([&, Main](TUser& AUser) { Seen = AUser.AnswerBox(IDNO, Main); });
      Close(Main);
    }
    ASSERT_TRUE(Seen.Shown) << Name;
    EXPECT_EQ(Seen.Title, "Выход") << Name;
    EXPECT_EQ(Seen.Text, "Выйти из программы обновления?") << Name;
    EXPECT_EQ(Seen.Owner, Main) << Name;
    EXPECT_FALSE(Seen.WindowEnabled) << Name;
    EXPECT_EQ(Seen.DefaultButton, IDYES) << Name;
    EXPECT_EQ(Window.Handle(), Main) << Name << ": No keeps the window";
    EXPECT_TRUE(IsWindowEnabled(Main)) << Name;
    {
      TUser User([](TUser& AUser) { AUser.AnswerBox(IDYES); });
      Close(Main);
    }
    EXPECT_EQ(Window.Handle(), nullptr) << Name << ": Yes closes it";
    EXPECT_FALSE(IsWindow(Main)) << Name;
  }
}

// A Yes/No question has no answer but its buttons, as Windows' own MB_YESNO box: Escape, the
// close box and the system menu's Close (Alt+F4) leave it open, whichever button is the default.
// Wine's box, left to itself, answers all three (as No, to the wizard) and keeps its close box.
TEST(WizardWindow, YesNoBoxesAnswerOnlyTheirButtons) {
  const std::vector<std::pair<const char*, TMessageBox>> Boxes = {
      {"the close question (Yes by default)", {}},
      {"a question with No by default",
       {"Удалить?", "Вопрос", TMessageIcon::Question, TMessageButtons::YesNo, TMessageOwner::None, true}},
  };
  for (const auto& [Name, Question] : Boxes) {
    TfrmMainWindow Window(Environment());
    const HWND Main = Window.Handle();
    std::vector<std::string> Ignored;
    bool CloseGreyed = false;
    TSeenBox Seen;
    TModalResult Result = TModalResult::Ok;
    {
      TUser User([&](TUser& AUser) {
        const HWND Box = AUser.WaitForWindow(L"#32770");
        if (Box == nullptr) {
          return;
        }
        CloseGreyed = (GetMenuState(GetSystemMenu(Box, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
        const std::vector<std::pair<const char*, std::function<void()>>> Ways = {
            {"Escape", [&] { AUser.PressKey(VK_ESCAPE); }},
            {"WM_CLOSE", [&] { PostMessageW(Box, WM_CLOSE, 0, 0); }},
            {"SC_CLOSE", [&] { PostMessageW(Box, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        };
        for (const auto& [Way, Send] : Ways) {
          Send();
          // Nothing tells when a posted message has been handled: a box that would answer it
          // is gone well within this.
          if (!WaitUntil([&] { return IsWindow(Box) == FALSE; }, 500ms)) {
            Ignored.emplace_back(Way);
          }
        }
        Seen = AUser.AnswerBox(IDYES, Main);
      });
      if (Question.Text.empty()) {
        Click(ControlOf(Main, TControlId::Cancel_Button));
      } else {
        Result = Window.ShowMessageBox(Question);
      }
    }
    EXPECT_EQ(Ignored, (std::vector<std::string>{"Escape", "WM_CLOSE", "SC_CLOSE"})) << Name;
    EXPECT_TRUE(CloseGreyed) << Name << ": the close box is greyed";
    ASSERT_TRUE(Seen.Shown) << Name;
    if (Question.Text.empty()) {
      EXPECT_EQ(Seen.Text, "Выйти из программы обновления?");
      EXPECT_EQ(Window.Handle(), nullptr) << "Yes, pressed at last, closes the window";
    } else {
      EXPECT_EQ(Result, TModalResult::Yes) << Name;
    }
  }
}

// A box of the application's disables the window; one without an owner leaves it usable.
TEST(WizardWindow, MessageBoxesFollowTheirOwnerAndButtons) {
  struct TCase {
    const char* Name;
    TMessageBox Box;
    int Press;
    TModalResult Expected;
    bool Owned;
  };
  const std::vector<TCase> Cases = {
      {"application's error",
       {"Внутренняя ошибка", "Ошибка", TMessageIcon::Error, TMessageButtons::Ok, TMessageOwner::Application},
       IDOK,
       TModalResult::Ok,
       true},
      {"ownerless question answered No",
       {"Удалить?", "Вопрос", TMessageIcon::Question, TMessageButtons::YesNo, TMessageOwner::None},
       IDNO,
       TModalResult::No,
       false},
      {"application's question answered Yes",
       {"Удалить?", "Вопрос", TMessageIcon::Question, TMessageButtons::YesNo, TMessageOwner::Application},
       IDYES,
       TModalResult::Yes,
       true},
      {"question whose Yes cannot be undone: No by default",
       {"Удалить?", "Вопрос", TMessageIcon::Question, TMessageButtons::YesNo, TMessageOwner::Application, true},
       IDYES,
       TModalResult::Yes,
       true},
      {"no caption: the system's title",
       {"<b>a & b</b>\nc", std::nullopt, TMessageIcon::Information, TMessageButtons::Ok, TMessageOwner::None},
       IDOK,
       TModalResult::Ok,
       false},
  };
  TfrmMainWindow Window(Environment());
  const HWND Main = Window.Handle();
  for (const auto& Case : Cases) {
    TSeenBox Seen;
    TModalResult Result = TModalResult::Ok;
    {
      TUser User([&, Main](TUser& AUser) { Seen = AUser.AnswerBox(Case.Press, Main); });
      Result = Window.ShowMessageBox(Case.Box);
    }
    ASSERT_TRUE(Seen.Shown) << Case.Name;
    EXPECT_EQ(Result, Case.Expected) << Case.Name;
    EXPECT_EQ(Seen.Text, Case.Box.Text) << Case.Name;
    if (Case.Box.Caption) {
      EXPECT_EQ(Seen.Title, *Case.Box.Caption) << Case.Name;
    } else {
      EXPECT_NE(Seen.Title, "") << Case.Name;
    }
    EXPECT_EQ(Seen.Owner, Case.Owned ? Main : nullptr) << Case.Name;
    EXPECT_EQ(Seen.WindowEnabled, !Case.Owned) << Case.Name;
    if (Case.Box.Buttons == TMessageButtons::YesNo) {
      EXPECT_EQ(Seen.DefaultButton, Case.Box.DefaultNo ? IDNO : IDYES) << Case.Name;
    }
    EXPECT_TRUE(IsWindowEnabled(Main)) << Case.Name;
  }
}

TEST(WizardWindow, LogLinesGoToTheEndAndStayInSight) {
  TfrmMainWindow Window(Environment());
  const HWND Memo = ControlOf(Window.Handle(), TControlId::UpdateLog_Memo);
  std::string Expected;
  for (int Line = 1; Line <= 40; ++Line) {
    const std::string Text = "[05.07.2014 8:03:09] Строка " + std::to_string(Line) + ";";
    Window.AppendLogLine(Text);
    Expected += (Line == 1 ? "" : "\r\n") + Text;
  }
  EXPECT_EQ(TextOf(Memo), Expected);
  EXPECT_EQ(SendMessageW(Memo, EM_GETLINECOUNT, 0, 0), 40);
  EXPECT_GT(SendMessageW(Memo, EM_GETFIRSTVISIBLELINE, 0, 0), 20) << "scrolled to the last line";

  Window.AppendLogLine("первая\nвторая");
  EXPECT_TRUE(TextOf(Memo).ends_with("\r\nпервая\r\nвторая")) << "a line break of the message breaks the line";

  Window.AppendLogLine("[05.07.2014 8:03:09] Подключение к базе данных " + std::string(300, 'x') + ";");
  EXPECT_EQ(GetScrollPos(Memo, SB_HORZ), 0) << "a long line leaves the view at the lines' start";
  Window.AppendLogLine("[05.07.2014 8:03:09] Выполнение блока обновления 3;");
  EXPECT_EQ(GetScrollPos(Memo, SB_HORZ), 0);
}

// Whether the last line of the log stands in its visible area.
bool LastLineInSight(HWND AMemo) {
  const LRESULT LastLine = SendMessageW(AMemo, EM_GETLINECOUNT, 0, 0) - 1;
  const LRESULT Start = SendMessageW(AMemo, EM_LINEINDEX, static_cast<WPARAM>(LastLine), 0);
  const auto Top = static_cast<short>(HIWORD(SendMessageW(AMemo, EM_POSFROMCHAR, static_cast<WPARAM>(Start), 0)));
  RECT Client{};
  GetClientRect(AMemo, &Client);
  return Top >= 0 && Top < Client.bottom;
}

// A log that the user moved sideways during a run stays there as lines come (still going down to
// the last one); the next run shows its lines from their start again.
TEST(WizardWindow, LogKeepsTheSidewaysViewTheUserChose) {
  const std::string LongLine = "[05.07.2014 8:03:09] Подключение к базе данных " + std::string(300, 'x') + ";";
  const std::vector<std::pair<const char*, std::function<void(HWND)>>> Ways = {
      {"scroll bar", [](HWND AMemo) { SendMessageW(AMemo, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), 0); }},
      {"End key", [](HWND AMemo) { SendMessageW(AMemo, WM_KEYDOWN, VK_END, 1); }},
  };
  for (const auto& [Way, Scroll] : Ways) {
    TfrmMainWindow Window(Environment());
    const HWND Memo = ControlOf(Window.Handle(), TControlId::UpdateLog_Memo);
    Window.SetActivePage(UpdatePage);
    Window.AppendLogLine("[05.07.2014 8:03:09] Резервное копирование базы данных;");
    Window.AppendLogLine(LongLine);
    SendMessageW(Memo, WM_KEYDOWN, VK_HOME, 1);  // a key that moves nothing sideways is no choice
    Window.AppendLogLine(LongLine);
    ASSERT_EQ(GetScrollPos(Memo, SB_HORZ), 0) << Way;

    Scroll(Memo);
    const int Chosen = GetScrollPos(Memo, SB_HORZ);
    ASSERT_GT(Chosen, 0) << Way;
    for (int Line = 1; Line <= 40; ++Line) {
      Window.AppendLogLine(Line % 10 == 0 ? LongLine : "[05.07.2014 8:03:09] Выполнение блока обновления;");
      ASSERT_EQ(GetScrollPos(Memo, SB_HORZ), Chosen) << Way << ", line " << Line;
      ASSERT_TRUE(LastLineInSight(Memo)) << Way << ", line " << Line;
    }

    Window.SetActivePage(UpdatePage);
    Window.AppendLogLine(LongLine);
    EXPECT_EQ(GetScrollPos(Memo, SB_HORZ), 0) << Way << ": the next run";
    EXPECT_TRUE(LastLineInSight(Memo)) << Way;
  }
}

TEST(WizardWindow, ProgressBarShowsTheShareDoneUntilHidden) {
  TfrmMainWindow Window(Environment());
  const HWND Bar = ControlOf(Window.Handle(), TControlId::Backup_ProgressBar);
  const std::vector<std::tuple<std::uint64_t, std::uint64_t, int>> Cases = {
      {0, 100, 0},
      {1, 3, 333},
      {5'000'000'000, 10'000'000'000, 500},  // beyond the bar's int range
      {7, 7, 1000},
      {9, 0, 0},  // nothing to copy
  };
  for (const auto& [Done, Total, Position] : Cases) {
    Window.ShowProgress(Done, Total);
    EXPECT_TRUE(Shown(Bar)) << Done << "/" << Total;
    EXPECT_EQ(SendMessageW(Bar, PBM_GETPOS, 0, 0), Position) << Done << "/" << Total;
  }
  Window.HideProgress();
  EXPECT_FALSE(Shown(Bar));
}

// One of the user's regional settings, changed for the test and given back after it.
class TChangedLocaleSetting {
public:
  TChangedLocaleSetting(LCTYPE AType, const wchar_t* AValue) : FType(AType) {
    wchar_t Saved[128] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, AType, Saved, 128);
    FSaved = Saved;
    Set(AValue);
  }
  ~TChangedLocaleSetting() { SetLocaleInfoW(LOCALE_USER_DEFAULT, FType, FSaved.c_str()); }
  TChangedLocaleSetting(const TChangedLocaleSetting&) = delete;
  TChangedLocaleSetting& operator=(const TChangedLocaleSetting&) = delete;
  void Set(const wchar_t* AValue) const { EXPECT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, FType, AValue)); }

private:
  LCTYPE FType;
  std::wstring FSaved;
};

// Windows' own regional settings make the log's time stamps, read again when Windows announces
// a change and only then.
TEST(WizardWindow, LogFollowsTheRegionalSettingsWindowsAnnounces) {
  TWizardEnvironment Settings = Environment();
  Settings.Clock = [] { return platform::TLocalDateTime{2014, 7, 5, 20, 3, 9, 0}; };
  TfrmMainWindow Window(std::move(Settings));
  const HWND Main = Window.Handle();
  const HWND Memo = ControlOf(Main, TControlId::UpdateLog_Memo);
  const auto Announce = [&] { SendMessageW(Main, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl")); };
  const TChangedLocaleSetting Date(LOCALE_SSHORTDATE, L"yyyy-MM-dd");
  const TChangedLocaleSetting Time(LOCALE_STIMEFORMAT, L"HH:mm:ss");
  Announce();
  Window.Wizard().AddLogMessage("one");
  Date.Set(L"d.M.yyyy");
  Time.Set(L"H.mm.ss");
  Window.Wizard().AddLogMessage("two");
  Announce();
  Window.Wizard().AddLogMessage("three");
  EXPECT_EQ(TextOf(Memo), "[2014-07-05 20:03:09] one;\r\n[2014-07-05 20:03:09] two;\r\n[5.7.2014 20.03.09] three;");
}

// The window's own message loop: Tab moves on, Enter presses the focused button (Cancel asks to
// close, Next goes on), Escape does what Cancel does; the answer Yes ends the loop with status 0.
TEST(WizardWindow, MessageLoopTakesTheKeyboardUntilTheWindowCloses) {
  HWND Main = nullptr;
  std::vector<std::string> Steps;
  TSeenBox Question;
  int Status = -1;
  {
    TUser User([&](TUser& AUser) {
      Main = AUser.WaitForWindow(L"frmMain");
      if (Main != nullptr) {
        const HWND Next = ControlOf(Main, TControlId::Next_Button);
        const HWND Cancel = ControlOf(Main, TControlId::Cancel_Button);
        const HWND InfoPage = ControlOf(Main, TControlId::Info_Page);
        const HWND SelectPage = ControlOf(Main, TControlId::SelectDB_Page);
        if (WaitUntil([&] { return AUser.Focus() == Next; })) {
          Steps.emplace_back("Next has the focus");
        }
        AUser.PressKey(VK_TAB);
        if (WaitUntil([&] { return AUser.Focus() == Cancel; })) {
          Steps.emplace_back("Tab: Cancel");
        }
        AUser.PressKey(VK_RETURN);
        if (AUser.AnswerBox(IDNO, Main).Text == "Выйти из программы обновления?" && IsWindowVisible(InfoPage)) {
          Steps.emplace_back("Enter: the close question, No: still the first page");
        }
        AUser.PressKey(VK_TAB);
        if (WaitUntil([&] { return AUser.Focus() == Next; })) {
          Steps.emplace_back("Tab: Next");
        }
        AUser.PressKey(VK_RETURN);
        if (WaitUntil([&] { return IsWindowVisible(SelectPage) != FALSE; })) {
          Steps.emplace_back("Enter: selection page");
        }
        AUser.PressKey(VK_ESCAPE);
        Question = AUser.AnswerBox(IDYES, Main);
      }
      if (!WaitUntil([&] { return IsWindow(Main) == FALSE; })) {
        AUser.EndLoop();
      }
    });
    Status = RunWindow(Environment());
  }
  EXPECT_EQ(Steps, (std::vector<std::string>{"Next has the focus", "Tab: Cancel",
                                             "Enter: the close question, No: still the first page", "Tab: Next",
                                             "Enter: selection page"}));
  EXPECT_EQ(Question.Text, "Выйти из программы обновления?");
  EXPECT_EQ(Status, 0);
  EXPECT_FALSE(IsWindow(Main));
}

// On the selection page Enter presses the focused button: "…" opens the file dialog and Cancel
// asks to close, with no update started behind the question, however ready Next is. From the path
// it presses Next.
TEST(WizardWindow, EnterPressesTheFocusedButtonElseNext) {
  const testsupport::TTempFolder Folder;
  const std::string DatabaseFile = testsupport::MakeDemoDatabase(Folder, "client.fdb");
  const testing::TMemoryResources Package(EmbeddedDescriptor(), SChangeBlock);
  TfrmMainWindow Window(TWizardEnvironment{Package, testsupport::ClientLibrary(), {}, ExecutablePath});
  const HWND Main = Window.Handle();
  const auto Control = [Main](TControlId AId) { return ControlOf(Main, AId); };
  std::vector<std::string> Steps;
  int Status = -1;
  {
    TUser User([&](TUser& AUser) {
      const auto PressEnterOn = [&](TControlId AId) {
        PostMessageW(Main, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(AId)), TRUE);
        if (!WaitUntil([&] { return AUser.Focus() == Control(AId); })) {
          Steps.push_back("no focus on control " + std::to_string(static_cast<int>(AId)));
        }
        AUser.PressKey(VK_RETURN);
      };
      if (AUser.WaitForWindow(L"frmMain") == nullptr) {
        AUser.EndLoop();
        return;
      }
      PressEnterOn(TControlId::Next_Button);
      if (WaitUntil([&] { return IsWindowVisible(Control(TControlId::SelectDB_Page)) != FALSE; })) {
        Steps.emplace_back("Next: selection page");
      }
      PressEnterOn(TControlId::SelectDB_EllipsisButton);
      if (!ChooseInDialog(AUser, DatabaseFile).empty() &&
          WaitUntil([&] { return IsWindowEnabled(Control(TControlId::Next_Button)) != FALSE; })) {
        Steps.emplace_back("…: file dialog");
      }
      PressEnterOn(TControlId::Cancel_Button);
      if (AUser.AnswerBox(IDNO, Main).Text == "Выйти из программы обновления?" &&
          IsWindowVisible(Control(TControlId::SelectDB_Page)) &&
          FilesIn(Folder.Path()) == std::vector<std::string>{"client.fdb"}) {
        Steps.emplace_back("Отмена: the close question, no backup");
      }
      PressEnterOn(TControlId::SelectDB_Edit);
      if (AUser.AnswerBox(IDYES, Main, RunPatience).Text == "Удалить резервную копию базы данных?") {
        Steps.emplace_back("path: Next, the update ran");
      }
      WaitUntil([&] { return TextOf(Control(TControlId::Cancel_Button)) == "Закрыть"; });
      AUser.PressKey(VK_ESCAPE);
      if (!WaitUntil([&] { return IsWindow(Main) == FALSE; })) {
        AUser.EndLoop();
      }
    });
    Status = Window.Run();
  }
  EXPECT_EQ(Steps, (std::vector<std::string>{"Next: selection page", "…: file dialog",
                                             "Отмена: the close question, no backup",
                                             "path: Next, the update ran"}));
  EXPECT_EQ(Status, 0);
  EXPECT_EQ(testsupport::QueryColumn(DatabaseFile, "SELECT V_STRING FROM SYS_VAR WHERE S_PARAM = 'DBID'", "V_STRING"),
            std::vector<std::string>{"changed"});
}

// Where the focus stands: the control of the window by its name, or a dialog (the file dialog, a
// box) in front of the window.
std::string FocusName(HWND AMain, HWND AFocus) {
  if (AFocus == nullptr) {
    return "nothing";
  }
  if (IsChild(AMain, AFocus) == FALSE) {
    return ClassOf(GetAncestor(AFocus, GA_ROOT)) == "#32770" ? "a dialog" : "outside the window";
  }
  static const std::map<TControlId, std::string> Names = {
      {TControlId::Next_Button, "Next_Button"},
      {TControlId::Cancel_Button, "Cancel_Button"},
      {TControlId::SelectDB_Edit, "SelectDB_Edit"},
      {TControlId::SelectDB_EllipsisButton, "SelectDB_EllipsisButton"},
      {TControlId::UpdateLog_Memo, "UpdateLog_Memo"},
  };
  const auto Found = Names.find(static_cast<TControlId>(GetDlgCtrlID(AFocus)));
  return Found != Names.end() ? Found->second : "control " + std::to_string(GetDlgCtrlID(AFocus));
}

// Where the focus comes to stand: AExpected as soon as it gets there, else wherever it is once
// the user stops waiting.
std::string FocusAfter(const TUser& AUser, HWND AMain, const std::string& AExpected) {
  std::string Name;
  WaitUntil([&] { return (Name = FocusName(AMain, AUser.Focus())) == AExpected; });
  return Name;
}

// The path typed into the file dialog's name box, where the dialog starts, and Return pressed.
void TypeIntoFileDialog(const TUser& AUser, const std::string& APath) {
  const HWND Dialog = AUser.WaitForWindow(L"#32770");
  const bool InNameBox = Dialog != nullptr && WaitUntil([&] {
    const HWND Focus = AUser.Focus();
    return Focus != nullptr && IsChild(Dialog, Focus) && ClassOf(Focus) == "Edit";
  });
  if (!InNameBox) {
    ADD_FAILURE() << "no file dialog with the focus in its name box";
    return;
  }
  Type(APath);
  Press(VK_RETURN);
  WaitUntil([&] { return IsWindow(Dialog) == FALSE; });
}

// What a person does in the wizard, one step at a time.
struct TPerson {
  const TUser& User;
  HWND Main;
  std::string DatabaseFile;
};
using TAction = std::function<void(const TPerson&)>;

void PressReturn(const TPerson& /*APerson*/) { Press(VK_RETURN); }
void PressTab(const TPerson& /*APerson*/) { Press(VK_TAB); }
void PressSpace(const TPerson& /*APerson*/) { Press(VK_SPACE); }
void ClickEllipsis(const TPerson& APerson) {
  ClickWithMouse(ControlOf(APerson.Main, TControlId::SelectDB_EllipsisButton));
}
void TypeThePath(const TPerson& APerson) { TypeIntoFileDialog(APerson.User, APerson.DatabaseFile); }

bool IsBackupName(const std::string& AName) { return AName.starts_with("kvorn_") && AName.ends_with(".tmp"); }

const std::string SBackupCreated = "Резервная копия базы данных успешно создана";

// The update as a person starts it, with the mouse and the keyboard or with the keyboard alone:
// Return on the first page, the file chosen through "…", Return. Each step leaves the focus where
// the next one needs it, and the last Return starts the update rather than the file dialog
// again. The run's second block goes on for minutes, so that its backup is there to see; the
// user then leaves with Escape.
TEST(WizardWindow, ChoosingTheFileAndPressingReturnStartsTheUpdate) {
  struct TStep {
    const char* Action;
    TAction Do;
    const char* Focus;  // where the step leaves the focus
  };
  const std::vector<std::pair<const char*, std::vector<TStep>>> Flows = {
      {"mouse and keyboard",
       {{"the window shows", nullptr, "Next_Button"},
        {"Return", PressReturn, "SelectDB_Edit"},
        {"mouse click on …", ClickEllipsis, "a dialog"},
        {"the path typed, Return", TypeThePath, "SelectDB_Edit"},
        {"Return", PressReturn, "UpdateLog_Memo"}}},
      {"keyboard alone",
       {{"the window shows", nullptr, "Next_Button"},
        {"Return", PressReturn, "SelectDB_Edit"},
        {"Tab", PressTab, "SelectDB_EllipsisButton"},
        {"Space", PressSpace, "a dialog"},
        {"the path typed, Return", TypeThePath, "SelectDB_Edit"},
        {"Return", PressReturn, "UpdateLog_Memo"}}},
  };
  const testing::TMemoryResources Package(EmbeddedDescriptor(), SChangeBlock + "--block--\r\n" + LongStatementBlock());
  for (const auto& [Flow, Steps] : Flows) {
    const testsupport::TTempFolder Folder;
    const std::string DatabaseFile = testsupport::MakeDemoDatabase(Folder, "client.fdb");
    TfrmMainWindow Window(TWizardEnvironment{Package, testsupport::ClientLibrary(), {}, ExecutablePath});
    const HWND Main = Window.Handle();
    const HWND Memo = ControlOf(Main, TControlId::UpdateLog_Memo);
    std::vector<std::string> Focus;
    bool BackupLogged = false;
    bool BackupThere = false;
    std::string DialogShown;
    int Status = -1;
    {
      TUser User([&](TUser& AUser) {
        if (AUser.WaitForWindow(L"frmMain") == nullptr) {
          AUser.EndLoop();
          return;
        }
        const TPerson Person{AUser, Main, DatabaseFile};
        for (const TStep& Step : Steps) {
          if (Step.Do) {
            Step.Do(Person);
          }
          Focus.push_back(std::string(Step.Action) + ": " + FocusAfter(AUser, Main, Step.Focus));
        }
        WaitUntil([&] { return TextOf(Memo).find(SBackupCreated) != std::string::npos || AUser.ShownDialog(); },
                  RunPatience);
        BackupLogged = TextOf(Memo).find(SBackupCreated) != std::string::npos;
        const std::vector<std::string> Files = FilesIn(Folder.Path());
        BackupThere = std::any_of(Files.begin(), Files.end(), IsBackupName);
        if (const HWND Dialog = AUser.ShownDialog(); Dialog != nullptr) {
          DialogShown = TextOf(Dialog);
          PostMessageW(Dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
          WaitUntil([&] { return IsWindow(Dialog) == FALSE; });
        }
        Press(VK_ESCAPE);
        AUser.AnswerBox(IDYES, Main);
        if (!WaitUntil([&] { return IsWindow(Main) == FALSE; }, RunPatience)) {
          AUser.EndLoop();
        }
      });
      Status = Window.Run();
    }
    std::vector<std::string> Expected;
    for (const TStep& Step : Steps) {
      Expected.push_back(std::string(Step.Action) + ": " + Step.Focus);
    }
    EXPECT_EQ(Focus, Expected) << Flow;
    EXPECT_TRUE(BackupLogged) << Flow << ": the backup line in the log";
    EXPECT_TRUE(BackupThere) << Flow << ": a backup beside the database";
    EXPECT_EQ(DialogShown, "") << Flow << ": no dialog or box";
    EXPECT_EQ(Status, 0) << Flow;
  }
}

// Tab walks each page in the order a person reads it, from where entering the page puts the
// focus, and Shift+Tab walks it back; a disabled Next is left out.
TEST(WizardWindow, TabWalksEachPageInReadingOrder) {
  struct TWalk {
    const char* Page;
    TAction Enter;  // from the page before
    std::vector<std::string> Order;
  };
  const std::vector<TWalk> Walks = {
      {"INFO", nullptr, {"Next_Button", "Cancel_Button"}},
      {"SELECTDB, no file chosen", PressReturn, {"SelectDB_Edit", "SelectDB_EllipsisButton", "Cancel_Button"}},
      {"SELECTDB, a file chosen",
       [](const TPerson& APerson) {
         Press(VK_TAB);
         Press(VK_SPACE);
         TypeThePath(APerson);
       },
       {"SelectDB_Edit", "SelectDB_EllipsisButton", "Next_Button", "Cancel_Button"}},
      {"UPDATE, the run over",
       [](const TPerson& APerson) {
         Press(VK_RETURN);
         APerson.User.AnswerBox(IDYES, APerson.Main, RunPatience);  // the backup deleted
         WaitUntil([&] { return TextOf(ControlOf(APerson.Main, TControlId::Cancel_Button)) == "Закрыть"; });
       },
       {"UpdateLog_Memo", "Cancel_Button"}},
  };
  const testsupport::TTempFolder Folder;
  const std::string DatabaseFile = testsupport::MakeDemoDatabase(Folder, "client.fdb");
  const testing::TMemoryResources Package(EmbeddedDescriptor(), SChangeBlock);
  TfrmMainWindow Window(TWizardEnvironment{Package, testsupport::ClientLibrary(), {}, ExecutablePath});
  const HWND Main = Window.Handle();
  std::vector<std::string> Seen;
  {
    TUser User([&](TUser& AUser) {
      if (AUser.WaitForWindow(L"frmMain") == nullptr) {
        AUser.EndLoop();
        return;
      }
      const TPerson Person{AUser, Main, DatabaseFile};
      for (const TWalk& Walk : Walks) {
        if (Walk.Enter) {
          Walk.Enter(Person);
        }
        const std::size_t Count = Walk.Order.size();
        std::string Line = std::string(Walk.Page) + ": " + FocusAfter(AUser, Main, Walk.Order[0]);
        for (std::size_t Step = 1; Step <= Count; ++Step) {
          Press(VK_TAB);
          Line += " > " + FocusAfter(AUser, Main, Walk.Order[Step % Count]);
        }
        for (std::size_t Step = 1; Step <= Count; ++Step) {
          Press(VK_TAB, true);
          Line += " < " + FocusAfter(AUser, Main, Walk.Order[(Count - Step) % Count]);
        }
        Seen.push_back(Line);
      }
      Press(VK_ESCAPE);  // the update is complete: no question
      if (!WaitUntil([&] { return IsWindow(Main) == FALSE; })) {
        AUser.EndLoop();
      }
    });
    Window.Run();
  }
  std::vector<std::string> Expected;
  for (const TWalk& Walk : Walks) {
    const std::size_t Count = Walk.Order.size();
    std::string Line = std::string(Walk.Page) + ": " + Walk.Order[0];
    for (std::size_t Step = 1; Step <= Count; ++Step) {
      Line += " > " + Walk.Order[Step % Count];
    }
    for (std::size_t Step = 1; Step <= Count; ++Step) {
      Line += " < " + Walk.Order[(Count - Step) % Count];
    }
    Expected.push_back(Line);
  }
  EXPECT_EQ(Seen, Expected);
}

std::string ButtonName(int AButton) {
  switch (AButton) {
    case IDYES:
      return "Да";
    case IDNO:
      return "Нет";
    case IDOK:
      return "OK";
    default:
      return std::to_string(AButton);
  }
}

// Each box of the wizard's, as it shows: its default button (the one its style marks, the one
// the box names, and the one with the focus, so that Enter presses it) is Да, but Нет where Да
// deletes the only copy of the database from before an interrupted update.
TEST(WizardWindow, EachBoxShowsItsDefaultButton) {
  const testsupport::TTempFolder Folder;
  const std::string DatabaseFile = testsupport::MakeDemoDatabase(Folder, "client.fdb");
  // A database whose update was interrupted: its record, and the backup the record names.
  const std::string Interrupted = NarrowToUtf8((Folder.Path() / L"interrupted.fdb").wstring());
  testsupport::WriteFileBytes(Interrupted, "half updated");
  testsupport::WriteFileBytes(update::RunRecordFile(Interrupted), update::FormatRunRecord("kvorn_20261211_93015.tmp"));
  testsupport::WriteFileBytes(NarrowToUtf8((Folder.Path() / L"kvorn_20261211_93015.tmp").wstring()), "old contents");

  struct TBox {
    std::string TextStart;
    int Answer;
    int Default;
  };
  const std::vector<TBox> Boxes = {
      {"Выйти из программы обновления?", IDNO, IDYES},
      {"Предыдущее обновление этой базы данных было прервано.", IDNO, IDYES},
      {"Удалить резервную копию базы данных ", IDNO, IDNO},
      {"Резервная копия базы данных сохранена в файле ", IDOK, IDOK},
      {"Удалить резервную копию базы данных?", IDYES, IDYES},
  };
  TfrmMainWindow Window(TWizardEnvironment{package::EmbeddedResources(), testsupport::ClientLibrary(), {},
                                           ExecutablePath});
  const HWND Main = Window.Handle();
  std::vector<TSeenBox> Seen;
  {
    TUser User([&](TUser& AUser) {
      const auto Answer = [&](std::chrono::steady_clock::duration APatience = Patience) {
        Seen.push_back(AUser.AnswerBox(Boxes[Seen.size()].Answer, Main, APatience));
      };
      const auto Choose = [&](const std::string& AFile) {
        ClickWithMouse(ControlOf(Main, TControlId::SelectDB_EllipsisButton));
        TypeIntoFileDialog(AUser, AFile);
      };
      if (AUser.WaitForWindow(L"frmMain") == nullptr) {
        AUser.EndLoop();
        return;
      }
      ClickWithMouse(ControlOf(Main, TControlId::Cancel_Button));
      Answer();
      ClickWithMouse(ControlOf(Main, TControlId::Next_Button));
      Choose(Interrupted);
      Answer();  // not put back,
      Answer();  // not deleted,
      Answer();  // kept
      Choose(DatabaseFile);
      ClickWithMouse(ControlOf(Main, TControlId::Next_Button));
      Answer(RunPatience);
      WaitUntil([&] { return TextOf(ControlOf(Main, TControlId::Cancel_Button)) == "Закрыть"; });
      ClickWithMouse(ControlOf(Main, TControlId::Cancel_Button));
      if (!WaitUntil([&] { return IsWindow(Main) == FALSE; })) {
        AUser.EndLoop();
      }
    });
    Window.Run();
  }
  std::vector<std::string> Expected;
  std::vector<std::string> Shown;
  for (std::size_t Index = 0; Index < Boxes.size(); ++Index) {
    const TBox& Box = Boxes[Index];
    Expected.push_back(Box.TextStart + " " + ButtonName(Box.Default) + " " + ButtonName(Box.Default) + " " +
                       ButtonName(Box.Default));
    if (Index < Seen.size()) {
      const TSeenBox& Got = Seen[Index];
      Shown.push_back((Got.Text.starts_with(Box.TextStart) ? Box.TextStart : Got.Text) + " " +
                      ButtonName(Got.DefaultButton) + " " + ButtonName(Got.DefId) + " " +
                      ButtonName(Got.FocusedButton));
    }
  }
  EXPECT_EQ(Shown, Expected);
}

TEST(WizardWindow, MissingClientLibraryEndsWithStatusOne) {
  TSeenBox Seen;
  int Status = -1;
  {
    TUser User([&](TUser& AUser) { Seen = AUser.AnswerBox(IDOK); });
    Status = RunWizard(TStartOptions{package::EmbeddedResources(), {}, ExecutablePath, {"nothere32.dll"}});
  }
  EXPECT_EQ(Status, 1);
  EXPECT_EQ(Seen.Title, "Application Error");
  EXPECT_EQ(Seen.Owner, nullptr);
  EXPECT_TRUE(Seen.Text.starts_with("Exception EIBClientError in module dbupdate.exe at ")) << Seen.Text;
  EXPECT_TRUE(Seen.Text.ends_with(".\r\nInterBase library nothere32.dll not found in the path. "
                                  "Please install InterBase to use this functionality.\r\n"))
      << Seen.Text;
}

// A client library for 32-bit programs beside the 64-bit one: the same box, and a line after its
// text that names the library and the program to take.
TEST(WizardWindow, AClientLibraryOfTheOtherBitnessIsNamedAfterTheBox) {
  const std::string Library = testsupport::FileBesideTestProgram("client-forwarder/32/fbclient.dll");
  TSeenBox Seen;
  int Status = -1;
  {
    TUser User([&](TUser& AUser) { Seen = AUser.AnswerBox(IDOK); });
    Status = RunWizard(TStartOptions{package::EmbeddedResources(), {}, ExecutablePath, {"nothere32.dll", Library}});
  }
  EXPECT_EQ(Status, 1);
  EXPECT_TRUE(Seen.Text.ends_with(".\r\nInterBase library nothere32.dll not found in the path. "
                                  "Please install InterBase to use this functionality.\r\nБиблиотека " +
                                  Library +
                                  " предназначена для 32-разрядных программ: используйте 32-разрядную программу "
                                  "dbupdate.exe\r\n"))
      << Seen.Text;
}

TEST(WizardWindow, UnusablePackageEndsWithStatusZeroWithoutTheWindow) {
  const testing::TMemoryResources Broken("[General]\r\nUpdTitle=x\r\n", "");
  TSeenBox Seen;
  bool WindowShown = true;
  int Status = -1;
  {
    const DWORD Thread = GetCurrentThreadId();
    TUser User([&](TUser& AUser) {
      Seen = AUser.AnswerBox(IDOK);
      WindowShown = FindThreadWindow(Thread, L"frmMain") != nullptr;
    });
    Status = RunWindow(TWizardEnvironment{Broken, nullptr, {}, ExecutablePath});
  }
  EXPECT_EQ(Status, 0);
  EXPECT_EQ(Seen.Title, "Ошибка");
  EXPECT_EQ(Seen.Text, "Внутренняя ошибка программы обновления");
  EXPECT_FALSE(WindowShown);
}

}  // namespace
}  // namespace app
