// Plays the system's Display Properties dialog for the screen saver: a top-level window titled
// "Display Properties" with a preview area, and the runs the dialog makes of a screen saver.
// Each scenario checks what the dialog can see of the screen saver's windows and prints one line
// per check; the exit code is 0 when every check passed.
//
//   DisplayProperties config SAVER CLOSE   CLOSE: close-box | escape | button
//   DisplayProperties preview SAVER
//   DisplayProperties fullscreen SAVER
//   DisplayProperties password SAVER
//   DisplayProperties failure SAVER        SAVER fails while its main window is created
//   DisplayProperties manifest SAVER       what SAVER's manifest asks of the system
//   DisplayProperties preview-nopackage SAVER   SAVER carries no package: the preview still
//                                          ends with its window, while its message box is up
//   DisplayProperties hostile SAVER        whatever SAVER's package holds, the full-screen window
//                                          appears within a few seconds and a key ends it at once
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Failed checks so far. A failed check does not end a scenario by itself; the scenario turns this
// count into its exit code at the end.
int Failures = 0;

void Check(bool Condition, const std::string& What) {
  std::printf("%s: %s\n", Condition ? "ok" : "FAIL", What.c_str());
  // Flushed line by line, so that the results so far are not lost in a buffer if a later step
  // hangs or the program is killed.
  std::fflush(stdout);
  if (!Condition) ++Failures;
}

// Handles this program's messages for up to Milliseconds, or until Done is true.
bool PumpUntil(const std::function<bool()>& Done, DWORD Milliseconds) {
  // Elapsed time is taken as an unsigned difference, which stays right when the tick count wraps:
  // from 0xFFFFFFF0 to 0x10 is 32 ms.
  const DWORD Start = ::GetTickCount();
  // Each round empties the message queue, tests Done, then the time, and sleeps for at most 20 ms.
  // The sleep is short because a change in another process, such as its end, need not send a
  // message here.
  for (;;) {
    MSG Msg;
    while (::PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&Msg);
      ::DispatchMessageA(&Msg);
    }
    // Tested before the time limit, so Done is asked at least once and a success in the last round
    // still counts.
    if (Done()) return true;
    if (::GetTickCount() - Start >= Milliseconds) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// The windows belong to this program's thread, so they answer messages only while a scenario
// pumps. There is no destructor: a scenario destroys Window itself when that is part of the test,
// otherwise the windows go when the program exits.
struct TDialog {
  HWND Window = nullptr;
  HWND Preview = nullptr;

  TDialog() {
    WNDCLASSA Class{};
    Class.lpfnWndProc = ::DefWindowProcA;
    Class.hInstance = ::GetModuleHandleA(nullptr);
    Class.lpszClassName = "TestDisplayProperties";
    Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    ::RegisterClassA(&Class);
    Window = ::CreateWindowExA(0, "TestDisplayProperties", "Display Properties",
                               WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 40, 40, 400, 300,
                               nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    // The size, 152 x 112, is what Preview later expects the screen saver's form to fill; change
    // both together.
    Preview = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 100, 60, 152,
                                112, Window, nullptr, ::GetModuleHandleA(nullptr), nullptr);
  }
};

// One run of the screen saver, from the constructor to the destructor. It owns the process and
// thread handles and offers waits that keep this program's windows responsive.
struct TProcess {
  PROCESS_INFORMATION Info{};
  bool Started = false;

  explicit TProcess(const std::string& CommandLine) {
    STARTUPINFOA Startup{};
    Startup.cb = sizeof(Startup);
    // As the shell starts programs: the first window shown would take this show command.
    Startup.dwFlags = STARTF_USESHOWWINDOW;
    Startup.wShowWindow = SW_SHOWNORMAL;
    // CreateProcess takes the command line as a writable, null-terminated buffer, hence the copy.
    std::vector<char> Line(CommandLine.begin(), CommandLine.end());
    Line.push_back('\0');
    Started = ::CreateProcessA(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &Startup, &Info) != 0;
    Check(Started, "started " + CommandLine);
  }
  ~TProcess() {
    if (!Started) return;
    // A scenario that returns early leaves its screen saver running; it is ended here so that it
    // cannot disturb the next scenario. A process that has already ended keeps its own exit code.
    if (::WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(Info.hProcess, 99);
    ::CloseHandle(Info.hThread);
    ::CloseHandle(Info.hProcess);
  }
  // A zero timeout only polls, so PumpUntil can call this again and again without blocking.
  bool Ended() const { return ::WaitForSingleObject(Info.hProcess, 0) == WAIT_OBJECT_0; }
  // Meaningful only after the process has ended: until then Windows reports STILL_ACTIVE (259),
  // which fails a comparison with 0 or 1. Callers therefore wait with EndsWithin first.
  DWORD ExitCode() const {
    DWORD Code = 0;
    ::GetExitCodeProcess(Info.hProcess, &Code);
    return Code;
  }
  // Pumps instead of blocking on the process handle. The screen saver's windows can send messages
  // to the dialog's windows while closing, and a blocked thread here would hold both programs up.
  bool EndsWithin(DWORD Milliseconds) const {
    return PumpUntil([this] { return Ended(); }, Milliseconds);
  }
  // EnumWindows passes its callback a single parameter, so the search terms and the result travel
  // together in this struct.
  struct TSearch {
    DWORD Process;
    const char* Class;
    HWND Found;
  };
  static BOOL CALLBACK Visit(HWND W, LPARAM L) {
    auto* S = reinterpret_cast<TSearch*>(L);
    DWORD Pid = 0;
    ::GetWindowThreadProcessId(W, &Pid);
    char Class[64] = {};
    ::GetClassNameA(W, Class, sizeof Class);
    // The process is compared too, since another instance of the screen saver would have windows
    // of the same class.
    if (Pid == S->Process && ::IsWindowVisible(W) && std::strcmp(Class, S->Class) == 0) {
      S->Found = W;
      // FALSE ends the enumeration at the first match; otherwise a later match would replace it.
      return FALSE;
    }
    return TRUE;
  }
  // The first visible top-level window of the process of the given class.
  HWND Window(const char* ClassName) const {
    TSearch Search{Info.dwProcessId, ClassName, nullptr};
    ::EnumWindows(Visit, reinterpret_cast<LPARAM>(&Search));
    return Search.Found;
  }
  // Also gives up when the process ends, so a crash at start costs no full timeout. The window is
  // looked for before Ended is asked; null means that none was seen.
  HWND WaitWindow(const char* ClassName, DWORD Milliseconds) const {
    HWND Found = nullptr;
    PumpUntil([&] { return (Found = Window(ClassName)) != nullptr || Ended(); }, Milliseconds);
    return Found;
  }
};

// The path comes first on a command line that CreateProcess splits itself, so a blank in it would
// otherwise cut it short.
std::string Quoted(const std::string& Path) { return "\"" + Path + "\""; }

// Searches depth first: each child is tested before its own descendants, and these before its next
// sibling. Null when no descendant has the class.
HWND ChildOfClass(HWND Parent, const char* ClassName) {
  for (HWND Child = ::GetWindow(Parent, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT)) {
    char Class[64] = {};
    ::GetClassNameA(Child, Class, sizeof Class);
    if (std::strcmp(Class, ClassName) == 0) return Child;
    if (HWND Deeper = ChildOfClass(Child, ClassName)) return Deeper;
  }
  return nullptr;
}

// Opens the configuration dialog, closes it in the way How names, and checks that the owner window
// is disabled in between and enabled again afterwards.
int Config(const std::string& Saver, const std::string& How) {
  TDialog Dialog;
  TProcess Run(Quoted(Saver) + " /c:1234");
  HWND Box = Run.WaitWindow("SSForm", 20000);
  Check(Box != nullptr, "the configuration dialog is shown");
  if (!Box) return 1;
  // A condition that is never true makes this a plain 300 ms pause in which messages are still
  // handled, giving the dialog time to settle.
  PumpUntil([] { return false; }, 300);
  Check(!::IsWindowEnabled(Dialog.Window), "Display Properties is disabled while the dialog is up");
  RECT R;
  ::GetClientRect(Box, &R);
  // A client rectangle starts at 0, 0, so right and bottom are the width and height.
  Check(R.right == 393 && R.bottom == 233, "the dialog's client area is 393 x 233 (" +
                                               std::to_string(R.right) + " x " + std::to_string(R.bottom) + ")");
  // Each way of closing is posted, not sent, so this thread returns at once and can pump messages
  // while the dialog shuts down.
  if (How == "close-box") {
    ::PostMessageA(Box, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (How == "escape") {
    ::SetForegroundWindow(Box);
    HWND Button = ChildOfClass(Box, "Button");
    ::PostMessageA(Button ? Button : Box, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  } else {
    HWND Button = ChildOfClass(Box, "Button");
    Check(Button != nullptr, "the dialog has its Close button");
    ::PostMessageA(Button, BM_CLICK, 0, 0);
  }
  Check(Run.EndsWithin(20000), "the program ends when the dialog is closed by " + How);
  Check(Run.ExitCode() == 0, "exit code 0 (" + std::to_string(Run.ExitCode()) + ")");
  Check(::IsWindowEnabled(Dialog.Window) != 0, "Display Properties is enabled again");
  return Failures == 0 ? 0 : 1;
}

int Preview(const std::string& Saver) {
  TDialog Dialog;
  char Handle[32];
  // Window handles carry only 32 significant bits, even in a 64-bit program, so the cast to
  // unsigned loses nothing.
  std::snprintf(Handle, sizeof Handle, "%u", unsigned(reinterpret_cast<UINT_PTR>(Dialog.Preview)));
  TProcess Run(Quoted(Saver) + " /p " + Handle);
  HWND Child = nullptr;
  // The form belongs to another process but is a child of Preview, so it is found from the
  // parent's side and not by WaitWindow, which sees top-level windows only.
  PumpUntil([&] {
    Child = ::GetWindow(Dialog.Preview, GW_CHILD);
    return (Child && ::IsWindowVisible(Child)) || Run.Ended();
  }, 20000);
  Check(Child != nullptr, "the screen saver's form is a child of the preview window");
  if (!Child) return 1;
  // The child shows while the program still sizes it: wait for where it comes to rest.
  RECT R{};
  // R keeps the last position measured, relative to the preview window. The check below repeats
  // the comparison because the wait may also end by timeout or by the program's end, and then
  // prints where the form really was.
  PumpUntil([&] {
    ::GetWindowRect(Child, &R);
    ::MapWindowPoints(nullptr, Dialog.Preview, reinterpret_cast<POINT*>(&R), 2);
    return (R.left == 0 && R.top == 0 && R.right == 152 && R.bottom == 112) || Run.Ended();
  }, 10000);
  Check(R.left == 0 && R.top == 0 && R.right == 152 && R.bottom == 112,
        "it lies at 0, 0 sized 152 x 112 (" + std::to_string(R.left) + ", " + std::to_string(R.top) +
            ", " + std::to_string(R.right - R.left) + " x " + std::to_string(R.bottom - R.top) + ")");
  Check(!::IsWindowEnabled(Child), "it is disabled");
  Check((::GetWindowLongA(Child, GWL_STYLE) & WS_CHILD) != 0, "it has the child style");
  PumpUntil([] { return false; }, 300);
  // Shows that the program was still running before the window is destroyed, so that its end
  // afterwards can be put down to that.
  Check(!Run.Ended(), "the preview runs on while its window is there");
  ::DestroyWindow(Dialog.Window);
  Check(Run.EndsWithin(10000), "the program ends when the preview window is destroyed");
  return Failures == 0 ? 0 : 1;
}

int PreviewWithoutPackage(const std::string& Saver) {
  TDialog Dialog;
  char Handle[32];
  std::snprintf(Handle, sizeof Handle, "%u", unsigned(reinterpret_cast<UINT_PTR>(Dialog.Preview)));
  TProcess Run(Quoted(Saver) + " /p " + Handle);
  // "#32770" is the system's own window class for dialog boxes, message boxes included. The box is
  // left unanswered, so closing it cannot be what ends the program.
  HWND Box = Run.WaitWindow("#32770", 20000);
  Check(Box != nullptr, "the corruption message is shown");
  ::DestroyWindow(Dialog.Window);
  Check(Run.EndsWithin(5000), "the program ends when the preview window is destroyed, box or not");
  return Failures == 0 ? 0 : 1;
}

int Hostile(const std::string& Saver) {
  TProcess Run(Quoted(Saver) + " /s");
  // Taken after the process was created, so the time printed covers the wait for the window only.
  const DWORD Start = ::GetTickCount();
  HWND Form = Run.WaitWindow("SSForm", 5000);
  Check(Form != nullptr, "the full-screen window is shown within 5 s (" +
                             std::to_string(::GetTickCount() - Start) + " ms)");
  if (!Form) return 1;
  PumpUntil([] { return false; }, 1500);  // a tick or so of the rotation
  Check(!Run.Ended(), "and stays until a key");
  // The wait that follows allows 10 s although the limit is 1 s, so that a slow end is reported
  // with its real time. A destroyed window counts as not visible, too.
  const DWORD Key = ::GetTickCount();
  ::PostMessageA(Form, WM_KEYDOWN, 'A', 0);
  // The window goes at once; the process itself then takes what Wine takes to end one.
  const bool Gone = PumpUntil([&] { return !::IsWindowVisible(Form) || Run.Ended(); }, 10000);
  const DWORD Took = ::GetTickCount() - Key;
  Check(Gone && Took <= 1000, "a key ends it within 1 s (" + std::to_string(Took) + " ms)");
  Check(Run.EndsWithin(10000), "and the program ends");
  return Failures == 0 ? 0 : 1;
}

int FullScreen(const std::string& Saver) {
  TProcess Run(Quoted(Saver) + " /s");
  HWND Form = Run.WaitWindow("SSForm", 20000);
  Check(Form != nullptr, "the full-screen window is shown");
  if (!Form) return 1;
  PumpUntil([] { return false; }, 300);
  RECT R;
  ::GetWindowRect(Form, &R);
  // These metrics give the primary monitor's size, and its corner is at 0, 0; the window checked
  // is expected to cover exactly that monitor.
  const int W = ::GetSystemMetrics(SM_CXSCREEN), H = ::GetSystemMetrics(SM_CYSCREEN);
  Check(R.left == 0 && R.top == 0 && R.right == W && R.bottom == H,
        "it covers the screen (" + std::to_string(R.left) + ", " + std::to_string(R.top) + ", " +
            std::to_string(R.right) + ", " + std::to_string(R.bottom) + ")");
  const LONG Style = ::GetWindowLongA(Form, GWL_STYLE);
  // WS_CAPTION consists of two border bits, so testing for no bit at all also catches a plain
  // border.
  Check((Style & (WS_CAPTION | WS_THICKFRAME)) == 0, "it has no border");
  Check((::GetWindowLongA(Form, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, "it is top-most");
  // Preset to something other than 0, so that a 0 afterwards must have come from the window's
  // answer.
  DWORD_PTR Result = 12345;
  // Sent with a time limit, as a hung window would otherwise block this program for good. Sent is
  // 0 on failure or timeout, which is why both values are checked.
  const LRESULT Sent = ::SendMessageTimeoutA(Form, WM_SYSCOMMAND, SC_SCREENSAVE, 0, SMTO_ABORTIFHUNG,
                                             5000, &Result);
  Check(Sent != 0 && Result == 0, "WM_SYSCOMMAND SC_SCREENSAVE returns 0");
  Check(!Run.Ended(), "and starts nothing that ends it");
  ::PostMessageA(Form, WM_CLOSE, 0, 0);
  Check(Run.EndsWithin(10000), "the program ends when its window is closed");
  Check(Run.ExitCode() == 0, "exit code 0 (" + std::to_string(Run.ExitCode()) + ")");
  return Failures == 0 ? 0 : 1;
}

// Passes the dialog's top-level window, not its preview area, and expects the run to finish with
// exit code 0 without any input.
int Password(const std::string& Saver) {
  TDialog Dialog;
  char Handle[32];
  std::snprintf(Handle, sizeof Handle, "%u", unsigned(reinterpret_cast<UINT_PTR>(Dialog.Window)));
  TProcess Run(Quoted(Saver) + " /a " + Handle);
  Check(Run.EndsWithin(20000), "the password run ends on its own");
  Check(Run.ExitCode() == 0, "exit code 0 (" + std::to_string(Run.ExitCode()) + ")");
  return Failures == 0 ? 0 : 1;
}

// Joins the texts of the direct children, each followed by "|" so that a search cannot match
// across two controls. A text longer than the buffer is cut.
std::string TextsOf(HWND Window) {
  std::string All;
  for (HWND Child = ::GetWindow(Window, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT)) {
    char Text[1024] = {};
    // Sent rather than GetWindowText, which gives no control text of another process.
    ::SendMessageA(Child, WM_GETTEXT, sizeof Text, reinterpret_cast<LPARAM>(Text));
    All += Text;
    All += "|";
  }
  return All;
}

int Failure(const std::string& Saver) {
  TProcess Run(Quoted(Saver) + " /s");
  HWND Box = nullptr;
  // The box is found by its title, not by class and process as WaitWindow does; the program's end
  // stops the wait early.
  PumpUntil([&] { return (Box = ::FindWindowA(nullptr, "Application Error")) != nullptr || Run.Ended(); },
            20000);
  Check(Box != nullptr, "an \"Application Error\" box is shown");
  if (!Box) return 1;
  const std::string Texts = TextsOf(Box);
  // The file name after the last separator: "C:\dir\a.scr" gives "a.scr". Without a separator
  // find_last_of returns npos, and npos + 1 wraps to 0, which keeps the whole name.
  std::string Module = Saver.substr(Saver.find_last_of("\\/") + 1);
  Check(Texts.find("Exception EReadError in module " + Module + " at ") != std::string::npos,
        "it names the failure's class and the module: " + Texts);
  Check(Texts.find(".\nStream read error.") != std::string::npos,
        "the message follows on the next line with a full stop");
  Check(Run.Window("SSForm") == nullptr, "the half-built main window is gone");
  ::PostMessageA(Box, WM_COMMAND, IDOK, 0);
  Check(Run.EndsWithin(10000), "the program ends once the box is closed");
  Check(Run.ExitCode() == 1, "exit code 1 (" + std::to_string(Run.ExitCode()) + ")");
  return Failures == 0 ? 0 : 1;
}

// Reads the manifest from the file without running the program.
int Manifest(const std::string& Saver) {
  // Loaded as data only: no code of the module runs, and its bitness need not match this
  // program's.
  HMODULE Module = ::LoadLibraryExA(Saver.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  Check(Module != nullptr, "the program loads as data");
  if (!Module) return 1;
  // Resource type 24 is RT_MANIFEST, and ID 1 is the manifest Windows applies to a program's
  // process.
  HRSRC Resource = ::FindResourceA(Module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  Check(Resource != nullptr, "it carries a manifest for the process");
  std::string Text;
  if (Resource) {
    const char* Data = static_cast<const char*>(::LockResource(::LoadResource(Module, Resource)));
    // The resource has no terminating null, so its size is passed. The copy must be made before
    // FreeLibrary, which takes away the memory Data points to.
    Text.assign(Data, ::SizeofResource(Module, Resource));
  }
  ::FreeLibrary(Module);
  // These are plain text searches, so the order of attributes and the spacing in the manifest
  // matter. Without a manifest Text stays empty and all three checks fail.
  Check(Text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"") != std::string::npos,
        "common controls 6");
  Check(Text.find(">PerMonitorV2, System</dpiAwareness>") != std::string::npos,
        "per-monitor v2 DPI awareness, system aware where that is unknown");
  Check(Text.find(">true</dpiAware>") != std::string::npos, "system aware on older systems");
  return Failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + 1, argv + argc);
  // Only this scenario reads a third argument; without one the dialog is closed by its close box.
  if (Args.size() >= 2 && Args[0] == "config") return Config(Args[1], Args.size() > 2 ? Args[2] : "close-box");
  if (Args.size() >= 2 && Args[0] == "preview") return Preview(Args[1]);
  if (Args.size() >= 2 && Args[0] == "fullscreen") return FullScreen(Args[1]);
  if (Args.size() >= 2 && Args[0] == "password") return Password(Args[1]);
  if (Args.size() >= 2 && Args[0] == "failure") return Failure(Args[1]);
  if (Args.size() >= 2 && Args[0] == "manifest") return Manifest(Args[1]);
  if (Args.size() >= 2 && Args[0] == "preview-nopackage") return PreviewWithoutPackage(Args[1]);
  if (Args.size() >= 2 && Args[0] == "hostile") return Hostile(Args[1]);
  std::fprintf(stderr, "usage: DisplayProperties config|preview|fullscreen|password|failure SAVER [CLOSE]\n");
  // 2 sets a wrong call, such as an unknown scenario or a missing SAVER, apart from the 1 of
  // failed checks.
  return 2;
}
