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

constexpr int kPasses = 7;

// One libpng reader over the picture's bytes. An interlaced picture shown by its rows has one
// for each group of passes, all over the same bytes: each reads and drops the passes before its
// group, holds the group's passes but its last, and hands that one over a row at a time as the
// rows go down the picture.
struct TReader {
  TSource* Source;
  png_structp Png;
  png_infop Info;
  bool Started;
  int First, Last;     // its group of passes
  int Pass;            // where it stands: row Next of Pass
  png_uint_32 Next;
  png_bytep Row;       // the row last read
  TPixel* Held[kPasses];
};

// Between setjmp and the end everything lives in plain C objects, so a longjmp out of libpng
// skips no C++ destructor.
struct TJob {
  const TPictureBytes* Bytes;
  TSource* Source;
  TStep Step;
  // Every reader's errors end here: a longjmp to one place that owns them all.
  std::jmp_buf Jump;
  char Message[200];
  bool TooLarge;
  png_uint_32 Width, Height;
  bool Interlaced, MayHaveAlpha;
  // Row by row into Sink when set; otherwise the whole picture into what Allocate gives once the
  // size is known (Allocate never throws).
  TRowSink* Sink;
  unsigned StreamedPasses;
  const std::atomic<bool>* Cancel;
  bool Cancelled;
  bool WatchAlpha, NotOpaque;  // every decoded row checked for alpha below 255
  TPixel* (*Allocate)(void* User, int Width, int Height);
  void* User;
  // Kept here, not in locals: a local changed after setjmp has no defined value after the
  // longjmp, and what it points to would leak.
  TReader Readers[kPasses];
  int Owner[kPasses];  // the reader of each pass
  png_bytepp Rows;     // libpng's row pointers into the whole picture
  TPixel* Out;         // an even row of an interlaced picture, put together from its passes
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

TSource* NewSource(const TPictureBytes& Bytes) noexcept {
  try {
    return new TSource(Bytes);
  } catch (...) {
    return nullptr;
  }
}

void Cleanup(TJob& Job) {
  for (TReader& R : Job.Readers) {
    if (R.Png) png_destroy_read_struct(&R.Png, R.Info ? &R.Info : nullptr, nullptr);
    std::free(R.Row);
    for (TPixel*& P : R.Held) std::free(P), P = nullptr;
    if (R.Source != Job.Source) delete R.Source;
    R = TReader{};
  }
  std::free(Job.Rows);
  std::free(Job.Out);
  Job.Rows = nullptr;
  Job.Out = nullptr;
}

// A reader past the header, its transforms set: rows to come as 8-bit B, G, R, A.
void Open(TJob& Job, TReader& R) {
  R.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &Job, Error, Warning, nullptr, Allocate, Release);
  if (!R.Png) OutOfMemory(Job);
  R.Info = png_create_info_struct(R.Png);
  if (!R.Info) OutOfMemory(Job);
  png_structp Png = R.Png;
  png_infop Info = R.Info;
  png_set_read_fn(Png, R.Source, ReadData);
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
  // Row by row, libpng hands an interlaced picture over pass by pass, each pass's rows holding
  // only its own pixels.
  if (Job.Interlaced && !Job.Sink) png_set_interlace_handling(Png);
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
// only decoded). With WatchAlpha every row is looked at, kept or not: whichever reader meets a row
// first, the first row in the file that lets something through, or the first damage, ends
// the decode as a single reader's would.
void ReadRow(TJob& Job, png_structp Png, png_bytep Row, png_uint_32 Width) {
  CheckCancel(Job);
  png_read_row(Png, Row, nullptr);
  if (Job.WatchAlpha && !RowOpaque(Row, Width)) {
    Job.NotOpaque = true;
    Abort(Job);
  }
}

// ---------------------------------------------------------------------------------------------
// Adam7 by its rows: pass P's rows come in increasing image order; the rows 0 mod 2 take their
// pixels from passes 1 to 6, the odd ones are the seventh pass's, whole. Reading each group of
// passes with a reader of its own, in step, puts row Y together as Y goes down, and what is held
// is only the groups' earlier passes.

png_uint_32 PassRows(const TJob& Job, int P) { return PNG_PASS_ROWS(Job.Height, P); }
png_uint_32 PassCols(const TJob& Job, int P) { return PNG_PASS_COLS(Job.Width, P); }
// libpng passes over a pass without pixels.
bool PassEmpty(const TJob& Job, int P) { return PassRows(Job, P) == 0 || PassCols(Job, P) == 0; }

void Step(const TJob& Job, TReader& R) {
  if (++R.Next < PassRows(Job, R.Pass)) return;
  R.Next = 0;
  do ++R.Pass;
  while (R.Pass < kPasses && PassEmpty(Job, R.Pass));
}

// The reader opened and brought to the first row of its last pass, its group's other passes
// held (or only decoded).
void Start(TJob& Job, TReader& R, bool Hold) {
  R.Started = true;
  // The first reader has read the header already.
  if (!R.Png) {
    R.Source = NewSource(*Job.Bytes);
    if (!R.Source) OutOfMemory(Job);
    Open(Job, R);
  }
  R.Row = static_cast<png_bytep>(Take(Job, std::size_t(Job.Width) * 4));
  while (R.Pass < R.First) {
    ReadRow(Job, R.Png, Job.WatchAlpha ? R.Row : nullptr, PassCols(Job, R.Pass));
    Step(Job, R);
  }
  while (R.Pass < R.Last) {
    const int P = R.Pass;
    const png_uint_32 Cols = PassCols(Job, P), Rows = PassRows(Job, P);
    if (Hold) R.Held[P] = static_cast<TPixel*>(Take(Job, std::size_t(Rows) * Cols * 4));
    for (png_uint_32 Y = 0; Y < Rows; ++Y) {
      // libpng writes a pass's row at the picture's width.
      ReadRow(Job, R.Png, (Hold || Job.WatchAlpha) ? R.Row : nullptr, Cols);
      if (Hold) std::memcpy(R.Held[P] + std::size_t(Y) * Cols, R.Row, std::size_t(Cols) * 4);
      Step(Job, R);
    }
  }
}

// Image row Y's pixels of pass P (which has some there), as the pass holds them.
const TPixel* PassRow(TJob& Job, int P, png_uint_32 Y, bool Wanted) {
  TReader& R = Job.Readers[Job.Owner[P]];
  if (!R.Started) Start(Job, R, true);
  if (R.Held[P]) return R.Held[P] + std::size_t((Y - PNG_PASS_START_ROW(P)) >> PNG_PASS_ROW_SHIFT(P)) * PassCols(Job, P);
  ReadRow(Job, R.Png, (Wanted || Job.WatchAlpha) ? R.Row : nullptr, PassCols(Job, P));
  Step(Job, R);
  return reinterpret_cast<const TPixel*>(R.Row);
}

void ReadInterlacedRows(TJob& Job) {
  const png_uint_32 W = Job.Width, H = Job.Height;
  // The readers: each group ends at a pass streamed, the last always.
  int Count = 0;
  for (int P = 0, First = 0; P < kPasses; ++P) {
    Job.Owner[P] = Count;
    if (P < kPasses - 1 && !(Job.StreamedPasses >> P & 1)) continue;
    TReader& R = Job.Readers[Count++];
    R.First = First;
    R.Last = P;
    First = P + 1;
  }
  Job.Out = static_cast<TPixel*>(Take(Job, std::size_t(W) * 4));
  const int Top = Job.Sink->Top(), Bottom = Job.Sink->Bottom();
  int LastPass = 0;
  for (int P = 0; P < kPasses; ++P)
    if (!PassEmpty(Job, P)) LastPass = P;
  const png_uint_32 End = png_uint_32(std::clamp(Bottom, 0, int(H)));
  for (png_uint_32 Y = 0; Y < End; ++Y) {
    const bool Wanted = int(Y) >= Top;
    if (Y % 2 == 1) {
      const TPixel* Row = PassRow(Job, 6, Y, Wanted);
      if (Wanted) Job.Sink->Row(int(Y), Row);
      continue;
    }
    for (int P = 0; P < kPasses - 1; ++P) {
      if (!PNG_ROW_IN_INTERLACE_PASS(Y, P) || PassEmpty(Job, P)) continue;
      const TPixel* From = PassRow(Job, P, Y, Wanted);
      if (!Wanted) continue;
      TPixel* To = Job.Out + PNG_PASS_START_COL(P);
      const png_uint_32 Cols = PassCols(Job, P);
      const int Shift = PNG_PASS_COL_SHIFT(P);
      for (png_uint_32 X = 0; X < Cols; ++X) To[std::size_t(X) << Shift] = From[X];
    }
    if (Wanted) Job.Sink->Row(int(Y), Job.Out);
  }
  // The rows below those wanted are only decoded (damage anywhere fails the picture), once: by
  // the reader of the last pass alone, which reads every row of the file. What follows the
  // pixels is checked as a whole decode checks it.
  TReader& R = Job.Readers[Job.Owner[LastPass]];
  if (!R.Started) Start(Job, R, false);
  while (R.Pass < kPasses) {
    ReadRow(Job, R.Png, Job.WatchAlpha ? R.Row : nullptr, PassCols(Job, R.Pass));
    Step(Job, R);
  }
  png_read_end(R.Png, nullptr);
}

bool Run(TJob& Job) {
  Job.Readers[0].Source = Job.Source;
  if (setjmp(Job.Jump)) {
    Cleanup(Job);
    return false;
  }
  TReader& First = Job.Readers[0];
  Open(Job, First);
  if (Job.Step == TStep::Header) {
    Cleanup(Job);
    return true;
  }
  if (Job.Sink && Job.Interlaced) {
    ReadInterlacedRows(Job);
  } else if (Job.Sink) {
    // Every row is decoded, also those nobody wants: damage anywhere fails the picture, as it
    // fails a whole decode.
    First.Row = static_cast<png_bytep>(Take(Job, std::size_t(Job.Width) * 4));
    const int Top = Job.Sink->Top(), Bottom = Job.Sink->Bottom();
    for (png_uint_32 Y = 0; Y < Job.Height; ++Y) {
      const bool Wanted = int(Y) >= Top && int(Y) < Bottom;
      ReadRow(Job, First.Png, (Wanted || Job.WatchAlpha) ? First.Row : nullptr, Job.Width);
      if (Wanted) Job.Sink->Row(int(Y), reinterpret_cast<const TPixel*>(First.Row));
    }
    png_read_end(First.Png, nullptr);
  } else {
    TPixel* Pixels = Job.Allocate(Job.User, int(Job.Width), int(Job.Height));
    if (!Pixels) OutOfMemory(Job);
    Job.Rows = static_cast<png_bytepp>(Take(Job, sizeof(png_bytep) * Job.Height));
    for (png_uint_32 Y = 0; Y < Job.Height; ++Y)
      Job.Rows[Y] = reinterpret_cast<png_bytep>(Pixels + std::size_t(Y) * Job.Width);
    png_read_image(First.Png, Job.Rows);
    png_read_end(First.Png, nullptr);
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
  DecodePNGRows(Data, Sink, kPNGStreamedPasses, Cancel, Opaque);
}

void DecodePNGRows(const TPictureBytes& Data, TRowSink& Sink, unsigned StreamedPasses,
                   const std::atomic<bool>* Cancel, bool Opaque) {
  // Large: off the stack.
  const auto Source = std::make_unique<TSource>(Data);
  TJob Job{};
  Job.Bytes = &Data;
  Job.Source = Source.get();
  Job.Step = TStep::Decode;
  Job.Sink = &Sink;
  Job.StreamedPasses = StreamedPasses;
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
