// What build stores for each picture kind: WebP, TIFF and HEIC converted upright to JPEG (PNG
// with alpha), photos larger than --fit-within reduced, the rest left alone, damaged files
// refused with one line. The fixtures are written at test time by the libraries' encoders
// (HEIC by ImageMagick, where it can).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <tiffio.h>
#include <webp/encode.h>

#include "ImageWriter.h"
#include "PictureConvert.h"
#include "graphics/Exif.h"
#include "graphics/JPEGImage.h"
#include "graphics/PNGImage.h"
#include "rtl/SysUtils.h"
#include "tests/TestStub.h"
#include "tests/support/Bytes.h"
#include "tests/support/SyntheticJpeg.h"

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<std::uint8_t>;

// A pixel holds alpha in its top byte, then red, green and blue; the helpers below take the
// channels out by shifts of 24, 16, 8 and 0.
constexpr TPixel Red = 0xFFFF0000u, Green = 0xFF00FF00u, Blue = 0xFF0000FFu, White = 0xFFFFFFFFu;

// Upright: red, green / blue, white quadrants; with Alpha the white one is transparent and a
// band across the top half-transparent.
TBitmap Quadrants(int W, int H, bool Alpha = false) {
  TBitmap B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // The four quadrants differ in colour, so any turn or mirroring moves a colour to a place
      // where QuadrantsDiffer notices it.
      const bool Right = X >= W / 2, Bottom = Y >= H / 2;
      TPixel P = Bottom ? (Right ? White : Blue) : (Right ? Green : Red);
      if (Alpha && Bottom && Right) P = 0x00FFFFFFu;
      // At a height of 48 the band is rows 0 to 5. It replaces only the alpha and keeps the colour
      // as it is, so the pixels are not premultiplied.
      if (Alpha && Y < H / 8) P = (P & 0x00FFFFFFu) | 0x80000000u;
      B.Pixel(X, Y) = P;
    }
  return B;
}

// The pixels a file of that orientation stores, so that turning them shows Upright.
TBitmap StoredFor(const TBitmap& Upright, int Orientation) {
  // Orientations 6 and 8 are quarter turns in opposite directions and undo each other; the others
  // are their own inverse. A 64x48 picture with orientation 6 is therefore stored as 48x64.
  const int Inverse = Orientation == 6 ? 8 : Orientation == 8 ? 6 : Orientation;
  return ApplyOrientation(Upright, Inverse);
}

// The smallest Exif body that carries an orientation, little-endian: the header with the offset 8,
// a directory of one entry (tag 0x0112, a single 16-bit value, padded to four bytes) and a zero
// for no further directory. It comes to 26 bytes.
TBytes ExifBlock(int Orientation) {
  TBytes B = {'I', 'I'};
  Put16(B, 42), Put32(B, 8), Put16(B, 1);
  Put16(B, 0x0112), Put16(B, 3), Put32(B, 1), Put16(B, std::uint32_t(Orientation)), Put16(B, 0);
  Put32(B, 0);
  return B;
}

// A RIFF chunk starts on an even offset, so an odd body gets a zero byte after it. The size field
// counts the body without that byte.
void PutChunk(TBytes& B, const char* Id, const TBytes& Body) {
  for (int I = 0; I < 4; ++I) B.push_back(std::uint8_t(Id[I]));
  Put32(B, std::uint32_t(Body.size()));
  for (std::uint8_t C : Body) B.push_back(C);
  if (Body.size() % 2) B.push_back(0);
}

// Lossless, so the pixels come back exactly; an Exif chunk in the extended form when not 1.
TBytes WebPFile(const TBitmap& Stored, int Orientation = 1) {
  std::uint8_t* Out = nullptr;
  // The BGRA call fits because a 0xAARRGGBB pixel lies in memory as blue, green, red, alpha on a
  // little-endian machine. The rows are read from row 0 on, four bytes a pixel without gaps.
  const std::size_t Size = WebPEncodeLosslessBGRA(reinterpret_cast<const std::uint8_t*>(Stored.ScanLine(0)),
                                                  Stored.Width(), Stored.Height(), Stored.Width() * 4, &Out);
  // The encoder allocates the buffer, so the bytes are copied before WebPFree gives it back.
  TBytes Simple(Out, Out + Size);
  WebPFree(Out);
  if (Orientation == 1) return Simple;
  TBytes X = {0x08 | 0x10, 0, 0, 0};  // Exif and alpha flags
  // The extended header stores each side less one in 24 bits, low byte first: 64x48 is written as
  // 63, 0, 0, 47, 0, 0.
  for (int V : {Stored.Width() - 1, Stored.Height() - 1})
    for (int Shift = 0; Shift < 24; Shift += 8) X.push_back(std::uint8_t(V >> Shift));
  TBytes Body = {'W', 'E', 'B', 'P'};
  PutChunk(Body, "VP8X", X);
  // The first 12 bytes are the simple file's own RIFF header with its size and the "WEBP" mark.
  // They are dropped because the new file gets its own.
  Body.insert(Body.end(), Simple.begin() + 12, Simple.end());  // the VP8L chunk
  PutChunk(Body, "EXIF", ExifBlock(Orientation));
  TBytes File = {'R', 'I', 'F', 'F'};
  // The RIFF size counts what follows the size field, "WEBP" included; Body already begins with
  // that mark, so its length is the right number.
  Put32(File, std::uint32_t(Body.size()));
  File.insert(File.end(), Body.begin(), Body.end());
  return File;
}

// RGB or RGBA with unassociated alpha, LZW, the orientation tag as given.
void WriteTiff(const std::string& Path, const TBitmap& Stored, int Orientation, bool Alpha) {
  TIFF* T = TIFFOpen(Path.c_str(), "w");
  // A fatal assertion needs a function that returns void, which is why the path is not returned
  // from here. It leaves only this function; the caller goes on.
  ASSERT_NE(T, nullptr);
  const int Channels = Alpha ? 4 : 3;
  // TIFFSetField takes variable arguments, so the compiler converts nothing to the type a tag
  // expects; the casts make sure that the right width is passed.
  TIFFSetField(T, TIFFTAG_IMAGEWIDTH, std::uint32_t(Stored.Width()));
  TIFFSetField(T, TIFFTAG_IMAGELENGTH, std::uint32_t(Stored.Height()));
  TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, Channels);
  TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(T, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // Only the tag is set. The pixels are written in the order given, so the caller must have turned
  // them with StoredFor.
  TIFFSetField(T, TIFFTAG_ORIENTATION, std::uint16_t(Orientation));
  if (Alpha) {
    // Declares the fourth channel as alpha that is not multiplied into the colours, which is how
    // Quadrants makes its pixels.
    const std::uint16_t Extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(T, TIFFTAG_EXTRASAMPLES, 1, Extra);
  }
  std::vector<std::uint8_t> Row(std::size_t(Stored.Width()) * std::size_t(Channels));
  for (int Y = 0; Y < Stored.Height(); ++Y) {
    for (int X = 0; X < Stored.Width(); ++X) {
      const TPixel P = Stored.Pixel(X, Y);
      std::uint8_t* D = Row.data() + std::size_t(X) * std::size_t(Channels);
      D[0] = std::uint8_t(P >> 16), D[1] = std::uint8_t(P >> 8), D[2] = std::uint8_t(P);
      if (Alpha) D[3] = std::uint8_t(P >> 24);
    }
    // The rows go in from top to bottom without gaps, as the compressed strips are written in
    // sequence.
    ASSERT_EQ(TIFFWriteScanline(T, Row.data(), std::uint32_t(Y), 0), 1);
  }
  // Closing writes out the last strip and the directory; before that the file cannot be read.
  TIFFClose(T);
}

// A JPEG of the stored pixels with the orientation in an Exif block right after SOI.
TBytes JpegFile(const TBitmap& Stored, int Orientation) {
  const TBytes Plain = SyntheticJpeg(Stored.Width(), Stored.Height(), [&](int Y, std::uint8_t* Row) {
    for (int X = 0; X < Stored.Width(); ++X) {
      const TPixel P = Stored.Pixel(X, Y);
      Row[3 * X] = std::uint8_t(P >> 16), Row[3 * X + 1] = std::uint8_t(P >> 8), Row[3 * X + 2] = std::uint8_t(P);
    }
  });
  if (Orientation == 1) return Plain;
  const TBytes Block = ExifBlock(Orientation);
  // The segment length counts its own two bytes, the six of the "Exif" mark and the block: 2 + 6 +
  // 26 = 34. It is written high byte first, unlike the numbers inside the block.
  const std::size_t Length = 2 + 6 + Block.size();
  TBytes Out = {0xFF, 0xD8, 0xFF, 0xE1, std::uint8_t(Length >> 8), std::uint8_t(Length), 'E', 'x', 'i', 'f', 0, 0};
  for (std::uint8_t B : Block) Out.push_back(B);
  // Starts at 2 because Out already begins with the start marker that Plain holds in its first two
  // bytes.
  for (std::size_t I = 2; I < Plain.size(); ++I) Out.push_back(Plain[I]);
  return Out;
}

bool HaveImageMagickHeic() {
  // The static keeps the answer, so the program is started once in a test run. The pattern asks
  // for both reading and writing, as a build that can merely read HEIC is of no use to Make.
  static const bool Have = std::system("convert -list format 2>/dev/null | grep -q 'HEIC.*rw'") == 0;
  return Have;
}

class PictureConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep tests that run at the same time apart. A folder
    // left over from an earlier process with the same number is cleared before use.
    Dir = fs::temp_directory_path() / ("convertest-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
  std::string Put(const std::string& Name, const TBytes& Bytes) const {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before its path is handed out.
    std::ofstream(Dir / Name, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return Path(Name);
  }
  // A picture of the kind Ext holding Stored with that orientation; empty when this machine
  // cannot write the kind.
  std::string Make(const std::string& Ext, const TBitmap& Stored, int Orientation, bool Alpha) {
    // The running number keeps two pictures of the same kind in one test from overwriting each
    // other.
    const std::string Name = "p" + std::to_string(++Count) + Ext;
    if (Ext == ".webp") return Put(Name, WebPFile(Stored, Orientation));
    if (Ext == ".tif" || Ext == ".tiff") {
      WriteTiff(Path(Name), Stored, Orientation, Alpha);
      return Path(Name);
    }
    if (Ext == ".jpg") return Put(Name, JpegFile(Stored, Orientation));
    // A PNG gets no orientation, so the cases for it use 1. For WebP, Alpha is not consulted: its
    // transparency comes from the pixels themselves.
    if (Ext == ".png") return Put(Name, EncodePNG(Stored, Alpha));
    if (Ext == ".heic") {
      // No orientation is written for HEIC, so any other than 1 is skipped in the same way as a
      // machine without the encoder; callers must check for the empty path.
      if (!HaveImageMagickHeic() || Orientation != 1) return {};
      const std::string Png = Put(Name + ".png", EncodePNG(Stored, Alpha));
      const std::string Cmd = "convert '" + Png + "' -quality 95 '" + Path(Name) + "' 2>/dev/null";
      return std::system(Cmd.c_str()) == 0 ? Path(Name) : std::string();
    }
    ADD_FAILURE() << Ext;
    return {};
  }

  fs::path Dir;
  int Count = 0;
};

// The extension chooses the decoder, so a picture labelled with the wrong one fails to decode
// here.
TBitmap DecodeStored(const TPreparedPicture& P) {
  return P.Ext == ".png" ? DecodePNG(P.Bytes) : DecodeJPEG(P.Bytes);
}

// The quadrants' centres (and the alpha band) as Quadrants made them, within a lossy margin.
std::string QuadrantsDiffer(const TBitmap& Got, bool Alpha) {
  // The expected picture is drawn anew at the size received, so this serves for reduced pictures
  // too. A wrong size goes unnoticed here, and the callers check it themselves.
  const int W = Got.Width(), H = Got.Height();
  const TBitmap Want = Quadrants(W, H, Alpha);
  // The points keep clear of the edges, where scaling and JPEG blur the colours. At 64x48 they are
  // (16,15), (48,15), (16,36), (48,36) and, inside the alpha band of rows 0 to 5, (16,3).
  for (const auto& [X, Y] : {std::pair{W / 4, H * 5 / 16}, {W * 3 / 4, H * 5 / 16}, {W / 4, H * 3 / 4},
                             {W * 3 / 4, H * 3 / 4}, {W / 4, H / 16}}) {
    const TPixel G = Got.Pixel(X, Y), E = Want.Pixel(X, Y);
    for (int Shift : {0, 8, 16, 24}) {
      const int A = int((G >> Shift) & 0xFF), B = int((E >> Shift) & 0xFF);
      // Fully transparent pixels carry no colour.
      if (Shift < 24 && (E >> 24) == 0) continue;
      // A margin of 40 covers the loss from JPEG and scaling but not a mistake: two different
      // quadrants are 255 apart in at least one channel, and the half-transparent band is 127 away
      // from opaque.
      if (std::abs(A - B) > 40)
        return "at " + std::to_string(X) + "," + std::to_string(Y) + ": " + std::to_string(G) + " not " + std::to_string(E);
    }
  }
  // The empty text means no difference; comparing with "" makes a failure print the point and both
  // pixels.
  return {};
}

TEST_F(PictureConvert, EachKindStoredUprightAsJpegOrAsPngWithAlpha) {
  const struct {
    const char* Ext;
    int Orientation;
    bool Alpha;
  } Cases[] = {
      {".webp", 1, false}, {".webp", 6, false}, {".webp", 3, true}, {".webp", 8, false},
      {".tif", 1, false},  {".tiff", 6, false}, {".tif", 8, true},  {".tif", 5, false},
      {".heic", 1, false},
  };
  for (const auto& C : Cases) {
    const std::string What = std::string(C.Ext) + " orientation " + std::to_string(C.Orientation) + (C.Alpha ? " alpha" : "");
    const TBitmap Upright = Quadrants(64, 48, C.Alpha);
    // For orientations 5, 6 and 8 the file holds 48x64 pixels, so the 64x48 asserted below shows
    // that the turn was really carried out.
    const std::string File = Make(C.Ext, StoredFor(Upright, C.Orientation), C.Orientation, C.Alpha);
    if (File.empty()) continue;  // no HEIC writer here
    // Without a box nothing is reduced, but these kinds are converted all the same.
    const auto P = PreparePicture(File, {});
    ASSERT_TRUE(P) << What;
    EXPECT_EQ(P->Ext, C.Alpha ? ".png" : ".jpg") << What;
    EXPECT_EQ(P->OriginalSize, std::int64_t(fs::file_size(File))) << What;
    const TBitmap Got = DecodeStored(*P);
    ASSERT_EQ(Got.Width(), 64) << What;
    ASSERT_EQ(Got.Height(), 48) << What;
    EXPECT_EQ(QuadrantsDiffer(Got, C.Alpha), "") << What;
    // Stored upright: nothing is left for a reader to turn.
    if (P->Ext == ".jpg") {
      EXPECT_EQ(ExifOrientation(P->Bytes), 1) << What;
    }
  }
}

TEST_F(PictureConvert, FitWithinReducesLargerPhotosUprightAndLeavesTheRest) {
  const TBytes Gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                      ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'};
  const struct {
    const char* Ext;
    // W and H are the size as stored in the file, before any turning.
    int W, H, Orientation;
    bool Alpha;
    // The box applies to the upright picture. Stored 64x48 with orientation 6 is 48x64 upright;
    // within 30x30 the height limits, and the width is 48 * 30 / 64 = 22.5, rounded to 23.
    int FitW, FitH;
    int WantW, WantH;  // 0: stored byte for byte
    const char* WantExt;
  } Cases[] = {
      {".jpg", 64, 48, 1, false, 32, 32, 32, 24, ".jpg"},
      {".jpg", 64, 48, 6, false, 30, 30, 23, 30, ".jpg"},   // upright 48x64, its height limits
      {".jpg", 64, 48, 1, false, 64, 48, 0, 0, nullptr},    // exactly the box
      {".jpg", 64, 48, 6, false, 64, 48, 36, 48, ".jpg"},   // 48x64 upright: taller than the box
      {".png", 64, 48, 1, true, 16, 16, 16, 12, ".png"},    // alpha kept
      {".png", 64, 48, 1, false, 16, 100, 16, 12, ".png"},  // a PNG stays PNG
      {".png", 64, 48, 1, false, 64, 64, 0, 0, nullptr},
      {".webp", 64, 48, 8, false, 24, 24, 18, 24, ".jpg"},
      {".tif", 64, 48, 1, true, 32, 32, 32, 24, ".png"},
      {".tif", 64, 48, 1, false, 100, 100, 64, 48, ".jpg"}, // converted all the same
  };
  for (const auto& C : Cases) {
    const std::string What = std::string(C.Ext) + " " + std::to_string(C.W) + "x" + std::to_string(C.H) + " o" +
                             std::to_string(C.Orientation) + " within " + std::to_string(C.FitW) + "x" + std::to_string(C.FitH);
    const bool Swap = SwapsAxes(C.Orientation);
    // The sides are swapped for quarter turns, so that StoredFor brings them back to the W x H of
    // the table.
    const TBitmap Upright = Quadrants(Swap ? C.H : C.W, Swap ? C.W : C.H, C.Alpha);
    const std::string File = Make(C.Ext, StoredFor(Upright, C.Orientation), C.Orientation, C.Alpha);
    const auto P = PreparePicture(File, {C.FitW, C.FitH, 90});
    // A null extension stands for a picture that needs no work: PreparePicture then returns
    // nothing, and the file itself is what gets stored.
    if (!C.WantExt) {
      EXPECT_FALSE(P) << What;
      continue;
    }
    ASSERT_TRUE(P) << What;
    EXPECT_EQ(P->Ext, C.WantExt) << What;
    const TBitmap Got = DecodeStored(*P);
    EXPECT_EQ(Got.Width(), C.WantW) << What;
    EXPECT_EQ(Got.Height(), C.WantH) << What;
    EXPECT_EQ(QuadrantsDiffer(Got, C.Alpha), "") << What;
  }
  // GIFs and the other kinds are never touched.
  EXPECT_FALSE(PreparePicture(Put("g.gif", Gif), {1, 1, 90}));
  // A lower quality makes a smaller file of the same photo.
  const std::string Photo = Put("photo.jpg", PhotoJpeg(400, 300));
  // At 400x300 the photo exceeds the box in both calls, so both are encoded anew at the same size
  // and only the quality sets them apart.
  const auto High = PreparePicture(Photo, {200, 200, 95}), Low = PreparePicture(Photo, {200, 200, 40});
  ASSERT_TRUE(High && Low);
  EXPECT_LT(Low->Bytes.size(), High->Bytes.size());
}

TEST_F(PictureConvert, DamagedFilesFailWithOneLine) {
  const TBitmap Picture = Quadrants(64, 48);
  TBytes WebP = WebPFile(Picture), Photo = JpegFile(Picture, 1), Png = EncodePNG(Picture, false);
  const std::string Tiff = Make(".tif", Picture, 1, false);
  std::ifstream In(Tiff, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  TBytes TiffBytes((std::istreambuf_iterator<char>(In)), {});
  const struct {
    const char* Name;
    TBytes Data;
    // WebP, TIFF and HEIC are decoded in any case, so they need no options. JPEG and PNG are
    // decoded when they have to be reduced, so their damaged cases ask for a box smaller than the
    // 64x48 picture.
    TPrepareOptions Options;
  } Cases[] = {
      {"cut.webp", TBytes(WebP.begin(), WebP.begin() + std::ptrdiff_t(WebP.size() / 2)), {}},
      {"text.webp", TBytes(100, 'x'), {}},
      {"cut.tif", TBytes(TiffBytes.begin(), TiffBytes.begin() + 40), {}},
      {"text.tiff", TBytes(100, 'x'), {}},
      {"text.heic", TBytes(100, 'x'), {}},
      {"empty.webp", TBytes(), {}},
      {"cut.jpg", TBytes(Photo.begin(), Photo.begin() + 120), {16, 16, 90}},
      {"cut.png", TBytes(Png.begin(), Png.begin() + 40), {16, 16, 90}},
  };
  for (const auto& C : Cases) {
    const std::string File = Put(C.Name, C.Data);
    try {
      PreparePicture(File, C.Options);
      ADD_FAILURE() << C.Name << " was taken";
    } catch (const Exception& E) {
      const std::string Message = E.what();
      EXPECT_FALSE(Message.empty()) << C.Name;
      // The message must stay on one line because the tool prints it as its single line of error
      // output.
      EXPECT_EQ(Message.find('\n'), std::string::npos) << C.Name << ": " << Message;
    }
  }
  EXPECT_THROW(PreparePicture(Path("missing.webp"), {}), Exception);
}

// The smaller of the two ratios decides, and it never enlarges. For 6000x4000 in 3840x2160 they
// are 0.64 and 0.54, so the result is 3240x2160. The other side is rounded (3 * 4 / 5 = 2.4 gives
// 2) but stays at least 1, as 10000x1 shows.
TEST(FitWithin, ProportionsKeptTheLimitingSideExact) {
  const struct {
    int W, H, BoxW, BoxH, WantW, WantH;
  } Cases[] = {
      {6000, 4000, 3840, 2160, 3240, 2160}, {4000, 6000, 3840, 2160, 1440, 2160},
      {3840, 2160, 3840, 2160, 3840, 2160}, {8000, 2000, 3840, 2160, 3840, 960},
      {10000, 1, 100, 100, 100, 1},         {1, 10000, 100, 100, 1, 100},
      {5, 3, 4, 4, 4, 2},                   {100, 50, 3840, 2160, 100, 50},
  };
  for (const auto& C : Cases) {
    int W = 0, H = 0;
    FitWithin(C.W, C.H, C.BoxW, C.BoxH, W, H);
    EXPECT_EQ(W, C.WantW) << C.W << "x" << C.H;
    EXPECT_EQ(H, C.WantH) << C.W << "x" << C.H;
  }
}

// Both sides must be plain numbers from 1 up with one "x" of either case between them; signs,
// blanks and a third number are refused, and so is a side of 70000.
TEST(FitWithin, SizesAsTyped) {
  const struct {
    const char* Text;
    bool Ok;
    int W, H;
  } Cases[] = {
      {"3840x2160", true, 3840, 2160}, {"1920X1080", true, 1920, 1080}, {"1x1", true, 1, 1},
      {"0x10", false, 0, 0},           {"x10", false, 0, 0},            {"10x", false, 0, 0},
      {"70000x10", false, 0, 0},       {"-1x5", false, 0, 0},           {"10x10x10", false, 0, 0},
      {"3840 x 2160", false, 0, 0},    {"", false, 0, 0},
  };
  for (const auto& C : Cases) {
    int W = 0, H = 0;
    EXPECT_EQ(ParseFitSize(C.Text, W, H), C.Ok) << C.Text;
    // The sides are compared only after success, so nothing is promised about them when the text
    // is refused.
    if (C.Ok) {
      EXPECT_EQ(std::pair(W, H), std::pair(C.W, C.H)) << C.Text;
    }
  }
}

// Through the tool: converted kinds are stored as the saver reads them, --fit-within and
// --quality reach the conversion, a damaged picture names its file.
TEST_F(PictureConvert, BuildStoresWhatTheSaverReads) {
  const std::string Stub = Put("stub.scr", [] {
    const std::string S = GuiProgramStub(4096);
    return TBytes(S.begin(), S.end());
  }());
  const std::string WebP = Make(".webp", Quadrants(64, 48, true), 1, true);
  // Upright this is 48x64, so the box of 32x32 makes it 24x32, a size that none of the other
  // pictures gets and that can be looked for in the listing.
  const std::string Tiff = Make(".tif", StoredFor(Quadrants(48, 64), 6), 6, false);
  const std::string Photo = Make(".jpg", Quadrants(64, 48), 1, false);
  // Runs the tool through the shell and returns its exit code and its error output. Every run
  // names the same output file, so the result of the first has to be examined before the next one
  // starts.
  const auto Run = [&](const std::string& Args) {
    const std::string Cmd = std::string(SSPACK) + " build --stub '" + Stub + "' -o '" + Path("out.scr") + "' " + Args +
                            " >'" + Path("out.txt") + "' 2>'" + Path("err.txt") + "'";
    const int Status = std::system(Cmd.c_str());
    std::ifstream Err(Path("err.txt"));
    return std::pair(WEXITSTATUS(Status), std::string((std::istreambuf_iterator<char>(Err)), {}));
  };
  const std::string Small = Make(".png", Quadrants(16, 12), 1, false);  // within the box: stored as given
  auto [Code, Err] = Run("'" + WebP + "' '" + Tiff + "' '" + Photo + "' '" + Small + "' --fit-within 32x32 --quality 80");
  ASSERT_EQ(Code, 0) << Err;
  // The WebP, the TIFF and the JPEG count; the small PNG already fits the box and is left as it
  // is.
  EXPECT_NE(Err.find("3 pictures converted or reduced"), std::string::npos) << Err;
  const std::string Info = std::string(SSPACK) + " info '" + Path("out.scr") + "' >'" + Path("info.txt") + "'";
  ASSERT_EQ(std::system(Info.c_str()), 0);
  std::ifstream In(Path("info.txt"));
  const std::string Text((std::istreambuf_iterator<char>(In)), {});
  EXPECT_NE(Text.find(".png, PNG 32x24"), std::string::npos) << Text;
  EXPECT_NE(Text.find(".jpg, JPEG 24x32"), std::string::npos) << Text;
  EXPECT_NE(Text.find(".jpg, JPEG 32x24"), std::string::npos) << Text;
  // What the conversions saved, in all and for each picture made anew.
  EXPECT_NE(Text.find("\nconverted:      3 of 4 pictures, "), std::string::npos) << Text;
  // The number is the size of the source file, so this also checks that OriginalSize travels
  // through the built file to the listing.
  EXPECT_NE(Text.find(".png, PNG 32x24, made from " + std::to_string(fs::file_size(WebP)) + " bytes\n"),
            std::string::npos) << Text;
  // The line end right after the size is the point: a picture stored as given has no "made from"
  // part.
  EXPECT_NE(Text.find(".png, PNG 16x12\n"), std::string::npos) << Text;

  const std::string Broken = Put("broken.webp", TBytes(64, 'x'));
  // No box is given this time, so the photo passes untouched and the broken WebP alone makes the
  // build fail.
  std::tie(Code, Err) = Run("'" + Photo + "' '" + Broken + "'");
  EXPECT_EQ(Code, 1);
  EXPECT_NE(Err.find("picture " + Broken + ": not a readable WebP picture"), std::string::npos) << Err;
  for (const char* Bad : {"--quality 0", "--quality 101", "--fit-within 0x5", "--fit-within big"}) {
    std::tie(Code, Err) = Run(std::string(Bad) + " '" + Photo + "'");
    EXPECT_EQ(Code, 1) << Bad;
    // Exactly one line end means a single message, without a usage text or a second complaint
    // after it.
    EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Bad << ": " << Err;
  }
}

}  // namespace
