#include "graphics/JPEGImage.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "rtl/SysUtils.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "libjpeg's BGRA rows are TPixels only on a little-endian machine");

// A progressive file may repeat scans without end; real encoders never need this many.
constexpr int kMaxScans = 1000;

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
  int Denominator;
  TStep Step;
  int Width, Height;        // of the picture
  int OutWidth, OutHeight;  // of the decode
  TPixel* (*Allocate)(void* User, int Width, int Height);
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
  Info.scale_num = 1;
  Info.scale_denom = unsigned(Job.Denominator);
  if (Job.Denominator > 1) {
    // A reduced picture is filtered again afterwards; the fast paths cost nothing visible.
    Info.do_fancy_upsampling = FALSE;
    Info.dct_method = JDCT_IFAST;
  }
  jpeg_start_decompress(&Info);
  Job.OutWidth = int(Info.output_width);
  Job.OutHeight = int(Info.output_height);
  TPixel* Out = Job.Allocate(Job.User, Job.OutWidth, Job.OutHeight);
  if (!Out) {
    std::snprintf(Err.Message, sizeof Err.Message, "Picture too large (%dx%d)", Job.Width,
                  Job.Height);
    std::longjmp(Err.Jump, 1);
  }
  if (Cmyk) {
    JSAMPARRAY Row = Info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE,
                                            Info.output_width * 4, 1);
    while (Info.output_scanline < Info.output_height) {
      TPixel* Dst = Out + std::size_t(Info.output_scanline) * std::size_t(Job.OutWidth);
      jpeg_read_scanlines(&Info, Row, 1);
      const JSAMPLE* S = Row[0];
      // Adobe stores the inks inverted, so each channel is its value times black's, scaled.
      for (int X = 0; X < Job.OutWidth; ++X, S += 4) {
        const double K = S[3];
        Dst[X] = PixelRGB(std::uint8_t(S[0] * K / 255.0 + 0.5),
                          std::uint8_t(S[1] * K / 255.0 + 0.5),
                          std::uint8_t(S[2] * K / 255.0 + 0.5));
      }
    }
  } else {
    JSAMPROW Rows[16];
    while (Info.output_scanline < Info.output_height) {
      const JDIMENSION First = Info.output_scanline;
      const JDIMENSION Count = std::min<JDIMENSION>(16, Info.output_height - First);
      for (JDIMENSION I = 0; I < Count; ++I)
        Rows[I] = reinterpret_cast<JSAMPROW>(Out + std::size_t(First + I) * std::size_t(Job.OutWidth));
      jpeg_read_scanlines(&Info, Rows, Count);
    }
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return true;
}

[[noreturn]] void Fail(const TJob& Job) {
  throw EInvalidGraphic(Job.Message[0] ? Job.Message : "JPEG image is not valid");
}

TJob MakeJob(std::span<const std::uint8_t> Data, TStep Step, int Denominator) {
  TJob Job{};
  Job.Data = Data.data();
  Job.Size = Data.size();
  Job.Step = Step;
  Job.Denominator = Denominator;
  return Job;
}

}  // namespace

TBitmap DecodeJPEG(std::span<const std::uint8_t> Data, int Denominator) {
  if (Denominator != 1 && Denominator != 2 && Denominator != 4 && Denominator != 8)
    Denominator = 1;
  TJob Job = MakeJob(Data, TStep::Decode, Denominator);
  TBitmap Result;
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
  // The size check first, from the header alone, before libjpeg allocates anything large.
  TJob Header = MakeJob(Data, TStep::Header, 1);
  if (!Run(Header)) Fail(Header);
  CheckPictureSize(Header.Width, Header.Height);
  if (!Run(Job)) Fail(Job);
  return Result;
}

int JPEGDenominatorFor(int Width, int Height, int TargetW, int TargetH) {
  int Best = 1;
  for (int D : {2, 4, 8}) {
    const int W = (Width + D - 1) / D, H = (Height + D - 1) / D;
    if (W >= TargetW && H >= TargetH) Best = D;
  }
  return Best;
}

void TJPEGImage::LoadFromStream(std::span<const std::uint8_t> Data) {
  TJob Header = MakeJob(Data, TStep::Header, 1);
  if (!Run(Header)) Fail(Header);
  CheckPictureSize(Header.Width, Header.Height);
  FData = std::make_shared<const std::vector<std::uint8_t>>(Data.begin(), Data.end());
  FWidth = Header.Width;
  FHeight = Header.Height;
  FBitmap.reset();
}

const TBitmap& TJPEGImage::Bitmap() const {
  if (!FBitmap) {
    if (!FData) throw EInvalidGraphicOperation("Cannot decode an empty JPEG image");
    FBitmap = std::make_unique<TBitmap>(DecodeJPEG(*FData));
  }
  return *FBitmap;
}

TBitmap TJPEGImage::DecodeReduced(int TargetW, int TargetH) const {
  if (FBitmap || !FData) return Bitmap();
  return DecodeJPEG(*FData, JPEGDenominatorFor(FWidth, FHeight, TargetW, TargetH));
}

void TJPEGImage::Draw(TCanvas& Canvas, const TRect& Rect) const {
  if (Empty()) return;
  const TBitmap& B = Bitmap();
  Canvas.CopyRect(Rect, B, TRect{0, 0, B.Width(), B.Height()});
}
