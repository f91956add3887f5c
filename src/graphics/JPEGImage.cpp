#include "graphics/JPEGImage.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "graphics/Exif.h"
#include "graphics/PictureSource.h"
#include "graphics/Resample.h"
#include "rtl/SysUtils.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "libjpeg's BGRA rows are TPixels only on a little-endian machine");

// A progressive file may repeat scans without end; real encoders never need this many.
constexpr int kMaxScans = 1000;
// Rows asked of libjpeg at a time; a row sink must hold at least this many.
constexpr int kStripRows = 16;

struct TErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr Info) {
  auto* Err = reinterpret_cast<TErrorManager*>(Info->err);
  Info->err->format_message(Info, Err->Message);
  std::longjmp(Err->Jump, 1);
}

// Damaged data only warns in libjpeg and decodes to grey; we refuse it instead, except for
// stray bytes between markers, which many cameras write and every viewer accepts.
void EmitMessage(j_common_ptr Info, int Level) {
  if (Level < 0 && Info->err->msg_code != JWRN_EXTRANEOUS_DATA) ErrorExit(Info);
}

void OutputMessage(j_common_ptr) {}

void LimitScans(j_common_ptr Info) {
  if (Info->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number > kMaxScans) {
    auto* Err = reinterpret_cast<TErrorManager*>(Info->err);
    std::snprintf(Err->Message, sizeof Err->Message, "JPEG file has more than %d scans",
                  kMaxScans);
    std::longjmp(Err->Jump, 1);
  }
}

enum class TStep { Header, Decode };

// Input from a piece of the package read in chunks: only one chunk of a big file is held.
struct TChunkSource {
  jpeg_source_mgr Pub;
  TPictureBytes::TReader* Reader;
  JOCTET Buffer[1 << 16];
  JOCTET Eoi[2];
};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr Info) {
  auto* Src = reinterpret_cast<TChunkSource*>(Info->src);
  const std::size_t N = Src->Reader->Read(Src->Buffer, sizeof Src->Buffer);
  if (N == 0) {
    // As libjpeg's own sources do: a warning (which we refuse), then an end marker.
    WARNMS(Info, JWRN_JPEG_EOF);
    Src->Eoi[0] = 0xFF;
    Src->Eoi[1] = JPEG_EOI;
    Src->Pub.next_input_byte = Src->Eoi;
    Src->Pub.bytes_in_buffer = 2;
    return TRUE;
  }
  Src->Pub.next_input_byte = Src->Buffer;
  Src->Pub.bytes_in_buffer = N;
  return TRUE;
}

void SkipInput(j_decompress_ptr Info, long Count) {
  auto* Src = reinterpret_cast<TChunkSource*>(Info->src);
  while (Count > long(Src->Pub.bytes_in_buffer)) {
    Count -= long(Src->Pub.bytes_in_buffer);
    FillInput(Info);
  }
  if (Count > 0) {
    Src->Pub.next_input_byte += Count;
    Src->Pub.bytes_in_buffer -= std::size_t(Count);
  }
}

void TermSource(j_decompress_ptr) {}

// Everything between setjmp and the end lives in libjpeg's memory or in plain C objects, so a
// longjmp out of libjpeg skips no C++ destructor.
struct TJob {
  const TPictureBytes* Source;
  int Eighths;
  bool Fast;  // the cheaper IDCT and upsampling, for pictures that are filtered again anyway
  TStep Step;
  // The output rows and columns wanted; rows above are skipped, rows below never decoded.
  TRect Want;
  const std::atomic<bool>* Cancel;
  int Width, Height;        // of the picture
  int OutWidth, OutHeight;  // of the decode
  int CropLeft;             // the first column of the rows handed over
  // Where the rows go: Begin learns the decode's size and the columns it gets (false: cannot
  // take it), RowAt says where row Y is written, RowDone hears that it was. None may throw.
  bool (*Begin)(void* User, const TJob& Job);
  TPixel* (*RowAt)(void* User, int Y);
  void (*RowDone)(void* User, int Y);
  void* User;
  bool Cancelled;
  char Message[JMSG_LENGTH_MAX];
};

struct TProgress {
  jpeg_progress_mgr Pub;
  TJob* Job;
  TErrorManager* Err;
};

void Watch(j_common_ptr Info) {
  LimitScans(Info);
  auto* P = reinterpret_cast<TProgress*>(Info->progress);
  if (P->Job->Cancel && P->Job->Cancel->load(std::memory_order_relaxed)) {
    P->Job->Cancelled = true;
    std::longjmp(P->Err->Jump, 1);
  }
}

bool Run(TJob& Job) {
  jpeg_decompress_struct Info;
  TErrorManager Err;
  TProgress Progress;
  TChunkSource Chunks;
  TPictureBytes::TReader Reader(*Job.Source);  // before setjmp: its destructor runs on return
  std::memset(&Info, 0, sizeof Info);
  Info.err = jpeg_std_error(&Err.Pub);
  Err.Pub.error_exit = ErrorExit;
  Err.Pub.emit_message = EmitMessage;
  Err.Pub.output_message = OutputMessage;
  Err.Message[0] = 0;
  if (setjmp(Err.Jump)) {
    std::memcpy(Job.Message, Err.Message, sizeof Job.Message);
    jpeg_destroy_decompress(&Info);
    return false;
  }
  jpeg_create_decompress(&Info);
  Progress.Pub.progress_monitor = Watch;
  Progress.Job = &Job;
  Progress.Err = &Err;
  Info.progress = &Progress.Pub;
  if (Job.Source->InMemory()) {
    const auto Data = Job.Source->Memory();
    jpeg_mem_src(&Info, Data.data(), static_cast<unsigned long>(Data.size()));
  } else {
    Chunks.Pub.init_source = InitSource;
    Chunks.Pub.fill_input_buffer = FillInput;
    Chunks.Pub.skip_input_data = SkipInput;
    Chunks.Pub.resync_to_restart = jpeg_resync_to_restart;
    Chunks.Pub.term_source = TermSource;
    Chunks.Pub.bytes_in_buffer = 0;
    Chunks.Pub.next_input_byte = nullptr;
    Chunks.Reader = &Reader;
    Info.src = &Chunks.Pub;
  }
  jpeg_read_header(&Info, TRUE);
  Job.Width = int(Info.image_width);
  Job.Height = int(Info.image_height);
  if (Job.Step == TStep::Header) {
    jpeg_destroy_decompress(&Info);
    return true;
  }
  const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
  // Four bytes B, G, R, 0xFF per pixel are a TPixel in memory: libjpeg writes the bitmap's rows
  // itself. CMYK has no such form and is converted from a row buffer.
  Info.out_color_space = Cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  Info.scale_num = unsigned(Job.Eighths);
  Info.scale_denom = 8;
  if (Job.Fast) {
    Info.do_fancy_upsampling = FALSE;
    Info.dct_method = JDCT_IFAST;
  }
  jpeg_start_decompress(&Info);
  Job.OutWidth = int(Info.output_width);
  Job.OutHeight = int(Info.output_height);
  const int Top = std::clamp(Job.Want.Top, 0, Job.OutHeight);
  const int Bottom = std::clamp(Job.Want.Bottom, Top, Job.OutHeight);
  Job.CropLeft = 0;
  const int Left = std::clamp(Job.Want.Left, 0, Job.OutWidth);
  const int Right = std::clamp(Job.Want.Right, Left, Job.OutWidth);
  if (Left > 0 || Right < Job.OutWidth) {
    // Aligned by libjpeg to whole blocks: it may hand over a few more columns.
    JDIMENSION X = JDIMENSION(Left), W = JDIMENSION(std::max(1, Right - Left));
    jpeg_crop_scanline(&Info, &X, &W);
    Job.CropLeft = int(X);
  }
  Job.Want = TRect{Left, Top, Right, Bottom};
  if (!Job.Begin(Job.User, Job)) {
    std::snprintf(Err.Message, sizeof Err.Message, "Picture too large (%dx%d)", Job.Width,
                  Job.Height);
    std::longjmp(Err.Jump, 1);
  }
  if (Top > 0) jpeg_skip_scanlines(&Info, JDIMENSION(Top));
  const int Columns = int(Info.output_width);
  if (Cmyk) {
    JSAMPARRAY Row = Info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE,
                                            Info.output_width * 4, 1);
    while (int(Info.output_scanline) < Bottom) {
      const int Y = int(Info.output_scanline);
      TPixel* Dst = Job.RowAt(Job.User, Y);
      jpeg_read_scanlines(&Info, Row, 1);
      const JSAMPLE* S = Row[0];
      // Adobe stores the inks inverted, so each channel is its value times black's, scaled.
      for (int X = 0; X < Columns; ++X, S += 4) {
        const double K = S[3];
        Dst[X] = PixelRGB(std::uint8_t(S[0] * K / 255.0 + 0.5),
                          std::uint8_t(S[1] * K / 255.0 + 0.5),
                          std::uint8_t(S[2] * K / 255.0 + 0.5));
      }
      Job.RowDone(Job.User, Y);
    }
  } else {
    JSAMPROW Rows[kStripRows];
    while (int(Info.output_scanline) < Bottom) {
      const JDIMENSION First = Info.output_scanline;
      const JDIMENSION Count = std::min<JDIMENSION>(kStripRows, JDIMENSION(Bottom) - First);
      for (JDIMENSION I = 0; I < Count; ++I)
        Rows[I] = reinterpret_cast<JSAMPROW>(Job.RowAt(Job.User, int(First + I)));
      const JDIMENSION Read = jpeg_read_scanlines(&Info, Rows, Count);
      for (JDIMENSION I = 0; I < Read; ++I) Job.RowDone(Job.User, int(First + I));
    }
  }
  // The rows nobody sees are never decoded; a whole picture is checked to its end.
  if (Info.output_scanline >= Info.output_height) jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return true;
}

[[noreturn]] void Fail(const TJob& Job) {
  if (Job.Cancelled) throw EPictureCancelled();
  throw EInvalidGraphic(Job.Message[0] ? Job.Message : "JPEG image is not valid");
}

TJob MakeJob(const TPictureBytes& Source, TStep Step, int Eighths, const std::atomic<bool>* Cancel = nullptr) {
  TJob Job{};
  Job.Source = &Source;
  Job.Step = Step;
  Job.Eighths = Eighths;
  Job.Fast = Eighths < 8;
  Job.Want = TRect{0, 0, 65536, 65536};
  Job.Cancel = Cancel;
  return Job;
}

// The size from the header, checked before libjpeg allocates anything large.
TJob ReadHeader(const TPictureBytes& Source, const std::atomic<bool>* Cancel) {
  TJob Header = MakeJob(Source, TStep::Header, 8, Cancel);
  if (!Run(Header)) Fail(Header);
  CheckPictureSize(Header.Width, Header.Height);
  return Header;
}

int Scaled(int Size, int Eighths) { return int((std::int64_t(Size) * Eighths + 7) / 8); }

}  // namespace

TBitmap DecodeJPEG(std::span<const std::uint8_t> Data, int Eighths) {
  const TPictureBytes Bytes = TPictureBytes::Borrow(Data);
  TJob Job = MakeJob(Bytes, TStep::Decode, std::clamp(Eighths, 1, 8));
  TBitmap Result;
  Job.User = &Result;
  Job.Begin = [](void* User, const TJob& J) {
    try {
      *static_cast<TBitmap*>(User) = TBitmap::ForOverwrite(J.OutWidth, J.OutHeight);
      return true;
    } catch (...) {
      return false;
    }
  };
  Job.RowAt = [](void* User, int Y) { return static_cast<TBitmap*>(User)->ScanLine(Y); };
  Job.RowDone = [](void*, int) {};
  ReadHeader(Bytes, nullptr);
  if (!Run(Job)) Fail(Job);
  return Result;
}

void JPEGSize(const TPictureBytes& Data, int& Width, int& Height) {
  const TJob Header = ReadHeader(Data, nullptr);
  Width = Header.Width;
  Height = Header.Height;
}

int JPEGScaleFor(int Width, int Height, int TargetW, int TargetH) {
  int M = 1;
  while (M < 8 && (Scaled(Width, M) < TargetW || Scaled(Height, M) < TargetH)) ++M;
  // libjpeg-turbo has SIMD transforms for halves and quarters only; 3/8 is slower than 4/8
  // there, so the larger, faster scale is taken (the resampling after it costs less than the
  // slow transform). 5/8 to 7/8 stay: the full size has too many more pixels.
  return M == 3 ? 4 : M;
}

namespace {

// A JPEG file's rows at any of libjpeg's DCT scales, cropped to the columns wanted.
class TJPEGSource final : public TPictureSource {
 public:
  TJPEGSource(TPictureBytes Bytes, int StoredW, int StoredH, int Turn, bool InBitmap)
      : TPictureSource(SwapsAxes(Turn) ? StoredH : StoredW, SwapsAxes(Turn) ? StoredW : StoredH),
        FBytes(std::move(Bytes)),
        FStoredW(StoredW),
        FStoredH(StoredH),
        FTurn(Turn),
        FInBitmap(InBitmap) {}

  int Turn() const override { return FTurn; }
  TOpacity Opacity() const override { return TOpacity::Opaque; }
  TRowOrder Order() const override { return TRowOrder::TopDown; }
  unsigned Options() const override { return kRowsDCTScale | kRowsWanted | kColumnsWanted | kRowsCancel; }
  int EighthsFor(int W, int H) const override {
    return W == FStoredW && H == FStoredH ? 8 : JPEGScaleFor(FStoredW, FStoredH, W, H);
  }
  // libjpeg-turbo makes its half size as the means of the full transform's 2 x 2 pixels (its
  // other scales transform fewer coefficients, or average more pixels than the view's filter
  // should make up for).
  TResampleFilter FilterAt(int Eighths) const override {
    return Eighths == 4 ? TResampleFilter::WindowedSincOverMeans : TResampleFilter::WindowedSinc;
  }
  // A bitmap is decoded as it loads, so the damage of the JPEG it holds, wherever it shows, is
  // a failure to load it.
  bool DamageFailsLoad() const override { return FInBitmap; }
  void Rows(TRowSink& Sink, const TRowRequest& Request) const override;

 private:
  TPictureBytes FBytes;
  int FStoredW, FStoredH, FTurn;
  bool FInBitmap;
};

void TJPEGSource::Rows(TRowSink& Sink, const TRowRequest& Request) const {
  // A margin of two pixels keeps the upsampling at the crop's edges from showing.
  constexpr int Margin = 2;
  struct TStrip {
    TRowSink* Sink;
    std::vector<TPixel> Strip;
    int Columns, Top, Bottom;
  } Strip{&Sink, {}, 0, Sink.Top(), Sink.Bottom()};
  if (Strip.Top >= Strip.Bottom) return;
  TJob Job = MakeJob(FBytes, TStep::Decode, std::clamp(Request.Eighths, 1, 8), Request.Cancel);
  Job.Want = TRect{Sink.Left() - Margin, Strip.Top - Margin, std::min(Sink.Right(), 1 << 20) + Margin,
                   Strip.Bottom + Margin};
  Job.User = &Strip;
  Job.Begin = [](void* User, const TJob& J) {
    auto* S = static_cast<TStrip*>(User);
    try {
      S->Strip.resize(std::size_t(J.OutWidth) * kStripRows);
      S->Columns = J.OutWidth;
      S->Sink->Origin(J.CropLeft);
      return true;
    } catch (...) {
      return false;
    }
  };
  Job.RowAt = [](void* User, int Y) {
    auto* S = static_cast<TStrip*>(User);
    return S->Strip.data() + std::size_t(Y % kStripRows) * std::size_t(S->Columns);
  };
  Job.RowDone = [](void* User, int Y) {
    auto* S = static_cast<TStrip*>(User);
    if (Y >= S->Top && Y < S->Bottom)
      S->Sink->Row(Y, S->Strip.data() + std::size_t(Y % kStripRows) * std::size_t(S->Columns));
  };
  if (!Run(Job)) Fail(Job);
}

TPictureSourcePtr MakeJPEGSource(TPictureBytes Bytes, bool InBitmap) {
  int W = 0, H = 0;
  JPEGSize(Bytes, W, H);
  int Turn = 1;
  if (!InBitmap) {
    // The Exif block lies in the first segments, which are at most 64 KiB each.
    std::vector<std::uint8_t> Head(std::size_t(std::min<std::int64_t>(Bytes.Size(), 1 << 17)));
    TPictureBytes::TReader Reader(Bytes);
    Head.resize(Reader.Read(Head.data(), Head.size()));
    Turn = ExifOrientation(Head);
  }
  return std::make_shared<TJPEGSource>(std::move(Bytes), W, H, Turn, InBitmap);
}

}  // namespace

TPictureSourcePtr JPEGSource(TPictureBytes Bytes) { return MakeJPEGSource(std::move(Bytes), false); }

TPictureSourcePtr JPEGInBitmapSource(TPictureBytes Bytes) { return MakeJPEGSource(std::move(Bytes), true); }

TBitmap DecodeJPEGView(const TPictureBytes& Data, int Width, int Height, const TRect& Window,
                       const std::atomic<bool>* Cancel) {
  const TJob Header = ReadHeader(Data, Cancel);
  const TJPEGSource Source(Data, Header.Width, Header.Height, 1, false);
  TRowRequest Request;
  Request.Cancel = Cancel;
  return SourceWindow(Source, Width, Height, Window, Request);
}

TBitmap DecodeJPEGToSize(std::span<const std::uint8_t> Data, int Width, int Height) {
  return DecodeJPEGView(TPictureBytes::Borrow(Data), Width, Height, TRect{0, 0, Width, Height});
}

void TJPEGImage::LoadFromStream(std::span<const std::uint8_t> Data) {
  const TJob Header = ReadHeader(TPictureBytes::Borrow(Data), nullptr);
  FData = std::make_shared<const std::vector<std::uint8_t>>(Data.begin(), Data.end());
  FOrientation = ExifOrientation(Data);
  const bool Swap = SwapsAxes(FOrientation);
  FWidth = Swap ? Header.Height : Header.Width;
  FHeight = Swap ? Header.Width : Header.Height;
  FBitmap.reset();
}

std::shared_ptr<const TPictureSource> TJPEGImage::PictureSource() const {
  if (!FData) return nullptr;
  const bool Swap = SwapsAxes(FOrientation);
  return std::make_shared<TJPEGSource>(Bytes(), Swap ? FHeight : FWidth, Swap ? FWidth : FHeight, FOrientation, false);
}

const TBitmap& TJPEGImage::Bitmap() const {
  if (!FBitmap) {
    if (!FData) throw EInvalidGraphicOperation("Cannot decode an empty JPEG image");
    FBitmap = std::make_unique<TBitmap>(DecodeScaled(8));
  }
  return *FBitmap;
}

TBitmap TJPEGImage::DecodeScaled(int Eighths) const {
  if (!FData) throw EInvalidGraphicOperation("Cannot decode an empty JPEG image");
  if (FOrientation == 1) return DecodeJPEG(*FData, Eighths);
  return ApplyOrientation(DecodeJPEG(*FData, Eighths), FOrientation);
}

TBitmap TJPEGImage::DecodeToSize(int Width, int Height) const {
  if (FBitmap || !FData) return Resample(Bitmap(), Width, Height);
  if (FOrientation == 1) return DecodeJPEGToSize(*FData, Width, Height);
  // Decoded to the stored picture's shape at the target scale, then turned: only the small
  // result is ever turned.
  const bool Swap = SwapsAxes(FOrientation);
  return ApplyOrientation(DecodeJPEGToSize(*FData, Swap ? Height : Width, Swap ? Width : Height),
                          FOrientation);
}

void TJPEGImage::Draw(TCanvas& Canvas, const TRect& Rect) const {
  if (Empty()) return;
  const TBitmap& B = Bitmap();
  Canvas.CopyRect(Rect, B, TRect{0, 0, B.Width(), B.Height()});
}
