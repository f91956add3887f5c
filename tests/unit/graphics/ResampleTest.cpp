// The shrinking filter's own faults: weights that do not sum to one (a flat picture changes),
// taps misplaced at the picture's edges or off centre (a mirrored picture does not give the
// mirrored result), an axis at its own size that is not copied, and a kernel that is softer or
// rings more than it should.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestImages.h"
#include "graphics/Resample.h"

namespace {

TBitmap Noise(int W, int H, std::uint32_t Seed) {
  TBitmap B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) B.Pixel(X, Y) = kOpaque | ((Seed = Seed * 69069 + 1) >> 8);
  return B;
}

int Green(TPixel P) { return int(P >> 8 & 0xFF); }

std::string Sizes(int SW, int SH, int W, int H) {
  return std::to_string(SW) + "x" + std::to_string(SH) + " -> " + std::to_string(W) + "x" + std::to_string(H);
}

// Every factor the program meets: near one, the windowed sinc alone, blocks first, enlarging;
// also the extreme levels, where a weight sum off by one part in the 14-bit scale shows first.
TEST(ResampleShrinking, AFlatPictureStaysFlatAtEveryFactor) {
  struct {
    int SW, SH, W, H;
  } Cases[] = {{100, 80, 99, 79}, {100, 80, 91, 73}, {100, 80, 50, 40}, {100, 80, 30, 24}, {97, 61, 13, 9},
               {1000, 13, 137, 13}, {13, 1000, 13, 137}, {640, 480, 37, 29}, {7, 5, 3, 2}, {9, 9, 1, 1},
               {5, 4, 23, 17}, {20, 20, 21, 19}};
  for (TPixel Colour : {0xFF000000u, 0xFFFFFFFFu, 0xFF7F8081u, 0xFF01FE02u})
    for (const auto& C : Cases) {
      SCOPED_TRACE(Sizes(C.SW, C.SH, C.W, C.H));
      EXPECT_EQ(FirstDifference(Resample(TBitmap(C.SW, C.SH, Colour), C.W, C.H), TBitmap(C.W, C.H, Colour)), "");
    }
}

// Taps placed about each destination's centre and cut alike at both edges: the result of a
// mirrored picture is the mirrored result, to a rounding (blocks averaged first fit the picture
// exactly here: a block cut short at the end has no mirror image).
TEST(ResampleShrinking, AMirroredPictureGivesTheMirroredResult) {
  struct {
    int SW, SH, W, H;
  } Cases[] = {{60, 40, 41, 27}, {61, 44, 19, 9}, {200, 150, 47, 35}, {50, 50, 49, 50}, {33, 20, 33, 7}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(Sizes(C.SW, C.SH, C.W, C.H));
    const TBitmap Source = Noise(C.SW, C.SH, 5);
    TBitmap Mirrored(C.SW, C.SH), Flipped(C.SW, C.SH);
    for (int Y = 0; Y < C.SH; ++Y)
      for (int X = 0; X < C.SW; ++X) {
        Mirrored.Pixel(C.SW - 1 - X, Y) = Source.Pixel(X, Y);
        Flipped.Pixel(X, C.SH - 1 - Y) = Source.Pixel(X, Y);
      }
    const TBitmap Out = Resample(Source, C.W, C.H), OutMirrored = Resample(Mirrored, C.W, C.H),
                  OutFlipped = Resample(Flipped, C.W, C.H);
    int Worst = 0;
    for (int Y = 0; Y < C.H; ++Y)
      for (int X = 0; X < C.W; ++X)
        for (int Shift : {0, 8, 16}) {
          const int V = int(Out.Pixel(X, Y) >> Shift & 0xFF);
          Worst = std::max(Worst, std::abs(V - int(OutMirrored.Pixel(C.W - 1 - X, Y) >> Shift & 0xFF)));
          Worst = std::max(Worst, std::abs(V - int(OutFlipped.Pixel(X, C.H - 1 - Y) >> Shift & 0xFF)));
        }
    EXPECT_LE(Worst, 1);
  }
}

// An axis kept at its size is copied: each row (or column) of the result is the row's own
// reduction, whatever lies beside it.
TEST(ResampleShrinking, AnAxisAtItsOwnSizeIsCopied) {
  const TBitmap Source = Noise(90, 30, 9);
  const TBitmap Rows = Resample(Source, 37, 30);
  for (int Y = 0; Y < 30; ++Y) {
    TBitmap Row(90, 1);
    for (int X = 0; X < 90; ++X) Row.Pixel(X, 0) = Source.Pixel(X, Y);
    const TBitmap One = Resample(Row, 37, 1);
    for (int X = 0; X < 37; ++X) ASSERT_EQ(Rows.Pixel(X, Y), One.Pixel(X, 0)) << X << "," << Y;
  }
  const TBitmap Columns = Resample(Source, 90, 11);
  for (int X = 0; X < 90; ++X) {
    TBitmap Column(1, 30);
    for (int Y = 0; Y < 30; ++Y) Column.Pixel(0, Y) = Source.Pixel(X, Y);
    const TBitmap One = Resample(Column, 1, 11);
    for (int Y = 0; Y < 11; ++Y) ASSERT_EQ(Columns.Pixel(X, Y), One.Pixel(0, Y)) << X << "," << Y;
  }
}

// Sharp, with little ringing: a sine of 0.35 cycles per pixel of the result keeps most of its
// amplitude at every factor (a cubic widened to alias less keeps only about two thirds), none is
// amplified, and a step rings by a few hundredths of its height, as a tapered Lanczos-3 does.
TEST(ResampleShrinking, KeepsFineDetailAndRingsLittle) {
  const double Pi = 3.14159265358979323846;
  for (const double Factor : {0.3, 0.5, 0.72, 0.9}) {
    SCOPED_TRACE(Factor);
    const int W = 400, SW = int(std::lround(W / Factor));
    TBitmap Sine(SW, 4);
    for (int X = 0; X < SW; ++X) {
      const auto V = std::uint8_t(std::lround(128 + 100 * std::sin(2 * Pi * 0.35 * Factor * (X + 0.5))));
      for (int Y = 0; Y < 4; ++Y) Sine.Pixel(X, Y) = PixelRGB(V, V, V);
    }
    const TBitmap Out = Resample(Sine, W, 4);
    // The amplitude from the sine's projection over the middle of the row, away from the edges.
    double S = 0, C = 0;
    int N = 0;
    for (int X = 40; X < W - 40; ++X) {
      const double Phase = 2 * Pi * 0.35 * (X + 0.5);
      S += (Green(Out.Pixel(X, 1)) - 128) * std::sin(Phase);
      C += (Green(Out.Pixel(X, 1)) - 128) * std::cos(Phase);
      ++N;
    }
    const double Kept = 2 * std::hypot(S, C) / N / 100;
    EXPECT_GT(Kept, 0.8);
    EXPECT_LT(Kept, 1.02);

    TBitmap Step(SW, 2, PixelRGB(64, 64, 64));
    for (int X = SW / 2; X < SW; ++X) Step.Pixel(X, 0) = Step.Pixel(X, 1) = PixelRGB(192, 192, 192);
    const TBitmap Edge = Resample(Step, W, 2);
    int Lo = 255, Hi = 0;
    for (int X = 0; X < W; ++X) {
      Lo = std::min(Lo, Green(Edge.Pixel(X, 0)));
      Hi = std::max(Hi, Green(Edge.Pixel(X, 0)));
    }
    EXPECT_LE(Hi - 192, 8);
    EXPECT_LE(64 - Lo, 8);
    EXPECT_GT(Hi - 192 + 64 - Lo, 0);  // a windowed sinc does ring a little; none would be a cubic's blur or a box
  }
}

}  // namespace
