// Lists the windows of a top-level window for the screenshot checks: one line per window, itself
// first and then its descendants depth first, each with its depth, class, style, caption and
// screen rectangle; a last line gives the button-face colour.
//
//   WindowProbe TITLE
#include <windows.h>

#include <cstdio>

namespace {

void List(HWND Window, int Depth) {
  char Class[64] = {}, Text[128] = {};
  ::GetClassNameA(Window, Class, sizeof Class);
  ::GetWindowTextA(Window, Text, sizeof Text);
  for (char& C : Text)
    if (C == '\r' || C == '\n') C = ' ';  // one line per window
  RECT R;
  ::GetWindowRect(Window, &R);
  std::printf("%d %s %08lx %ld %ld %ld %ld %d %s\n", Depth, Class, ::GetWindowLongA(Window, GWL_STYLE),
              R.left, R.top, R.right, R.bottom, ::IsWindowVisible(Window) ? 1 : 0, Text);
  for (HWND Child = ::GetWindow(Window, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT))
    List(Child, Depth + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  HWND Window = ::FindWindowA(nullptr, argv[1]);
  if (!Window) return 1;
  List(Window, 0);
  const COLORREF Face = ::GetSysColor(COLOR_BTNFACE);
  std::printf("btnface %d %d %d\n", GetRValue(Face), GetGValue(Face), GetBValue(Face));
  return 0;
}
