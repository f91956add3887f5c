// Captions drawn with the system's fonts: fontconfig gives the sans-serif face and, for each
// character it lacks, the next face that has it; FriBidi orders right-to-left text, HarfBuzz
// shapes each run of one face and FreeType draws its glyphs anti-aliased into the coverage that
// the band and shadow come from.
#include <errno.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "graphics/CaptionImage.h"

namespace {

struct TCodePoint {
  char32_t Value;
  unsigned Byte;  // where it starts in the text
};

// The text's characters; a byte that starts no valid sequence is U+FFFD, as HarfBuzz reads it.
std::vector<TCodePoint> Decode(const std::string& S) {
  std::vector<TCodePoint> Out;
  for (std::size_t I = 0; I < S.size();) {
    const unsigned char B = static_cast<unsigned char>(S[I]);
    const int Length = B < 0x80 ? 1 : B >= 0xC2 && B < 0xE0 ? 2 : B >= 0xE0 && B < 0xF0 ? 3 : B >= 0xF0 && B < 0xF5 ? 4 : 0;
    char32_t C = Length == 1 ? B : Length == 2 ? B & 0x1F : Length == 3 ? B & 0x0F : B & 0x07;
    bool Valid = Length > 0 && I + std::size_t(Length) <= S.size();
    for (int K = 1; Valid && K < Length; ++K) {
      const unsigned char Next = static_cast<unsigned char>(S[I + std::size_t(K)]);
      Valid = (Next & 0xC0) == 0x80;
      C = C << 6 | (Next & 0x3F);
    }
    Out.push_back({Valid ? C : 0xFFFD, unsigned(I)});
    I += Valid ? std::size_t(Length) : 1;
  }
  return Out;
}

// Marks, joiners, variation selectors and skin tones belong to the character before: they are
// drawn in its face, so that the face's shaping puts them together.
bool JoinsPrevious(char32_t C) {
  if (C == 0x200C || C == 0x200D || (C >= 0xFE00 && C <= 0xFE0F) || (C >= 0xE0100 && C <= 0xE01EF) ||
      (C >= 0x1F3FB && C <= 0x1F3FF))
    return true;
  const hb_unicode_general_category_t Category = hb_unicode_general_category(hb_unicode_funcs_get_default(), C);
  return Category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         Category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         Category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// The faces fontconfig ranks for a semibold sans-serif (as the message font on Windows, a
// little bolder so that it holds on photos), each loaded when a character first needs it.
class TCaptionFonts {
 public:
  TCaptionFonts() {
    if (FT_Init_FreeType(&FLibrary) != 0 || !FcInit()) return;
    FcPattern* Pattern = FcPatternCreate();
    FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(Pattern, FC_WEIGHT, FC_WEIGHT_DEMIBOLD);
    FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult Result;
    // Trimmed: a face that adds no character to those before it is left out.
    FSorted = FcFontSort(nullptr, Pattern, FcTrue, nullptr, &Result);
    FcPatternDestroy(Pattern);
    if (!FSorted) return;
    for (int I = 0; I < FSorted->nfont; ++I) {
      FcChar8* File = nullptr;
      FcCharSet* Chars = nullptr;
      int Index = 0;
      if (FcPatternGetString(FSorted->fonts[I], FC_FILE, 0, &File) != FcResultMatch ||
          FcPatternGetCharSet(FSorted->fonts[I], FC_CHARSET, 0, &Chars) != FcResultMatch)
        continue;
      FcPatternGetInteger(FSorted->fonts[I], FC_INDEX, 0, &Index);
      FFaces.push_back({reinterpret_cast<const char*>(File), Index, Chars});
    }
  }
  ~TCaptionFonts() {
    for (TFace& F : FFaces) {
      if (F.Font) hb_font_destroy(F.Font);  // releases its FT_Face
    }
    if (FSorted) FcFontSetDestroy(FSorted);
    if (FLibrary) FT_Done_FreeType(FLibrary);
  }
  TCaptionFonts(const TCaptionFonts&) = delete;
  TCaptionFonts& operator=(const TCaptionFonts&) = delete;

  // Every face at Height pixels to the em, as GDI takes a negative font height.
  void SetHeight(int Height) {
    if (Height == FHeight) return;
    FHeight = Height;
    for (TFace& F : FFaces)
      if (F.Font) Size(F);
  }
  // The face that draws C: the first that has it; the first face of all where none has it (its
  // missing glyph shows that something is there). -1: no face loads at all.
  int FaceFor(char32_t C) {
    for (std::size_t I = 0; I < FFaces.size(); ++I)
      if (FcCharSetHasChar(FFaces[I].Chars, C) && Load(FFaces[I])) return int(I);
    return First();
  }
  int First() {
    for (std::size_t I = 0; I < FFaces.size(); ++I)
      if (Load(FFaces[I])) return int(I);
    return -1;
  }
  hb_font_t* Font(int I) const { return FFaces[std::size_t(I)].Font; }
  FT_Face Face(int I) const { return FFaces[std::size_t(I)].Face; }

 private:
  struct TFace {
    std::string File;
    int Index;
    FcCharSet* Chars;  // the font set's
    FT_Face Face = nullptr;
    hb_font_t* Font = nullptr;
    bool Tried = false;
  };
  // Only outlines: a face of fixed bitmaps (such as colour emoji) cannot be drawn at any size.
  bool Load(TFace& F) {
    if (F.Tried) return F.Font != nullptr;
    F.Tried = true;
    FT_Face Face = nullptr;
    if (FT_New_Face(FLibrary, F.File.c_str(), F.Index, &Face) != 0) return false;
    if (!FT_IS_SCALABLE(Face)) {
      FT_Done_Face(Face);
      return false;
    }
    F.Face = Face;
    F.Font = hb_ft_font_create_referenced(Face);
    FT_Done_Face(Face);  // the HarfBuzz font holds it now
    Size(F);
    return true;
  }
  void Size(TFace& F) {
    FT_Set_Pixel_Sizes(F.Face, 0, FT_UInt(std::max(1, FHeight)));
    hb_ft_font_changed(F.Font);
  }

  FT_Library FLibrary = nullptr;
  FcFontSet* FSorted = nullptr;
  std::vector<TFace> FFaces;
  int FHeight = 12;
};

// Each character's bidirectional level by FriBidi (even: left to right, odd: right to left), the
// line's direction taken from its first strong character.
std::vector<FriBidiLevel> BidiLevels(const std::vector<TCodePoint>& Chars) {
  const FriBidiStrIndex N = FriBidiStrIndex(Chars.size());
  std::vector<FriBidiChar> Text(Chars.size());
  for (std::size_t I = 0; I < Chars.size(); ++I) Text[I] = Chars[I].Value;
  std::vector<FriBidiCharType> Types(Chars.size());
  std::vector<FriBidiBracketType> Brackets(Chars.size());
  std::vector<FriBidiLevel> Levels(Chars.size(), 0);
  fribidi_get_bidi_types(Text.data(), N, Types.data());
  fribidi_get_bracket_types(Text.data(), N, Types.data(), Brackets.data());
  FriBidiParType Direction = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(Types.data(), Brackets.data(), N, &Direction, Levels.data()) == 0)
    std::fill(Levels.begin(), Levels.end(), FriBidiLevel(0));
  return Levels;
}

struct TGlyph {
  int Face;
  unsigned Id;
  int X, Y;  // the glyph's origin from the line's start on its baseline, in 64ths of a pixel
};

struct TShapedLine {
  std::vector<TGlyph> Glyphs;
  int Advance = 0;  // in 64ths of a pixel
};

// Text in runs of one face and one level each, shaped by HarfBuzz with the whole text as
// context, then the runs in the order they are seen: from the highest level down to the lowest
// odd one, each stretch of runs at that level or above turned around. A right-to-left run comes
// out of HarfBuzz in the order it is seen.
TShapedLine Shape(TCaptionFonts& Fonts, const std::string& Text) {
  TShapedLine Line;
  const std::vector<TCodePoint> Chars = Decode(Text);
  const std::vector<FriBidiLevel> Levels = BidiLevels(Chars);
  std::vector<int> Faces(Chars.size());
  for (std::size_t I = 0; I < Chars.size(); ++I)
    Faces[I] = I > 0 && JoinsPrevious(Chars[I].Value) ? Faces[I - 1] : Fonts.FaceFor(Chars[I].Value);
  struct TRun {
    std::size_t Begin, End;
    FriBidiLevel Level;
  };
  std::vector<TRun> Runs;
  FriBidiLevel Highest = 0, LowestOdd = FRIBIDI_BIDI_MAX_EXPLICIT_LEVEL + 2;
  for (std::size_t Begin = 0; Begin < Chars.size();) {
    std::size_t End = Begin + 1;
    while (End < Chars.size() && Faces[End] == Faces[Begin] && Levels[End] == Levels[Begin]) ++End;
    Runs.push_back({Begin, End, Levels[Begin]});
    Highest = std::max(Highest, Levels[Begin]);
    if (Levels[Begin] % 2 == 1) LowestOdd = std::min(LowestOdd, Levels[Begin]);
    Begin = End;
  }
  for (int Level = Highest; Level >= int(LowestOdd); --Level)
    for (std::size_t I = 0; I < Runs.size();) {
      if (Runs[I].Level < Level) {
        ++I;
        continue;
      }
      std::size_t J = I;
      while (J < Runs.size() && Runs[J].Level >= Level) ++J;
      std::reverse(Runs.begin() + std::ptrdiff_t(I), Runs.begin() + std::ptrdiff_t(J));
      I = J;
    }
  hb_buffer_t* Buffer = hb_buffer_create();
  for (const TRun& R : Runs) {
    const int Face = Faces[R.Begin];
    if (Face < 0) continue;
    const unsigned From = Chars[R.Begin].Byte, To = R.End < Chars.size() ? Chars[R.End].Byte : unsigned(Text.size());
    hb_buffer_clear_contents(Buffer);
    hb_buffer_add_utf8(Buffer, Text.data(), int(Text.size()), From, int(To - From));
    hb_buffer_guess_segment_properties(Buffer);
    hb_buffer_set_direction(Buffer, R.Level % 2 == 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(Fonts.Font(Face), Buffer, nullptr, 0);
    unsigned Count = 0;
    const hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(Buffer, &Count);
    const hb_glyph_position_t* Position = hb_buffer_get_glyph_positions(Buffer, &Count);
    for (unsigned K = 0; K < Count; ++K) {
      Line.Glyphs.push_back({Face, Info[K].codepoint, Line.Advance + Position[K].x_offset, Position[K].y_offset});
      Line.Advance += Position[K].x_advance;
    }
  }
  hb_buffer_destroy(Buffer);
  return Line;
}

class TShapedMeasure : public TTextMeasure {
 public:
  explicit TShapedMeasure(TCaptionFonts& Fonts) : FFonts(Fonts) {}
  int TextWidth(const std::string& Utf8) const override { return (Shape(FFonts, Utf8).Advance + 63) / 64; }

 private:
  TCaptionFonts& FFonts;
};

// The line's glyphs into Coverage (Width x Height), the pen starting at X on baseline Y (whole
// pixels); each glyph drawn at its own fraction of a pixel across, as it was measured.
void DrawLine(TCaptionFonts& Fonts, const TShapedLine& Line, int X, int Y, std::vector<std::uint8_t>& Coverage,
              int Width, int Height) {
  for (const TGlyph& G : Line.Glyphs) {
    const FT_Face Face = Fonts.Face(G.Face);
    if (FT_Load_Glyph(Face, G.Id, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) continue;
    const FT_GlyphSlot Slot = Face->glyph;
    const int PenX = X * 64 + G.X, Whole = PenX >> 6;
    if (Slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Translate(&Slot->outline, PenX - Whole * 64, 0);
    if (FT_Render_Glyph(Slot, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& B = Slot->bitmap;
    if (B.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
    const int Left = Whole + Slot->bitmap_left, Top = Y - (G.Y + 32) / 64 - Slot->bitmap_top;
    for (int Row = 0; Row < int(B.rows); ++Row) {
      const int DY = Top + Row;
      if (DY < 0 || DY >= Height) continue;
      const unsigned char* Src = B.buffer + std::ptrdiff_t(Row) * B.pitch;
      std::uint8_t* Dst = Coverage.data() + std::size_t(DY) * std::size_t(Width);
      for (int Col = 0; Col < int(B.width); ++Col) {
        const int DX = Left + Col;
        if (DX >= 0 && DX < Width) Dst[DX] = std::max(Dst[DX], std::uint8_t(Src[Col]));
      }
    }
  }
}

std::mutex FontsLock;

TCaptionFonts& Fonts() {
  static TCaptionFonts Instance;
  return Instance;
}

}  // namespace

TCaptionImage DrawCaption(const std::string& Text, int ViewW, int ViewH, TCaptionPlace Place) {
  TCaptionImage Image;
  if (Text.empty() || ViewW <= 0 || ViewH <= 0) return Image;
  const std::lock_guard<std::mutex> Hold(FontsLock);
  TCaptionFonts& F = Fonts();
  const int Primary = F.First();
  if (Primary < 0) {
    static bool Told = false;
    if (!Told) std::fprintf(stderr, "%s: warning: no fonts found; the captions are left out\n", program_invocation_short_name);
    Told = true;
    return Image;
  }
  const int FontHeight = CaptionFontHeight(ViewH);
  F.SetHeight(FontHeight);
  const TCaptionLayout L = LayoutCaption(Text, TShapedMeasure(F), ViewW, ViewH, Place);
  const int W = L.Band.Width(), H = L.Band.Height();
  if (L.Lines.empty() || W <= 0 || H <= 0) return Image;
  // Every line on the first face's baseline, the face's height centred in the line's.
  const FT_Size_Metrics& M = F.Face(Primary)->size->metrics;
  const int Ascent = int(M.ascender), Descent = int(-M.descender);
  std::vector<std::uint8_t> Coverage(std::size_t(W) * std::size_t(H));
  for (std::size_t I = 0; I < L.Lines.size(); ++I) {
    const TRect& R = L.LineRects[I];
    const int Baseline = (R.Top * 64 + (R.Height() * 64 - Ascent - Descent) / 2 + Ascent + 32) / 64;
    DrawLine(F, Shape(F, L.Lines[I]), R.Left - L.Band.Left, Baseline - L.Band.Top, Coverage, W, H);
  }
  Image.Pixels = CaptionPixels(Coverage, W, H, FontHeight);
  Image.At = L.Band;
  return Image;
}

std::string FormatDateTaken(const TExifDate& D) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%04d-%02d-%02d", D.Year % 10000, D.Month % 100, D.Day % 100);
  return Text;
}
