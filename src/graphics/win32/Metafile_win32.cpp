// Metafile playback by GDI. GDI's own drawing on a 32-bit DIB writes 0 in the top byte of each
// pixel it touches, so one playback over pixels whose top byte is 0xFF shows what the picture
// paints. Where a record could draw over what lies beneath or write that byte itself
// (OnePlaybackTellsPainted says), the picture is played twice instead, over white and over
// black: a pixel that comes out the same both times was painted, any other was left alone.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "graphics/Metafile.h"
#include "rtl/SysUtils.h"

namespace {

// All playbacks of a picture together; a picture change must not keep input waiting longer.
constexpr std::chrono::milliseconds MetafilePlaybackTime{400};

// What the target holds before playback: white, with a top byte GDI's drawing never leaves.
constexpr std::uint32_t Undrawn = 0xFFFFFFFFu;

std::atomic<std::uint64_t> GPlaybacks{0};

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

void Play(const TDibSection& Target, HENHMETAFILE Emf, const RECT& Area, TPlayback& Playback) {
  GPlaybacks.fetch_add(1, std::memory_order_relaxed);
  EnumEnhMetaFile(Target.DC, Emf, PlayRecord, &Playback, &Area);
}

// The records GDI made of a Windows metafile.
std::vector<std::uint8_t> RecordsOf(HENHMETAFILE Emf) {
  std::vector<std::uint8_t> Bits(GetEnhMetaFileBits(Emf, 0, nullptr));
  if (!Bits.empty() && GetEnhMetaFileBits(Emf, UINT(Bits.size()), Bits.data()) != Bits.size()) Bits.clear();
  return Bits;
}

bool FontSmoothing() {
  BOOL On = FALSE;
  return SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &On, 0) && On;
}

}  // namespace

bool CanPlayMetafiles() { return true; }

std::uint64_t MetafilePlaybacks() { return GPlaybacks.load(std::memory_order_relaxed); }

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

  const bool Once = Info.Kind == TMetafileKind::Enhanced
                        ? OnePlaybackTellsPainted(Data, FontSmoothing())
                        : OnePlaybackTellsPainted(RecordsOf(Emf.Handle), FontSmoothing());
  const std::size_t Count = std::size_t(W) * std::size_t(H);
  const RECT Area{0, 0, W, H};
  TBitmap Out(W, H, kUnpainted);
  if (Once) {
    TDibSection Target(W, H);
    if (!Target.Bits) throw EOutOfMemory();
    std::fill_n(Target.Bits, Count, Undrawn);
    TPlayback Playback{std::chrono::steady_clock::now() + MetafilePlaybackTime};
    Play(Target, Emf.Handle, Area, Playback);
    GdiFlush();
    if (Playback.TimedOut) throw EInvalidGraphic("Metafile takes too long to draw");
    for (int Y = 0; Y < H; ++Y) {
      const std::uint32_t* P = Target.Bits + std::size_t(Y) * W;
      TPixel* Dst = Out.ScanLine(Y);
      for (int X = 0; X < W; ++X)
        if ((P[X] >> 24) == 0) Dst[X] = P[X] | kOpaque;
    }
    return Out;
  }

  TDibSection OverWhite(W, H), OverBlack(W, H);
  if (!OverWhite.Bits || !OverBlack.Bits) throw EOutOfMemory();
  std::memset(OverWhite.Bits, 0xFF, Count * 4);
  std::memset(OverBlack.Bits, 0x00, Count * 4);
  TPlayback Playback{std::chrono::steady_clock::now() + MetafilePlaybackTime};
  Play(OverWhite, Emf.Handle, Area, Playback);
  Play(OverBlack, Emf.Handle, Area, Playback);
  GdiFlush();
  if (Playback.TimedOut) throw EInvalidGraphic("Metafile takes too long to draw");

  for (int Y = 0; Y < H; ++Y) {
    const std::uint32_t* A = OverWhite.Bits + std::size_t(Y) * W;
    const std::uint32_t* B = OverBlack.Bits + std::size_t(Y) * W;
    TPixel* Dst = Out.ScanLine(Y);
    for (int X = 0; X < W; ++X)
      if (((A[X] ^ B[X]) & 0xFFFFFF) == 0) Dst[X] = (A[X] & 0xFFFFFF) | kOpaque;
  }
  return Out;
}
