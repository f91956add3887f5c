// JPEG through libjpeg: the same pixels as djpeg for files made by real encoders, libjpeg's own
// messages for damaged data, and DCT-scaled decoding that still looks right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestImages.h"
#include "graphics/Compositor.h"
#include "graphics/JPEGImage.h"
#include "rtl/SysUtils.h"
#include "tests/support/SyntheticJpeg.h"

namespace fs = std::filesystem;

namespace {

// A picture with smooth areas, hard edges and saturated colours, so that colour conversion,
// upsampling and the edges of partial blocks all show.
void WriteSourcePPM(const fs::path& File, int W, int H) {
  std::ofstream Out(File, std::ios::binary);
  Out << "P6\n" << W << " " << H << "\n255\n";
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const bool Box = X > W / 3 && X < W / 2 && Y > H / 4 && Y < H * 3 / 4;
      Out.put(char(Box ? 250 : X * 255 / W));
      Out.put(char(Box ? 20 : Y * 255 / H));
      Out.put(char(((X / 4 + Y / 4) % 2) ? 200 : 40));
    }
}

// A binary PGM or PPM (djpeg's output) as a bitmap.
TBitmap ReadPNM(const std::string& Bytes) {
  std::istringstream In(Bytes);
  std::string Magic;
  int W = 0, H = 0, Max = 0;
  In >> Magic >> W >> H >> Max;
  In.get();
  const int Channels = Magic == "P6" ? 3 : 1;
  TBitmap Out(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      unsigned char C[3];
      In.read(reinterpret_cast<char*>(C), Channels);
      Out.Pixel(X, Y) = Channels == 3 ? PixelRGB(C[0], C[1], C[2]) : PixelRGB(C[0], C[0], C[0]);
    }
  return Out;
}

std::string CommandOutput(const std::string& Command) {
  std::string Out;
  FILE* P = popen(Command.c_str(), "r");
  if (!P) return Out;
  char Buf[65536];
  for (std::size_t N; (N = fread(Buf, 1, sizeof Buf, P)) > 0;) Out.append(Buf, N);
  pclose(P);
  return Out;
}

// Adobe's YCCK form, which no command-line encoder here writes: made with libjpeg itself from
// inverted CMYK samples, as Adobe stores them.
void WriteYcckJpeg(const fs::path& File, int W, int H) {
  const auto Bytes = SyntheticJpeg(W, H, [&](int Y, std::uint8_t* Row) {
    for (int X = 0; X < W; ++X) {
      Row[4 * X] = std::uint8_t(255 - X * 4);
      Row[4 * X + 1] = std::uint8_t(255 - Y * 5);
      Row[4 * X + 2] = std::uint8_t((X + Y) % 2 ? 60 : 220);
      Row[4 * X + 3] = std::uint8_t(200 + X % 50);
    }
  }, {.Quality = 90, .Samples = TJpegSamples::CMYKAsYCCK});
  std::ofstream(File, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

class JPEG : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = fs::temp_directory_path() / ("jpeg_test_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    WriteSourcePPM(Dir / "src.ppm", 61, 45);
    const std::string S = (Dir / "src.ppm").string(), D = Dir.string() + "/";
    ASSERT_EQ(std::system(("convert " + S + " -quality 85 " + D + "baseline.jpg").c_str()), 0);
    ASSERT_EQ(std::system(("cjpeg -progressive " + S + " > " + D + "progressive.jpg").c_str()), 0);
    ASSERT_EQ(std::system(("cjpeg -grayscale " + S + " > " + D + "grayscale.jpg").c_str()), 0);
    ASSERT_EQ(std::system(("cjpeg -sample 1x1 -quality 95 " + S + " > " + D + "444.jpg").c_str()), 0);
    ASSERT_EQ(std::system(("convert " + S + " -colorspace CMYK " + D + "cmyk.jpg").c_str()), 0);
    WriteYcckJpeg(Dir / "ycck.jpg", 61, 45);
  }
  static void TearDownTestSuite() { fs::remove_all(Dir); }
  static std::string File(const std::string& Name) { return (Dir / Name).string(); }
  static fs::path Dir;
};
fs::path JPEG::Dir;

TEST_F(JPEG, DecodesAsDjpegDoesPixelForPixel) {
  for (const char* Name : {"baseline.jpg", "progressive.jpg", "grayscale.jpg", "444.jpg",
                           "cmyk.jpg", "ycck.jpg"}) {
    SCOPED_TRACE(Name);
    const TBitmap Expected = ReadPNM(CommandOutput("djpeg -pnm " + File(Name)));
    ASSERT_EQ(Expected.Width(), 61);
    const TBitmap Got = DecodeJPEG(ReadBytes(File(Name)));
    EXPECT_EQ(FirstDifference(Got, Expected, true), "");
  }
}

TEST_F(JPEG, DamagedDataFailsWithLibjpegsMessage) {
  const std::vector<std::uint8_t> Good = ReadBytes(File("baseline.jpg"));
  std::vector<std::uint8_t> Cut(Good.begin(), Good.begin() + std::ptrdiff_t(Good.size() / 2));
  std::vector<std::uint8_t> NoJpeg = {'B', 'M', 0, 0, 0};
  std::vector<std::uint8_t> HeaderOnly(Good.begin(), Good.begin() + 20);
  const std::pair<std::vector<std::uint8_t>, std::string> Cases[] = {
      {Cut, "Premature end of JPEG file"},
      {NoJpeg, "Not a JPEG file: starts with 0x42 0x4d"},
      {HeaderOnly, "Premature end of JPEG file"},
      {{}, "Empty input file"},
  };
  for (const auto& [Data, Message] : Cases) {
    try {
      DecodeJPEG(Data);
      ADD_FAILURE() << Message;
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), Message);
    }
  }
}

// The picture knows its size from the header at once; a damaged body fails at the first draw.
TEST_F(JPEG, GraphicDecodesOnFirstDraw) {
  std::vector<std::uint8_t> Data = ReadBytes(File("baseline.jpg"));
  TJPEGImage Image;
  Image.LoadFromStream(Data);
  EXPECT_EQ(Image.Width(), 61);
  EXPECT_EQ(Image.Height(), 45);
  TBitmap Target(61, 45, kUnpainted);
  Target.Canvas().Draw(0, 0, Image);
  EXPECT_EQ(FirstDifference(Target, DecodeJPEG(Data), true), "");

  Data.resize(Data.size() - 40);
  TJPEGImage Damaged;
  Damaged.LoadFromStream(Data);
  EXPECT_THROW(Target.Canvas().Draw(0, 0, Damaged), EInvalidGraphic);
  EXPECT_THROW(TJPEGImage().LoadFromStream(std::vector<std::uint8_t>{1, 2, 3}), EInvalidGraphic);
}

TEST(JPEGScaling, ScaleIsTheSmallestThatStillCoversTheTargetOrTheFasterHalf) {
  struct {
    int W, H, TW, TH, Expected;
  } Cases[] = {
      {6000, 4000, 1920, 1080, 4},  // 3/8 would do (2250 x 1500), but 4/8 decodes faster
      {6000, 4000, 1500, 1000, 2},
      {6000, 4000, 640, 480, 1},
      {6000, 4000, 3001, 1000, 5},  // a half is 3000 wide
      {100, 100, 50, 50, 4},
      {101, 99, 51, 50, 4},         // ceil(101 / 2) = 51, ceil(99 / 2) = 50
      {101, 99, 52, 50, 5},
      {800, 600, 1920, 1080, 8},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(JPEGScaleFor(C.W, C.H, C.TW, C.TH), C.Expected) << C.W << "x" << C.H << " -> "
                                                                     << C.TW << "x" << C.TH;
}

TEST_F(JPEG, ScaledDecodeLooksLikeTheFullDecodeScaledDown) {
  // A photograph-like picture: what the scaled path is for.
  ASSERT_EQ(std::system(("convert -seed 7 -size 640x480 plasma:fractal -blur 0x2 -quality 90 " +
                         File("large.jpg")).c_str()), 0);
  const std::vector<std::uint8_t> Data = ReadBytes(File("large.jpg"));
  const TBitmap Full = DecodeJPEG(Data);
  for (int M : {1, 2, 3, 4}) {
    const TBitmap Reduced = DecodeJPEG(Data, M);
    ASSERT_EQ(Reduced.Width(), 640 * M / 8);
    ASSERT_EQ(Reduced.Height(), 480 * M / 8);
    const TBitmap Reference = Resample(Full, Reduced.Width(), Reduced.Height());
    const int W = Reduced.Width(), H = Reduced.Height();
    double Error = 0;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X)
        for (int Shift : {0, 8, 16})
          Error += std::abs(int(Reduced.Pixel(X, Y) >> Shift & 0xFF) -
                            int(Reference.Pixel(X, Y) >> Shift & 0xFF));
    EXPECT_LT(Error / (W * H * 3), 1.5) << M << "/8";
  }
}

}  // namespace

namespace {

// The filter that takes a decode at M/8 on to its view: the half size is made of the means of
// 2 x 2 pixels, which the sharper one makes up for.
TResampleFilter FilterAt(int M) {
  return M == 4 ? TResampleFilter::WindowedSincOverMeans : TResampleFilter::WindowedSinc;
}

TEST_F(JPEG, DecodeToSizeStreamsTheSameRowsAsDecodingThenResampling) {
  ASSERT_EQ(std::system(("convert -seed 9 -size 333x251 plasma:fractal -quality 80 " +
                         File("odd.jpg")).c_str()), 0);
  ASSERT_EQ(std::system(("convert " + File("odd.jpg") + " -colorspace CMYK " +
                         File("oddcmyk.jpg")).c_str()), 0);
  for (const char* Name : {"odd.jpg", "oddcmyk.jpg"}) {
    const std::vector<std::uint8_t> Data = ReadBytes(File(Name));
    for (auto [W, H] : {std::pair{100, 70}, std::pair{160, 125}, std::pair{40, 40}, std::pair{200, 150}}) {
      const int M = JPEGScaleFor(333, 251, W, H);
      EXPECT_EQ(FirstDifference(DecodeJPEGToSize(Data, W, H),
                                Resample(DecodeJPEG(Data, M), W, H, TRect{0, 0, W, H}, FilterAt(M))),
                "")
          << Name << " " << W << "x" << H;
    }
  }
}

// Plasma with a few hard edges, 480 x 360; empty when ImageMagick cannot make it.
std::vector<std::uint8_t> Photo480x360() {
  const fs::path Name = fs::temp_directory_path() / ("jpeg-photo-" + std::to_string(::getpid()) + ".jpg");
  const int Status = std::system(("convert -seed 4 -size 480x360 plasma:fractal -stroke black -strokewidth 2 -draw "
                                  "'line 20,30 400,60 circle 240,180 300,200' -quality 92 '" + Name.string() + "'").c_str());
  std::vector<std::uint8_t> Data = Status == 0 ? ReadBytes(Name.string()) : std::vector<std::uint8_t>();
  fs::remove(Name);
  return Data;
}

// A half-size decode is the means of 2 x 2 pixels, softer than the picture reduced whole: the view
// made from it comes closer to the full decode reduced by the same filter than the plain filter
// does (at 0.3 and 0.36, where a half leaves the filter 0.6 and 0.72).
TEST_F(JPEG, AHalfSizeDecodeIsSharpenedTowardTheFullDecodeReduced) {
  const std::vector<std::uint8_t> Data = Photo480x360();
  ASSERT_FALSE(Data.empty());
  const TBitmap Full = DecodeJPEG(Data), Half = DecodeJPEG(Data, 4);
  for (auto [W, H] : {std::pair{173, 130}, std::pair{144, 108}}) {
    ASSERT_EQ(JPEGScaleFor(480, 360, W, H), 4);
    const TBitmap Reference = Resample(Full, W, H);
    auto Error = [&](const TBitmap& B) {
      double E = 0;
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
          const int D = int(B.Pixel(X, Y) >> 8 & 0xFF) - int(Reference.Pixel(X, Y) >> 8 & 0xFF);
          E += D * D;
        }
      return E;
    };
    const double Plain = Error(Resample(Half, W, H)), Shown = Error(DecodeJPEGToSize(Data, W, H));
    EXPECT_LT(Shown, 0.95 * Plain) << W << "x" << H;
  }
}

// Fit and fill views are the decode at the view's scale, the fill's part of it cut out, taken on
// by the filter that scale asks for.
TEST_F(JPEG, ViewsFilterTheScaledDecodeAsItsScaleAsks) {
  const std::vector<std::uint8_t> Data = Photo480x360();
  ASSERT_FALSE(Data.empty());
  struct {
    int W, H;
    TSizeMode Mode;
    int Eighths;
  } Cases[] = {{200, 100, smFit, 4}, {280, 210, smFit, 5}, {150, 150, smFill, 4}, {300, 120, smFill, 5}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H) + " " + SizeModeName(C.Mode));
    const TRect Placed = PlacementRect(480, 360, C.W, C.H, C.Mode);
    ASSERT_EQ(JPEGScaleFor(480, 360, Placed.Width(), Placed.Height()), C.Eighths);
    const TBitmap Scaled = DecodeJPEG(Data, C.Eighths);
    TBitmap Expected;
    if (C.Mode == smFit) {
      Expected = Resample(Scaled, Placed.Width(), Placed.Height(), TRect{0, 0, Placed.Width(), Placed.Height()},
                          FilterAt(C.Eighths));
    } else {
      const TRect Part = FillSourceRect(Scaled.Width(), Scaled.Height(), C.W, C.H);
      TBitmap Cut(Part.Width(), Part.Height());
      Cut.Canvas().CopyRect(TRect{0, 0, Part.Width(), Part.Height()}, Scaled, Part);
      Expected = Resample(Cut, C.W, C.H, TRect{0, 0, C.W, C.H}, FilterAt(C.Eighths));
    }
    const TPreparedView Got = PrepareView(nullptr, LoadPictureFile(TPictureBytes::Borrow(Data), "jpg"), C.W, C.H, C.Mode);
    EXPECT_EQ(FirstDifference(Got.View.Image, Expected), "");
  }
}

// A JPEG whose body is damaged fails at the draw, after the display bitmap was resized: the
// previous picture stays where the sizes overlap, the rest is white.
TEST_F(JPEG, DamagedJpegLeavesTheResizedDisplayBitmap) {
  std::vector<std::uint8_t> Data = ReadBytes(File("baseline.jpg"));  // 61 x 45
  Data.resize(Data.size() - 60);
  for (bool Stretch : {false, true}) {
    SCOPED_TRACE(Stretch ? "stretched" : "centred");
    TPictureView View;
    View.SetViewSize(20, 15);
    View.SetStretch(Stretch);
    View.ShowPicture(TBitmap(30, 50, 0xFF0000FFu));
    TJPEGImage Damaged;
    Damaged.LoadFromStream(Data);
    EXPECT_THROW(View.ShowPicture(Damaged), EInvalidGraphic);
    const TBitmap B = View.DisplayBitmap();
    ASSERT_EQ(B.Width(), 61);
    ASSERT_EQ(B.Height(), 45);
    EXPECT_EQ(B.Pixel(29, 44), 0xFF0000FFu);
    EXPECT_EQ(B.Pixel(30, 0), 0xFFFFFFFFu);
  }
}

// A JPEG only ever seen stretched down is decoded small; a later transparent picture still
// finds the full-size pixels under it.
TEST_F(JPEG, StretchedViewDecodesSmallAndFullSizeWhenALaterPictureNeedsIt) {
  ASSERT_EQ(std::system(("convert -seed 3 -size 640x480 plasma:fractal -quality 90 " +
                         File("view.jpg")).c_str()), 0);
  const std::vector<std::uint8_t> Data = ReadBytes(File("view.jpg"));
  TJPEGImage Image;
  Image.LoadFromStream(Data);
  TPictureView View;
  View.SetViewSize(100, 80);
  View.SetStretch(true);
  View.ShowPicture(Image);
  EXPECT_EQ(View.DisplayWidth(), 640);
  const TBitmap Full = DecodeJPEG(Data);
  const TBitmap Expected = Resample(Full, 100, 80);
  const TBitmap& Got = View.ViewImage().Image;
  ASSERT_EQ(Got.Width(), 100);
  double Error = 0;
  for (int Y = 0; Y < 80; ++Y)
    for (int X = 0; X < 100; ++X)
      for (int Shift : {0, 8, 16})
        Error += std::abs(int(Got.Pixel(X, Y) >> Shift & 0xFF) -
                          int(Expected.Pixel(X, Y) >> Shift & 0xFF));
  EXPECT_LT(Error / (100 * 80 * 3), 1.5);

  TBitmap Clear(10, 10);  // white, keyed by its white bottom-left pixel: paints nothing
  Clear.Transparent = true;
  View.ShowPicture(Clear);
  TBitmap Corner(10, 10);
  Corner.Canvas().Draw(0, 0, Full);
  EXPECT_EQ(FirstDifference(View.DisplayBitmap(), Corner), "");
}

}  // namespace

namespace {

// Only what is shown is decoded: a window at the picture's own size is exactly that part of the
// full decode, whatever the sampling, the scan order or the colour model; a scaled window is
// that part of the scaled picture; from a piece of a file as from memory.
TEST_F(JPEG, WindowsDecodeExactlyThePartTheyShow) {
  const char* Options[] = {"-sampling-factor 2x2", "-sampling-factor 2x1", "-sampling-factor 1x1",
                           "-interlace Plane", "-colorspace CMYK"};
  int N = 0;
  for (const char* Option : Options) {
    SCOPED_TRACE(Option);
    const std::string Name = File("crop" + std::to_string(N++) + ".jpg");
    ASSERT_EQ(std::system(("convert -seed 5 -size 203x157 plasma:fractal " + std::string(Option) +
                           " -quality 85 " + Name).c_str()), 0);
    const std::vector<std::uint8_t> Data = ReadBytes(Name);
    const TBitmap Full = DecodeJPEG(Data);
    for (const TRect& R : {TRect{0, 0, 203, 157}, TRect{37, 21, 140, 100}, TRect{1, 150, 202, 157},
                           TRect{190, 0, 203, 9}}) {
      SCOPED_TRACE(std::to_string(R.Left) + "," + std::to_string(R.Top));
      TBitmap Part(R.Width(), R.Height());
      Part.Canvas().CopyRect(TRect{0, 0, R.Width(), R.Height()}, Full, R);
      EXPECT_EQ(FirstDifference(DecodeJPEGView(TPictureBytes::Borrow(Data), 203, 157, R), Part), "");
      const TPictureBytes Piece(Name, 0, std::int64_t(Data.size()));
      EXPECT_EQ(FirstDifference(DecodeJPEGView(Piece, 203, 157, R), Part), "");
      const TRect Small{R.Left / 3, R.Top / 3, (R.Right + 2) / 3, (R.Bottom + 2) / 3};
      const int M = JPEGScaleFor(203, 157, 68, 53);
      const TBitmap Scaled = Resample(DecodeJPEG(Data, M), 68, 53, Small, FilterAt(M));
      EXPECT_EQ(FirstDifference(DecodeJPEGView(Piece, 68, 53, Small), Scaled), "");
    }
  }
}

// A big decode resamples on a second thread: the same pixels as one thread gives.
TEST_F(JPEG, ABigScaledViewIsTheScaledPicture) {
  ASSERT_EQ(std::system(("convert -size 2400x1800 gradient:red-blue -swirl 300 -quality 85 " +
                         File("big.jpg")).c_str()), 0);
  const std::vector<std::uint8_t> Data = ReadBytes(File("big.jpg"));
  const TRect Window{0, 0, 1000, 700};
  ASSERT_EQ(JPEGScaleFor(2400, 1800, 1000, 700), 4);
  EXPECT_EQ(FirstDifference(DecodeJPEGView(TPictureBytes::Borrow(Data), 1000, 700, Window),
                            Resample(DecodeJPEG(Data, 4), 1000, 700, Window, FilterAt(4))), "");
}

TEST_F(JPEG, ADecodeStopsWhenAskedTo) {
  const std::vector<std::uint8_t> Data = ReadBytes(File("baseline.jpg"));
  const std::atomic<bool> Stop{true};
  EXPECT_THROW(DecodeJPEGView(TPictureBytes::Borrow(Data), 61, 45, TRect{0, 0, 61, 45}, &Stop),
               EPictureCancelled);
}

// A stop that comes while the rows flow ends the decode within a strip or two, whatever the
// machine's speed: the sink asks for it at the first row it is given.
TEST_F(JPEG, ADecodeStopsWithinAFewRowsOfTheStop) {
  const std::vector<std::uint8_t> Data = PhotoJpeg(512, 1024);
  struct TStoppingSink : TRowSink {
    std::atomic<bool> Stop{false};
    int Rows = 0;
    int Top() const noexcept override { return 0; }
    int Bottom() const noexcept override { return 1024; }
    void Row(int, const TPixel*) noexcept override {
      ++Rows;
      Stop.store(true);
    }
  } Sink;
  TRowRequest Request;
  Request.Cancel = &Sink.Stop;
  const TPictureSourcePtr Source = JPEGSource(TPictureBytes::Borrow(Data));
  EXPECT_THROW(Source->Rows(Sink, Request), EPictureCancelled);
  EXPECT_GT(Sink.Rows, 0);
  EXPECT_LE(Sink.Rows, 64);
}

}  // namespace
