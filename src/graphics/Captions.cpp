#include "graphics/Captions.h"

#include <algorithm>

int CaptionFontHeight(int ViewHeight) { return std::max(12, ViewHeight / 27); }

namespace {

// The end of the UTF-8 character starting at I.
std::size_t NextChar(const std::string& S, std::size_t I) {
  ++I;
  while (I < S.size() && (static_cast<unsigned char>(S[I]) & 0xC0) == 0x80) ++I;
  return I;
}

// The longest start of Text (from Begin) that fits Width: up to a space where one lets it,
// else as many characters as fit (at least one). Returns its end; Next is where the next line
// starts (spaces at the break dropped).
std::size_t FitLine(const std::string& Text, std::size_t Begin, int Width, const TTextMeasure& M, std::size_t& Next) {
  std::size_t LastSpace = std::string::npos, End = Begin;
  while (End < Text.size()) {
    const std::size_t After = NextChar(Text, End);
    if (M.TextWidth(Text.substr(Begin, After - Begin)) > Width) break;
    if (Text[End] == ' ') LastSpace = End;
    End = After;
  }
  if (End >= Text.size()) {
    Next = Text.size();
    return Text.size();
  }
  if (Text[End] == ' ') LastSpace = End;  // the break falls right at a space
  std::size_t Cut = LastSpace != std::string::npos && LastSpace > Begin ? LastSpace : End;
  if (Cut == Begin) Cut = NextChar(Text, Begin);  // not even one character fits: one anyway
  Next = Cut;
  while (Next < Text.size() && Text[Next] == ' ') ++Next;
  return Cut;
}

std::string TrimEnd(std::string S) {
  while (!S.empty() && S.back() == ' ') S.pop_back();
  return S;
}

}  // namespace

TCaptionLayout LayoutCaption(const std::string& Text, const TTextMeasure& M, int ViewW, int ViewH,
                             TCaptionPlace Place) {
  TCaptionLayout L;
  std::string Flat = Text;
  std::replace_if(Flat.begin(), Flat.end(), [](char C) { return C == '\n' || C == '\r' || C == '\t'; }, ' ');
  std::size_t Begin = 0;
  while (Begin < Flat.size() && Flat[Begin] == ' ') ++Begin;
  if (Begin >= Flat.size() || ViewW <= 0 || ViewH <= 0) return L;
  const int Width = std::max(1, ViewW * 4 / 5);
  for (int Line = 0; Line < 2 && Begin < Flat.size(); ++Line) {
    std::size_t Next = 0;
    const std::size_t End = FitLine(Flat, Begin, Width, M, Next);
    std::string Piece = TrimEnd(Flat.substr(Begin, End - Begin));
    if (Line == 1 && Next < Flat.size()) {
      // The rest does not fit: the second line ends with an ellipsis within the width.
      const std::string Ellipsis = "\xE2\x80\xA6";
      std::string Rest = TrimEnd(Flat.substr(Begin));
      while (!Rest.empty() && M.TextWidth(Rest + Ellipsis) > Width) {
        std::size_t Last = Rest.size() - 1;
        while (Last > 0 && (static_cast<unsigned char>(Rest[Last]) & 0xC0) == 0x80) --Last;
        Rest = TrimEnd(Rest.substr(0, Last));
      }
      Piece = Rest + Ellipsis;
    }
    L.Lines.push_back(Piece);
    Begin = Next;
  }
  const int Font = CaptionFontHeight(ViewH), LineHeight = Font + Font / 5, Margin = LineHeight;
  const int Pad = Font / 3;
  const int Count = int(L.Lines.size());
  const bool Top = Place == TCaptionPlace::Top;
  int Y = Top ? Margin : ViewH - Margin - Count * LineHeight;
  int BandLeft = ViewW, BandRight = 0;
  for (const std::string& Line : L.Lines) {
    const int W = std::min(Width, M.TextWidth(Line));
    const int X = Place == TCaptionPlace::BottomLeft    ? Margin
                  : Place == TCaptionPlace::BottomRight ? ViewW - Margin - W
                                                        : (ViewW - W) / 2;
    L.LineRects.push_back(Bounds(X, Y, W, LineHeight));
    BandLeft = std::min(BandLeft, X), BandRight = std::max(BandRight, X + W);
    Y += LineHeight;
  }
  L.Band = Rect(std::max(0, BandLeft - Pad), std::max(0, L.LineRects.front().Top - Pad),
                std::min(ViewW, BandRight + Pad), std::min(ViewH, L.LineRects.back().Bottom + Pad));
  return L;
}

std::string CaptionText(TCaptionSource Source, const std::string& Given, const std::string& FileName,
                        const std::optional<TExifDate>& Date,
                        const std::function<std::string(const TExifDate&)>& FormatDate) {
  switch (Source) {
    case TCaptionSource::Text: return Given;
    case TCaptionSource::Name: {
      const std::size_t Slash = FileName.find_last_of("/\\");
      std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
      const std::size_t Dot = Name.rfind('.');
      if (Dot != std::string::npos && Dot > 0) Name.resize(Dot);
      return Name;
    }
    case TCaptionSource::Date: return Date && FormatDate ? FormatDate(*Date) : std::string();
    default: return {};
  }
}
