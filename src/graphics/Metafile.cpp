#include "graphics/Metafile.h"

#include <algorithm>
#include <cstdlib>

#include "rtl/SysUtils.h"

namespace {

int GShownWidth = 0, GShownHeight = 0;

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
    const unsigned Function = U16(D, At + 4);
    if (Bytes < 6 || Bytes > D.size() - At) Invalid();
    if (++Records > MaxMetafileRecords) Invalid();
    if (Function == 0x0000) break;  // META_EOF
    if (Function == 0x020C && Bytes >= 10) {  // META_SETWINDOWEXT: y, x
      H = std::abs(int(std::int16_t(U16(D, At + 6))));
      W = std::abs(int(std::int16_t(U16(D, At + 8))));
    }
    At += Bytes;
  }
  return Records;
}

}  // namespace

TMetafileKind MetafileKindOf(std::span<const std::uint8_t> Data) {
  if (Data.size() >= 22 && U32(Data, 0) == 0x9AC6CDD7u) return TMetafileKind::Placeable;
  // EMR_HEADER first, with the " EMF" signature at offset 40.
  if (Data.size() >= 88 && U32(Data, 0) == 1 && U32(Data, 40) == 0x464D4520u) return TMetafileKind::Enhanced;
  // A plain metafile header: type 1 (memory) or 2 (disk), header size 9 words.
  if (Data.size() >= 18 && (Data[0] == 1 || Data[0] == 2) && Data[1] == 0 && Data[2] == 9 &&
      Data[3] == 0)
    return TMetafileKind::Plain;
  return TMetafileKind::Unknown;
}

TMetafileInfo InspectMetafile(std::span<const std::uint8_t> D) {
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
      // Each record: type, length in bytes (a multiple of 4, at least 8); EMR_EOF (14) ends.
      std::uint64_t At = 0;
      while (At < D.size()) {
        if (D.size() - At < 8) Invalid();
        const std::uint64_t Bytes = U32(D, At + 4);
        if (Bytes < 8 || Bytes % 4 != 0 || Bytes > D.size() - At) Invalid();
        if (++Info.Records > MaxMetafileRecords) Invalid();
        if (U32(D, At) == 14) break;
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
  GShownWidth = std::max(Width, 0);
  GShownHeight = std::max(Height, 0);
}

void FitMetafileSize(int& Width, int& Height) {
  if (GShownWidth <= 0 || GShownHeight <= 0 || Width <= 0 || Height <= 0) return;
  if (Width <= GShownWidth && Height <= GShownHeight) return;
  // The smaller of the two scales, in 64 bits: W / Width against H / Height.
  if (std::int64_t(GShownWidth) * Height <= std::int64_t(GShownHeight) * Width) {
    Height = int(std::max<std::int64_t>(1, std::int64_t(Height) * GShownWidth / Width));
    Width = GShownWidth;
  } else {
    Width = int(std::max<std::int64_t>(1, std::int64_t(Width) * GShownHeight / Height));
    Height = GShownHeight;
  }
}
