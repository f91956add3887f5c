// Metafile playback by GDI. The picture is played twice, over white and over black: a pixel
// that comes out the same both times was painted, any other was left alone by the metafile.
#include <windows.h>

#include <cstring>

#include "graphics/Metafile.h"
#include "rtl/SysUtils.h"

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic("Metafile is not valid"); }

struct TEnhMetafile {
  HENHMETAFILE Handle = nullptr;
  ~TEnhMetafile() {
    if (Handle) DeleteEnhMetaFile(Handle);
  }
};

struct TDibSection {
  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  std::uint32_t* Bits = nullptr;

  TDibSection(int W, int H) {
    BITMAPINFO Info;
    std::memset(&Info, 0, sizeof Info);
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = W;
    Info.bmiHeader.biHeight = -H;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    DC = CreateCompatibleDC(nullptr);
    void* P = nullptr;
    Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, &P, nullptr, 0);
    Bits = static_cast<std::uint32_t*>(P);
    if (DC && Bitmap) Old = SelectObject(DC, Bitmap);
  }
  ~TDibSection() {
    if (Old) SelectObject(DC, Old);
    if (Bitmap) DeleteObject(Bitmap);
    if (DC) DeleteDC(DC);
  }
  TDibSection(const TDibSection&) = delete;
  TDibSection& operator=(const TDibSection&) = delete;
};

std::int16_t S16(std::span<const std::uint8_t> D, std::size_t At) {
  return std::int16_t(D[At] | D[At + 1] << 8);
}
std::uint32_t U32(std::span<const std::uint8_t> D, std::size_t At) {
  return std::uint32_t(D[At]) | std::uint32_t(D[At + 1]) << 8 | std::uint32_t(D[At + 2]) << 16 |
         std::uint32_t(D[At + 3]) << 24;
}

// A plain metafile says its size only through the window extent it sets.
bool PlainExtent(std::span<const std::uint8_t> D, int& W, int& H) {
  std::size_t At = 18;
  while (At + 6 <= D.size()) {
    const std::uint64_t Words = U32(D, At);
    const unsigned Function = unsigned(D[At + 4] | D[At + 5] << 8);
    if (Function == 0x020C && At + 10 <= D.size()) {  // META_SETWINDOWEXT: y, x
      H = std::abs(S16(D, At + 6));
      W = std::abs(S16(D, At + 8));
      return W > 0 && H > 0;
    }
    if (Words < 3 || Function == 0) break;
    At += std::size_t(Words * 2);
  }
  return false;
}

HENHMETAFILE FromWindowsMetafile(std::span<const std::uint8_t> Bits, int W, int H) {
  METAFILEPICT Pict;
  Pict.mm = MM_ANISOTROPIC;
  Pict.xExt = MulDiv(W, 2540, 96);
  Pict.yExt = MulDiv(H, 2540, 96);
  Pict.hMF = nullptr;
  return SetWinMetaFileBits(UINT(Bits.size()), Bits.data(), nullptr, &Pict);
}

}  // namespace

bool CanPlayMetafiles() { return true; }

TBitmap PlayMetafile(std::span<const std::uint8_t> Data) {
  TEnhMetafile Emf;
  int W = 0, H = 0;
  switch (MetafileKindOf(Data)) {
    case TMetafileKind::Placeable: {
      const int Inch = std::uint16_t(S16(Data, 14)) ? std::uint16_t(S16(Data, 14)) : 1440;
      W = MulDiv(std::abs(S16(Data, 10) - S16(Data, 6)), 96, Inch);
      H = MulDiv(std::abs(S16(Data, 12) - S16(Data, 8)), 96, Inch);
      Emf.Handle = FromWindowsMetafile(Data.subspan(22), W, H);
      break;
    }
    case TMetafileKind::Plain:
      if (!PlainExtent(Data, W, H)) W = H = 256;
      Emf.Handle = FromWindowsMetafile(Data, W, H);
      break;
    case TMetafileKind::Enhanced: {
      Emf.Handle = SetEnhMetaFileBits(UINT(Data.size()), Data.data());
      ENHMETAHEADER Header;
      if (Emf.Handle && GetEnhMetaFileHeader(Emf.Handle, sizeof Header, &Header)) {
        // The frame is in hundredths of a millimetre; shown at 96 pixels per inch.
        W = MulDiv(Header.rclFrame.right - Header.rclFrame.left, 96, 2540);
        H = MulDiv(Header.rclFrame.bottom - Header.rclFrame.top, 96, 2540);
        if (W <= 0 || H <= 0) {
          W = Header.rclBounds.right - Header.rclBounds.left + 1;
          H = Header.rclBounds.bottom - Header.rclBounds.top + 1;
        }
      }
      break;
    }
    case TMetafileKind::Unknown: Invalid();
  }
  if (!Emf.Handle || W <= 0 || H <= 0) Invalid();
  CheckPictureSize(W, H);

  TDibSection OverWhite(W, H), OverBlack(W, H);
  if (!OverWhite.Bits || !OverBlack.Bits) throw EOutOfMemory();
  const std::size_t Count = std::size_t(W) * std::size_t(H);
  std::memset(OverWhite.Bits, 0xFF, Count * 4);
  std::memset(OverBlack.Bits, 0x00, Count * 4);
  const RECT Area{0, 0, W, H};
  PlayEnhMetaFile(OverWhite.DC, Emf.Handle, &Area);
  PlayEnhMetaFile(OverBlack.DC, Emf.Handle, &Area);
  GdiFlush();

  TBitmap Out(W, H, kUnpainted);
  for (int Y = 0; Y < H; ++Y) {
    const std::uint32_t* A = OverWhite.Bits + std::size_t(Y) * W;
    const std::uint32_t* B = OverBlack.Bits + std::size_t(Y) * W;
    TPixel* Dst = Out.ScanLine(Y);
    for (int X = 0; X < W; ++X)
      if (((A[X] ^ B[X]) & 0xFFFFFF) == 0) Dst[X] = (A[X] & 0xFFFFFF) | kOpaque;
  }
  return Out;
}
