#include "graphics/PNGImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>

#include <png.h>

#include "graphics/RowSink.h"
#include "rtl/SysUtils.h"

namespace {

enum class TStep { Header, Decode };

// Where libpng's reads come from: memory in place, or a piece of a file through a buffer, since
// libpng asks for a few bytes at a time (each chunk's length, type and checksum apart).
struct TSource {
  explicit TSource(const TPictureBytes& Bytes) : Reader(Bytes), Memory(Bytes.Memory()), InMemory(Bytes.InMemory()) {}
  TPictureBytes::TReader Reader;
  std::span<const std::uint8_t> Memory;
  bool InMemory;
  std::size_t Position = 0;       // in Memory
  std::size_t Used = 0, Have = 0;  // of Buffer
  std::uint8_t Buffer[1 << 16];
};

// Between setjmp and the end everything lives in plain C objects, so a longjmp out of libpng
// skips no C++ destructor.
struct TJob {
  TSource* Source;
  TStep Step;
  std::jmp_buf Jump;
  char Message[200];
  bool TooLarge;
  png_uint_32 Width, Height;
  bool Interlaced, MayHaveAlpha;
  // Row by row into Sink when set; otherwise the whole picture into what Allocate gives once the
  // size is known (Allocate never throws).
  TRowSink* Sink;
  const std::atomic<bool>* Cancel;
  bool Cancelled;
  bool WatchAlpha, NotOpaque;  // every decoded row checked for alpha below 255
  TPixel* (*Allocate)(void* User, int Width, int Height);
  void* User;
  // Kept here, not in locals: a local changed after setjmp has no defined value after the
  // longjmp, and what it points to would leak.
  png_structp Png;
  png_infop Info;
  png_bytep Row;       // one row, for a picture given by its rows
  png_bytep Pixels;    // an interlaced picture given by its rows, held whole
  png_bytepp Rows;     // libpng's row pointers into the whole picture
};

// libpng's own buffers are a few rows and zlib's state, but an ancillary chunk (text, a colour
// profile) is read whole into memory at the length its header claims, whatever follows: a
// file of a few hundred bytes could make it ask for gigabytes. Beyond this, an allocation
// fails, which libpng takes as a damaged chunk to pass over (or, for what the pixels need, an
// error).
constexpr std::size_t kLibpngAllocationLimit = std::size_t(16) << 20;

png_voidp Allocate(png_structp, png_alloc_size_t Size) {
  if (Size > kLibpngAllocationLimit) return nullptr;
  return std::malloc(Size);
}

void Release(png_structp, png_voidp P) { std::free(P); }

void ReadData(png_structp Png, png_bytep Out, png_size_t Length) {
  auto* S = static_cast<TSource*>(png_get_io_ptr(Png));
  if (S->InMemory) {
    if (Length > S->Memory.size() - S->Position) png_error(Png, "Read Error: the file is cut off");
    std::memcpy(Out, S->Memory.data() + S->Position, Length);
    S->Position += Length;
    return;
  }
  while (Length > 0) {
    if (S->Used == S->Have) {
      // A read as large as the buffer goes straight to its place.
      if (Length >= sizeof S->Buffer) {
        if (S->Reader.Read(Out, Length) != Length) png_error(Png, "Read Error: the file is cut off");
        return;
      }
      S->Have = S->Reader.Read(S->Buffer, sizeof S->Buffer);
      S->Used = 0;
      if (S->Have == 0) png_error(Png, "Read Error: the file is cut off");
    }
    const std::size_t N = std::min(Length, S->Have - S->Used);
    std::memcpy(Out, S->Buffer + S->Used, N);
    S->Used += N;
    Out += N;
    Length -= N;
  }
}

[[noreturn]] void Abort(TJob& Job) { std::longjmp(Job.Jump, 1); }

[[noreturn]] void OutOfMemory(TJob& Job) {
  std::snprintf(Job.Message, sizeof Job.Message, "Out of memory");
  Abort(Job);
}

void Error(png_structp Png, png_const_charp Message) {
  auto* Job = static_cast<TJob*>(png_get_error_ptr(Png));
  std::snprintf(Job->Message, sizeof Job->Message, "%s", Message ? Message : "PNG error");
  Abort(*Job);
}

void Warning(png_structp, png_const_charp) {}

void* Take(TJob& Job, std::size_t Size) {
  void* P = std::malloc(std::max<std::size_t>(Size, 1));
  if (!P) OutOfMemory(Job);
  return P;
}

void Cleanup(TJob& Job) {
  if (Job.Png) png_destroy_read_struct(&Job.Png, Job.Info ? &Job.Info : nullptr, nullptr);
  std::free(Job.Row);
  std::free(Job.Pixels);
  std::free(Job.Rows);
  Job.Png = nullptr;
  Job.Info = nullptr;
  Job.Row = Job.Pixels = nullptr;
  Job.Rows = nullptr;
}

// The reader past the header, its transforms set: rows to come as 8-bit B, G, R, A.
void Open(TJob& Job) {
  Job.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &Job, Error, Warning, nullptr, Allocate, Release);
  if (!Job.Png) OutOfMemory(Job);
  Job.Info = png_create_info_struct(Job.Png);
  if (!Job.Info) OutOfMemory(Job);
  png_structp Png = Job.Png;
  png_infop Info = Job.Info;
  png_set_read_fn(Png, Job.Source, ReadData);
  // Damaged ancillary chunks (text, colour profiles, times) are passed over as the viewers
  // do; only what the pixels need must be sound.
  png_set_crc_action(Png, PNG_CRC_WARN_DISCARD, PNG_CRC_ERROR_QUIT);
  png_set_benign_errors(Png, 1);
  // Every chunk's CRC already guards the compressed pixels; zlib's second checksum over the
  // inflated stream would only cost time, as browsers' decoders also leave it unchecked.
  png_set_option(Png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  // Sizes are checked against our own limit below, with our message, not libpng's.
  png_set_user_limits(Png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(Png, Info);
  png_uint_32 W = 0, H = 0;
  int Depth = 0, ColorType = 0, Interlace = 0;
  png_get_IHDR(Png, Info, &W, &H, &Depth, &ColorType, &Interlace, nullptr, nullptr);
  Job.Width = W;
  Job.Height = H;
  Job.Interlaced = Interlace != PNG_INTERLACE_NONE;
  Job.MayHaveAlpha = (ColorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(Png, Info, PNG_INFO_tRNS);
  if (W > 65535 || H > 65535 || std::int64_t(W) * std::int64_t(H) > MaxPicturePixels()) {
    Job.TooLarge = true;
    Abort(Job);
  }
  if (Job.Step == TStep::Header) return;
  // Everything to 8-bit B, G, R, A in memory order, which is a TPixel on a little-endian machine.
  if (ColorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(Png);
  if (ColorType == PNG_COLOR_TYPE_GRAY && Depth < 8) png_set_expand_gray_1_2_4_to_8(Png);
  if (png_get_valid(Png, Info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(Png);
  if (Depth == 16) png_set_strip_16(Png);
  if (ColorType == PNG_COLOR_TYPE_GRAY || ColorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(Png);
  png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(Png);
  // Each pass's pixels put in their places in the picture's rows.
  if (Job.Interlaced) png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  if (png_get_rowbytes(Png, Info) != png_size_t(W) * 4) png_error(Png, "Unexpected row size");
}

bool RowOpaque(const void* Pixels, png_uint_32 Width) {
  const auto* Row = static_cast<const std::uint8_t*>(Pixels);
  // No early exit: the plain loop over the row vectorises.
  std::uint8_t All = 0xFF;
  for (png_uint_32 X = 0; X < Width; ++X) All &= Row[4 * std::size_t(X) + 3];
  return All == 0xFF;
}

void CheckCancel(TJob& Job) {
  if (Job.Cancel && Job.Cancel->load(std::memory_order_relaxed)) {
    Job.Cancelled = true;
    Abort(Job);
  }
}

// The next row in the file, Width pixels, into Row (the picture's width; null when the row is
// only decoded). With WatchAlpha every row is looked at, kept or not: the first row in the file
// that is not opaque ends the decode.
void ReadRow(TJob& Job, png_bytep Row, png_uint_32 Width) {
  CheckCancel(Job);
  png_read_row(Job.Png, Row, nullptr);
  if (Job.WatchAlpha && !RowOpaque(Row, Width)) {
    Job.NotOpaque = true;
    Abort(Job);
  }
}

// Whether the pixels pass P put in a row (every 2^shift-th from its first column) are opaque.
bool PassPixelsOpaque(const TJob& Job, png_const_bytep Row, int P) {
  const int Step = 1 << PNG_PASS_COL_SHIFT(P);
  for (png_uint_32 X = PNG_PASS_START_COL(P); X < Job.Width; X += png_uint_32(Step))
    if (Row[4 * std::size_t(X) + 3] != 0xFF) return false;
  return true;
}

// An interlaced picture comes pass by pass, each filling in pixels all over the picture: it is
// decoded whole, then its rows are handed over from the top. The pixels are checked for alpha
// pass by pass as they come, so the decode ends where a reader in the file's order meets the
// first pixel that is not opaque.
void ReadInterlacedRows(TJob& Job) {
  const png_uint_32 W = Job.Width, H = Job.Height;
  Job.Pixels = static_cast<png_bytep>(Take(Job, std::size_t(W) * H * 4));
  // libpng sees every row in each of the seven passes, as png_read_image reads them.
  for (int P = 0; P < 7; ++P) {
    for (png_uint_32 Y = 0; Y < H; ++Y) {
      CheckCancel(Job);
      png_bytep Row = Job.Pixels + std::size_t(Y) * W * 4;
      png_read_row(Job.Png, Row, nullptr);
      if (Job.WatchAlpha && PNG_ROW_IN_INTERLACE_PASS(Y, P) && !PassPixelsOpaque(Job, Row, P)) {
        Job.NotOpaque = true;
        Abort(Job);
      }
    }
  }
  png_read_end(Job.Png, nullptr);
  const int Top = std::max(Job.Sink->Top(), 0), Bottom = std::min(Job.Sink->Bottom(), int(H));
  for (int Y = Top; Y < Bottom; ++Y)
    Job.Sink->Row(Y, reinterpret_cast<const TPixel*>(Job.Pixels + std::size_t(Y) * W * 4));
}

// Every row is decoded, also those nobody wants: damage anywhere fails the picture, as it fails a
// whole decode.
void ReadRows(TJob& Job) {
  Job.Row = static_cast<png_bytep>(Take(Job, std::size_t(Job.Width) * 4));
  const int Top = Job.Sink->Top(), Bottom = Job.Sink->Bottom();
  for (png_uint_32 Y = 0; Y < Job.Height; ++Y) {
    const bool Wanted = int(Y) >= Top && int(Y) < Bottom;
    ReadRow(Job, (Wanted || Job.WatchAlpha) ? Job.Row : nullptr, Job.Width);
    if (Wanted) Job.Sink->Row(int(Y), reinterpret_cast<const TPixel*>(Job.Row));
  }
  png_read_end(Job.Png, nullptr);
}

void ReadWhole(TJob& Job) {
  TPixel* Pixels = Job.Allocate(Job.User, int(Job.Width), int(Job.Height));
  if (!Pixels) OutOfMemory(Job);
  Job.Rows = static_cast<png_bytepp>(Take(Job, sizeof(png_bytep) * Job.Height));
  for (png_uint_32 Y = 0; Y < Job.Height; ++Y)
    Job.Rows[Y] = reinterpret_cast<png_bytep>(Pixels + std::size_t(Y) * Job.Width);
  png_read_image(Job.Png, Job.Rows);
  png_read_end(Job.Png, nullptr);
}

bool Run(TJob& Job) {
  if (setjmp(Job.Jump)) {
    Cleanup(Job);
    return false;
  }
  Open(Job);
  if (Job.Step == TStep::Decode) {
    if (!Job.Sink)
      ReadWhole(Job);
    else if (Job.Interlaced)
      ReadInterlacedRows(Job);
    else
      ReadRows(Job);
  }
  Cleanup(Job);
  return true;
}

}  // namespace

bool IsPNG(std::span<const std::uint8_t> Data) {
  static const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return Data.size() >= 8 && std::memcmp(Data.data(), Signature, 8) == 0;
}

namespace {

[[noreturn]] void Fail(const TJob& Job) {
  if (Job.Cancelled) throw EPictureCancelled();
  if (Job.NotOpaque) throw ENotOpaque();
  if (Job.TooLarge) CheckPictureSize(Job.Width, Job.Height);
  throw EInvalidGraphic(Job.Message[0] ? Job.Message : "PNG image is not valid");
}

TBitmap DecodeWhole(const TPictureBytes& Data) {
  static_assert(sizeof(TPixel) == 4);
  TBitmap Result;
  // Large: off the stack.
  const auto Source = std::make_unique<TSource>(Data);
  TJob Job{};
  Job.Source = Source.get();
  Job.Step = TStep::Decode;
  Job.User = &Result;
  Job.Allocate = [](void* User, int W, int H) -> TPixel* {
    try {
      auto* B = static_cast<TBitmap*>(User);
      *B = TBitmap::ForOverwrite(W, H);
      return B->ScanLine(0);
    } catch (...) {
      return nullptr;
    }
  };
  if (!Run(Job)) Fail(Job);
  return Result;
}

}  // namespace

TBitmap DecodePNG(std::span<const std::uint8_t> Data) { return DecodeWhole(TPictureBytes::Borrow(Data)); }

TPNGHeader ReadPNGHeader(const TPictureBytes& Data) {
  // Large: off the stack.
  const auto Source = std::make_unique<TSource>(Data);
  TJob Job{};
  Job.Source = Source.get();
  Job.Step = TStep::Header;
  if (!Run(Job)) Fail(Job);
  return TPNGHeader{int(Job.Width), int(Job.Height), Job.Interlaced, Job.MayHaveAlpha};
}

void DecodePNGRows(const TPictureBytes& Data, TRowSink& Sink, const std::atomic<bool>* Cancel,
                   bool Opaque) {
  // Large: off the stack.
  const auto Source = std::make_unique<TSource>(Data);
  TJob Job{};
  Job.Source = Source.get();
  Job.Step = TStep::Decode;
  Job.Sink = &Sink;
  Job.Cancel = Cancel;
  Job.WatchAlpha = Opaque;
  Job.Allocate = [](void*, int, int) -> TPixel* { return nullptr; };
  if (!Run(Job)) Fail(Job);
}

namespace {

// A PNG file's rows from the top; an interlaced one is decoded whole first.
class TPNGSource final : public TPictureSource {
 public:
  TPNGSource(TPictureBytes Bytes, const TPNGHeader& Header)
      : TPictureSource(Header.Width, Header.Height), FBytes(std::move(Bytes)), FHeader(Header) {}

  // Whether one with an alpha channel is opaque shows as its rows are decoded.
  TOpacity Opacity() const override { return FHeader.MayHaveAlpha ? TOpacity::Unknown : TOpacity::Opaque; }
  TRowOrder Order() const override { return FHeader.Interlaced ? TRowOrder::Whole : TRowOrder::TopDown; }
  unsigned Options() const override { return kRowsCancel; }
  // Every row is decoded on each request, so a failure shows at the first.
  bool DamageFailsLoad() const override { return true; }
  void Rows(TRowSink& Sink, const TRowRequest& Request) const override {
    DecodePNGRows(FBytes, Sink, Request.Cancel, Request.CheckOpaque && FHeader.MayHaveAlpha);
  }

 private:
  TPictureBytes FBytes;
  TPNGHeader FHeader;
};

}  // namespace

TPictureSourcePtr PNGSource(TPictureBytes Bytes) {
  const TPNGHeader Header = ReadPNGHeader(Bytes);
  return std::make_shared<TPNGSource>(std::move(Bytes), Header);
}

void TPNGImage::LoadFromStream(std::span<const std::uint8_t> Data) {
  TBitmap Image = DecodePNG(Data);
  bool HasAlpha = false;
  for (int Y = 0; Y < Image.Height() && !HasAlpha; ++Y) {
    const TPixel* Row = Image.ScanLine(Y);
    for (int X = 0; X < Image.Width(); ++X)
      if ((Row[X] >> 24) != 0xFF) {
        HasAlpha = true;
        break;
      }
  }
  FImage = std::move(Image);
  FHasAlpha = HasAlpha;
  Transparent = HasAlpha;
}

void TPNGImage::Draw(TCanvas& Canvas, const TRect& Rect) const {
  if (FImage.Empty()) return;
  Canvas.DrawBlended(Rect, FImage, TRect{0, 0, FImage.Width(), FImage.Height()});
}
