/*
 * Holds pictures in memory, loads them from files or bytes, draws them onto bitmaps and picks a
 * graphic class by file extension. TPicture looks the extension up in a mutex-guarded registry,
 * makes an empty graphic and lets it load itself; TGraphic reads the whole file before it decodes.
 * To draw, a canvas asks the graphic to draw itself, and TBitmap answers by calling the canvas
 * back with its pixels, which go through one shared stretching loop. Bitmaps given a size must
 * pass a common limit before their pixels are allocated.
 */
#include "graphics/Graphics.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <map>
#include <mutex>

#include "graphics/BmpDecoder.h"
#include "graphics/Formats.h"
#include "package/SystemFiles.h"
#include "rtl/SysUtils.h"

namespace {

// 67,108,864 pixels, which is 8192 x 8192.
std::int64_t GMaxPicturePixels = std::int64_t(1) << 26;

}  // namespace

std::int64_t MaxPicturePixels() { return GMaxPicturePixels; }
void SetMaxPicturePixels(std::int64_t Pixels) { GMaxPicturePixels = Pixels; }

// Throws EInvalidGraphic for a negative or too large size; zero passes.
void CheckPictureSize(std::int64_t Width, std::int64_t Height) {
  // The sides are tested before the product, which therefore stays below 2^32. With the default
  // limit 8192 x 8192 still passes and 8192 x 8193 throws.
  if (Width < 0 || Height < 0 || Width > 65535 || Height > 65535 ||
      Width * Height > GMaxPicturePixels)
    throw EInvalidGraphic(FormatMessage("Picture too large (%sx%s)",
                                        {std::to_string(Width), std::to_string(Height)}));
}

// ---------------------------------------------------------------------------------------------
// TGraphic

void TGraphic::LoadFromFile(const std::string& FileName) {
  std::vector<std::uint8_t> Data;
  {
    // Closed again before decoding: the file can be deleted whatever the decoder does.
    TReadFile File(FileName);
    // A file that size_t cannot address is no picture we could hold either.
    if (File.Size() > std::int64_t(SIZE_MAX / 2)) throw EOutOfMemory();
    // Checked before the buffer is allocated, so a refused size costs no memory.
    CheckDataSize(File.Size());
    Data.resize(std::size_t(File.Size()));
    if (!Data.empty()) File.ReadAt(0, Data.data(), Data.size());
  }
  // Shared ownership lets the graphic keep these bytes without copying them.
  LoadFromBytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(Data)));
}

// ---------------------------------------------------------------------------------------------
// TPictureBytes

TPictureBytes::TPictureBytes(std::shared_ptr<const std::vector<std::uint8_t>> Data)
    : FData(std::move(Data)), FMemory(*FData), FInMemory(true), FSize(std::int64_t(FMemory.size())) {}

// FData stays unset, so nothing here owns the memory: the caller must keep it alive as long as
// this object, its copies and its tails are in use.
TPictureBytes TPictureBytes::Borrow(std::span<const std::uint8_t> Data) {
  TPictureBytes B;
  B.FMemory = Data;
  B.FInMemory = true;
  B.FSize = std::int64_t(Data.size());
  return B;
}

// Copies the bytes, so unlike with Borrow the caller's buffer may go away afterwards.
TPictureBytes::TPictureBytes(std::span<const std::uint8_t> Data)
    : TPictureBytes(std::make_shared<const std::vector<std::uint8_t>>(Data.begin(), Data.end())) {}

// Opens and checks nothing; whether the file holds this range is found out when it is read.
TPictureBytes::TPictureBytes(std::string FileName, std::int64_t Offset, std::int64_t Size)
    : FFileName(std::move(FileName)), FOffset(Offset), FSize(Size) {}

std::vector<std::uint8_t> TPictureBytes::ReadAll() const {
  if (FInMemory) return std::vector<std::uint8_t>(FMemory.begin(), FMemory.end());
  if (FSize < 0 || FSize > std::int64_t(SIZE_MAX / 2)) throw EOutOfMemory();
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(FSize));
  // With neither memory nor a file name there is nothing to open; size 0 gives an empty vector.
  if (FFileName.empty()) return Data;
  const TReadFile File(FFileName);
  // Subtracting avoids the overflow that FOffset + FSize could have. For 100 bytes from an 80-byte
  // file the right side is -20, so even offset 0 throws.
  if (FOffset < 0 || FOffset > File.Size() - FSize) throw EReadError();
  if (!Data.empty()) File.ReadAt(FOffset, Data.data(), Data.size());
  return Data;
}

// The rest of the bytes from From on, without copying or reading: offset 1000 and size 100 with
// From 30 become 1030 and 70. From is clamped, so 150 gives an empty tail and -5 the whole. A tail
// of owned memory shares FData and so keeps it alive.
TPictureBytes TPictureBytes::Tail(std::int64_t From) const {
  TPictureBytes B = *this;
  From = std::clamp<std::int64_t>(From, 0, FSize);
  if (FInMemory)
    B.FMemory = FMemory.subspan(std::size_t(From));
  else
    B.FOffset += From;
  B.FSize -= From;
  return B;
}

std::shared_ptr<const std::vector<std::uint8_t>> TPictureBytes::Shared() const {
  // A tail shares the memory but is not the whole of what is held.
  if (FData && FMemory.data() == FData->data() && FMemory.size() == FData->size()) return FData;
  // A shortened tail, borrowed memory or a file range has no vector of exactly these bytes to
  // share, so one is made.
  return std::make_shared<const std::vector<std::uint8_t>>(ReadAll());
}

TPictureBytes::TReader::TReader(const TPictureBytes& Bytes) : FBytes(Bytes) {}
// Defined where TReadFile is a complete type, which destroying FFile requires.
TPictureBytes::TReader::~TReader() = default;

// Gives up to Count bytes from the current position and moves past them. Near the end it gives
// fewer, and 0 means that no more will come, be it the end or an error.
std::size_t TPictureBytes::TReader::Read(std::uint8_t* Buffer, std::size_t Count) noexcept {
  const std::size_t N = std::size_t(std::min<std::int64_t>(std::int64_t(Count), FBytes.FSize - FPosition));
  if (N == 0) return 0;
  try {
    if (FBytes.FInMemory) {
      std::copy_n(FBytes.FMemory.data() + FPosition, N, Buffer);
    } else {
      if (!FFile) {
        FFile = std::make_unique<TReadFile>(FBytes.FFileName);
        if (FBytes.FOffset < 0 || FBytes.FOffset > FFile->Size() - FBytes.FSize) return 0;
      }
      FFile->ReadAt(FBytes.FOffset + FPosition, Buffer, N);
    }
  } catch (...) {
    // After an exception the position goes to the end, so later calls return 0 instead of trying
    // again.
    FPosition = FBytes.FSize;
    return 0;
  }
  FPosition += std::int64_t(N);
  return N;
}

// All or nothing, and apart from Read: FPosition is neither used nor moved. A range that passes
// the end gives false instead of a shorter read.
bool TPictureBytes::TReader::ReadAt(std::int64_t Position, std::uint8_t* Buffer, std::size_t Count) noexcept {
  if (Position < 0 || Position > FBytes.FSize || std::int64_t(Count) > FBytes.FSize - Position) return false;
  if (Count == 0) return true;
  try {
    if (FBytes.FInMemory) {
      std::copy_n(FBytes.FMemory.data() + Position, Count, Buffer);
      return true;
    }
    if (!FFile) {
      // Held in a local until the range check passes, so a file that is too short is not kept by
      // this call.
      auto File = std::make_unique<TReadFile>(FBytes.FFileName);
      if (FBytes.FOffset < 0 || FBytes.FOffset > File->Size() - FBytes.FSize) return false;
      FFile = std::move(File);
    }
    FFile->ReadAt(FBytes.FOffset + Position, Buffer, Count);
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// TBitmap

namespace {

// The memory comes back uninitialised and must be released with free, as TPixelRelease does.
TPixel* AllocatePixels(std::size_t Count) {
  // Without this the multiplication below could wrap and give a block far too small.
  if (Count > SIZE_MAX / sizeof(TPixel)) throw std::bad_alloc();
  // malloc(0) may return null, which would look like a failure, so an empty bitmap still asks for
  // one byte.
  const std::size_t Bytes = std::max<std::size_t>(Count * sizeof(TPixel), 1);
#ifdef __linux__
  // A big bitmap is written whole right after it is made. In huge pages the kernel makes (and
  // clears) one 2 MiB page per fault instead of a 4 KiB one: for a photo-sized bitmap the
  // faults were most of what decoding into it cost.
  constexpr std::size_t HugePage = std::size_t(2) << 20;
  // From 4 MiB up, so that rounding to whole huge pages adds less than half.
  if (Bytes >= 2 * HugePage) {
    // The size becomes a multiple of the alignment, as aligned_alloc expects: 5 MiB becomes 6 MiB.
    const std::size_t Rounded = (Bytes + HugePage - 1) / HugePage * HugePage;
    void* P = std::aligned_alloc(HugePage, Rounded);
    if (!P) throw std::bad_alloc();
    ::madvise(P, Rounded, MADV_HUGEPAGE);
    // The advice is only a hint; if madvise fails, the block works in ordinary pages.
    return static_cast<TPixel*>(P);
  }
#endif
  void* P = std::malloc(Bytes);
  if (!P) throw std::bad_alloc();
  return static_cast<TPixel*>(P);
}

}  // namespace

// Fits both ways of allocating, since free also takes memory from aligned_alloc.
void TPixelRelease::operator()(TPixel* Pixels) const noexcept { std::free(Pixels); }

TPixelBuffer::TPixelBuffer(std::size_t Count, TPixel Fill)
    : FData(AllocatePixels(Count)), FSize(Count) {
  std::fill_n(FData.get(), Count, Fill);
}

// The pixels are indeterminate until written, so the caller must write each one before it is read.
TPixelBuffer TPixelBuffer::ForOverwrite(std::size_t Count) {
  TPixelBuffer B;
  B.FData.reset(AllocatePixels(Count));
  B.FSize = Count;
  return B;
}

TPixelBuffer::TPixelBuffer(const TPixelBuffer& Other) : TPixelBuffer(ForOverwrite(Other.FSize)) {
  std::copy_n(Other.FData.get(), FSize, FData.get());
}

TPixelBuffer& TPixelBuffer::operator=(const TPixelBuffer& Other) {
  // The copy is complete before this buffer changes, so a failed allocation leaves the old pixels
  // in place.
  if (this != &Other) *this = TPixelBuffer(Other);
  return *this;
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

TBitmap::TBitmap(int Width, int Height, TPixel FillValue) {
  // Must come before the conversions to size_t, which would turn a negative side into a huge
  // count.
  CheckPictureSize(Width, Height);
  FWidth = Width;
  FHeight = Height;
  FPixels = TPixelBuffer(std::size_t(Width) * std::size_t(Height), FillValue);
}

TBitmap TBitmap::ForOverwrite(int Width, int Height) {
  CheckPictureSize(Width, Height);
  TBitmap B;
  B.FWidth = Width;
  B.FHeight = Height;
  B.FPixels = TPixelBuffer::ForOverwrite(std::size_t(Width) * std::size_t(Height));
  return B;
}

TBitmap::TBitmap(const TBitmap& Other)
    : TGraphic(Other),
      HandleType(Other.HandleType),
      FWidth(Other.FWidth),
      FHeight(Other.FHeight),
      FMonochrome(Other.FMonochrome),
      FPixels(Other.FPixels) {}

// FCanvas is left alone: it refers to this bitmap object, not to its pixel memory, so it stays
// usable with the new pixels.
TBitmap& TBitmap::operator=(const TBitmap& Other) {
  if (this != &Other) {
    TGraphic::operator=(Other);
    HandleType = Other.HandleType;
    FWidth = Other.FWidth;
    FHeight = Other.FHeight;
    FMonochrome = Other.FMonochrome;
    FPixels = Other.FPixels;
  }
  return *this;
}

// The canvas refers to its own bitmap, so it never travels with the pixels.
TBitmap::TBitmap(TBitmap&& Other) noexcept
    : TGraphic(Other),
      HandleType(Other.HandleType),
      FWidth(std::exchange(Other.FWidth, 0)),
      FHeight(std::exchange(Other.FHeight, 0)),
      FMonochrome(Other.FMonochrome),
      FPixels(std::move(Other.FPixels)) {
  // The source's width and height are now 0, and its buffer must agree with them.
  Other.FPixels.clear();
}

TBitmap& TBitmap::operator=(TBitmap&& Other) noexcept {
  if (this != &Other) {
    TGraphic::operator=(Other);
    HandleType = Other.HandleType;
    FWidth = std::exchange(Other.FWidth, 0);
    FHeight = std::exchange(Other.FHeight, 0);
    FMonochrome = Other.FMonochrome;
    FPixels = std::move(Other.FPixels);
    Other.FPixels.clear();
  }
  return *this;
}

// Keeps the top left part that fits both sizes and makes new area white. Negative sides count as
// 0.
void TBitmap::SetSize(int NewWidth, int NewHeight) {
  if (NewWidth < 0) NewWidth = 0;
  if (NewHeight < 0) NewHeight = 0;
  if (NewWidth == FWidth && NewHeight == FHeight) return;
  CheckPictureSize(NewWidth, NewHeight);
  // Built apart from FPixels, so an exception from here or from the size check leaves the bitmap
  // unchanged.
  TPixelBuffer Resized(std::size_t(NewWidth) * std::size_t(NewHeight), PixelRGB(255, 255, 255));
  const int KeepW = std::min(FWidth, NewWidth), KeepH = std::min(FHeight, NewHeight);
  // Row by row, because the row length changes: from 4 x 3 to 6 x 2, two rows of 4 pixels are
  // kept, and row 1 moves from index 4 to index 6.
  for (int Y = 0; Y < KeepH; ++Y)
    std::copy_n(FPixels.data() + std::size_t(Y) * FWidth, KeepW,
                Resized.data() + std::size_t(Y) * NewWidth);
  FPixels = std::move(Resized);
  FWidth = NewWidth;
  FHeight = NewHeight;
}

void TBitmap::Fill(TPixel Value) { std::fill_n(FPixels.data(), FPixels.size(), Value); }

// Made on first use; later calls return the same canvas.
TCanvas& TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>(*this);
  return *FCanvas;
}

void TBitmap::Draw(TCanvas& Canvas, const TRect& Rect) const {
  if (Empty()) return;
  const TRect Whole{0, 0, FWidth, FHeight};
  if (Transparent) {
    // The bottom left pixel names the transparent colour, except in a monochrome bitmap, where it
    // is white.
    const TColor Key = FMonochrome ? clWhite : PixelToColor(Pixel(0, FHeight - 1));
    Canvas.DrawKeyed(Rect, *this, Whole, Key);
  } else {
    Canvas.CopyRect(Rect, *this, Whole);
  }
}

void TBitmap::LoadFromStream(std::span<const std::uint8_t> Data) {
  // The pixels change; what the owner set on the graphic stays.
  const bool KeepTransparent = Transparent;
  const TBitmapHandleType KeepHandleType = HandleType;
  *this = DecodeBMP(Data);
  // The assignment replaced both, so they are put back after it. If DecodeBMP throws, nothing has
  // been assigned and the old picture remains.
  Transparent = KeepTransparent;
  HandleType = KeepHandleType;
}

// ---------------------------------------------------------------------------------------------
// TCanvas

void TCanvas::Draw(int X, int Y, const TGraphic& Graphic) {
  if (Graphic.Empty()) return;
  Graphic.Draw(*this, Bounds(X, Y, Graphic.Width(), Graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& Rect, const TGraphic& Graphic) {
  if (Graphic.Empty()) return;
  Graphic.Draw(*this, Rect);
}

namespace {

// Walks the destination pixels of a nearest-pixel stretch from SrcRect to DstRect, clipped to
// both bitmaps, calling Op(destination pixel, source pixel). Source positions are taken at
// pixel centres, as a stretching blit does, so equal sizes copy one to one.
template <class TOp>
void ForEachStretched(TBitmap& Target, const TRect& DstRect, const TBitmap& Source,
                      const TRect& SrcRect, TOp Op) {
  // 64-bit, because the products below can exceed an int for large rectangles.
  const std::int64_t DW = DstRect.Width(), DH = DstRect.Height();
  const std::int64_t SW = SrcRect.Width(), SH = SrcRect.Height();
  // Empty and inverted rectangles draw nothing, which also keeps the divisors below above zero.
  if (DW <= 0 || DH <= 0 || SW <= 0 || SH <= 0 || Source.Empty() || Target.Empty()) return;
  const int X0 = std::max(0, DstRect.Left), X1 = std::min(Target.Width(), DstRect.Right);
  const int Y0 = std::max(0, DstRect.Top), Y1 = std::min(Target.Height(), DstRect.Bottom);
  if (X0 >= X1 || Y0 >= Y1) return;
  // The source column depends only on X, so it is worked out once here and reused for every row.
  std::vector<int> Columns(std::size_t(X1 - X0));
  for (int X = X0; X < X1; ++X) {
    const std::int64_t D = X - DstRect.Left;
    // Stretching 2 columns to 4 gives 0, 0, 1, 1; shrinking 4 to 2 gives 1 and 3.
    Columns[std::size_t(X - X0)] = int(SrcRect.Left + (2 * D + 1) * SW / (2 * DW));
  }
  for (int Y = Y0; Y < Y1; ++Y) {
    const std::int64_t D = Y - DstRect.Top;
    const std::int64_t SY = SrcRect.Top + (2 * D + 1) * SH / (2 * DH);
    // SrcRect may reach outside the source; target pixels that would come from there keep their
    // value.
    if (SY < 0 || SY >= Source.Height()) continue;
    const TPixel* Src = Source.ScanLine(int(SY));
    TPixel* Dst = Target.ScanLine(Y);
    for (int X = X0; X < X1; ++X) {
      const int SX = Columns[std::size_t(X - X0)];
      if (SX < 0 || SX >= Source.Width()) continue;
      Op(Dst[X], Src[SX]);
    }
  }
}

}  // namespace

void TCanvas::CopyRect(const TRect& DstRect, const TBitmap& Source, const TRect& SrcRect) {
  ForEachStretched(FTarget, DstRect, Source, SrcRect,
                   [](TPixel& D, TPixel S) { D = S | kOpaque; });
}

void TCanvas::DrawKeyed(const TRect& DstRect, const TBitmap& Source, const TRect& SrcRect,
                        TColor Key) {
  const TPixel KeyPixel = ColorToPixel(Key);
  // Source pixels that match the key leave the target as it was, so what lies beneath shows
  // through.
  ForEachStretched(FTarget, DstRect, Source, SrcRect, [KeyPixel](TPixel& D, TPixel S) {
    if (!SameColor(S, KeyPixel)) D = S | kOpaque;
  });
}

void TCanvas::DrawBlended(const TRect& DstRect, const TBitmap& Source, const TRect& SrcRect) {
  ForEachStretched(FTarget, DstRect, Source, SrcRect, [](TPixel& D, TPixel S) { BlendPixel(D, S); });
}

// Value is stored as given, without the kOpaque bits that CopyRect and DrawKeyed add.
void TCanvas::FillRect(const TRect& Rect, TPixel Value) {
  const int X0 = std::max(0, Rect.Left), X1 = std::min(FTarget.Width(), Rect.Right);
  const int Y0 = std::max(0, Rect.Top), Y1 = std::min(FTarget.Height(), Rect.Bottom);
  for (int Y = Y0; Y < Y1; ++Y) std::fill(FTarget.ScanLine(Y) + X0, FTarget.ScanLine(Y) + X1, Value);
}

// ---------------------------------------------------------------------------------------------
// TPicture

namespace {

// Changes ASCII letters only, whatever the locale. Names are stored and looked up in this form, so
// "JPG" and "jpg" are the same entry.
std::string LowerCase(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return S;
}

// Lock guards Factories and must be held for each access to it.
struct TRegistry {
  std::mutex Lock;
  std::map<std::string, TPicture::TGraphicFactory> Factories;
};

// Created on first call, so registration also works from static initialisers elsewhere, in
// whatever order they run.
TRegistry& Registry() {
  static TRegistry R;
  return R;
}

// Call this before taking the registry's lock: the registration takes the same mutex, which is not
// recursive, and would deadlock.
void EnsureBuiltIns() {
  static std::once_flag Once;
  std::call_once(Once, [] { RegisterBuiltInGraphicFormats(); });
}

}  // namespace

void TPicture::RegisterFileFormat(const std::string& Ext, TGraphicFactory Factory) {
  EnsureBuiltIns();
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  // The built-ins are already in, so this assignment replaces one of the same name: a factory
  // registered for "png" wins over TPNGImage.
  R.Factories[LowerCase(Ext)] = std::move(Factory);
}

bool TPicture::IsRegistered(const std::string& Ext) {
  EnsureBuiltIns();
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  return R.Factories.count(LowerCase(Ext)) != 0;
}

// Without the dot and in the case given: "C:\x\pic.BMP" gives "BMP". A dot before the last
// separator belongs to a directory, so "a.b/c" gives an empty string, as does "pic.".
std::string TPicture::ExtensionOf(const std::string& FileName) {
  const std::size_t Sep = FileName.find_last_of("/\\:");
  const std::size_t Dot = FileName.find_last_of('.');
  if (Dot == std::string::npos || (Sep != std::string::npos && Dot < Sep)) return {};
  return FileName.substr(Dot + 1);
}

std::unique_ptr<TGraphic> TPicture::CreateGraphic(const std::string& Ext) {
  EnsureBuiltIns();
  TGraphicFactory Factory;
  {
    TRegistry& R = Registry();
    std::lock_guard<std::mutex> Guard(R.Lock);
    auto It = R.Factories.find(LowerCase(Ext));
    // Copied under the lock but run after its release, so a factory may itself use the registry
    // without deadlock.
    if (It != R.Factories.end()) Factory = It->second;
  }
  if (!Factory) throw EInvalidGraphic(FormatMessage("Unknown picture file extension (.%s)", {Ext}));
  return Factory();
}

void TPicture::LoadFromFile(const std::string& FileName) {
  std::unique_ptr<TGraphic> NewGraphic = CreateGraphic(ExtensionOf(FileName));
  NewGraphic->LoadFromFile(FileName);
  // Replaced only after loading succeeded; if anything above throws, the picture keeps its former
  // graphic.
  FGraphic = std::move(NewGraphic);
}

// Called by the registry itself (once) as well, through EnsureBuiltIns.
void RegisterBuiltInGraphicFormats() {
  // Must not go through EnsureBuiltIns, which would enter the running call_once again and
  // deadlock.
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  // emplace leaves existing entries alone, so calling this again does not undo a factory that a
  // caller has registered.
  for (const auto& [Ext, Factory] : BuiltInGraphicFormats()) R.Factories.emplace(Ext, Factory);
}

// May be called repeatedly; only the first use of the registry does the work.
void RegisterGraphicFormats() { EnsureBuiltIns(); }
