#include "graphics/Metafile.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>

#include "graphics/MetafileRecords.h"
#include "rtl/SysUtils.h"

namespace {

// Set on the window's thread and read by the picture worker's: one word, so a reader never sees
// the width of one size with the height of another.
std::atomic<std::uint64_t> GShownSize{0};

[[noreturn]] void Invalid() { throw EInvalidGraphic("Metafile is not valid"); }

std::uint16_t U16(std::span<const std::uint8_t> D, std::uint64_t At) {
  return std::uint16_t(D[At] | D[At + 1] << 8);
}
std::uint32_t U32(std::span<const std::uint8_t> D, std::uint64_t At) {
  return std::uint32_t(U16(D, At)) | std::uint32_t(U16(D, At + 2)) << 16;
}
std::int32_t S32(std::span<const std::uint8_t> D, std::uint64_t At) { return std::int32_t(U32(D, At)); }

// Value * Numerator / Denominator, rounded half away from zero, as GDI's MulDiv.
std::int64_t Scale(std::int64_t Value, std::int64_t Numerator, std::int64_t Denominator) {
  const std::int64_t P = Value * Numerator;
  return (P >= 0 ? P + Denominator / 2 : P - Denominator / 2) / Denominator;
}

int Dimension(std::int64_t V) {
  if (V <= 0 || V > 0x7FFFFFFF) Invalid();
  return int(V);
}

// The records of a Windows metafile from At on: each says its length in 16-bit words, header
// included. Returns the record count; W and H receive the last window extent, if any.
std::uint64_t WalkWindowsRecords(std::span<const std::uint8_t> D, std::uint64_t At, int& W, int& H) {
  std::uint64_t Records = 0;
  while (At < D.size()) {
    if (D.size() - At < 6) Invalid();
    const std::uint64_t Bytes = std::uint64_t(U32(D, At)) * 2;
    const auto Function = TWmfFunction(U16(D, At + 4));
    if (Bytes < 6 || Bytes > D.size() - At) Invalid();
    if (++Records > MaxMetafileRecords) Invalid();
    if (Function == TWmfFunction::Eof) break;
    if (Function == TWmfFunction::SetWindowExt && Bytes >= 10) {  // y, x
      H = std::abs(int(std::int16_t(U16(D, At + 6))));
      W = std::abs(int(std::int16_t(U16(D, At + 8))));
    }
    At += Bytes;
  }
  return Records;
}

// --- What one playback can tell ---------------------------------------------------------------

// One record of an enhanced metafile: reads past its end give 0, so a short record of a known
// type reads as harmless only where 0 is; the callers check lengths where it is not.
struct TEmfRecord {
  std::span<const std::uint8_t> Bytes;
  std::uint32_t U32At(std::uint64_t At) const { return At + 4 <= Bytes.size() ? U32(Bytes, At) : 0; }
  std::uint16_t U16At(std::uint64_t At) const { return At + 2 <= Bytes.size() ? U16(Bytes, At) : 0; }
  std::uint8_t U8At(std::uint64_t At) const { return At < Bytes.size() ? Bytes[At] : 0; }
};

// A raster operation over pattern, source and target (its truth table in the middle byte of the
// code: bit P * 4 + S * 2 + D) leaves the target's top byte at 0 and reads no target when no
// result depends on D and pattern and source bits of 0 give 0; or when it is the target itself.
bool BlitIsPlain(std::uint32_t Rop) {
  const unsigned T = (Rop >> 16) & 0xFF;
  if (T == 0xAA) return true;
  return ((T ^ (T >> 1)) & 0x55) == 0 && (T & 0x03) == 0;
}

// The same for the line and fill mode (R2_BLACK, R2_NOP, R2_COPYPEN).
bool MixIsPlain(std::uint32_t Mode) { return Mode == 1 || Mode == 11 || Mode == 13; }

// A bitmap a record carries: GDI converts it to the target's pixels with a top byte of 0, except
// that a 32-bit one is copied with its own top bytes. Compressed bitmaps (JPEG, PNG) and bitmaps
// that do not lie inside their record are not looked into.
bool BitmapIsPlain(const TEmfRecord& R, std::uint64_t OffBmi, std::uint64_t CbBmi, std::uint64_t OffBits,
                   std::uint64_t CbBits) {
  if (CbBmi == 0) return true;
  const std::uint64_t Size = R.Bytes.size();
  if (CbBmi < 12 || OffBmi > Size || CbBmi > Size - OffBmi || OffBits > Size || CbBits > Size - OffBits)
    return false;
  const std::uint32_t HeaderSize = U32(R.Bytes, OffBmi);
  unsigned BitCount = 0;
  std::uint32_t Compression = 0;
  if (HeaderSize == 12) {
    BitCount = U16(R.Bytes, OffBmi + 10);
  } else {
    if (CbBmi < 40 || HeaderSize < 40) return false;
    BitCount = U16(R.Bytes, OffBmi + 14);
    Compression = U32(R.Bytes, OffBmi + 16);
  }
  // BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS.
  if (Compression > 3 || BitCount == 0) return false;
  if (BitCount != 32) return true;
  for (std::uint64_t At = OffBits + 3; At < OffBits + CbBits; At += 4)
    if (R.Bytes[At] != 0) return false;
  return true;
}

}  // namespace

TMetafileKind MetafileKindOf(std::span<const std::uint8_t> Data) {
  if (Data.size() >= 22 && U32(Data, 0) == 0x9AC6CDD7u) return TMetafileKind::Placeable;
  // The header record first, with the " EMF" signature at offset 40.
  if (Data.size() >= 88 && TEmrType(U32(Data, 0)) == TEmrType::Header && U32(Data, 40) == 0x464D4520u)
    return TMetafileKind::Enhanced;
  // A plain metafile header: type 1 (memory) or 2 (disk), header size 9 words.
  if (Data.size() >= 18 && (Data[0] == 1 || Data[0] == 2) && Data[1] == 0 && Data[2] == 9 &&
      Data[3] == 0)
    return TMetafileKind::Plain;
  return TMetafileKind::Unknown;
}

void CheckMetafileBytes(std::int64_t Size) {
  static_assert(MaxMetafileBytes == std::int64_t(16) << 20, "the message says the limit");
  if (Size > MaxMetafileBytes) throw EInvalidGraphic("Metafile is larger than 16 MiB");
}

TMetafileInfo InspectMetafile(std::span<const std::uint8_t> D) {
  CheckMetafileBytes(std::int64_t(D.size()));
  TMetafileInfo Info;
  Info.Kind = MetafileKindOf(D);
  switch (Info.Kind) {
    case TMetafileKind::Placeable: {
      const std::int64_t Inch = U16(D, 14) ? U16(D, 14) : 1440;
      const auto Left = std::int16_t(U16(D, 6)), Top = std::int16_t(U16(D, 8));
      const auto Right = std::int16_t(U16(D, 10)), Bottom = std::int16_t(U16(D, 12));
      Info.Width = Dimension(Scale(std::abs(Right - Left), 96, Inch));
      Info.Height = Dimension(Scale(std::abs(Bottom - Top), 96, Inch));
      int W = 0, H = 0;
      if (MetafileKindOf(D.subspan(22)) != TMetafileKind::Plain) Invalid();
      Info.Records = WalkWindowsRecords(D, 22 + 18, W, H);
      break;
    }
    case TMetafileKind::Plain: {
      int W = 0, H = 0;
      Info.Records = WalkWindowsRecords(D, 18, W, H);
      // A plain metafile says its size only through the window extent it sets.
      Info.Width = W > 0 && H > 0 ? W : 256;
      Info.Height = W > 0 && H > 0 ? H : 256;
      break;
    }
    case TMetafileKind::Enhanced: {
      // Each record: type, length in bytes (a multiple of 4, at least 8); up to the end record.
      std::uint64_t At = 0;
      while (At < D.size()) {
        if (D.size() - At < 8) Invalid();
        const std::uint64_t Bytes = U32(D, At + 4);
        if (Bytes < 8 || Bytes % 4 != 0 || Bytes > D.size() - At) Invalid();
        if (++Info.Records > MaxMetafileRecords) Invalid();
        if (TEmrType(U32(D, At)) == TEmrType::Eof) break;
        At += Bytes;
      }
      // The frame is in hundredths of a millimetre; shown at 96 pixels per inch.
      const std::int64_t FrameW = std::int64_t(S32(D, 32)) - S32(D, 24);
      const std::int64_t FrameH = std::int64_t(S32(D, 36)) - S32(D, 28);
      std::int64_t W = Scale(FrameW, 96, 2540), H = Scale(FrameH, 96, 2540);
      if (W <= 0 || H <= 0) {
        W = std::int64_t(S32(D, 16)) - S32(D, 8) + 1;
        H = std::int64_t(S32(D, 20)) - S32(D, 12) + 1;
      }
      Info.Width = Dimension(W);
      Info.Height = Dimension(H);
      break;
    }
    case TMetafileKind::Unknown: Invalid();
  }
  return Info;
}

void SetMetafileShownSize(int Width, int Height) {
  GShownSize.store(std::uint64_t(std::uint32_t(std::max(Width, 0))) << 32 |
                   std::uint32_t(std::max(Height, 0)));
}

void GetMetafileShownSize(int& Width, int& Height) {
  const std::uint64_t Size = GShownSize.load();
  Width = int(Size >> 32);
  Height = int(Size & 0xFFFFFFFFu);
}

void FitMetafileSize(int& Width, int& Height) {
  int ShownW = 0, ShownH = 0;
  GetMetafileShownSize(ShownW, ShownH);
  if (ShownW <= 0 || ShownH <= 0 || Width <= 0 || Height <= 0) return;
  if (Width <= ShownW && Height <= ShownH) return;
  // The smaller of the two scales, in 64 bits: W / Width against H / Height.
  if (std::int64_t(ShownW) * Height <= std::int64_t(ShownH) * Width) {
    Height = int(std::max<std::int64_t>(1, std::int64_t(Height) * ShownW / Width));
    Width = ShownW;
  } else {
    Width = int(std::max<std::int64_t>(1, std::int64_t(Width) * ShownH / Height));
    Height = ShownH;
  }
}

bool OnePlaybackTellsPainted(std::span<const std::uint8_t> D, bool FontSmoothing) {
  // Which fonts may have their edges smoothed, by handle, and the one text is drawn in. A DC
  // starts with the system font, a bitmap font as are most stock fonts; after a restored DC the
  // font is taken for the worst of those seen.
  std::map<std::uint32_t, bool> Smoothed;
  bool Current = false, Any = false;
  auto Select = [&](bool Smooth) {
    Current = Smooth;
    Any = Any || Smooth;
  };
  std::uint64_t At = 0;
  while (At < D.size()) {
    if (D.size() - At < 8) return false;
    const auto Type = TEmrType(U32(D, At));
    const std::uint64_t Bytes = U32(D, At + 4);
    if (Bytes < 8 || Bytes > D.size() - At) return false;
    const TEmfRecord R{D.subspan(At, Bytes)};
    At += Bytes;
    using enum TEmrType;
    switch (Type) {
      case Eof: return true;
      // State, paths, clipping, palettes, colour management and comments: they draw nothing.
      case Header: case SetWindowExtEx: case SetWindowOrgEx: case SetViewportExtEx:
      case SetViewportOrgEx: case SetBrushOrgEx: case SetMapperFlags: case SetMapMode:
      case SetBkMode: case SetPolyFillMode: case SetStretchBltMode: case SetTextAlign:
      case SetColorAdjustment: case SetTextColor: case SetBkColor: case OffsetClipRgn:
      case MoveToEx: case SetMetaRgn: case ExcludeClipRect: case IntersectClipRect:
      case ScaleViewportExtEx: case ScaleWindowExtEx: case SaveDC: case SetWorldTransform:
      case ModifyWorldTransform: case SelectPalette: case SetPaletteEntries: case ResizePalette:
      case RealizePalette: case SetArcDirection: case SetMiterLimit: case BeginPath: case EndPath:
      case CloseFigure: case FlattenPath: case WidenPath: case SelectClipPath: case AbortPath:
      case GdiComment: case ExtSelectClipRgn: case SetIcmMode: case SetColorSpace:
      case DeleteColorSpace: case PixelFormat: case ForceUfiMapping: case ColorCorrectPalette:
      case SetIcmProfileA: case SetIcmProfileW: case SetLayout: case SetLinkedUfis:
      case SetTextJustification: case ColorMatchToTargetW:
        break;
      // Lines, curves, shapes, pixels and regions in the pen's and the brush's colours.
      case PolyBezier: case Polygon: case Polyline: case PolyBezierTo: case PolylineTo:
      case PolyPolyline: case PolyPolygon: case SetPixelV: case AngleArc: case Ellipse:
      case Rectangle: case RoundRect: case Arc: case Chord: case Pie: case LineTo: case ArcTo:
      case PolyDraw: case FillPath: case StrokeAndFillPath: case StrokePath: case FillRgn:
      case FrameRgn: case PaintRgn: case PolyBezier16: case Polygon16: case Polyline16:
      case PolyBezierTo16: case PolylineTo16: case PolyPolyline16: case PolyPolygon16:
      case PolyDraw16:
        break;
      case SetRop2:
        if (!MixIsPlain(R.U32At(8))) return false;
        break;
      case RestoreDC:
        Current = Any;
        break;
      // Deleted objects, and objects that are no font made at a handle a font may have had.
      case CreatePen: case CreateBrushIndirect: case DeleteObject: case CreatePalette:
      case CreateColorSpace: case CreateColorSpaceW:
        Smoothed.erase(R.U32At(8));
        break;
      case ExtCreateFontIndirectW: {  // by its lfQuality
        const std::uint8_t Quality = R.U8At(38);
        Smoothed[R.U32At(8)] =
            Quality == 4 || Quality == 5 || Quality == 6 || (Quality != 3 && FontSmoothing);
        break;
      }
      case SelectObject: {
        const std::uint32_t Object = R.U32At(8);
        if (Object & 0x80000000u) {
          // ANSI_FIXED_FONT, ANSI_VAR_FONT and DEFAULT_GUI_FONT may be outline fonts; the other
          // stock fonts are bitmap fonts.
          const std::uint32_t Stock = Object & 0x7FFFFFFF;
          if (Stock == 11 || Stock == 12 || Stock == 17) Select(FontSmoothing);
          else if (Stock >= 10 && Stock <= 16 && Stock != 15) Select(false);
        } else if (const auto Font = Smoothed.find(Object); Font != Smoothed.end()) {
          Select(Font->second);
        }
        break;
      }
      case ExtTextOutA: case ExtTextOutW: case PolyTextOutA: case PolyTextOutW: case SmallTextOut:
        if (Current) return false;
        break;
      case BitBlt: case StretchBlt:
        if (Bytes < 100 || !BlitIsPlain(R.U32At(40)) ||
            !BitmapIsPlain(R, R.U32At(84), R.U32At(88), R.U32At(92), R.U32At(96)))
          return false;
        break;
      case SetDIBitsToDevice:
        if (Bytes < 76 || !BitmapIsPlain(R, R.U32At(48), R.U32At(52), R.U32At(56), R.U32At(60))) return false;
        break;
      case StretchDIBits:
        if (Bytes < 80 || !BlitIsPlain(R.U32At(68)) ||
            !BitmapIsPlain(R, R.U32At(48), R.U32At(52), R.U32At(56), R.U32At(60)))
          return false;
        break;
      case CreateMonoBrush: case CreateDIBPatternBrushPt:
        if (Bytes < 32 || !BitmapIsPlain(R, R.U32At(16), R.U32At(20), R.U32At(24), R.U32At(28))) return false;
        Smoothed.erase(R.U32At(8));
        break;
      case ExtCreatePen:  // whose brush may be a pattern
        if (Bytes < 28 || !BitmapIsPlain(R, R.U32At(12), R.U32At(16), R.U32At(20), R.U32At(24))) return false;
        Smoothed.erase(R.U32At(8));
        break;
      case GradientFill: {  // the vertices' alpha goes into the top byte
        const std::uint64_t Vertices = R.U32At(24);
        if (Bytes < 36 || Vertices > (Bytes - 36) / 16) return false;
        for (std::uint64_t V = 0; V < Vertices; ++V)
          if (R.U16At(36 + V * 16 + 14) >> 8) return false;
        break;
      }
      // Flood fill, inversion, masked and parallelogram blits, alpha blending, transparent
      // blits, OpenGL and escapes, and whatever else.
      default: return false;
    }
  }
  // No end record: not records as GDI keeps them.
  return false;
}
