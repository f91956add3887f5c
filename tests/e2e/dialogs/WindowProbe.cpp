// Lists the windows of a top-level window for the screenshot checks: one line per window, itself
// first and then its descendants depth first, each with its depth, class, style, screen
// rectangle, visibility, the extent of its caption (wrapped at its width for a wrapping label)
// and the caption itself in UTF-8; a last line gives the button-face colour. A font handle is
// the program's own, so the extent is measured in the system's message font at the screen's
// pixels per inch, as the dialogs take it, and in the about window's bold title font for a label
// too high for one line of the message font.
//
//   WindowProbe TITLE
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* Text) {
  const int N = ::WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
  std::string Out(std::size_t(N > 0 ? N : 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Text, -1, Out.data(), N, nullptr, nullptr);
  Out.resize(Out.size() - 1);
  return Out;
}

HFONT MessageFont(bool Title) {
  NONCLIENTMETRICSW Metrics{};
  Metrics.cbSize = sizeof(Metrics);
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(Metrics), &Metrics, 0);
  LOGFONTW Font = Metrics.lfMessageFont;
  if (Title) {
    Font.lfHeight = Font.lfHeight * 16 / 11;
    Font.lfWeight = FW_BOLD;
  }
  return ::CreateFontIndirectW(&Font);
}

SIZE CaptionExtent(HWND Window, const wchar_t* Text, bool Static, bool Wraps) {
  static const HFONT Regular = MessageFont(false), Title = MessageFont(true);
  HDC Dc = ::GetDC(Window);
  RECT Client;
  ::GetClientRect(Window, &Client);
  TEXTMETRICW Metrics{};
  HGDIOBJ Old = ::SelectObject(Dc, Regular);
  ::GetTextMetricsW(Dc, &Metrics);
  if (Static && !Wraps && Client.bottom > Metrics.tmHeight * 13 / 10 && !std::wcschr(Text, L'\n')) ::SelectObject(Dc, Title);
  RECT R{0, 0, Wraps ? Client.right : 0, 0};
  if (Text[0]) ::DrawTextW(Dc, Text, -1, &R, DT_CALCRECT | DT_NOPREFIX | (Wraps ? DT_WORDBREAK : 0));
  ::SelectObject(Dc, Old);
  ::ReleaseDC(Window, Dc);
  return SIZE{R.right - R.left, R.bottom - R.top};
}

void List(HWND Window, int Depth) {
  wchar_t Class[64] = {}, Text[512] = {};
  ::GetClassNameW(Window, Class, 64);
  ::GetWindowTextW(Window, Text, 512);
  const LONG Style = ::GetWindowLongW(Window, GWL_STYLE);
  const bool Static = ::lstrcmpiW(Class, L"Static") == 0;
  const SIZE Extent = CaptionExtent(Window, Text, Static, Static && (Style & SS_TYPEMASK) == SS_LEFT);
  for (wchar_t& C : Text)
    if (C == '\r' || C == '\n') C = ' ';  // one line per window
  RECT R;
  ::GetWindowRect(Window, &R);
  std::printf("%d %s %08lx %ld %ld %ld %ld %d %ld %ld %s\n", Depth, Utf8(Class).c_str(), Style, R.left, R.top,
              R.right, R.bottom, ::IsWindowVisible(Window) ? 1 : 0, Extent.cx, Extent.cy, Utf8(Text).c_str());
  for (HWND Child = ::GetWindow(Window, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT))
    List(Child, Depth + 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  ::SetProcessDPIAware();
  HWND Window = ::FindWindowW(nullptr, argv[1]);
  if (!Window) return 1;
  List(Window, 0);
  const COLORREF Face = ::GetSysColor(COLOR_BTNFACE);
  std::printf("btnface %d %d %d\n", GetRValue(Face), GetGValue(Face), GetBValue(Face));
  return 0;
}
