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

// Everything between setjmp and the end lives in libjpeg's memory or in plain C objects, so a
// longjmp out of libjpeg skips no C++ destructor.
struct TJob {
  const std::uint8_t* Data;
  std::size_t Size;
  int Eighths;
  TStep Step;
  int Width, Height;        // of the picture
  int OutWidth, OutHeight;  // of the decode
  // Where the rows go: Begin learns the decode's size (false: cannot take it), RowAt says
  // where row Y is written, RowDone hears that it was. None of them may throw.
  bool (*Begin)(void* User, int Width, int Height);
  TPixel* (*RowAt)(void* User, int Y);
  void (*RowDone)(void* User, int Y);
  void* User;
  char Message[JMSG_LENGTH_MAX];
};

bool Run(TJob& Job) {
  jpeg_decompress_struct Info;
  TErrorManager Err;
  jpeg_progress_mgr Progress;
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
  Progress.progress_monitor = LimitScans;
  Info.progress = &Progress;
  jpeg_mem_src(&Info, Job.Data, static_cast<unsigned long>(Job.Size));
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
  if (Job.Eighths < 8) {
    // A reduced picture is filtered again afterwards; the fast paths cost nothing visible.
    Info.do_fancy_upsampling = FALSE;
    Info.dct_method = JDCT_IFAST;
  }
  jpeg_start_decompress(&Info);
  Job.OutWidth = int(Info.output_width);
  Job.OutHeight = int(Info.output_height);
  if (!Job.Begin(Job.User, Job.OutWidth, Job.OutHeight)) {
    std::snprintf(Err.Message, sizeof Err.Message, "Picture too large (%dx%d)", Job.Width,
                  Job.Height);
    std::longjmp(Err.Jump, 1);
  }
  if (Cmyk) {
    JSAMPARRAY Row = Info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE,
                                            Info.output_width * 4, 1);
    while (Info.output_scanline < Info.output_height) {
      const int Y = int(Info.output_scanline);
      TPixel* Dst = Job.RowAt(Job.User, Y);
      jpeg_read_scanlines(&Info, Row, 1);
      const JSAMPLE* S = Row[0];
      // Adobe stores the inks inverted, so each channel is its value times black's, scaled.
      for (int X = 0; X < Job.OutWidth; ++X, S += 4) {
        const double K = S[3];
        Dst[X] = PixelRGB(std::uint8_t(S[0] * K / 255.0 + 0.5),
                          std::uint8_t(S[1] * K / 255.0 + 0.5),
                          std::uint8_t(S[2] * K / 255.0 + 0.5));
      }
      Job.RowDone(Job.User, Y);
    }
  } else {
    JSAMPROW Rows[kStripRows];
    while (Info.output_scanline < Info.output_height) {
      const JDIMENSION First = Info.output_scanline;
      const JDIMENSION Count = std::min<JDIMENSION>(kStripRows, Info.output_height - First);
      for (JDIMENSION I = 0; I < Count; ++I)
        Rows[I] = reinterpret_cast<JSAMPROW>(Job.RowAt(Job.User, int(First + I)));
      const JDIMENSION Read = jpeg_read_scanlines(&Info, Rows, Count);
      for (JDIMENSION I = 0; I < Read; ++I) Job.RowDone(Job.User, int(First + I));
    }
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return true;
}

[[noreturn]] void Fail(const TJob& Job) {
  throw EInvalidGraphic(Job.Message[0] ? Job.Message : "JPEG image is not valid");
}

TJob MakeJob(std::span<const std::uint8_t> Data, TStep Step, int Eighths) {
  TJob Job{};
  Job.Data = Data.data();
  Job.Size = Data.size();
  Job.Step = Step;
  Job.Eighths = Eighths;
  return Job;
}

}  // namespace

TBitmap DecodeJPEG(std::span<const std::uint8_t> Data, int Eighths) {
  TJob Job = MakeJob(Data, TStep::Decode, std::clamp(Eighths, 1, 8));
  TBitmap Result;
  Job.User = &Result;
  Job.Begin = [](void* User, int W, int H) {
    try {
      *static_cast<TBitmap*>(User) = TBitmap::ForOverwrite(W, H);
      return true;
    } catch (...) {
      return false;
    }
  };
  Job.RowAt = [](void* User, int Y) { return static_cast<TBitmap*>(User)->ScanLine(Y); };
  Job.RowDone = [](void*, int) {};
  // The size check first, from the header alone, before libjpeg allocates anything large.
  TJob Header = MakeJob(Data, TStep::Header, 8);
  if (!Run(Header)) Fail(Header);
  CheckPictureSize(Header.Width, Header.Height);
  if (!Run(Job)) Fail(Job);
  return Result;
}

TBitmap DecodeJPEGToSize(std::span<const std::uint8_t> Data, int Width, int Height) {
  TJob Header = MakeJob(Data, TStep::Header, 8);
  if (!Run(Header)) Fail(Header);
  CheckPictureSize(Header.Width, Header.Height);
  CheckPictureSize(Width, Height);
  const int M = JPEGScaleFor(Header.Width, Header.Height, Width, Height);
  // libjpeg's scaled size: rounded up.
  const int SW = int((std::int64_t(Header.Width) * M + 7) / 8);
  const int SH = int((std::int64_t(Header.Height) * M + 7) / 8);
  if (!TRowResampler::Handles(SW, SH, Width, Height))
    return Resample(DecodeJPEG(Data, M), Width, Height);

  // The decoded rows pass through a strip straight into the resampler.
  struct TSink {
    TRowResampler Resampler;
    std::vector<TPixel> Strip;
    int SW, SH;
  } Sink{TRowResampler(SW, SH, Width, Height), std::vector<TPixel>(std::size_t(SW) * kStripRows),
         SW, SH};
  TJob Job = MakeJob(Data, TStep::Decode, M);
  Job.User = &Sink;
  Job.Begin = [](void* User, int W, int H) {
    const auto* S = static_cast<TSink*>(User);
    return W == S->SW && H == S->SH;
  };
  Job.RowAt = [](void* User, int Y) {
    auto* S = static_cast<TSink*>(User);
    return S->Strip.data() + std::size_t(Y % kStripRows) * std::size_t(S->SW);
  };
  Job.RowDone = [](void* User, int Y) {
    auto* S = static_cast<TSink*>(User);
    S->Resampler.Push(S->Strip.data() + std::size_t(Y % kStripRows) * std::size_t(S->SW));
  };
  if (!Run(Job)) Fail(Job);
  return Sink.Resampler.Take();
}

int JPEGScaleFor(int Width, int Height, int TargetW, int TargetH) {
  // libjpeg rounds scaled sizes up.
  for (int M = 1; M <= 4; ++M) {
    const std::int64_t W = (std::int64_t(Width) * M + 7) / 8, H = (std::int64_t(Height) * M + 7) / 8;
    if (W >= TargetW && H >= TargetH) return M;
  }
  return 8;
}

void TJPEGImage::LoadFromStream(std::span<const std::uint8_t> Data) {
  TJob Header = MakeJob(Data, TStep::Header, 8);
  if (!Run(Header)) Fail(Header);
  CheckPictureSize(Header.Width, Header.Height);
  FData = std::make_shared<const std::vector<std::uint8_t>>(Data.begin(), Data.end());
  FOrientation = ExifOrientation(Data);
  const bool Swap = SwapsAxes(FOrientation);
  FWidth = Swap ? Header.Height : Header.Width;
  FHeight = Swap ? Header.Width : Header.Height;
  FBitmap.reset();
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
