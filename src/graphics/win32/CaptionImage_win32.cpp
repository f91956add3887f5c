/*
 * Lays out a caption for a view, draws its text with GDI and turns the result into caption pixels;
 * separately, it writes a photo's date in the user's locale. One memory DC with one selected font
 * serves both the measuring passed to the layout and the drawing, so line widths agree. The drawn
 * text serves only as a coverage map, from which CaptionPixels makes the picture. Where nothing
 * can be drawn, the image returned is left as constructed.
 */
#include <windows.h>

#include <vector>

#include "graphics/CaptionImage.h"
#include "rtl/Unicode.h"

namespace {

std::wstring Wide(const std::string& Utf8) {
  const std::u16string U = Utf8ToUtf16(Utf8);
  // Each UTF-16 unit fits one wchar_t on Windows, so surrogate pairs survive the copy.
  return std::wstring(U.begin(), U.end());
}

// The system's message font at Height pixels, a little bolder so that it holds on photos;
// anti-aliased in grey, whose coverage the band and shadow are made from.
HFONT CaptionFont(int Height) {
  NONCLIENTMETRICSW Metrics{};
  Metrics.cbSize = sizeof Metrics;
  LOGFONTW Font{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof Metrics, &Metrics, 0)) Font = Metrics.lfMessageFont;
  else lstrcpyW(Font.lfFaceName, L"Segoe UI");
  // A negative height asks for the character height, without internal leading; a positive one
  // would mean the cell height.
  Font.lfHeight = -Height;
  Font.lfWidth = 0;
  Font.lfWeight = FW_SEMIBOLD;
  Font.lfQuality = ANTIALIASED_QUALITY;
  return CreateFontIndirectW(&Font);
}

// DT_NOPREFIX keeps an ampersand in a caption literal; DT_NOCLIP lets glyphs overhang their
// rectangle.
constexpr UINT kLineFlags = DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP | DT_NOCLIP;

// DrawText shapes and falls back to other fonts for scripts the face lacks; measuring the same
// way keeps the layout and the drawing together.
class TGdiMeasure : public TTextMeasure {
 public:
  explicit TGdiMeasure(HDC Dc) : FDc(Dc) {}
  int TextWidth(const std::string& Utf8) const override {
    const std::wstring W = Wide(Utf8);
    RECT R{0, 0, 0, 0};
    DrawTextW(FDc, W.c_str(), int(W.size()), &R, kLineFlags | DT_CALCRECT);
    return R.right - R.left;
  }

 private:
  // Borrowed: the caption font must already be selected into it when measuring starts.
  HDC FDc;
};

}  // namespace

TCaptionImage DrawCaption(const std::string& Text, int ViewW, int ViewH, TCaptionPlace Place) {
  TCaptionImage Image;
  if (Text.empty() || ViewW <= 0 || ViewH <= 0) return Image;
  const int FontHeight = CaptionFontHeight(ViewH);
  HDC Dc = CreateCompatibleDC(nullptr);
  if (!Dc) return Image;
  HFONT Font = CaptionFont(FontHeight);
  HGDIOBJ OldFont = SelectObject(Dc, Font);
  const TCaptionLayout L = LayoutCaption(Text, TGdiMeasure(Dc), ViewW, ViewH, Place);
  const int W = L.Band.Width(), H = L.Band.Height();
  if (!L.Lines.empty() && W > 0 && H > 0) {
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof Info.bmiHeader;
    Info.bmiHeader.biWidth = W;
    Info.bmiHeader.biHeight = -H;  // top-down
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* Bits = nullptr;
    HBITMAP Dib = CreateDIBSection(Dc, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (Dib && Bits) {
      HGDIOBJ OldBitmap = SelectObject(Dc, Dib);
      SetTextColor(Dc, RGB(255, 255, 255));
      SetBkMode(Dc, TRANSPARENT);
      for (std::size_t I = 0; I < L.Lines.size(); ++I) {
        const std::wstring Line = Wide(L.Lines[I]);
        // Line rectangles are in view coordinates, the bitmap starts at the band's corner: a line
        // at 110 in a band at 100 is drawn at 10.
        RECT R{L.LineRects[I].Left - L.Band.Left, L.LineRects[I].Top - L.Band.Top,
               L.LineRects[I].Right - L.Band.Left, L.LineRects[I].Bottom - L.Band.Top};
        DrawTextW(Dc, Line.c_str(), int(Line.size()), &R, kLineFlags);
      }
      // GDI may batch its drawing, so it must be flushed before the bits are read directly.
      GdiFlush();
      std::vector<std::uint8_t> Coverage(std::size_t(W) * std::size_t(H));
      const auto* Px = static_cast<const std::uint32_t*>(Bits);
      for (std::size_t I = 0; I < Coverage.size(); ++I) {
        const std::uint32_t P = Px[I];
        // The text is white, so a channel's brightness is its coverage; 0x00804020 gives 0x80,
        // 128.
        Coverage[I] = std::uint8_t(std::max({P & 0xFF, P >> 8 & 0xFF, P >> 16 & 0xFF}));
      }
      // A bitmap still selected into a DC cannot be deleted.
      SelectObject(Dc, OldBitmap);
      Image.Pixels = CaptionPixels(Coverage, W, H, FontHeight);
      Image.At = L.Band;
    }
    if (Dib) DeleteObject(Dib);
  }
  SelectObject(Dc, OldFont);
  DeleteObject(Font);
  DeleteDC(Dc);
  return Image;
}

std::string FormatDateTaken(const TExifDate& D) {
  SYSTEMTIME Time{};
  Time.wYear = WORD(D.Year), Time.wMonth = WORD(D.Month), Time.wDay = WORD(D.Day);
  Time.wHour = WORD(D.Hour), Time.wMinute = WORD(D.Minute), Time.wSecond = WORD(D.Second);
  wchar_t Text[128];
  const int N = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &Time, nullptr, Text, 128);
  // N counts the terminating null, so 1 means empty text and 0 failure, such as for an impossible
  // date; the fallback is unpadded, like 2024-5-3.
  if (N <= 1) return std::to_string(D.Year) + "-" + std::to_string(D.Month) + "-" + std::to_string(D.Day);
  const std::wstring W(Text, std::size_t(N - 1));
  return Utf16ToUtf8(std::u16string(W.begin(), W.end()));
}
