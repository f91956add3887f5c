#include "graphics/Blend.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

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
