// Plays the preview area of the Display Properties dialog: a window with a 152 x 112 child, into
// which the screen saver is started with /p and the child's handle. Prints the child's screen
// rectangle, then what the preview area holds once the screen saver has settled in it, then
// destroys the window and waits for the screen saver to end.
//
//   PreviewHost SAVER SECONDS
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  WNDCLASSA Class{};
  Class.lpfnWndProc = ::DefWindowProcA;
  Class.hInstance = ::GetModuleHandleA(nullptr);
  Class.lpszClassName = "PreviewHost";
  Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  ::RegisterClassA(&Class);
  // The preview area paints nothing of its own.
  WNDCLASSA AreaClass{};
  AreaClass.lpfnWndProc = ::DefWindowProcA;
  AreaClass.hInstance = Class.hInstance;
  AreaClass.lpszClassName = "PreviewArea";
  ::RegisterClassA(&AreaClass);
  HWND Window = ::CreateWindowExA(0, "PreviewHost", "Preview Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 200,
                                  150, 400, 300, nullptr, nullptr, Class.hInstance, nullptr);
  HWND Preview = ::CreateWindowExA(0, "PreviewArea", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 100, 60, 152, 112,
                                   Window, nullptr, Class.hInstance, nullptr);
  RECT R;
  ::GetWindowRect(Preview, &R);
  std::printf("area %ld %ld %ld %ld\n", R.left, R.top, R.right - R.left, R.bottom - R.top);
  std::fflush(stdout);

  std::string Command = std::string("\"") + argv[1] + "\" /p " + std::to_string(reinterpret_cast<UINT_PTR>(Preview));
  STARTUPINFOA Startup{};
  Startup.cb = sizeof(Startup);
  PROCESS_INFORMATION Process{};
  if (!::CreateProcessA(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process))
    return 3;
  // SECONDS at least; on a busy machine longer, until the child is there at its size (or 30 s).
  const DWORD Limit = DWORD(std::stoi(argv[2])) * 1000;
  const DWORD Start = ::GetTickCount();
  const auto Settled = [&] {
    HWND Child = ::GetWindow(Preview, GW_CHILD);
    RECT C{};
    return Child && ::IsWindowVisible(Child) && ::GetWindowRect(Child, &C) && C.right - C.left == 152 &&
           C.bottom - C.top == 112;
  };
  for (;;) {
    const DWORD Elapsed = ::GetTickCount() - Start;
    if (Elapsed >= 30000 || (Elapsed >= Limit && Settled())) break;
    MSG Msg;
    while (::PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&Msg);
    if (::WaitForSingleObject(Process.hProcess, 20) == WAIT_OBJECT_0) break;
  }
  HWND Child = ::GetWindow(Preview, GW_CHILD);
  RECT C{};
  ::GetWindowRect(Child, &C);
  char Title[64] = "";
  if (Child) ::GetWindowTextA(Child, Title, sizeof Title);
  std::printf("child %s visible %d at %ld %ld size %ld %ld title %s\n", Child ? "yes" : "no",
              Child ? ::IsWindowVisible(Child) : 0, C.left - R.left, C.top - R.top, C.right - C.left,
              C.bottom - C.top, Title);
  std::fflush(stdout);
  // The dialog goes away: so does the preview.
  ::DestroyWindow(Window);
  const bool Ended = ::WaitForSingleObject(Process.hProcess, 10000) == WAIT_OBJECT_0;
  ::CloseHandle(Process.hThread);
  ::CloseHandle(Process.hProcess);
  return Ended ? 0 : 4;
}
