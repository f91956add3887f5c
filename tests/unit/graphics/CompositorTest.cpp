// What the window shows: placement, the display bitmap's history, the background.
#include <gtest/gtest.h>

#include <cmath>

#include "TestImages.h"
#include "graphics/Compositor.h"
#include "graphics/ResampleKernels.h"
#include "graphics/SystemColors.h"
#include "tests/support/SyntheticBmp.h"

namespace {

// A pixel is 0xAARRGGBB. EXPECT_EQ on pixels compares all 32 bits, so each expected colour carries
// the top byte 0xFF.
constexpr TPixel White = 0xFFFFFFFFu, Red = 0xFFFF0000u, Blue = 0xFF0000FFu,
                 Green = 0xFF00FF00u;

// Each row gives a picture size, a view size and a mode, and the rectangle in view coordinates
// that the picture must occupy. Fit takes the smaller of the two scales: 6000x4000 in 1920x1080
// has 0.32 across and 0.27 down, so 0.27 gives 1620x1080, placed at (1920 - 1620) / 2 = 150. Fill
// takes the larger: 0.32 gives 1920x1280, placed at (1080 - 1280) / 2 = -100.
TEST(Placement, EachModeGivesItsRectangle) {
  struct {
    // Lower case is the picture, upper case the view.
    int w, h, W, H;
    TSizeMode Mode;
    TRect Expected;
  } Cases[] = {
      {100, 50, 300, 200, smCentre, Bounds(100, 75, 100, 50)},
      {101, 51, 300, 200, smCentre, Bounds(99, 74, 101, 51)},    // odd differences
      {400, 300, 300, 200, smCentre, Bounds(-50, -50, 400, 300)},  // larger: cut off evenly
      {401, 203, 300, 200, smCentre, Bounds(-50, -1, 401, 203)},   // -50.5 and -1.5 truncate to
      {300, 200, 300, 200, smCentre, Bounds(0, 0, 300, 200)},      //   -50 and -1, not -51, -2
      {10, 500, 300, 200, smCentre, Bounds(145, -150, 10, 500)},
      {100, 50, 300, 200, smStretch, Bounds(0, 0, 300, 200)},
      {400, 300, 300, 200, smStretch, Bounds(0, 0, 300, 200)},
      // Fit: landscape, portrait and square, smaller and larger than the view.
      {6000, 4000, 1920, 1080, smFit, Bounds(150, 0, 1620, 1080)},
      {4000, 6000, 1920, 1080, smFit, Bounds(600, 0, 720, 1080)},
      {100, 100, 1920, 1080, smFit, Bounds(420, 0, 1080, 1080)},   // enlarged
      {320, 100, 1920, 1080, smFit, Bounds(0, 240, 1920, 600)},    // enlarged, wider
      {1920, 1080, 1920, 1080, smFit, Bounds(0, 0, 1920, 1080)},
      {1000, 3, 1920, 1080, smFit, Bounds(0, 537, 1920, 6)},      // 5.76 rounds to 6
      {3, 300, 100, 100, smFit, Bounds(49, 0, 1, 100)},           // 1 wide, at (100 - 1) / 2
      {1, 60000, 1920, 1080, smFit, Bounds(959, 0, 1, 1080)},     // never narrower than 1
      {3, 2, 5, 5, smFit, Bounds(0, 1, 5, 3)},                    // 3.33 rounds to 3
      {2, 3, 5, 5, smFit, Bounds(1, 0, 3, 5)},
      // Fill: the view covered, the overflow split evenly (truncated toward zero).
      {6000, 4000, 1920, 1080, smFill, Bounds(0, -100, 1920, 1280)},
      {4000, 6000, 1920, 1080, smFill, Bounds(0, -900, 1920, 2880)},
      {100, 100, 1920, 1080, smFill, Bounds(0, -420, 1920, 1920)},
      {1920, 1080, 1920, 1080, smFill, Bounds(0, 0, 1920, 1080)},
      {3, 2, 5, 5, smFill, Bounds(-1, 0, 8, 5)},                  // 7.5 rounds to 8
      {5, 5, 4, 7, smFill, Bounds(-1, 0, 7, 7)},                  // (4-7)/2 = -1.5 -> -1
  };
  for (const auto& C : Cases)
    EXPECT_EQ(PlacementRect(C.w, C.h, C.W, C.H, C.Mode), C.Expected)
        << C.w << "x" << C.h << " in " << C.W << "x" << C.H << " mode " << int(C.Mode);
}

// FillSourceRect answers in picture coordinates, where PlacementRect answers in view coordinates.
// For 6000x4000 in 1920x1080 the whole width is used, and the height that has the view's
// proportions is 6000 * 1080 / 1920 = 3375. The side that is cut is rounded and kept at 1 or more,
// then centred with the remainder truncated.
TEST(Placement, FillShowsTheCentredCropWithTheViewsProportions) {
  struct {
    int w, h, W, H;
    TRect Expected;
  } Cases[] = {
      {6000, 4000, 1920, 1080, Bounds(0, 312, 6000, 3375)},  // (4000 - 3375) / 2 = 312.5
      {4000, 6000, 1920, 1080, Bounds(0, 1875, 4000, 2250)},
      {100, 100, 1920, 1080, Bounds(0, 22, 100, 56)},        // 56.25 -> 56, (100-56)/2
      {1920, 1080, 1920, 1080, Bounds(0, 0, 1920, 1080)},
      {5, 5, 4, 7, Bounds(1, 0, 3, 5)},                      // 2.86 -> 3
      {60000, 1, 100, 100, Bounds(29999, 0, 1, 1)},          // never narrower than 1
  };
  for (const auto& C : Cases)
    EXPECT_EQ(FillSourceRect(C.w, C.h, C.W, C.H), C.Expected)
        << C.w << "x" << C.h << " in " << C.W << "x" << C.H;
  // Stored values: 0 to 3 as they are, anything else is stretch, as it was before fit and fill.
  EXPECT_EQ(SizeModeFromStored(0), smCentre);
  EXPECT_EQ(SizeModeFromStored(2), smFit);
  EXPECT_EQ(SizeModeFromStored(3), smFill);
  EXPECT_EQ(SizeModeFromStored(7), smStretch);
  // As a signed number this would be -1, which a check of the upper end alone would let through as
  // a known mode.
  EXPECT_EQ(SizeModeFromStored(0xFFFFFFFFu), smStretch);
}

TBitmap Solid(int W, int H, TPixel C) { return TBitmap(W, H, C); }

// A picture that paints only its left column: everything else is transparent.
struct TLeftColumn : TGraphic {
  int W, H;
  TPixel C;
  // Transparent is inherited, so it cannot stand in the initializer list and is set in the body.
  // In W(W) the outer name is the member and the inner one the parameter.
  TLeftColumn(int W, int H, TPixel C) : W(W), H(H), C(C) { Transparent = true; }
  bool GetEmpty() const override { return false; }
  int GetWidth() const override { return W; }
  int GetHeight() const override { return H; }
  void Draw(TCanvas& Canvas, const TRect& R) const override {
    // The right edge is exclusive, so this paints one column over the full height of R. The other
    // pixels are left as the canvas had them, which is what lets the tests see what lay
    // underneath.
    Canvas.FillRect(TRect{R.Left, R.Top, R.Left + 1, R.Bottom}, C);
  }
  // The tests construct this picture directly and load nothing into it.
  void LoadFromStream(std::span<const std::uint8_t>) override {}
};

// The display bitmap has to take the size of the picture shown last. If it only grew, the 3x2 blue
// picture would sit in the corner of the 8x6 red one.
TEST(DisplayBitmap, ASmallerPictureAfterALargerOneShrinksIt) {
  TPictureView View;
  View.SetViewSize(20, 20);
  View.ShowPicture(Solid(8, 6, Red));
  View.ShowPicture(Solid(3, 2, Blue));
  EXPECT_EQ(FirstDifference(View.DisplayBitmap(), Solid(3, 2, Blue)), "");
}

TEST(DisplayBitmap, TransparentPixelsShowThePreviousPictureOrWhiteBeyondIt) {
  TPictureView View;
  View.SetViewSize(20, 20);
  View.ShowPicture(Solid(3, 2, Red));
  View.ShowPicture(TLeftColumn(4, 3, Blue));
  const TBitmap& B = View.DisplayBitmap();
  // ASSERT ends the test on a wrong size, so that the loops below do not read pixels outside the
  // bitmap.
  ASSERT_EQ(B.Width(), 4);
  ASSERT_EQ(B.Height(), 3);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 4; ++X) {
      // The red picture was 3x2 and the new one is 4x3. Column 0 is painted blue in all three
      // rows; (1, 0) lies inside the old picture and stays red; (3, 0) and (1, 2) lie beyond it
      // and must be white.
      const TPixel Expected = X == 0 ? Blue : (X < 3 && Y < 2) ? Red : White;
      EXPECT_EQ(B.Pixel(X, Y), Expected) << X << "," << Y;
    }
}

// With no earlier picture there is nothing to show through, so even pixels inside the bitmap's
// first size come out white where the picture paints nothing.
TEST(DisplayBitmap, TransparentPixelsOfAFirstPictureShowWhite) {
  TPictureView View;
  View.SetViewSize(20, 20);
  View.ShowPicture(TLeftColumn(2, 2, Blue));
  const TBitmap& B = View.DisplayBitmap();
  EXPECT_EQ(B.Pixel(0, 1), Blue);
  EXPECT_EQ(B.Pixel(1, 1), White);
}

TEST(Frame, CentredPictureOverTheGradientAndStretchedPicture) {
  TBackground Bg;
  // Equal ends make all rows of the gradient the same green, so this test does not depend on how
  // the gradient is computed.
  Bg.GradientColorStart = ColorFromRGB(0, 255, 0);
  Bg.GradientColorStop = ColorFromRGB(0, 255, 0);
  TPictureView View;
  View.SetViewSize(6, 4);
  View.ShowPicture(Solid(3, 2, Red));
  TBitmap Frame;
  ComposeFrame(Frame, Bg, View);
  ASSERT_EQ(Frame.Width(), 6);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 6; ++X) {
      // The offsets are (6 - 3) / 2 = 1, truncated from 1.5, and (4 - 2) / 2 = 1. The picture
      // therefore covers columns 1 to 3 and rows 1 to 2.
      const bool Inside = X >= 1 && X < 4 && Y >= 1 && Y < 3;
      EXPECT_EQ(Frame.Pixel(X, Y), Inside ? Red : Green) << X << "," << Y;
    }
  // The mode changes after the picture was shown, and the picture is not shown again: the next
  // composed frame has to follow the new mode by itself. Frame is reused, so the green left in it
  // must be overwritten too.
  View.SetStretch(true);
  ComposeFrame(Frame, Bg, View);
  EXPECT_EQ(FirstDifference(Frame, Solid(6, 4, Red)), "");
}

TEST(Frame, APictureLargerThanTheViewShowsItsMiddle) {
  TBitmap Picture(7, 6);
  // The column goes into the green byte and the row into the blue one, so no two pixels are equal
  // and a shift by a single pixel fails the comparison.
  for (int Y = 0; Y < 6; ++Y)
    for (int X = 0; X < 7; ++X) Picture.Pixel(X, Y) = kOpaque | TPixel(X << 8 | Y);
  TPictureView View;
  View.SetViewSize(4, 3);
  View.ShowPicture(Picture);
  TBitmap Frame;
  ComposeFrame(Frame, TBackground(), View);
  // Offsets (4 - 7) / 2 = -1 and (3 - 6) / 2 = -1.
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 4; ++X) EXPECT_EQ(Frame.Pixel(X, Y), Picture.Pixel(X + 1, Y + 1));
}

TEST(Frame, FitLeavesTheBackgroundAroundAndFillCoversTheView) {
  TBackground Bg;
  Bg.GradientColorStart = Bg.GradientColorStop = ColorFromRGB(0, 255, 0);
  // Left half red, right half blue: the crop of fill keeps the middle.
  TBitmap Picture(8, 4);
  // Fit halves the 8x4 picture to 4x2 and puts it at row 1, which leaves rows 0 and 3 to the
  // background. Fill keeps it at 8x4 and shows columns 2 to 5, two red and two blue. In both modes
  // the colour edge therefore falls between view columns 1 and 2.
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 8; ++X) Picture.Pixel(X, Y) = X < 4 ? Red : Blue;
  TPictureView View;
  View.SetViewSize(4, 4);
  View.SetSizeMode(smFit);
  View.ShowPicture(Picture);
  TBitmap Frame;
  ComposeFrame(Frame, Bg, View);
  // The filter blends across the edge a little; each side keeps its colour.
  auto Like = [](TPixel P, TPixel C) {
    // The shifts pick blue, green and red in turn; the top byte is not compared. A difference of
    // up to 40 levels passes, far less than the 255 that separate red from blue in two of the
    // channels.
    for (int Shift : {0, 8, 16})
      if (std::abs(int(P >> Shift & 0xFF) - int(C >> Shift & 0xFF)) > 40) return false;
    return true;
  };
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X)
      if (Y == 0 || Y == 3)
        EXPECT_EQ(Frame.Pixel(X, Y), Green) << X << "," << Y;
      else
        EXPECT_TRUE(Like(Frame.Pixel(X, Y), X < 2 ? Red : Blue)) << X << "," << Y;
  View.SetSizeMode(smFill);
  ComposeFrame(Frame, Bg, View);
  // The view image holds just the visible crop. At this scale the whole picture would be 8 pixels
  // wide.
  EXPECT_EQ(View.ViewImage().Image.Width(), 4);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) EXPECT_TRUE(Like(Frame.Pixel(X, Y), X < 2 ? Red : Blue)) << X << "," << Y;
}

// What goes on screen is what the composed frame holds, whether the view image covers the view
// (and is shown as it is, not copied into the frame) or leaves some background showing.
TEST(Frame, FrameToShowIsTheComposedFrameAndCopiesNoPictureThatCoversTheView) {
  TBackground Bg;
  // Different ends give the rows different colours, so a background painted at the wrong height
  // would show up as a difference.
  Bg.GradientColorStart = ColorFromRGB(0, 255, 0);
  Bg.GradientColorStop = ColorFromRGB(0, 0, 255);
  TBitmap Picture(8, 6);
  for (int Y = 0; Y < 6; ++Y)
    for (int X = 0; X < 8; ++X) Picture.Pixel(X, Y) = kOpaque | TPixel(X << 16 | Y << 4);
  const struct {
    TSizeMode Mode;
    int ViewW, ViewH;
    // True when the placed picture leaves no background visible. The 8x6 picture centred in 10x8
    // leaves a border of 1, and fit into 8x8 leaves one row above and one below; fit into 16x12
    // has the same proportions and covers everything.
    bool Covers;
  } Cases[] = {
      {smCentre, 6, 4, true},  {smCentre, 10, 8, false}, {smCentre, 8, 6, true},
      {smFit, 8, 8, false},    {smFit, 16, 12, true},    {smFill, 5, 9, true},
      {smStretch, 7, 3, true},
  };
  for (const auto& C : Cases) {
    TPictureView View;
    View.SetViewSize(C.ViewW, C.ViewH);
    View.SetSizeMode(C.Mode);
    View.ShowPicture(Picture);
    TBitmap Composed, Frame;
    ComposeFrame(Composed, Bg, View);
    // The result may refer to the view's own image, so it must not be used after View is changed
    // or destroyed. When the picture covers the view, that image already has to be cut to the
    // view's size, or the comparison with Composed would fail.
    const TBitmap& Shown = FrameToShow(Frame, Bg, View);
    EXPECT_EQ(FirstDifference(Shown, Composed), "") << int(C.Mode) << " " << C.ViewW << "x" << C.ViewH;
    // Comparing addresses, not pixels, tells whether the view's image itself was handed out or a
    // frame was composed.
    EXPECT_EQ(&Shown == &View.ViewImage().Image, C.Covers) << int(C.Mode) << " " << C.ViewW << "x" << C.ViewH;
  }
  // A view with nothing to show gives the background.
  TPictureView Empty;
  Empty.SetViewSize(3, 2);
  TBitmap Composed, Frame;
  ComposeFrame(Composed, Bg, Empty);
  EXPECT_EQ(FirstDifference(FrameToShow(Frame, Bg, Empty), Composed), "");
}

// The scaled image is made once per change: repainting hands out the same pixels.
TEST(Frame, StretchedImageIsComputedOncePerChange) {
  TPictureView View;
  View.SetViewSize(50, 40);
  View.SetStretch(true);
  View.ShowPicture(Solid(7, 3, Red));
  // The address of the first row stands for the identity of the image: the second call must return
  // the same memory, not a freshly scaled copy.
  const TPixel* First = View.ViewImage().Image.ScanLine(0);
  EXPECT_EQ(View.ViewImage().Image.ScanLine(0), First);
  // auto takes a copy here, so the old number is still there to compare after the view has
  // changed.
  const auto Version = View.Version();
  View.ShowPicture(Solid(9, 3, Blue));
  EXPECT_NE(View.Version(), Version);
  // A changed version alone would not be enough: the cached image must also have been made anew
  // from the blue picture.
  EXPECT_EQ(View.ViewImage().Image.Pixel(0, 0), Blue);
}

// The colour runs linearly over Rows - 1 steps, so that the first row has the start colour and the
// last row the stop colour exactly. Row 100 of 256 from black to white is 255 * 100 / 255 = 100,
// or 0x64. The middle of three rows from red to blue is 127.5 in both channels, which rounds to
// 0x80. With a single row Rows - 1 is 0, and the start colour is expected.
TEST(Gradient, OneColourPerRowFromStartToStop) {
  struct {
    TColor Start, Stop;
    int Rows, Row;
    TPixel Expected;
  } Cases[] = {
      {ColorFromRGB(0, 0, 0), ColorFromRGB(255, 255, 255), 256, 0, 0xFF000000u},
      {ColorFromRGB(0, 0, 0), ColorFromRGB(255, 255, 255), 256, 255, 0xFFFFFFFFu},
      {ColorFromRGB(0, 0, 0), ColorFromRGB(255, 255, 255), 256, 100, 0xFF646464u},
      {ColorFromRGB(255, 0, 0), ColorFromRGB(0, 0, 255), 3, 1, 0xFF800080u},
      {ColorFromRGB(200, 0, 0), ColorFromRGB(0, 0, 0), 5, 4, 0xFF000000u},
      {ColorFromRGB(10, 20, 30), ColorFromRGB(90, 80, 70), 1, 0, 0xFF0A141Eu},
      // System colours are resolved first (button face; window colour to black).
      {TColor(0x8000000F), TColor(0x8000000F), 10, 7, ColorToPixel(SystemColorRGB(15))},
      {TColor(0x80000005), ColorFromRGB(0, 0, 0), 2, 0, ColorToPixel(SystemColorRGB(5))},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(GradientRowColor(C.Start, C.Stop, C.Row, C.Rows), C.Expected)
        << std::hex << C.Start << " " << C.Stop << std::dec << " row " << C.Row << "/" << C.Rows;

  TBitmap Frame(3, 4);
  PaintGradient(Frame, ColorFromRGB(0, 0, 0), ColorFromRGB(0, 0, 255));
  // PaintGradient must agree with GradientRowColor for the frame's own height. Over 4 rows the
  // blue channel is 0, 85, 170 and 255.
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 3; ++X)
      EXPECT_EQ(Frame.Pixel(X, Y), GradientRowColor(0, ColorFromRGB(0, 0, 255), Y, 4));
}

#ifndef _WIN32
// Without Windows to ask, system colours come from Windows' default table.
TEST(SystemColors, NativelyFromWindowsDefaultTable) {
  EXPECT_EQ(ColorToRGB(TColor(0x8000000F)), ColorFromRGB(240, 240, 240));  // button face
  EXPECT_EQ(ColorToRGB(TColor(0x80000005)), ColorFromRGB(255, 255, 255));  // window
  EXPECT_EQ(ColorToRGB(TColor(0x80000012)), ColorFromRGB(0, 0, 0));        // button text
  EXPECT_EQ(ColorToRGB(TColor(0x800000FF)), clBlack);                     // no such index
  // Without the high bit the value is a plain colour and passes through unchanged; with it, the
  // low bits are an index into the table.
  EXPECT_EQ(ColorToRGB(ColorFromRGB(1, 2, 3)), ColorFromRGB(1, 2, 3));
}
#endif

// The frame is a multiple of the texture in neither direction, so tiles are cut at the right and
// bottom edges. The last pixel (4, 6) shows texture pixel (0, 0).
TEST(Texture, TiledFromTheTopLeftCorner) {
  TBitmap Texture(2, 3);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 2; ++X) Texture.Pixel(X, Y) = kOpaque | TPixel(X * 16 + Y);
  TBackground Bg;
  Bg.SetTexture(Texture);
  TBitmap Frame(5, 7);
  Bg.Paint(Frame);
  for (int Y = 0; Y < 7; ++Y)
    for (int X = 0; X < 5; ++X) EXPECT_EQ(Frame.Pixel(X, Y), Texture.Pixel(X % 2, Y % 3));
}

TBitmap Noise(int W, int H, std::uint32_t Seed);

TEST(Texture, TheTileIsTheTopLeftOfTheWholePictureOverWhite) {
  RegisterGraphicFormats();
  TBitmap Translucent = Noise(60, 40, 7);
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 60; ++X) Translucent.Pixel(X, Y) = (Translucent.Pixel(X, Y) & 0xFFFFFF) | TPixel((X * 5 + Y) & 0xFF) << 24;
  const struct {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* Ext;
  } Cases[] = {
      {"opaque PNG", PNGFileOf(Noise(60, 40, 3)), "png"},
      {"PNG that is not opaque", PNGFileOf(Translucent), "png"},
      {"interlaced 16-bit PNG", InterlacedPNGFile(60, 40, 2, 16, false), "png"},
      {"interlaced PNG with alpha", InterlacedPNGFileOf(Translucent), "png"},
      {"BMP", Bmp24(60, 40, [](int X, int Y, std::uint8_t* Bgr) { Bgr[0] = std::uint8_t(X * 4), Bgr[1] = std::uint8_t(Y * 6), Bgr[2] = 9; }), "bmp"},
  };
  for (const auto& C : Cases) {
    std::unique_ptr<TGraphic> Graphic = TPicture::CreateGraphic(C.Ext);
    Graphic->LoadFromStream(C.Bytes);
    const TBitmap Whole = RenderGraphic(*Graphic, PixelRGB(255, 255, 255));
    for (const auto& [W, H] : {std::pair{16, 10}, {60, 40}, {100, 100}, {1, 1}, {59, 100}}) {
      const TBitmap Tile = TextureTile(LoadPictureFile(TPictureBytes::Borrow(C.Bytes), C.Ext), W, H);
      TBitmap Expected(std::min(W, 60), std::min(H, 40));
      for (int Y = 0; Y < Expected.Height(); ++Y)
        for (int X = 0; X < Expected.Width(); ++X) Expected.Pixel(X, Y) = Whole.Pixel(X, Y);
      EXPECT_EQ(FirstDifference(Tile, Expected), "") << C.Name << " in " << W << "x" << H;
    }
  }
}

TBitmap Noise(int W, int H, std::uint32_t Seed) {
  TBitmap B(W, H);
  // Unsigned arithmetic wraps, so the generator is well defined, and the same seed gives the same
  // picture on each run. The shift drops the low byte, whose values repeat soonest in this kind of
  // generator, and clears the top byte for kOpaque.
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) B.Pixel(X, Y) = kOpaque | ((Seed = Seed * 69069 + 1) >> 8);
  return B;
}

int Channel(TPixel P, int Shift) { return int(P >> Shift & 0xFF); }

TEST(Resample, KeepsFlatColourAndTheMeanAndCopiesAtTheSameSize) {
  for (TResampleFilter F : {TResampleFilter::Box, TResampleFilter::Triangle, TResampleFilter::WindowedSinc,
                            TResampleFilter::WindowedSincOverMeans}) {
    SCOPED_TRACE(int(F));
    for (auto [W, H] : {std::pair{3, 7}, std::pair{40, 2}, std::pair{1, 1}, std::pair{33, 19}, std::pair{3, 2}}) {
      const TBitmap Flat = Resample(Solid(10, 8, Red), W, H, TRect{0, 0, W, H}, F);
      EXPECT_EQ(FirstDifference(Flat, Solid(W, H, Red)), "") << W << "x" << H;
    }
    const TBitmap Same = Noise(9, 5, 3);
    EXPECT_EQ(FirstDifference(Resample(Same, 9, 5, TRect{0, 0, 9, 5}, F), Same), "");
    TBitmap Ramp(90, 1);
    for (int X = 0; X < 90; ++X) Ramp.Pixel(X, 0) = PixelRGB(std::uint8_t(X * 2 + 30), 0, 0);
    const TBitmap Small = Resample(Ramp, 30, 1, TRect{0, 0, 30, 1}, F);
    int Sum = 0;
    for (int X = 0; X < 30; ++X) Sum += Channel(Small.Pixel(X, 0), 16);
    EXPECT_NEAR(Sum / 30.0, 119.0, 1.0);
  }
}

// Catmull-Rom keeps edges sharp where the box and the triangle blur them: a black-white step
// enlarged four times rises within two pixels.
TEST(Resample, CatmullRomKeepsAStepSharp) {
  // The edge lies at source column 4, which is column 16 of the enlarged row. The checks at
  // columns 14 and 17 look at either side of it.
  TBitmap Step(8, 1, 0xFF000000u);
  for (int X = 4; X < 8; ++X) Step.Pixel(X, 0) = White;
  const TBitmap Up = Resample(Step, 32, 1);
  EXPECT_LE(Channel(Up.Pixel(14, 0), 0), 40);
  EXPECT_GE(Channel(Up.Pixel(17, 0), 0), 215);
  // The cubic has negative weights, so brightness need not rise steadily beside an edge. A drop of
  // up to 24 levels from one pixel to the next is accepted.
  for (int X = 1; X < 32; ++X) EXPECT_GE(Channel(Up.Pixel(X, 0), 0) + 24, Channel(Up.Pixel(X - 1, 0), 0));
}

// On a zone plate, cos(k r^2) whose frequency rises to the source's limit at the corners, the
// windowed sinc leaves less where the frequency lies beyond the result's limit on either axis (the
// ideal there is flat grey) than the triangle does, and keeps more where it lies below half that
// limit on both: at every factor, whether blocks are averaged first or not, and when some are cut short
// at the picture's end.
TEST(Resample, ShrinkingAliasesLessThanTheTriangleAndKeepsMoreOfThePassBand) {
  struct {
    int SW, SH, W, H;
  } Cases[] = {{600, 400, 192, 108}, {980, 653, 162, 108}, {500, 300, 162, 108}, {600, 400, 100, 70},
               {300, 200, 162, 108}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.SW) + "x" + std::to_string(C.SH) + " -> " + std::to_string(C.W) + "x" +
                 std::to_string(C.H));
    const double Pi = 3.14159265358979323846, RMax = std::hypot(C.SW / 2.0, C.SH / 2.0), K = Pi * 0.5 / RMax;
    TBitmap Plate(C.SW, C.SH);
    for (int Y = 0; Y < C.SH; ++Y)
      for (int X = 0; X < C.SW; ++X) {
        const double DX = X + 0.5 - C.SW / 2.0, DY = Y + 0.5 - C.SH / 2.0;
        const auto V = std::uint8_t(std::lround(127.5 + 127.5 * std::cos(K * (DX * DX + DY * DY))));
        Plate.Pixel(X, Y) = PixelRGB(V, V, V);
      }
    auto Measure = [&](TResampleFilter F) {
      const TBitmap Out = Resample(Plate, C.W, C.H, TRect{0, 0, C.W, C.H}, F);
      const double SX = double(C.SW) / C.W, SY = double(C.SH) / C.H;
      double Aliased = 0, Kept = 0;
      for (int Y = 0; Y < C.H; ++Y)
        for (int X = 0; X < C.W; ++X) {
          const double DX = (X + 0.5) * SX - C.SW / 2.0, DY = (Y + 0.5) * SY - C.SH / 2.0;
          const double FX = std::fabs(K * DX / Pi) * SX, FY = std::fabs(K * DY / Pi) * SY;
          const double V = Channel(Out.Pixel(X, Y), 8) - 127.5;
          if (FX > 0.5 || FY > 0.5) Aliased += V * V;
          else if (FX < 0.25 && FY < 0.25) Kept += V * V;
        }
      return std::pair{Aliased, Kept};
    };
    const auto [CubicAliased, CubicKept] = Measure(TResampleFilter::WindowedSinc);
    const auto [TentAliased, TentKept] = Measure(TResampleFilter::Triangle);
    EXPECT_LT(CubicAliased, TentAliased);
    EXPECT_GT(CubicKept, TentKept);
  }
}

// A window of the scaled picture is exactly that part of the whole, and rows fed one at a
// time from a cropped source give the same.
TEST(Resample, WindowsAndRowsEqualTheWholePicture) {
  struct {
    int SW, SH, W, H;
    // Left, top, right and bottom in the scaled picture, with exclusive ends: {3, 2, 8, 9} is 5
    // wide and 7 high.
    TRect Window;
  } Cases[] = {{30, 20, 11, 9, {0, 0, 11, 9}},   {30, 20, 11, 9, {3, 2, 8, 9}},
               {25, 17, 25, 9, {5, 0, 20, 4}},   {40, 40, 14, 40, {0, 10, 14, 30}},
               {7, 5, 30, 21, {11, 3, 29, 20}},  {9, 9, 9, 9, {2, 2, 7, 7}},
               {300, 7, 13, 70, {1, 60, 12, 70}}, {64, 48, 10, 7, {0, 0, 10, 7}},
               {61, 45, 19, 9, {3, 2, 17, 9}},   {61, 45, 19, 9, {0, 5, 19, 9}}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.SW) + "x" + std::to_string(C.SH) + " -> " + std::to_string(C.W) + "x" +
                 std::to_string(C.H));
    const TBitmap Source = Noise(C.SW, C.SH, 1);
    const TBitmap Whole = Resample(Source, C.W, C.H);
    TBitmap Part(C.Window.Width(), C.Window.Height());
    for (int Y = 0; Y < Part.Height(); ++Y)
      for (int X = 0; X < Part.Width(); ++X) Part.Pixel(X, Y) = Whole.Pixel(C.Window.Left + X, C.Window.Top + Y);
    // Noise has no flat areas to hide behind, so weights computed relative to the window instead
    // of the whole picture would change pixels here.
    EXPECT_EQ(FirstDifference(Resample(Source, C.W, C.H, C.Window), Part), "");

    TRowResampler Rows(C.SW, C.SH, C.W, C.H, C.Window);
    const TRect Need = Rows.SourceNeeded();
    // The pointers given to Push start at column Need.Left, and the resampler must know this
    // before the first row arrives.
    Rows.SetRowOrigin(Need.Left);
    for (int Y = 0; Y < C.SH; ++Y) {
      // Done is asked before row Y is pushed. It must turn true right after row Need.Bottom - 1:
      // earlier would lose source rows, later would make a caller read rows for nothing.
      EXPECT_EQ(Rows.Done(), Y >= Need.Bottom);
      Rows.Push(Y, Source.ScanLine(Y) + Need.Left);
    }
    EXPECT_EQ(FirstDifference(Rows.Take(), Part), "");
  }
}

// The SIMD loops hand their tails to the portable ones and a target without SSE2 runs those
// alone, and the Windows program's pixels must equal the native tool's: both give the same bits
// for every size, block and tap count, extreme values included.
TEST(ResampleKernels, TheVectorLoopsEqualThePortableOnes) {
  std::uint32_t Seed = 7;
  auto Next = [&Seed] { return Seed = Seed * 69069 + 1; };
  // About a quarter of the values are 0 and a quarter all ones; the rest are 24-bit noise.
  auto Extreme = [&Next] {
    const std::uint32_t R = Next() >> 8;
    return R % 4 == 0 ? 0u : R % 4 == 1 ? 0xFFFFFFFFu : R;
  };
  for (int K : {1, 2, 4, 8, 16})
    for (int Count : {1, 2, 3, 7, 8, 33}) {
      // Short cuts the end of the row: for K 4 and Count 3 there are 12, 11 or 7 pixels, so the
      // last block is whole, lacks one pixel, or is missing altogether along with one pixel of the
      // block before. Row has exactly Avail elements, with no spare ones behind it.
      for (int Short : {0, 1, K + 1}) {
        const int Avail = std::max(1, Count * K - Short);
        std::vector<TPixel> Row(static_cast<std::size_t>(Avail));
        for (TPixel& P : Row) P = Extreme();
        // Four channels for each sum, in groups of two sums: an odd Count is rounded up, so 3 sums
        // take 16 values.
        std::vector<std::uint16_t> Add(std::size_t(8 * ((Count + 1) / 2)));
        for (auto& A : Add) A = std::uint16_t(Next() >> 16) % std::uint16_t(256 * (16 - K / 2) + 1);
        struct {
          bool Add;
          int Shift;
          std::uint16_t Flip;
        } Finishes[] = {{false, 0, 0}, {false, 8, 0x8000}, {true, 6, 0x8000}, {true, 0, 0}};
        for (const auto& F : Finishes) {
          SCOPED_TRACE("K " + std::to_string(K) + ", " + std::to_string(Count) + " of " + std::to_string(Avail) +
                       ", shift " + std::to_string(F.Shift));
          // Both outputs start with the same value, so lanes that neither loop writes compare
          // equal, while a lane written by just one of them is likely to show.
          std::vector<std::uint16_t> Fast(Add.size(), 1), Plain(Add.size(), 1);
          ResampleKernels::SumRow(Row.data(), Avail, K, Count, F.Add ? Add.data() : nullptr, F.Shift, F.Flip,
                                  Fast.data());
          ResampleKernels::SumRowPortable(Row.data(), Avail, K, Count, F.Add ? Add.data() : nullptr, F.Shift,
                                          F.Flip, Plain.data());
          EXPECT_EQ(Fast, Plain);
          // SumBlocks takes two source rows and has neither a block size nor an Add argument, so
          // it is compared once per shift, in the K 2 rounds without Add.
          if (K == 2 && !F.Add) {
            std::vector<TPixel> Lower(Row.size());
            for (TPixel& P : Lower) P = Extreme();
            ResampleKernels::SumBlocks(Row.data(), Lower.data(), Avail, Count, F.Shift, F.Flip, Fast.data());
            ResampleKernels::SumBlocksPortable(Row.data(), Lower.data(), Avail, Count, F.Shift, F.Flip, Plain.data());
            EXPECT_EQ(Fast, Plain);
          }
        }
      }
    }
  for (int N : {2, 4, 10, 18})
    for (int Lanes : {8, 16, 24, 40, 1000}) {
      SCOPED_TRACE("vertical, " + std::to_string(N) + " taps, " + std::to_string(Lanes) + " lanes");
      std::vector<std::vector<std::int16_t>> Rows(static_cast<std::size_t>(N), std::vector<std::int16_t>(static_cast<std::size_t>(Lanes)));
      std::vector<const std::int16_t*> Pointers;
      for (auto& R : Rows) {
        for (auto& V : R) V = std::int16_t(Extreme() >> 16);
        Pointers.push_back(R.data());
      }
      std::vector<std::int16_t> W;
      // Each weight is stored eight times in a row, once for each 16-bit lane of a 128-bit
      // register, so W holds 8 * N values.
      for (int T = 0; T < N; ++T) W.insert(W.end(), 8, std::int16_t(Next() >> 16));
      std::vector<std::int16_t> Fast(static_cast<std::size_t>(Lanes)), Plain(Fast.size());
      ResampleKernels::Vertical(Pointers.data(), W.data(), N, Lanes, Fast.data());
      ResampleKernels::VerticalPortable(Pointers.data(), W.data(), N, Lanes, Plain.data());
      EXPECT_EQ(Fast, Plain);
    }
  for (int N : {2, 4, 8, 10})
    for (int Count : {1, 2, 3, 9}) {
      SCOPED_TRACE("horizontal, " + std::to_string(N) + " taps, " + std::to_string(Count) + " pixels");
      // Values and weights as the vertical pass and the taps leave them: the sums stay in 32 bits
      // and the results reach past both ends of 0..255.
      std::vector<std::int16_t> In(std::size_t(4 * (2 * Count + N + 2)));
      for (auto& V : In) V = std::int16_t(int(Next() >> 17) % 24000 - 12000);
      std::vector<int> First, Used;
      std::vector<std::int16_t> W;
      std::vector<std::int32_t> Pairs;
      for (int X = 0; X < Count; ++X) {
        // % binds tighter than &, so the remainder is taken first and then made even: for Count 3
        // the first taps are 0, 2 or 4.
        First.push_back(int(Next() >> 20) % (Count + 2) & ~1);
        Used.push_back(1 + int(Next() >> 20) % N);
        // Weights after the used ones are 0. The portable loop is not given Used and goes over all
        // N taps, so the zeros are what make both loops compute the same sum. With 10 taps the sum
        // stays below 10 * 12000 * 9000 = 1.08e9, inside 32 bits.
        for (int T = 0; T < N; ++T) W.push_back(T < Used.back() ? std::int16_t(int(Next() >> 18) % 12000 - 3000) : 0);
      }
      // Two neighbouring weights share one 32-bit value, the first in the low half, repeated for
      // the four channels. The casts to 16 bits unsigned keep a negative first weight from
      // spreading its sign into the second. N is even, so a pair does not straddle two pixels.
      for (std::size_t T = 0; T < W.size(); T += 2)
        Pairs.insert(Pairs.end(), 4,
                     std::int32_t(std::uint16_t(W[T])) | std::int32_t(std::uint32_t(std::uint16_t(W[T + 1])) << 16));
      for (bool KeepAlpha : {false, true}) {
        SCOPED_TRACE(KeepAlpha ? "alpha kept" : "opaque");
        std::vector<TPixel> Fast(static_cast<std::size_t>(Count)), Plain(Fast.size());
        ResampleKernels::Horizontal(In.data(), First.data(), Used.data(), W.data(), Pairs.data(), N, 20, Count,
                                    Fast.data(), KeepAlpha);
        ResampleKernels::HorizontalPortable(In.data(), First.data(), W.data(), N, 20, Count, Plain.data(), KeepAlpha);
        EXPECT_EQ(Fast, Plain);
      }
    }
}

}  // namespace

namespace {

// A PNG of W x H: the left half opaque blue, the right half letting everything through but a
// column of half coverage at its start.
TPictureFile HalfClearPng(int W, int H) {
  TBitmap B(W, H, kUnpainted);
  for (int Y = 0; Y < H; ++Y) {
    for (int X = 0; X < W / 2; ++X) B.Pixel(X, Y) = PixelRGB(0, 0, 255);
    B.Pixel(W / 2, Y) = 0x800000FFu;
  }
  const std::vector<std::uint8_t> File = PNGFileOf(B);
  return LoadPictureFile(TPictureBytes(std::make_shared<const std::vector<std::uint8_t>>(File)), "png");
}

}  // namespace

// After an opaque picture, a transparent one in fit and fill lies over the background, scaled
// or not; centred and stretched it keeps the display bitmap's rule (the picture before shows).
TEST(Frame, FitAndFillLayTransparentPicturesOverTheBackground) {
  TBackground Bg;
  Bg.GradientColorStart = Bg.GradientColorStop = ColorFromRGB(255, 0, 0);
  const TPixel Green = PixelRGB(0, 255, 0), RedPixel = PixelRGB(255, 0, 0);
  const struct {
    TSizeMode Mode;
    int PictureW, PictureH;
    TPixel Through;  // what a pixel far inside the clear half shows
  } Cases[] = {
      {smFit, 32, 16, RedPixel},  {smFit, 16, 8, RedPixel},  {smFill, 16, 8, RedPixel}, {smFill, 64, 40, RedPixel},
      {smCentre, 32, 16, Green}, {smStretch, 16, 8, Green},
  };
  for (const auto& C : Cases) {
    TPictureView View;
    View.SetViewSize(32, 16);
    View.SetSizeMode(C.Mode);
    const TPictureFile Before = PictureFileOf(std::make_shared<const TBitmap>(Solid(C.PictureW, C.PictureH, Green)));
    View.Present(PrepareView(View.Display(), Before, 32, 16, C.Mode));
    View.Present(PrepareView(View.Display(), HalfClearPng(C.PictureW, C.PictureH), 32, 16, C.Mode));
    TBitmap Frame;
    const TBitmap& Shown = FrameToShow(Frame, Bg, View);
    const std::string Name = std::to_string(int(C.Mode)) + " " + std::to_string(C.PictureW);
    EXPECT_EQ(Shown.Pixel(2, 8), PixelRGB(0, 0, 255)) << Name;
    EXPECT_EQ(Shown.Pixel(29, 8), C.Through) << Name;
    if (C.PictureW == 32 && C.Mode == smFit) {
      // Unscaled: the column of half coverage is half blue, half background.
      EXPECT_EQ(Shown.Pixel(16, 3), PixelRGB(127, 0, 128)) << Name;
    }
  }
}
