#include "graphics/Blend.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "graphics/Transitions.h"
#include "rtl/SysUtils.h"

namespace {

// Channel by channel in 16 bits: a weighted sum is at most 255 * 256 + 128, so it fits, and the
// compiler turns the loop into vector code of 16-bit multiplies, eight channels at a time.
[[gnu::always_inline]] inline void BlendSpan(const TPixel* A, const TPixel* B, TPixel* Out, std::size_t Count,
                                             std::uint32_t Weight) {
  const auto* X = reinterpret_cast<const std::uint8_t*>(A);
  const auto* Y = reinterpret_cast<const std::uint8_t*>(B);
  auto* Z = reinterpret_cast<std::uint8_t*>(Out);
  const auto W = std::uint16_t(Weight), Keep = std::uint16_t(FadeSteps - Weight);
  for (std::size_t I = 0; I < Count * sizeof(TPixel); ++I)
    Z[I] = std::uint8_t(std::uint16_t(X[I] * Keep + Y[I] * W + 128) >> 8);
}

void BlendPlain(const TPixel* A, const TPixel* B, TPixel* Out, std::size_t Count, std::uint32_t Weight) {
  BlendSpan(A, B, Out, Count, Weight);
}

#if defined(__i386__)
// The 32-bit program is built for processors without SSE2; every processor that runs a current
// Windows has it, and on them the blend runs four pixels at a time.
[[gnu::target("sse2")]] void BlendSse2(const TPixel* A, const TPixel* B, TPixel* Out, std::size_t Count,
                                       std::uint32_t Weight) {
  BlendSpan(A, B, Out, Count, Weight);
}
#endif

}  // namespace

int FadeWeight(long long ElapsedMs, int FadeMs) {
  if (FadeMs <= 0 || ElapsedMs >= FadeMs) return FadeSteps;
  if (ElapsedMs <= 0) return 0;
  return int(ElapsedMs * FadeSteps / FadeMs);
}

void BlendFrames(const TBitmap& From, const TBitmap& To, int Weight, TBitmap& Out) {
  if (From.Width() != To.Width() || From.Height() != To.Height())
    throw EInvalidGraphicOperation("Frames of different sizes cannot be blended");
  if (&Out != &From && &Out != &To && (Out.Width() != From.Width() || Out.Height() != From.Height()))
    Out = TBitmap::ForOverwrite(From.Width(), From.Height());
  const auto W = std::uint32_t(std::clamp(Weight, 0, FadeSteps));
  const std::size_t Count = std::size_t(From.Width()) * std::size_t(From.Height());
  if (Count == 0) return;
  const TPixel* A = From.ScanLine(0);
  const TPixel* B = To.ScanLine(0);
  TPixel* O = Out.ScanLine(0);
#if defined(__i386__)
  static const bool Sse2 = (__builtin_cpu_init(), __builtin_cpu_supports("sse2"));
  if (Sse2) return BlendSse2(A, B, O, Count, W);
#endif
  BlendPlain(A, B, O, Count, W);
}

int FadeFrameInterval(int RefreshHz) {
  constexpr int Fastest = (1000 + 59) / 60;  // 17 ms: at most 60 frames a second
  if (RefreshHz <= 1) return Fastest;
  return std::max(Fastest, (1000 + RefreshHz - 1) / RefreshHz);
}

void TFrameFade::Start(const TBitmap& OldFrame, std::uint64_t NowMs, int FadeMs, TTransition Kind, TSide Side) {
  if (FadeMs <= 0 || OldFrame.Empty()) return Stop();
  // A fade that starts while another runs goes on from what is on screen: the blend, or the
  // old frame when none was made yet.
  if (!FActive) FFrom = OldFrame;
  else if (FMade >= 0) std::swap(FFrom, FShown);
  FActive = true;
  FStart = NowMs;
  FFadeMs = FadeMs;
  FMade = -1;
  FKind = Kind;
  FSide = Side;
}

void TFrameFade::Stop() {
  FActive = false;
  FFrom = TBitmap();
  FShown = TBitmap();
}

const TBitmap& TFrameFade::FrameAt(const TBitmap& Target, std::uint64_t NowMs, std::uint64_t TargetStamp) {
  if (!FActive) return Target;
  const long long Elapsed = NowMs >= FStart ? (long long)(NowMs - FStart) : 0;
  const int Weight = FadeWeight(Elapsed, FFadeMs);
  if (Weight >= FadeSteps || Target.Width() != FFrom.Width() || Target.Height() != FFrom.Height()) {
    Stop();
    return Target;
  }
  // A cross-fade's frame changes with its weight, a moving transition's with every millisecond.
  const long long Moment = FKind == TTransition::Fade ? Weight : Elapsed;
  if (Moment != FMade || TargetStamp != FStamp) {
    if (FKind == TTransition::Fade) BlendFrames(FFrom, Target, Weight, FShown);
    else TransitionFrame(FKind, FSide, FFrom, Target, Elapsed, FFadeMs, FShown);
    FMade = Moment;
    FStamp = TargetStamp;
  }
  return FShown;
}
