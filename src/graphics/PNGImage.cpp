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

// Between setjmp and the end everything lives in libpng's memory or in plain C objects, so a
// longjmp out of libpng skips no C++ destructor.
struct TJob {
  TSource* Source;
  TStep Step;
  char Message[200];
  bool TooLarge;
  png_uint_32 Width, Height;
  bool Interlaced, MayHaveAlpha;
  // Row by row into Sink when set (a picture without interlacing); otherwise the whole picture
  // into what Allocate gives once the size is known (Allocate never throws).
  TRowSink* Sink;
  const std::atomic<bool>* Cancel;
  bool Cancelled;
  bool WatchAlpha, NotOpaque;  // every decoded row checked for alpha below 255
  TPixel* (*Allocate)(void* User, int Width, int Height);
  void* User;
  // libpng's row pointers (or the one row of a row-by-row decode). Kept here, not in a local: a
  // local changed after setjmp has no defined value after the longjmp, and the rows would leak.
  png_bytepp Rows;
  png_bytep Row;
  png_bytep Held;  // the even rows of an interlaced picture, until its last pass
  std::size_t HeldBytes;
};

// libpng's own buffers are a few rows and zlib's state, but an ancillary chunk (text, a colour
// profile) is read whole into memory at the length its header claims, whatever follows: a
// file of a few hundred bytes could make it ask for gigabytes. Beyond this, an allocation
// fails, which libpng takes as a damaged chunk to pass over (or, for what the pixels need, an
// error). The held rows of an interlaced picture may be larger: their size is the picture's.
constexpr std::size_t kLibpngAllocationLimit = std::size_t(16) << 20;

png_voidp Allocate(png_structp Png, png_alloc_size_t Size) {
  const auto* Job = static_cast<const TJob*>(png_get_mem_ptr(Png));
  if (Size > std::max(kLibpngAllocationLimit, Job->HeldBytes)) return nullptr;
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

void Error(png_structp Png, png_const_charp Message) {
  auto* Job = static_cast<TJob*>(png_get_error_ptr(Png));
  std::snprintf(Job->Message, sizeof Job->Message, "%s", Message ? Message : "PNG error");
  png_longjmp(Png, 1);
}

void Warning(png_structp, png_const_charp) {}

bool RowOpaque(const void* Pixels, png_uint_32 Width) {
  const auto* Row = static_cast<const std::uint8_t*>(Pixels);
  // No early exit: the plain loop over the row vectorises.
  std::uint8_t All = 0xFF;
  for (png_uint_32 X = 0; X < Width; ++X) All &= Row[4 * std::size_t(X) + 3];
  return All == 0xFF;
}

void CheckRow(png_structp Png, TJob& Job, png_uint_32 Width) {
  if (Job.Cancel && Job.Cancel->load(std::memory_order_relaxed)) {
    Job.Cancelled = true;
    png_longjmp(Png, 1);
  }
  png_read_row(Png, Job.Row, nullptr);
  if (Job.WatchAlpha && !RowOpaque(Job.Row, Width)) {
    Job.NotOpaque = true;
    png_longjmp(Png, 1);
  }
}

// An Adam7 picture's rows to the sink, from the top. Its even rows are complete after the sixth
// pass and its odd rows are the seventh pass's, whole: so only the even rows wanted are held
// (at most half the rows), each handed over just before the odd row below it arrives.
void ReadPasses(png_structp Png, TJob& Job) {
  const png_uint_32 W = Job.Width, H = Job.Height;
  const int Top = std::max(0, Job.Sink->Top()), Bottom = std::min(int(H), Job.Sink->Bottom());
  const int First = Top & ~1;  // the first even row held
  const std::size_t Held = Bottom > First ? std::size_t(Bottom - First + 1) / 2 : 0;
  Job.HeldBytes = std::max<std::size_t>(1, Held * W * 4);
  Job.Held = static_cast<png_bytep>(png_malloc(Png, Job.HeldBytes));
  auto HeldRow = [&](int Y) { return reinterpret_cast<TPixel*>(Job.Held) + std::size_t(Y - First) / 2 * W; };
  auto Wanted = [&](int Y) { return Y >= Top && Y < Bottom; };
  for (int Pass = 0; Pass < 6; ++Pass) {
    const png_uint_32 Rows = PNG_PASS_ROWS(H, Pass), Cols = PNG_PASS_COLS(W, Pass);
    // libpng passes over a pass without pixels.
    if (Rows == 0 || Cols == 0) continue;
    for (png_uint_32 R = 0; R < Rows; ++R) {
      CheckRow(Png, Job, Cols);
      const int Y = int(PNG_PASS_START_ROW(Pass) + (R << PNG_PASS_ROW_SHIFT(Pass)));
      if (!Wanted(Y)) continue;
      const auto* From = reinterpret_cast<const TPixel*>(Job.Row);
      TPixel* To = HeldRow(Y) + PNG_PASS_START_COL(Pass);
      for (png_uint_32 X = 0; X < Cols; ++X) To[std::size_t(X) << PNG_PASS_COL_SHIFT(Pass)] = From[X];
    }
  }
  const png_uint_32 OddRows = PNG_PASS_ROWS(H, 6);
  for (png_uint_32 R = 0; R < OddRows; ++R) {
    CheckRow(Png, Job, W);
    const int Y = int(2 * R + 1);
    if (Wanted(Y - 1)) Job.Sink->Row(Y - 1, HeldRow(Y - 1));
    if (Wanted(Y)) Job.Sink->Row(Y, reinterpret_cast<const TPixel*>(Job.Row));
  }
  // An odd height leaves an even row after the last odd one.
  if (H % 2 == 1 && Wanted(int(H) - 1)) Job.Sink->Row(int(H) - 1, HeldRow(int(H) - 1));
}

bool Run(TJob& Job) {
  Job.HeldBytes = 0;
  png_structp Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &Job, Error, Warning, &Job, Allocate, Release);
  if (!Png) {
    std::snprintf(Job.Message, sizeof Job.Message, "Out of memory");
    return false;
  }
  png_infop Info = png_create_info_struct(Png);
  if (!Info) {
    png_destroy_read_struct(&Png, nullptr, nullptr);
    std::snprintf(Job.Message, sizeof Job.Message, "Out of memory");
    return false;
  }
  // Rows are collected in the caller's bitmap; libpng's row pointers live in its own memory.
  Job.Rows = nullptr;
  Job.Row = nullptr;
  Job.Held = nullptr;
  if (setjmp(png_jmpbuf(Png))) {
    if (Job.Rows) png_free(Png, Job.Rows);
    if (Job.Row) png_free(Png, Job.Row);
    if (Job.Held) png_free(Png, Job.Held);
    Job.Rows = nullptr;
    Job.Row = nullptr;
    Job.Held = nullptr;
    png_destroy_read_struct(&Png, &Info, nullptr);
    return false;
  }
  png_set_read_fn(Png, Job.Source, ReadData);
  // Damaged ancillary chunks (text, colour profiles, times) are passed over as the viewers
  // do; only what the pixels need must be sound.
  png_set_crc_action(Png, PNG_CRC_WARN_DISCARD, PNG_CRC_ERROR_QUIT);
  png_set_benign_errors(Png, 1);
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
    png_longjmp(Png, 1);
  }
  if (Job.Step == TStep::Header) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    return true;
  }
  // Everything to 8-bit B, G, R, A in memory order, which is a TPixel on a little-endian machine.
  if (ColorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(Png);
  if (ColorType == PNG_COLOR_TYPE_GRAY && Depth < 8) png_set_expand_gray_1_2_4_to_8(Png);
  if (png_get_valid(Png, Info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(Png);
  if (Depth == 16) png_set_strip_16(Png);
  if (ColorType == PNG_COLOR_TYPE_GRAY || ColorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(Png);
  png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(Png);
  // Row by row, libpng hands an interlaced picture over pass by pass, each pass's rows holding
  // only its own pixels.
  if (Interlace != PNG_INTERLACE_NONE && !Job.Sink) png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  if (png_get_rowbytes(Png, Info) != png_size_t(W) * 4) png_error(Png, "Unexpected row size");
  if (Job.Sink && Job.Interlaced) {
    Job.Row = static_cast<png_bytep>(png_malloc(Png, png_size_t(W) * 4));
    ReadPasses(Png, Job);
    png_read_end(Png, nullptr);
    png_free(Png, Job.Row);
    png_free(Png, Job.Held);
    Job.Row = nullptr;
    Job.Held = nullptr;
    png_destroy_read_struct(&Png, &Info, nullptr);
    return true;
  }
  if (Job.Sink) {
    // Every row is decoded, also those nobody wants: damage anywhere fails the picture, as it
    // fails a whole decode.
    Job.Row = static_cast<png_bytep>(png_malloc(Png, png_size_t(W) * 4));
    const int Top = Job.Sink->Top(), Bottom = Job.Sink->Bottom();
    for (png_uint_32 Y = 0; Y < H; ++Y) {
      CheckRow(Png, Job, W);
      if (int(Y) >= Top && int(Y) < Bottom) Job.Sink->Row(int(Y), reinterpret_cast<const TPixel*>(Job.Row));
    }
    png_read_end(Png, nullptr);
    png_free(Png, Job.Row);
    Job.Row = nullptr;
    png_destroy_read_struct(&Png, &Info, nullptr);
    return true;
  }
  TPixel* Pixels = Job.Allocate(Job.User, int(W), int(H));
  if (!Pixels) {
    std::snprintf(Job.Message, sizeof Job.Message, "Out of memory");
    png_longjmp(Png, 1);
  }
  Job.Rows = static_cast<png_bytepp>(png_malloc(Png, sizeof(png_bytep) * H));
  for (png_uint_32 Y = 0; Y < H; ++Y)
    Job.Rows[Y] = reinterpret_cast<png_bytep>(Pixels + std::size_t(Y) * W);
  png_read_image(Png, Job.Rows);
  png_read_end(Png, nullptr);
  png_free(Png, Job.Rows);
  Job.Rows = nullptr;
  png_destroy_read_struct(&Png, &Info, nullptr);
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

void BlendPNGRows(const TPictureBytes& Data, const TRect& R, TBlendTarget& Target,
                  const std::atomic<bool>* Cancel) {
  struct TBlend : TRowSink {
    TBlendTarget* Target = nullptr;
    TRect R;
    int Top() const noexcept override { return R.Top; }
    int Bottom() const noexcept override { return R.Bottom; }
    void Row(int Y, const TPixel* Over) noexcept override {
      TPixel* Under = Target->Beneath(Y);
      for (int X = 0; X < R.Width(); ++X) BlendPixel(Under[X], Over[R.Left + X]);
      Target->Blended(Y);
    }
  } Blend;
  Blend.Target = &Target;
  Blend.R = R;
  DecodePNGRows(Data, Blend, Cancel);
}


bool PNGIsOpaque(const TPictureBytes& Data, const std::atomic<bool>* Cancel) {
  if (!ReadPNGHeader(Data).MayHaveAlpha) return true;
  struct TNoRows : TRowSink {
    int Top() const noexcept override { return 0; }
    int Bottom() const noexcept override { return 0; }
    void Row(int, const TPixel*) noexcept override {}
  } Sink;
  try {
    DecodePNGRows(Data, Sink, Cancel, true);
  } catch (const ENotOpaque&) {
    return false;
  }
  return true;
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
