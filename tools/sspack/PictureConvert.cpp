/*
 * Decides whether a picture file goes into the package as it is or is encoded anew, and does the
 * encoding. PreparePicture chooses by the file's extension, and an empty result means the file is
 * stored unchanged. WebP, TIFF and HEIF are always decoded to a bitmap, which Finish shrinks to
 * the box if needed and encodes as PNG when it has transparency, otherwise as JPEG. JPEG and PNG
 * files are touched only when they exceed the box, and each keeps its kind. Failures leave as
 * exceptions.
 */
#include "PictureConvert.h"

#include <algorithm>
#include <cstdarg>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <jpeglib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "HeifDecoder.h"
#include "ImageWriter.h"
#include "Paths.h"
#include "graphics/Exif.h"
#include "graphics/JPEGImage.h"
#include "graphics/PNGImage.h"
#include "graphics/Resample.h"
#include "rtl/SysUtils.h"

namespace {

// The messages speak of "it" and leave naming the file to whoever catches them.
std::vector<std::uint8_t> ReadWholeFile(const std::string& FileName) {
  std::ifstream In(PathFromUtf8(FileName), std::ios::binary);
  if (!In) throw Exception("cannot open it");
  In.seekg(0, std::ios::end);
  const std::streamoff Size = In.tellg();
  // tellg gives -1 on failure. Cast to an unsigned size, that would ask for an enormous vector, so
  // it is tested before the allocation.
  if (Size < 0) throw Exception("cannot read its size");
  In.seekg(0);
  std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Size));
  if (!In.read(reinterpret_cast<char*>(Bytes.data()), Size)) throw Exception("cannot read it");
  return Bytes;
}

// Looks at the pixels, not at the file's format: a picture with an alpha channel that is opaque
// throughout counts as having none, and Finish then makes a JPEG of it.
bool HasAlpha(const TBitmap& Image) {
  for (int Y = 0; Y < Image.Height(); ++Y) {
    const TPixel* Row = Image.ScanLine(Y);
    for (int X = 0; X < Image.Width(); ++X)
      if ((Row[X] >> 24) != 255) return true;
  }
  return false;
}

// --- Encoders ---------------------------------------------------------------------------------

struct TJpegError {
  // Has to stay the first member: JpegErrorExit gets a pointer to the manager and casts it back to
  // the whole structure.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect this handler to return, and an exception should not travel through its C
// frames. The text is therefore saved and control jumps back into EncodeJPEG, which throws from
// there.
[[noreturn]] void JpegErrorExit(j_common_ptr Info) {
  auto* E = reinterpret_cast<TJpegError*>(Info->err);
  (*Info->err->format_message)(Info, E->Message);
  std::longjmp(E->Jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

// libjpeg reads the pixels as they lie in memory: B, G, R, then the alpha byte it skips.
std::vector<std::uint8_t> EncodeJPEG(const TBitmap& Image, int Quality) {
  jpeg_compress_struct Info;
  TJpegError Error;
  Info.err = jpeg_std_error(&Error.Manager);
  Error.Manager.error_exit = JpegErrorExit;
  Error.Manager.emit_message = JpegSilence;
  // jpeg_mem_dest allocates this buffer and may replace it as the output grows. It belongs to the
  // caller, so both ways out free it.
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  // Nothing between setjmp and the end has a destructor that a longjmp would skip.
  if (setjmp(Error.Jump)) {
    jpeg_destroy_compress(&Info);
    std::free(Buffer);
    throw Exception(std::string("the JPEG could not be encoded (") + Error.Message + ")");
  }
  jpeg_create_compress(&Info);
  jpeg_mem_dest(&Info, &Buffer, &Size);
  Info.image_width = JDIMENSION(Image.Width());
  Info.image_height = JDIMENSION(Image.Height());
  // The component count and colour space have to be set before jpeg_set_defaults, which derives
  // its settings from them. The quality comes after, since the defaults would overwrite it.
  Info.input_components = 4;
  Info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, Quality, TRUE);
  // Computes Huffman tables for this very picture instead of using the standard ones: a smaller
  // file for some extra time.
  Info.optimize_coding = TRUE;
  jpeg_start_compress(&Info, TRUE);
  while (Info.next_scanline < Info.image_height) {
    // libjpeg's row type is not const, but compression only reads the row.
    JSAMPROW Row = reinterpret_cast<JSAMPROW>(const_cast<TPixel*>(Image.ScanLine(int(Info.next_scanline))));
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  std::vector<std::uint8_t> Bytes(Buffer, Buffer + Size);
  std::free(Buffer);
  return Bytes;
}

// The quality matters only for a JPEG; PNG is lossless and ignores it.
TPreparedPicture Encode(const TBitmap& Image, bool Alpha, int Quality, std::int64_t OriginalSize) {
  TPreparedPicture Out;
  Out.OriginalSize = OriginalSize;
  if (Alpha) {
    Out.Bytes = EncodePNG(Image, true);
    Out.Ext = ".png";
  } else {
    Out.Bytes = EncodeJPEG(Image, Quality);
    Out.Ext = ".jpg";
  }
  return Out;
}

// --- Reduction --------------------------------------------------------------------------------

// With alpha the resampler weighs the colours by their coverage: premultiplied in, straight out.
TBitmap Reduce(const TBitmap& Source, int W, int H, bool Alpha) {
  if (!Alpha) return Resample(Source, W, H);
  TRowResampler Resampler(Source.Width(), Source.Height(), W, H, TRect{0, 0, W, H});
  // Set before the first row is pushed, so that the alpha byte is resampled along with the
  // colours.
  Resampler.KeepAlpha();
  std::vector<TPixel> Row(std::size_t(Source.Width()));
  for (int Y = 0; Y < Source.Height(); ++Y) {
    const TPixel* S = Source.ScanLine(Y);
    for (int X = 0; X < Source.Width(); ++X) {
      const std::uint32_t A = S[X] >> 24;
      std::uint32_t P = A << 24;
      // Each colour is scaled by its alpha with rounding: 200 at alpha 128 gives (25600 + 127) /
      // 255 = 100. Without this, the hidden colour of transparent pixels would bleed into the
      // edges.
      for (int Shift = 0; Shift < 24; Shift += 8) P |= ((((S[X] >> Shift) & 0xFF) * A + 127) / 255) << Shift;
      Row[std::size_t(X)] = P;
    }
    Resampler.Push(Y, Row.data());
  }
  TBitmap Out = Resampler.Take();
  for (int Y = 0; Y < Out.Height(); ++Y) {
    TPixel* D = Out.ScanLine(Y);
    for (int X = 0; X < Out.Width(); ++X) {
      const std::uint32_t A = D[X] >> 24;
      // At alpha 0 there is no colour to recover and the division would fail; at 255 both forms
      // are the same.
      if (A == 0 || A == 255) continue;
      std::uint32_t P = A << 24;
      // Undoes the scaling: 100 at alpha 128 gives (25500 + 64) / 128 = 199. The cap catches a
      // colour that came out above its alpha: 130 at alpha 128 would give 259 and spill into the
      // next channel.
      for (int Shift = 0; Shift < 24; Shift += 8)
        P |= std::min<std::uint32_t>(255, (((D[X] >> Shift) & 0xFF) * 255 + A / 2) / A) << Shift;
      D[X] = P;
    }
  }
  return Out;
}

// A box with either side at zero or below sets no limit. One side too long is enough: 600x900 is
// larger than a box of 1024x768.
bool Larger(int W, int H, const TPrepareOptions& O) {
  return O.FitWidth > 0 && O.FitHeight > 0 && (W > O.FitWidth || H > O.FitHeight);
}

// A decoded, upright picture as it is stored: reduced when it is larger than the box.
TPreparedPicture Finish(TBitmap Image, const TPrepareOptions& O, std::int64_t OriginalSize) {
  // Determined once, before the reduction, so that the resampler and the encoder treat the picture
  // the same way.
  const bool Alpha = HasAlpha(Image);
  if (Larger(Image.Width(), Image.Height(), O)) {
    int W, H;
    FitWithin(Image.Width(), Image.Height(), O.FitWidth, O.FitHeight, W, H);
    Image = Reduce(Image, W, H, Alpha);
  }
  return Encode(Image, Alpha, O.Quality, OriginalSize);
}

// --- Decoders of the converted kinds ----------------------------------------------------------

TBitmap DecodeWebP(std::span<const std::uint8_t> Data) {
  WebPBitstreamFeatures Features;
  if (WebPGetFeatures(Data.data(), Data.size(), &Features) != VP8_STATUS_OK)
    throw Exception("not a readable WebP picture");
  if (Features.has_animation)
    throw Exception("an animated WebP: the screen saver plays animations as GIF; convert it to one");
  // Comes before the bitmap is allocated, since the sizes are taken from the file's own header.
  CheckPictureSize(Features.width, Features.height);
  TBitmap Image = TBitmap::ForOverwrite(Features.width, Features.height);
  // In memory a pixel is B, G, R, A: libwebp's BGRA, with straight alpha.
  const std::size_t Stride = std::size_t(Features.width) * 4;
  // The decoder fills the whole picture in one call, starting at row 0. This relies on the
  // bitmap's rows lying one after another, top row first, without padding.
  if (!WebPDecodeBGRAInto(Data.data(), Data.size(), reinterpret_cast<std::uint8_t*>(Image.ScanLine(0)),
                          Stride * std::size_t(Features.height), int(Stride)))
    throw Exception("not a readable WebP picture (its data is damaged)");
  int Orientation = 1;
  WebPData Whole{Data.data(), Data.size()};
  if (WebPDemuxer* Demuxer = WebPDemux(&Whole)) {
    WebPChunkIterator Chunk;
    if (WebPDemuxGetChunk(Demuxer, "EXIF", 1, &Chunk)) {
      // The chunk's bytes belong to the demuxer, so the orientation is read before the iterator
      // and the demuxer are released. A file without the chunk, or one the demuxer refuses, keeps
      // orientation 1.
      Orientation = ExifBlockOrientation(std::span<const std::uint8_t>(Chunk.chunk.bytes, Chunk.chunk.size));
      WebPDemuxReleaseChunkIterator(&Chunk);
    }
    WebPDemuxDelete(Demuxer);
  }
  return ApplyOrientation(Image, Orientation);
}

// libtiff reports through process-wide handlers; the first error of a read is its message.
thread_local std::string TiffMessage;
void TiffError(const char*, const char* Format, va_list Args) {
  // Later errors are mostly consequences of the first, so they are dropped until DecodeTIFF clears
  // the message for its next picture.
  if (!TiffMessage.empty()) return;
  char Text[256];
  std::vsnprintf(Text, sizeof Text, Format, Args);
  TiffMessage = Text;
}
void TiffWarning(const char*, const char*, va_list) {}

// A reading position over bytes that belong to the caller; both have to outlive the TIFF handle
// that uses them.
struct TTiffMemory {
  std::span<const std::uint8_t> Data;
  toff_t Position = 0;
};
tsize_t TiffRead(thandle_t H, tdata_t Buffer, tsize_t Size) {
  auto* M = static_cast<TTiffMemory*>(H);
  // A seek may leave the position beyond the end. Testing for that first keeps the unsigned
  // subtraction below from wrapping round.
  if (Size <= 0 || M->Position >= M->Data.size()) return 0;
  const std::size_t N = std::min<std::size_t>(std::size_t(Size), M->Data.size() - std::size_t(M->Position));
  std::memcpy(Buffer, M->Data.data() + M->Position, N);
  M->Position += N;
  return tsize_t(N);
}
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t TiffSeek(thandle_t H, toff_t Offset, int Whence) {
  auto* M = static_cast<TTiffMemory*>(H);
  const toff_t Base = Whence == SEEK_CUR ? M->Position : Whence == SEEK_END ? M->Data.size() : 0;
  // The offset type is unsigned, so a step backwards arrives as a huge number and the sum wraps to
  // the right place: 100 plus the wrapped form of -10 is 90.
  M->Position = Base + Offset;
  return M->Position;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t H) { return static_cast<TTiffMemory*>(H)->Data.size(); }
// Returning 1 tells libtiff that the file is mapped, so it can take data directly from these bytes
// instead of calling TiffRead. TiffUnmap has nothing to release.
int TiffMap(thandle_t H, tdata_t* Base, toff_t* Size) {
  auto* M = static_cast<TTiffMemory*>(H);
  *Base = const_cast<std::uint8_t*>(M->Data.data());
  *Size = M->Data.size();
  return 1;
}
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

TBitmap DecodeTIFF(std::span<const std::uint8_t> Data) {
  TIFFSetErrorHandler(TiffError);
  TIFFSetWarningHandler(TiffWarning);
  TiffMessage.clear();
  // What libtiff itself reported takes precedence; the given text is used only when it said
  // nothing.
  const auto Fail = [](const char* What) {
    throw Exception(std::string("not a readable TIFF picture (") + (TiffMessage.empty() ? What : TiffMessage.c_str()) + ")");
  };
  // Declared before the handle, so it is destroyed after it: TIFFClose may still call the
  // functions that use it.
  TTiffMemory Memory{Data, 0};
  const std::unique_ptr<TIFF, void (*)(TIFF*)> Tiff(
      TIFFClientOpen("picture", "r", &Memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap),
      TIFFClose);
  if (!Tiff) Fail("no TIFF header");
  std::uint32_t W = 0, H = 0;
  if (!TIFFGetField(Tiff.get(), TIFFTAG_IMAGEWIDTH, &W) || !TIFFGetField(Tiff.get(), TIFFTAG_IMAGELENGTH, &H))
    Fail("no picture size");
  // The bitmap takes its sizes as int, so anything above the largest int is refused before the
  // conversion.
  if (W == 0 || H == 0 || W > 0x7FFFFFFF || H > 0x7FFFFFFF) Fail("an empty picture");
  CheckPictureSize(W, H);
  std::uint16_t Orientation = ORIENTATION_TOPLEFT;
  // A file without the tag gets the default, top-left, which means no turn.
  TIFFGetFieldDefaulted(Tiff.get(), TIFFTAG_ORIENTATION, &Orientation);
  char Why[1024] = "";
  TIFFRGBAImage Reader;
  if (!TIFFRGBAImageOK(Tiff.get(), Why) || !TIFFRGBAImageBegin(&Reader, Tiff.get(), 0, Why)) {
    if (TiffMessage.empty()) TiffMessage = Why;
    Fail("an unsupported kind of TIFF");
  }
  // The rows as stored, from the top; the turn is ours, since libtiff's own leaves out the
  // orientations that swap the axes.
  Reader.req_orientation = ORIENTATION_TOPLEFT;
  // With the requested and the stored orientation equal, libtiff flips nothing and row 0 of the
  // raster is the first stored row.
  Reader.orientation = ORIENTATION_TOPLEFT;
  // The product is formed as size_t: 70000 x 70000 pixels would not fit in 32 bits.
  std::vector<std::uint32_t> Raster(std::size_t(W) * H);
  const int Ok = TIFFRGBAImageGet(&Reader, Raster.data(), W, H);
  // Releases the reader before the result is looked at, so the failing path frees it too.
  TIFFRGBAImageEnd(&Reader);
  if (!Ok) Fail("its data is damaged");
  // libtiff gives A, B, G, R from the top byte down, the alpha premultiplied.
  TBitmap Image = TBitmap::ForOverwrite(int(W), int(H));
  for (std::uint32_t Y = 0; Y < H; ++Y) {
    const std::uint32_t* S = Raster.data() + std::size_t(Y) * W;
    TPixel* D = Image.ScanLine(int(Y));
    for (std::uint32_t X = 0; X < W; ++X) {
      const std::uint32_t A = TIFFGetA(S[X]);
      std::uint32_t R = TIFFGetR(S[X]), G = TIFFGetG(S[X]), B = TIFFGetB(S[X]);
      // Turns premultiplied colours back into straight ones with rounding: 64 at alpha 128 gives
      // (16320 + 64) / 128 = 128. At 0 or 255 there is nothing to undo.
      if (A != 255 && A != 0) {
        R = std::min<std::uint32_t>(255, (R * 255 + A / 2) / A);
        G = std::min<std::uint32_t>(255, (G * 255 + A / 2) / A);
        B = std::min<std::uint32_t>(255, (B * 255 + A / 2) / A);
      }
      D[X] = A << 24 | R << 16 | G << 8 | B;
    }
  }
  // An orientation outside 1..8 has no meaning, so the picture is left as stored.
  return ApplyOrientation(Image, Orientation >= 1 && Orientation <= 8 ? Orientation : 1);
}

// --- The kinds stored as they are unless too large ----------------------------------------------

std::optional<TPreparedPicture> FitJPEG(const std::vector<std::uint8_t>& Data, const TPrepareOptions& O) {
  // Reads only the dimensions, so a picture that fits is passed over without being decoded.
  int StoredW = 0, StoredH = 0;
  JPEGSize(TPictureBytes::Borrow(Data), StoredW, StoredH);
  const int Orientation = ExifOrientation(Data);
  const bool Swap = SwapsAxes(Orientation);
  // The box applies to the picture as it is seen. A stored 4000x3000 that has to be turned on its
  // side is 3000x4000 upright; in a box of 1920x1080 it becomes 810x1080 and is decoded as
  // 1080x810 before the turn.
  const int UprightW = Swap ? StoredH : StoredW, UprightH = Swap ? StoredW : StoredH;
  if (!Larger(UprightW, UprightH, O)) return std::nullopt;
  int W, H;
  FitWithin(UprightW, UprightH, O.FitWidth, O.FitHeight, W, H);
  // Decoded straight to the size (DCT scaling, then the resampler), then turned upright.
  TBitmap Image = DecodeJPEGToSize(Data, Swap ? H : W, Swap ? W : H);
  // The turn is now in the pixels, and EncodeJPEG writes no Exif data, so a viewer will not turn
  // the picture again. A JPEG has no alpha, hence the false.
  return Encode(ApplyOrientation(Image, Orientation), false, O.Quality, std::int64_t(Data.size()));
}

std::optional<TPreparedPicture> FitPNG(const std::vector<std::uint8_t>& Data, const TPrepareOptions& O) {
  const TPNGHeader Header = ReadPNGHeader(TPictureBytes::Borrow(Data));
  if (!Larger(Header.Width, Header.Height, O)) return std::nullopt;
  TBitmap Image = DecodePNG(Data);
  const bool Alpha = HasAlpha(Image);
  int W, H;
  FitWithin(Image.Width(), Image.Height(), O.FitWidth, O.FitHeight, W, H);
  TPreparedPicture Out;
  // Stays a PNG even when it is opaque, unlike the pictures that go through Finish, so a reduced
  // drawing gets no JPEG artefacts.
  Out.Bytes = EncodePNG(Reduce(Image, W, H, Alpha), Alpha);
  Out.Ext = ".png";
  Out.OriginalSize = std::int64_t(Data.size());
  return Out;
}

}  // namespace

// Keeps the proportions and never enlarges. The box sides have to be positive; the calls here
// ensure that by testing Larger first.
void FitWithin(int W, int H, int BoxW, int BoxH, int& OutW, int& OutH) {
  OutW = W, OutH = H;
  if (W <= BoxW && H <= BoxH) return;
  // The side that limits the scale gets the box's length exactly; the other is rounded.
  if (std::int64_t(W) * BoxH >= std::int64_t(H) * BoxW) {
    // The ratios are compared by multiplying crosswise in 64 bits, without fractions. For
    // 4000x3000 in 1920x1080, 4320000 is less than 5760000, so the height limits: it becomes 1080
    // and the width 1440.
    OutW = BoxW;
    // Doubling both terms and adding the divisor rounds to the nearest whole number. The minimum
    // of 1 saves very flat pictures: 10000x1 in a box of 100x100 would otherwise get a height of
    // 0.
    OutH = int(std::max<std::int64_t>(1, (std::int64_t(H) * BoxW * 2 + W) / (std::int64_t(W) * 2)));
  } else {
    OutH = BoxH;
    OutW = int(std::max<std::int64_t>(1, (std::int64_t(W) * BoxH * 2 + H) / (std::int64_t(H) * 2)));
  }
}

bool ParseFitSize(const std::string& Text, int& Width, int& Height) {
  const auto X = Text.find_first_of("xX");
  if (X == std::string::npos) return false;
  const auto Number = [](const std::string& S, int& V) {
    // At most five digits keeps stoi from overflowing; the range test then refuses 0 and anything
    // above 65535. A sign, a space or a second "x" fails the digit test.
    if (S.empty() || S.size() > 5 || S.find_first_not_of("0123456789") != std::string::npos) return false;
    V = std::stoi(S);
    return V >= 1 && V <= 65535;
  };
  // Width is written before Height is examined, so after a false result neither output should be
  // used: "1920x0" has already stored both numbers.
  return Number(Text.substr(0, X), Width) && Number(Text.substr(X + 1), Height);
}

std::optional<TPreparedPicture> PreparePicture(const std::string& FileName, const TPrepareOptions& O) {
  std::string Ext = Utf8FromPath(PathFromUtf8(FileName).extension());
  // Lowers ASCII letters only, independent of the locale. The kind is judged by this extension,
  // not by the file's content.
  for (char& C : Ext)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  const bool Fit = O.FitWidth > 0 && O.FitHeight > 0;
  const bool Photo = Ext == ".jpg" || Ext == ".jpeg" || Ext == ".png";
  // Without a complete box a JPEG or PNG has no reason to be touched, so the file is not even
  // opened.
  if (!IsConvertedKind(Ext) && !(Fit && Photo)) return std::nullopt;
  // Tested only once an encoding is possible, so a wrong quality goes unnoticed for files stored
  // as they are.
  if (O.Quality < 1 || O.Quality > 100) throw Exception("quality " + std::to_string(O.Quality) + " is not within 1..100");
  try {
    const std::vector<std::uint8_t> Data = ReadWholeFile(FileName);
    const auto Size = std::int64_t(Data.size());
    // FitJPEG and FitPNG can still return an empty result when the picture turns out to fit the
    // box; the branches that go through Finish always return a picture.
    if (Ext == ".jpg" || Ext == ".jpeg") return FitJPEG(Data, O);
    if (Ext == ".png") return FitPNG(Data, O);
    if (Ext == ".webp") return Finish(DecodeWebP(Data), O, Size);
    if (Ext == ".tif" || Ext == ".tiff") return Finish(DecodeTIFF(Data), O, Size);
    // Whatever else IsConvertedKind accepts ends up here, so a new kind needs its own branch above
    // this line.
    return Finish(DecodeHEIF(Data), O, Size);
  } catch (const std::bad_alloc&) {
    // Covers reading, decoding and encoding alike, so a huge picture is reported like any other
    // failure. Other exceptions pass through unchanged.
    throw Exception("not enough memory to convert it");
  }
}
