// Plays the desktop the screen saver has to hide: another program's window over the whole
// virtual screen, painted one colour, beneath everything top-most. Prints the monitors as the
// system reports them, then runs until it is closed or killed.
//
//   Desktop RRGGBB
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

BOOL CALLBACK PrintMonitor(HMONITOR Monitor, HDC, LPRECT, LPARAM) {
  MONITORINFO Info{};
  Info.cbSize = sizeof(Info);
  ::GetMonitorInfoA(Monitor, &Info);
  const RECT& R = Info.rcMonitor;
  std::printf("monitor %ldx%ld%+ld%+ld%s\n", R.right - R.left, R.bottom - R.top, R.left, R.top,
              (Info.dwFlags & MONITORINFOF_PRIMARY) ? " primary" : "");
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const unsigned long Rgb = std::strtoul(argv[1], nullptr, 16);
  ::EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, 0);
  std::fflush(stdout);
  WNDCLASSA Class{};
  Class.lpfnWndProc = ::DefWindowProcA;
  Class.hInstance = ::GetModuleHandleA(nullptr);
  Class.lpszClassName = "E2EDesktop";
  Class.hbrBackground = ::CreateSolidBrush(RGB(Rgb >> 16 & 0xFF, Rgb >> 8 & 0xFF, Rgb & 0xFF));
  ::RegisterClassA(&Class);
  ::CreateWindowExA(0, "E2EDesktop", "E2E Desktop", WS_POPUP | WS_VISIBLE,
                    ::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                    ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN),
                    nullptr, nullptr, Class.hInstance, nullptr);
  MSG Msg;
  while (::GetMessageA(&Msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&Msg);
    ::DispatchMessageA(&Msg);
  }
  return 0;
}
