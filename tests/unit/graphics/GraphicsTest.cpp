// The bitmap, canvas and picture loader as the slideshow and the GIF reader rely on them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "TestImages.h"
#include "graphics/Graphics.h"
#include "rtl/SysUtils.h"

namespace {

// Checks resizing, drawing and loading by reading pixels back and comparing them with a formula or
// with fixed colours. PatternAt computes a pixel from its coordinates and Pattern fills a bitmap
// with it, so an expected value after a move is the same formula with shifted arguments. The
// file-based tests copy suite images into a temporary directory under a chosen name, which lets
// the extension vary independently of the content. Formats are registered through static TPicture
// functions and nothing here removes them, so a registration outlasts the test that made it.
constexpr TPixel White = 0xFFFFFFFFu, Red = 0xFFFF0000u, Green = 0xFF00FF00u,
                 Blue = 0xFF0000FFu;

// Pixel (x, y) of a pattern that differs everywhere.
TPixel PatternAt(int X, int Y) { return kOpaque | TPixel(X + 1) << 8 | TPixel(Y + 1); }

// Pixels stay distinct while H is at most 255: Y + 1 then fits in the low byte and cannot run into
// the X part above it.
TBitmap Pattern(int W, int H) {
  TBitmap B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) B.Pixel(X, Y) = PatternAt(X, Y);
  return B;
}

struct TResizeCase {
  int OldW, OldH, NewW, NewH;
};

class BitmapResize : public testing::TestWithParam<TResizeCase> {};

TEST_P(BitmapResize, FillsWhiteAndKeepsTheTopLeftOverlap) {
  const TResizeCase C = GetParam();
  TBitmap B = Pattern(C.OldW, C.OldH);
  // For {5,2,3,6} the bitmap passes through 3x2, for {3,6,5,2} through 5x6. From 0x0, the new
  // width has to survive while the height is still 0.
  B.SetWidth(C.NewW);
  B.SetHeight(C.NewH);
  ASSERT_EQ(B.Width(), C.NewW);
  ASSERT_EQ(B.Height(), C.NewH);
  for (int Y = 0; Y < C.NewH; ++Y)
    for (int X = 0; X < C.NewW; ++X) {
      // A pixel survives only if it lies inside the old size on both axes: {5,2,3,6} keeps rows 0
      // and 1, and rows 2 to 5 must be white. With a new width of 0 the loop checks nothing beyond
      // the dimensions.
      const bool Kept = X < C.OldW && Y < C.OldH;
      ASSERT_EQ(B.Pixel(X, Y), Kept ? PatternAt(X, Y) : White) << X << "," << Y;
    }
}

// Setting width then height passes through an intermediate size; what the second step keeps
// must still be the old pixels, also when one axis shrinks and the other grows.
INSTANTIATE_TEST_SUITE_P(Sizes, BitmapResize,
                         testing::Values(TResizeCase{0, 0, 3, 2}, TResizeCase{4, 3, 2, 2},
                                         TResizeCase{2, 2, 5, 4}, TResizeCase{5, 2, 3, 6},
                                         TResizeCase{3, 6, 5, 2}, TResizeCase{3, 3, 0, 3}));

TEST(Canvas, DrawOfAnEmptyGraphicPaintsNothing) {
  TBitmap Target(3, 3, Red);
  TBitmap Empty;
  Target.Canvas().Draw(0, 0, Empty);
  // A 0x0 source has no pixel to sample, so even a stretch across the whole target must leave it
  // red.
  Target.Canvas().StretchDraw(Rect(0, 0, 3, 3), Empty);
  EXPECT_EQ(FirstDifference(Target, TBitmap(3, 3, Red)), "");
}

TEST(Canvas, DrawPlacesTheGraphicAtItsNaturalSizeAndClips) {
  TBitmap Target(4, 4, White);
  Target.Canvas().Draw(2, -1, Pattern(3, 3));
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) {
      // Drawn at (2, -1), source row 0 falls above the target and source column 2 beyond its right
      // edge. Target pixel (2, 0) therefore shows source pixel (0, 1).
      const bool Inside = X >= 2 && Y <= 1;
      EXPECT_EQ(Target.Pixel(X, Y), Inside ? PatternAt(X - 2, Y + 1) : White) << X << "," << Y;
    }
}

TEST(Canvas, StretchDrawScalesByNearestPixel) {
  TBitmap Target(4, 2, White);
  // Two source columns spread over four: target columns 0 and 1 take source column 0, columns 2
  // and 3 take column 1, and both rows repeat the single source row.
  Target.Canvas().StretchDraw(Rect(0, 0, 4, 2), Pattern(2, 1));
  EXPECT_EQ(Target.Pixel(0, 0), PatternAt(0, 0));
  EXPECT_EQ(Target.Pixel(1, 1), PatternAt(0, 0));
  EXPECT_EQ(Target.Pixel(2, 0), PatternAt(1, 0));
  EXPECT_EQ(Target.Pixel(3, 1), PatternAt(1, 0));
}

// Keyed by colour: two source pixels of the key colour (as two palette entries of the same
// colour would give) both leave the destination alone, stretched or not.
TEST(Canvas, DrawKeyedKeepsTheDestinationUnderKeyColouredPixels) {
  TBitmap Source(2, 2);
  Source.Pixel(0, 0) = Red;
  Source.Pixel(1, 0) = Green;
  Source.Pixel(0, 1) = Green;
  Source.Pixel(1, 1) = Blue;
  for (int Scale : {1, 2}) {
    TBitmap Target(2 * Scale, 2 * Scale, White);
    Target.Canvas().DrawKeyed(Rect(0, 0, 2 * Scale, 2 * Scale), Source, Rect(0, 0, 2, 2),
                              ColorFromRGB(0, 255, 0));
    for (int Y = 0; Y < 2 * Scale; ++Y)
      for (int X = 0; X < 2 * Scale; ++X) {
        // Integer division finds the source pixel: at scale 2, target columns 0 and 1 both map to
        // source column 0.
        const TPixel S = Source.Pixel(X / Scale, Y / Scale);
        EXPECT_EQ(Target.Pixel(X, Y), S == Green ? White : S) << Scale << ":" << X << "," << Y;
      }
  }
}

// A transparent bitmap is keyed by its bottom-left pixel, a monochrome one by white.
TEST(Canvas, TransparentBitmapKeys) {
  TBitmap Source(2, 1);
  Source.Pixel(0, 0) = Red;
  Source.Pixel(1, 0) = White;
  // With a single row, the bottom-left pixel is (0, 0), so red becomes the key and the blue target
  // shows through there.
  Source.Transparent = true;
  TBitmap Target(2, 1, Blue);
  Target.Canvas().Draw(0, 0, Source);
  EXPECT_EQ(Target.Pixel(0, 0), Blue);
  EXPECT_EQ(Target.Pixel(1, 0), White);

  Source.SetMonochrome(true);
  // The first draw left white at (1, 0); without refilling, the check that the white pixel is now
  // skipped could not see blue.
  Target.Fill(Blue);
  Target.Canvas().Draw(0, 0, Source);
  EXPECT_EQ(Target.Pixel(0, 0), Red);
  EXPECT_EQ(Target.Pixel(1, 0), Blue);
}

TEST(Canvas, DrawBlendedSkipsAlphaZeroAndBlendsPartialAlpha) {
  TBitmap Source(3, 1);
  // Alpha 0 with a red colour part: the red must not leak into the target.
  Source.Pixel(0, 0) = 0x00FF0000u;
  // White at alpha 0x80 over black gives 255 * 128 / 255 = 128, hence 0x80 in each channel, and
  // the result stays opaque.
  Source.Pixel(1, 0) = 0x80FFFFFFu;
  Source.Pixel(2, 0) = Red;
  TBitmap Target(3, 1, 0xFF000000u);
  Target.Canvas().DrawBlended(Rect(0, 0, 3, 1), Source, Rect(0, 0, 3, 1));
  EXPECT_EQ(Target.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(Target.Pixel(1, 0), 0xFF808080u);
  EXPECT_EQ(Target.Pixel(2, 0), Red);
}

TEST(Picture, ExtensionIsTheTextBehindTheLastDotOfTheName) {
  // Dots in a directory part don't count, with either slash as separator, and the extension keeps
  // its case.
  const std::pair<const char*, const char*> Cases[] = {
      {"a.bmp", "bmp"}, {"x.tar.JPG", "JPG"}, {"dir.d/file", ""},
      {"file.", ""},    {"C:\\p.q\\r", ""},   {"noext", ""}};
  for (auto [Name, Ext] : Cases) EXPECT_EQ(TPicture::ExtensionOf(Name), Ext) << Name;
}

class PictureFiles : public testing::Test {
 protected:
  void SetUp() override {
    RegisterGraphicFormats();
    // The process id keeps test processes running at the same time out of each other's directory.
    Dir = std::filesystem::temp_directory_path() /
          ("graphics_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::string Copy(const std::string& From, const std::string& Name) {
    const auto To = Dir / Name;
    std::filesystem::copy_file(From, To, std::filesystem::copy_options::overwrite_existing);
    // The suites are read-only; a read-only copy could not be deleted on Windows.
    std::filesystem::permissions(To, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
    return To.string();
  }
  std::filesystem::path Dir;
};

TEST_F(PictureFiles, UnknownExtensionFailsWithItsName) {
  TPicture P;
  // The content is a BMP file both times, so only the name can cause the failure. Without an
  // extension the message ends in "(.)".
  for (auto [Name, Ext] : {std::pair{"pic.xyz", "xyz"}, std::pair{"pic", ""}}) {
    try {
      P.LoadFromFile(Copy(TestData("bmpsuite/g/pal1.bmp"), Name));
      ADD_FAILURE() << Name;
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), std::string("Unknown picture file extension (.") + Ext + ")");
    }
  }
  EXPECT_EQ(P.Graphic(), nullptr);
}

TEST_F(PictureFiles, ExtensionChoosesTheDecoderWithoutRegardToCase) {
  TPicture P;
  P.LoadFromFile(Copy(TestData("bmpsuite/g/pal8.bmp"), "pic.BmP"));
  ASSERT_NE(dynamic_cast<TBitmap*>(P.Graphic()), nullptr);
  EXPECT_EQ(P.Width(), 127);
  EXPECT_EQ(P.Height(), 64);
  for (const char* Ext : {"bmp", "ico", "wmf", "emf", "jpg", "jpeg", "JPEG"})
    EXPECT_TRUE(TPicture::IsRegistered(Ext)) << Ext;
}

TEST_F(PictureFiles, DamagedDataFailsWithTheDecodersMessageAndKeepsTheOldGraphic) {
  TPicture P;
  P.LoadFromFile(Copy(TestData("bmpsuite/g/pal8.bmp"), "good.bmp"));
  TGraphic* Old = P.Graphic();
  EXPECT_THROW(P.LoadFromFile(Copy(TestData("bmpsuite/b/shortfile.bmp"), "bad.bmp")),
               EInvalidGraphic);
  // Comparing the pointer shows that the failed load did not replace the graphic object.
  EXPECT_EQ(P.Graphic(), Old);
  EXPECT_THROW(P.LoadFromFile((Dir / "missing.bmp").string()), EFOpenError);
}

TEST_F(PictureFiles, ALaterRegistrationReplacesTheFactory) {
  // Ignores the data and always reports 7x5, so that size proves this factory made the graphic.
  // The file's lower-case extension also shows that the registered name is matched without regard
  // to case.
  struct TFixed : TBitmap {
    void LoadFromStream(std::span<const std::uint8_t>) override { SetSize(7, 5); }
  };
  TPicture::RegisterFileFormat("TestFmt", [] { return std::make_unique<TFixed>(); });
  TPicture P;
  P.LoadFromFile(Copy(TestData("bmpsuite/g/pal1.bmp"), "x.testfmt"));
  EXPECT_EQ(P.Width(), 7);
  EXPECT_EQ(P.Height(), 5);
}

TEST(Limits, HugePicturesAreRefusedBeforeAllocation) {
  // Just 70000 pixels in total, so it is the side length that gets refused; the next one would
  // need 400 million pixels, or 1.6 GB at four bytes each.
  EXPECT_THROW(TBitmap(70000, 1), EInvalidGraphic);
  EXPECT_THROW(TBitmap(20000, 20000), EInvalidGraphic);
  try {
    CheckPictureSize(20000, 20000);
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Picture too large (20000x20000)");
  }
}

}  // namespace
