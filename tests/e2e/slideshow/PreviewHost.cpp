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
  const DWORD Limit = DWORD(std::stoi(argv[2])) * 1000;
  // On a loaded machine the screen saver may start late: it gets up to this much longer to
  // settle in, never less than SECONDS.
  const DWORD Grace = 15000;
  const auto Settled = [&] {
    HWND C = ::GetWindow(Preview, GW_CHILD);
    RECT CR{};
    return C && ::IsWindowVisible(C) && ::GetWindowRect(C, &CR) && ::EqualRect(&CR, &R);
  };
  const DWORD Start = ::GetTickCount();
  for (DWORD Now = 0; Now < Limit || (Now < Limit + Grace && !Settled()); Now = ::GetTickCount() - Start) {
    MSG Msg;
    while (::PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&Msg);
    if (::WaitForSingleObject(Process.hProcess, 20) == WAIT_OBJECT_0) break;
  }
  HWND Child = ::GetWindow(Preview, GW_CHILD);
  RECT C{};
  ::GetWindowRect(Child, &C);
  char Title[64] = "";
  ::GetWindowTextA(Child, Title, sizeof Title);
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
