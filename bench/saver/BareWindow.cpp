// The least a Windows program does to put a colour on the whole screen: one top-most borderless
// window over the screen, painted with one brush, then the message loop until a key or a click.
// The start-up benchmark times the saver's first picture against it.
// With "--frames FPS" it presents frames instead: FPS times a second a frame of 32-bit pixels as
// large as the screen goes to the window with SetDIBitsToDevice on WM_PAINT, as the saver
// presents its frames; two frames made at the start, different in every pixel, take turns. The
// animation benchmark weighs the saver's CPU against this.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int FramesPerSecond = 0;  // 0: the one-colour window
int FrameW = 0, FrameH = 0;
std::vector<std::uint32_t> Frames[2];
std::uint64_t Shown = 0;  // frames presented so far; the one shown is Frames[Shown % 2]
ULONGLONG StartMs = 0;

void MakeFrames() {
  FrameW = GetSystemMetrics(SM_CXSCREEN);
  FrameH = GetSystemMetrics(SM_CYSCREEN);
  for (int K = 0; K < 2; ++K) {
    Frames[K].resize(std::size_t(FrameW) * std::size_t(FrameH));
    for (int Y = 0; Y < FrameH; ++Y)
      for (int X = 0; X < FrameW; ++X) {
        const std::uint32_t V = std::uint32_t(X + Y + 128 * K);
        Frames[K][std::size_t(Y) * std::size_t(FrameW) + std::size_t(X)] =
            (V & 0xFF) << 16 | ((V >> 1) & 0xFF) << 8 | ((V >> 2) & 0xFF);
      }
  }
}

void PresentFrame(HDC DC) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
  Info.bmiHeader.biWidth = FrameW;
  Info.bmiHeader.biHeight = -FrameH;  // top-down
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(DC, 0, 0, DWORD(FrameW), DWORD(FrameH), 0, 0, 0, UINT(FrameH), Frames[Shown % 2].data(), &Info,
                    DIB_RGB_COLORS);
}

// The timer goes off when the next frame is due on a clock from the start, as the saver's does,
// so that late ticks do not add up.
void ScheduleFrame(HWND Window) {
  const ULONGLONG Due = StartMs + (Shown + 1) * 1000 / std::uint64_t(FramesPerSecond);
  const ULONGLONG Now = GetTickCount64();
  SetTimer(Window, 1, Due > Now ? UINT(Due - Now) : 1, nullptr);
}

LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
    case WM_PAINT: {
      PAINTSTRUCT Paint;
      HDC DC = BeginPaint(Window, &Paint);
      if (FramesPerSecond > 0) {
        PresentFrame(DC);
      } else {
        HBRUSH Brush = CreateSolidBrush(RGB(0x20, 0x80, 0xC0));
        FillRect(DC, &Paint.rcPaint, Brush);
        DeleteObject(Brush);
      }
      EndPaint(Window, &Paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return FramesPerSecond > 0 ? 1 : DefWindowProcW(Window, Message, W, L);
    case WM_TIMER: {
      const std::uint64_t Due = (GetTickCount64() - StartMs) * std::uint64_t(FramesPerSecond) / 1000;
      if (Due > Shown) {
        Shown = Due;
        InvalidateRect(Window, nullptr, FALSE);
      }
      ScheduleFrame(Window);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
      DestroyWindow(Window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(Window, Message, W, L);
}

}  // namespace

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE, LPSTR CommandLine, int) {
  if (const char* Frames = std::strstr(CommandLine, "--frames ")) FramesPerSecond = std::max(0, std::atoi(Frames + 9));
  if (FramesPerSecond > 0) MakeFrames();
  WNDCLASSW Class{};
  Class.lpfnWndProc = WindowProc;
  Class.hInstance = Instance;
  Class.lpszClassName = L"BareWindow";
  RegisterClassW(&Class);
  HWND Window = CreateWindowExW(WS_EX_TOPMOST, L"BareWindow", L"Bare Window", WS_POPUP | WS_VISIBLE, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                nullptr, Instance, nullptr);
  UpdateWindow(Window);
  if (FramesPerSecond > 0) {
    StartMs = GetTickCount64();
    ScheduleFrame(Window);
  }
  MSG Message;
  while (GetMessageW(&Message, nullptr, 0, 0) > 0) {
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
  return 0;
}
