// The least a Windows program does to put a colour on the whole screen: one top-most borderless
// window over the screen, painted with one brush, then the message loop until a key or a click.
// The start-up benchmark times the saver's first picture against it.
#include <windows.h>

namespace {

LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
    case WM_PAINT: {
      PAINTSTRUCT Paint;
      HDC DC = BeginPaint(Window, &Paint);
      HBRUSH Brush = CreateSolidBrush(RGB(0x20, 0x80, 0xC0));
      FillRect(DC, &Paint.rcPaint, Brush);
      DeleteObject(Brush);
      EndPaint(Window, &Paint);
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

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE, LPSTR, int) {
  WNDCLASSW Class{};
  Class.lpfnWndProc = WindowProc;
  Class.hInstance = Instance;
  Class.lpszClassName = L"BareWindow";
  RegisterClassW(&Class);
  HWND Window = CreateWindowExW(WS_EX_TOPMOST, L"BareWindow", L"Bare Window", WS_POPUP | WS_VISIBLE, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                nullptr, Instance, nullptr);
  UpdateWindow(Window);
  MSG Message;
  while (GetMessageW(&Message, nullptr, 0, 0) > 0) {
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
  return 0;
}
