// The cross-fade's cost per frame at 3840x2160 against a plain copy of a frame of that size,
// side by side (target: at most 2x), and the halfway weight beside the ends, which cost the same.
// Beside the cross-fade, a frame of pan and zoom and of a push at that size, which the show makes
// as often.
#include <cstring>
#include <vector>

#include "SideBySide.h"
#include "graphics/Blend.h"
#include "graphics/Motion.h"
#include "graphics/Transitions.h"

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

// A moment of the lively zoom, in the middle of its way, where neither axis falls on whole pixels.
void BlendFramePanZoom(benchmark::State& State) {
  const TBitmap Still = Frame(1);
  TBitmap Out = Frame(3);
  const TSourceRect Source = MotionSourceRect(MotionPathFor(TMotion::Lively, 7), FrameW, FrameH, 0.37);
  for (auto _ : State) {
    DrawMotionFrame(Still, Source, Out);
    benchmark::DoNotOptimize(Out.ScanLine(0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BlendFramePanZoom)->Unit(benchmark::kMillisecond);

void BlendFramePush(benchmark::State& State) {
  const TBitmap From = Frame(1), To = Frame(2);
  TBitmap Out = Frame(3);
  for (auto _ : State) {
    TransitionFrame(TTransition::Push, TSide::Right, From, To, 370, 1000, Out);
    benchmark::DoNotOptimize(Out.ScanLine(0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BlendFramePush)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunSideBySide(argc, argv, {{"BlendFrameCrossFade/weight:128", "BlendFramePlainCopy"},
                                       {"BlendFramePanZoom", "BlendFrameCrossFade/weight:128"},
                                       {"BlendFramePush", "BlendFrameCrossFade/weight:128"}});
}
