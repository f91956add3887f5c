// Metafile playback by GDI. The picture is played twice, over white and over black: a pixel
// that comes out the same both times was painted, any other was left alone by the metafile.
#include <windows.h>

#include <chrono>
#include <cstring>

#include "graphics/Metafile.h"
#include "rtl/SysUtils.h"

namespace {

// Both playbacks together; a picture change must not keep input waiting longer.
constexpr std::chrono::milliseconds MetafilePlaybackTime{400};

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

HENHMETAFILE FromWindowsMetafile(std::span<const std::uint8_t> Bits, int W, int H) {
  METAFILEPICT Pict;
  Pict.mm = MM_ANISOTROPIC;
  Pict.xExt = MulDiv(W, 2540, 96);
  Pict.yExt = MulDiv(H, 2540, 96);
  Pict.hMF = nullptr;
  return SetWinMetaFileBits(UINT(Bits.size()), Bits.data(), nullptr, &Pict);
}

// Plays the records one by one and gives up at the deadline, so that no metafile holds the
// program longer than that, however much it draws.
struct TPlayback {
  std::chrono::steady_clock::time_point Deadline;
  bool TimedOut = false;
};

int CALLBACK PlayRecord(HDC DC, HANDLETABLE* Table, const ENHMETARECORD* Record, int Objects, LPARAM Data) {
  auto& Playback = *reinterpret_cast<TPlayback*>(Data);
  if (std::chrono::steady_clock::now() >= Playback.Deadline) {
    Playback.TimedOut = true;
    return 0;
  }
  PlayEnhMetaFileRecord(DC, Table, Record, UINT(Objects));
  return 1;
}

}  // namespace

bool CanPlayMetafiles() { return true; }

TBitmap PlayMetafile(std::span<const std::uint8_t> Data) {
  // Every record is checked against the data before GDI sees any of it.
  const TMetafileInfo Info = InspectMetafile(Data);
  TEnhMetafile Emf;
  int W = Info.Width, H = Info.Height;
  switch (Info.Kind) {
    case TMetafileKind::Placeable: Emf.Handle = FromWindowsMetafile(Data.subspan(22), W, H); break;
    case TMetafileKind::Plain: Emf.Handle = FromWindowsMetafile(Data, W, H); break;
    case TMetafileKind::Enhanced: Emf.Handle = SetEnhMetaFileBits(UINT(Data.size()), Data.data()); break;
    case TMetafileKind::Unknown: Invalid();
  }
  if (!Emf.Handle) Invalid();
  FitMetafileSize(W, H);
  CheckPictureSize(W, H);

  TDibSection OverWhite(W, H), OverBlack(W, H);
  if (!OverWhite.Bits || !OverBlack.Bits) throw EOutOfMemory();
  const std::size_t Count = std::size_t(W) * std::size_t(H);
  std::memset(OverWhite.Bits, 0xFF, Count * 4);
  std::memset(OverBlack.Bits, 0x00, Count * 4);
  const RECT Area{0, 0, W, H};
  TPlayback Playback{std::chrono::steady_clock::now() + MetafilePlaybackTime};
  EnumEnhMetaFile(OverWhite.DC, Emf.Handle, PlayRecord, &Playback, &Area);
  EnumEnhMetaFile(OverBlack.DC, Emf.Handle, PlayRecord, &Playback, &Area);
  GdiFlush();
  if (Playback.TimedOut) throw EInvalidGraphic("Metafile takes too long to draw");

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
