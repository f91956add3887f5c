// The cross-fade against a plain frame copy at 3840x2160, timed side by side without the
// benchmark library, so that it also runs as the 32-bit Windows program under Wine, the code
// users run (target: at most 2x). Rounds alternate the two ways; the medians are compared. Beside
// them a frame of pan and zoom in the middle of its way, which the show makes as often.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../Timed.h"
#include "graphics/Blend.h"
#include "graphics/Motion.h"

namespace {

constexpr int FrameW = 3840, FrameH = 2160, Rounds = 31;

TBitmap Frame(std::uint32_t Seed) {
  TBitmap B = TBitmap::ForOverwrite(FrameW, FrameH);
  TPixel* P = B.ScanLine(0);
  for (std::size_t I = 0; I < std::size_t(FrameW) * FrameH; ++I) P[I] = (Seed = Seed * 1664525u + 1013904223u) | kOpaque;
  return B;
}

}  // namespace

int main() {
  const TBitmap From = Frame(1), To = Frame(2);
  TBitmap Out = Frame(3);
  std::vector<double> Copy, Blend, Motion;
  const TSourceRect Source = MotionSourceRect(MotionPathFor(TMotion::Lively, 7), FrameW, FrameH, 0.37);
  volatile std::uint32_t Sink = 0;
  for (int R = 0; R < Rounds; ++R) {
    Copy.push_back(Milliseconds([&] {
      std::memcpy(Out.ScanLine(0), To.ScanLine(0), std::size_t(FrameW) * FrameH * sizeof(TPixel));
    }));
    Sink = Sink + Out.Pixel(R, R);
    Blend.push_back(Milliseconds([&] { BlendFrames(From, To, 1 + R * 8, Out); }));
    Sink = Sink + Out.Pixel(R, R);
    Motion.push_back(Milliseconds([&] { DrawMotionFrame(From, Source, Out); }));
    Sink = Sink + Out.Pixel(R, R);
  }
  const double C = Median(Copy), B = Median(Blend), M = Median(Motion);
  std::printf("frame copy %dx%d: %.2f ms (median of %d)\n", FrameW, FrameH, C, Rounds);
  std::printf("cross-fade %dx%d: %.2f ms (median of %d)\n", FrameW, FrameH, B, Rounds);
  std::printf("pan and zoom %dx%d: %.2f ms (median of %d)\n", FrameW, FrameH, M, Rounds);
  std::printf("ratio cross-fade / frame copy = %.3f\n", B / C);
  std::printf("ratio pan and zoom / cross-fade = %.3f\n", M / B);
  return 0;
}
