// The cross-fade's cost per frame at 3840x2160 against a plain copy of a frame of that size,
// side by side (target: at most 2x), and the halfway weight beside the ends, which cost the same.
#include <cstring>
#include <vector>

#include "SideBySide.h"
#include "graphics/Blend.h"

namespace {

constexpr int FrameW = 3840, FrameH = 2160;

TBitmap Frame(std::uint32_t Seed) {
  TBitmap B = TBitmap::ForOverwrite(FrameW, FrameH);
  TPixel* P = B.ScanLine(0);
  for (std::size_t I = 0; I < std::size_t(FrameW) * FrameH; ++I) P[I] = (Seed = Seed * 1664525u + 1013904223u) | kOpaque;
  return B;
}

void BlendFramePlainCopy(benchmark::State& State) {
  const TBitmap Source = Frame(1);
  TBitmap Target = Frame(2);
  for (auto _ : State) {
    std::memcpy(Target.ScanLine(0), Source.ScanLine(0), std::size_t(FrameW) * FrameH * sizeof(TPixel));
    benchmark::DoNotOptimize(Target.ScanLine(0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BlendFramePlainCopy)->Unit(benchmark::kMillisecond);

void BlendFrameCrossFade(benchmark::State& State) {
  const TBitmap From = Frame(1), To = Frame(2);
  TBitmap Out = Frame(3);
  for (auto _ : State) {
    BlendFrames(From, To, int(State.range(0)), Out);
    benchmark::DoNotOptimize(Out.ScanLine(0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BlendFrameCrossFade)->ArgName("weight")->Arg(128)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunSideBySide(argc, argv, {{"BlendFrameCrossFade/weight:128", "BlendFramePlainCopy"}});
}
