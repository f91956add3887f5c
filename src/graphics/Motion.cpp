#include "graphics/Motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

double MotionZoom(TMotion Motion) {
  return Motion == TMotion::Lively ? 1.15 : Motion == TMotion::Gentle ? 1.08 : 1.0;
}

TMotionPath MotionPathFor(TMotion Motion, std::uint32_t Seed) {
  if (Motion == TMotion::Off) return {};
  std::uint32_t X = Seed * 0x9E3779B1u + 0x7F4A7C15u;
  const auto Next = [&X] {  // xorshift: a few well-spread numbers from one seed
    X ^= X << 13, X ^= X >> 17, X ^= X << 5;
    return double(X % 10000) / 10000.0;
  };
  TMotionPath P;
  const bool In = Next() < 0.5;
  P.StartZoom = In ? 1.0 : MotionZoom(Motion);
  P.EndZoom = In ? MotionZoom(Motion) : 1.0;
  P.FocusX = 0.125 + 0.75 * Next();
  P.FocusY = 0.125 + 0.75 * Next();
  return P;
}

TSourceRect MotionSourceRect(const TMotionPath& Path, int W, int H, double T) {
  T = std::clamp(T, 0.0, 1.0);
  const double Zoom = Path.StartZoom * std::pow(Path.EndZoom / Path.StartZoom, T);
  TSourceRect R;
  R.Width = W / Zoom, R.Height = H / Zoom;
  R.Left = Path.FocusX * (W - R.Width);
  R.Top = Path.FocusY * (H - R.Height);
  return R;
}

namespace {

// Each channel of A and B weighed (256 - W) : W out of 256, rounded (halves up): a weighted sum
// is at most 255 * 256 + 128, so 16 bits hold it.
[[gnu::always_inline]] inline std::uint32_t Mix(std::uint32_t A, std::uint32_t B, std::uint32_t W) {
  std::uint32_t Out = 0;
  for (int Shift = 0; Shift < 32; Shift += 8)
    Out |= ((A >> Shift & 0xFFu) * (256 - W) + (B >> Shift & 0xFFu) * W + 128) >> 8 << Shift;
  return Out;
}

// Out[I] := Mix(A[I], B[I], W): one weight for the whole row, channel by channel, which the
// compiler makes vector code of 16-bit multiplies.
[[gnu::always_inline]] inline void MixRowsSpan(const TPixel* A, const TPixel* B, std::uint32_t* Out,
                                               std::size_t Count, std::uint32_t W) {
  const auto* X = reinterpret_cast<const std::uint8_t*>(A);
  const auto* Y = reinterpret_cast<const std::uint8_t*>(B);
  auto* Z = reinterpret_cast<std::uint8_t*>(Out);
  const auto Weight = std::uint16_t(W), Keep = std::uint16_t(256 - W);
  for (std::size_t I = 0; I < Count * sizeof(TPixel); ++I)
    Z[I] = std::uint8_t(std::uint16_t(X[I] * Keep + Y[I] * Weight + 128) >> 8);
}

void MixRows(const TPixel* A, const TPixel* B, std::uint32_t* Out, std::size_t Count, std::uint32_t W) {
  MixRowsSpan(A, B, Out, Count, W);
}

// Each output column's weight four times over, once for each channel, as the column pass
// multiplies them.
std::vector<std::uint16_t> ColumnWeights(const std::vector<int>& Weight) {
  std::vector<std::uint16_t> Out(Weight.size() * 4);
  for (std::size_t I = 0; I < Weight.size(); ++I)
    for (std::size_t C = 0; C < 4; ++C) Out[I * 4 + C] = std::uint16_t(Weight[I]);
  return Out;
}

// Out[X] := Mix(Row[Left[X]], Row[Left[X] + 1], Weights[4 X]) for X < Count.
void MixColumns(const std::uint32_t* Row, const std::uint32_t* Left, const std::uint16_t* Weights, TPixel* Out,
                int Count) {
  int X = 0;
#if defined(__SSE2__)
  // Four output pixels at a time: each one's two source pixels side by side, widened to 16 bits a
  // channel and weighed together.
  const __m128i Whole = _mm_set1_epi16(256), Half = _mm_set1_epi16(128), Zero = _mm_setzero_si128();
  const auto Pair = [Row](std::uint32_t L) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Row + L)); };
  const auto Weigh = [&](__m128i Near, __m128i Far, const std::uint16_t* W) {
    const __m128i WFar = _mm_loadu_si128(reinterpret_cast<const __m128i*>(W));
    const __m128i Sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(Near, _mm_sub_epi16(Whole, WFar)),
                                                    _mm_mullo_epi16(Far, WFar)),
                                      Half);
    return _mm_srli_epi16(Sum, 8);
  };
  for (; X + 4 <= Count; X += 4) {
    // (near 0, near 1, far 0, far 1) and the same for the next two.
    const __m128i P01 = _mm_unpacklo_epi32(Pair(Left[X]), Pair(Left[X + 1]));
    const __m128i P23 = _mm_unpacklo_epi32(Pair(Left[X + 2]), Pair(Left[X + 3]));
    const __m128i Out01 = Weigh(_mm_unpacklo_epi8(P01, Zero), _mm_unpackhi_epi8(P01, Zero), Weights + 4 * X);
    const __m128i Out23 = Weigh(_mm_unpacklo_epi8(P23, Zero), _mm_unpackhi_epi8(P23, Zero), Weights + 4 * X + 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + X), _mm_packus_epi16(Out01, Out23));
  }
#endif
  for (; X < Count; ++X) Out[X] = Mix(Row[Left[X]], Row[Left[X] + 1], Weights[4 * X]);
}

#if defined(__i386__) || defined(__x86_64__)
// Where the processor has AVX2 (most that run the show do), eight pixels at a time: the same
// sums, so the same pixels.

// The two rows' channels interleaved and weighed in one multiply-add of bytes: with 128 taken
// off each channel the sum fits 16 signed bits, and adding it back (with the rounding half)
// gives the same sum as MixRowsSpan's. W is never 0 here (that row is copied), so 256 - W
// fits a byte.
[[gnu::target("avx2")]] void MixRowsAvx2(const TPixel* A, const TPixel* B, std::uint32_t* Out, std::size_t Count,
                                         std::uint32_t W) {
  const __m256i Weights = _mm256_set1_epi16(short(W << 8 | (256 - W)));
  const __m256i Flip = _mm256_set1_epi8(char(0x80)), Back = _mm256_set1_epi16(short(0x8080));
  std::size_t I = 0;
  for (; I + 8 <= Count; I += 8) {
    const __m256i X = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(A + I)), Flip);
    const __m256i Y = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(B + I)), Flip);
    const __m256i Low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(Weights, _mm256_unpacklo_epi8(X, Y)), Back), 8);
    const __m256i High = _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(Weights, _mm256_unpackhi_epi8(X, Y)), Back), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + I), _mm256_packus_epi16(Low, High));
  }
  MixRowsSpan(A + I, B + I, Out + I, Count - I, W);
}

// Pixels I .. I + 3 weighed as MixColumns does, 16 bits a channel: (I, I + 1 | I + 2, I + 3).
[[gnu::target("avx2")]] inline __m256i WeighFour(const std::uint32_t* Row, const std::uint32_t* Left,
                                                 const std::uint16_t* Weights) {
  const auto Pair = [Row](std::uint32_t L) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Row + L)); };
  const __m128i P01 = _mm_unpacklo_epi32(Pair(Left[0]), Pair(Left[1]));
  const __m128i P23 = _mm_unpacklo_epi32(Pair(Left[2]), Pair(Left[3]));
  const __m256i P = _mm256_inserti128_si256(_mm256_castsi128_si256(P01), P23, 1);
  const __m256i Zero = _mm256_setzero_si256();
  const __m256i WFar = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Weights));
  const __m256i Sum = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(P, Zero), _mm256_sub_epi16(_mm256_set1_epi16(256), WFar)),
                       _mm256_mullo_epi16(_mm256_unpackhi_epi8(P, Zero), WFar)),
      _mm256_set1_epi16(128));
  return _mm256_srli_epi16(Sum, 8);
}

// Pixels I .. I + 7 whose sources all lie among the eight from the first one's on (a zoom of 1
// or more): their near and far pixels each taken from one load and moved into place, then each
// channel's pair weighed in one multiply-add of bytes as in MixRowsAvx2, by Pairs (BlockPairs).
[[gnu::target("avx2")]] inline __m256i WeighEight(const std::uint32_t* Row, const std::uint32_t* Left,
                                                  const std::uint8_t* Pairs) {
  const __m256i Index = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Left)),
                                         _mm256_set1_epi32(int(Left[0])));
  const __m256i Flip = _mm256_set1_epi8(char(0x80)), Back = _mm256_set1_epi16(short(0x8080));
  const __m256i Near = _mm256_xor_si256(
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Row + Left[0])), Index), Flip);
  const __m256i Far = _mm256_xor_si256(
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Row + Left[0] + 1)), Index), Flip);
  // Pixels 0, 1 | 4, 5 and 2, 3 | 6, 7, which the pack puts back in order.
  const __m256i Low = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pairs)),
                                           _mm256_unpacklo_epi8(Near, Far));
  const __m256i High = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pairs + 32)),
                                            _mm256_unpackhi_epi8(Near, Far));
  return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(Low, Back), 8),
                             _mm256_srli_epi16(_mm256_add_epi16(High, Back), 8));
}

// For each block of eight output columns, WeighEight's weights: each column's 256 - W and W
// side by side, once for each channel, in the order its unpacking takes the columns; all 0 for
// a block WeighEight cannot do (a weight of 0, whose 256 does not fit a byte, or sources
// further apart than eight pixels).
std::vector<std::uint8_t> BlockPairs(const std::vector<int>& Weight, const std::vector<std::uint32_t>& Left) {
  constexpr int Slot[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  std::vector<std::uint8_t> Out(Weight.size() / 8 * 64, 0);
  for (std::size_t Block = 0; Block + 8 <= Weight.size(); Block += 8) {
    bool Fits = Left[Block + 7] - Left[Block] <= 7;
    for (std::size_t I = 0; I < 8; ++I) Fits = Fits && Weight[Block + I] != 0;
    if (!Fits) continue;
    for (std::size_t I = 0; I < 8; ++I)
      for (std::size_t C = 0; C < 4; ++C) {
        std::uint8_t* P = &Out[Block * 8 + std::size_t(Slot[I]) * 8 + C * 2];
        P[0] = std::uint8_t(256 - Weight[Block + I]);
        P[1] = std::uint8_t(Weight[Block + I]);
      }
  }
  return Out;
}

[[gnu::target("avx2")]] void MixColumnsAvx2(const std::uint32_t* Row, const std::uint32_t* Left,
                                            const std::uint16_t* Weights, const std::uint8_t* Pairs, TPixel* Out,
                                            int Count) {
  int X = 0;
  for (; X + 8 <= Count; X += 8) {
    __m256i Eight;
    if (Pairs[8 * X] != 0) {
      Eight = WeighEight(Row, Left + X, Pairs + 8 * X);
    } else {
      // The pack works within each half: pixels 0, 1, 4, 5 | 2, 3, 6, 7, put back in order.
      const __m256i Packed = _mm256_packus_epi16(WeighFour(Row, Left + X, Weights + 4 * X),
                                                 WeighFour(Row, Left + X + 4, Weights + 4 * X + 16));
      Eight = _mm256_permute4x64_epi64(Packed, 0xD8);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + X), Eight);
  }
  for (; X < Count; ++X) Out[X] = Mix(Row[Left[X]], Row[Left[X] + 1], Weights[4 * X]);
}
#endif

}  // namespace

void DrawMotionFrame(const TBitmap& Frame, const TSourceRect& Source, TBitmap& Out, TVectorUnits Units) {
  const int W = Frame.Width(), H = Frame.Height();
  if (Out.Width() != W || Out.Height() != H) Out = TBitmap::ForOverwrite(W, H);
  if (W == 0 || H == 0) return;
  if (Source.Left == 0 && Source.Top == 0 && Source.Width == W && Source.Height == H) {
    for (int Y = 0; Y < H; ++Y) std::memcpy(Out.ScanLine(Y), Frame.ScanLine(Y), std::size_t(W) * sizeof(TPixel));
    return;
  }
  // Each output pixel's centre mapped into the source; positions in 1/256 of a pixel.
  const auto Taps = [](int Count, double Start, double Extent, int Limit, std::vector<int>& Index,
                       std::vector<int>& Weight) {
    Index.resize(std::size_t(Count)), Weight.resize(std::size_t(Count));
    for (int I = 0; I < Count; ++I) {
      const double P = std::clamp(Start + (I + 0.5) * Extent / Count - 0.5, 0.0, double(Limit - 1));
      const int Fixed = int(std::lround(P * 256));
      Index[std::size_t(I)] = std::min(Fixed >> 8, Limit - 1);
      Weight[std::size_t(I)] = Index[std::size_t(I)] + 1 < Limit ? (Fixed & 255) : 0;
    }
  };
  std::vector<int> XI, XW, YI, YW;
  Taps(W, Source.Left, Source.Width, W, XI, XW);
  Taps(H, Source.Top, Source.Height, H, YI, YW);
  // The source columns the output reads, blended down first for each output row.
  const int From = XI.front(), To = std::min(W - 1, XI.back() + 1);
  const std::size_t Span = std::size_t(To - From + 1);
  // One beyond the columns read, which a weight of 0 reads, and eight more that a block of eight
  // loads past them.
  std::vector<std::uint32_t> Row(Span + 9);
  std::vector<std::uint32_t> Left(std::size_t(W), 0);
  for (int X = 0; X < W; ++X) Left[std::size_t(X)] = std::uint32_t(XI[std::size_t(X)] - From);
  const std::vector<std::uint16_t> Weights = ColumnWeights(XW);
#if defined(__i386__) || defined(__x86_64__)
  static const bool HasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  const bool Avx2 = HasAvx2 && Units == TVectorUnits::Widest;
  const auto Rows = Avx2 ? MixRowsAvx2 : MixRows;
  const std::vector<std::uint8_t> Pairs = Avx2 ? BlockPairs(XW, Left) : std::vector<std::uint8_t>();
  const auto Columns = [&](const std::uint32_t* R, const std::uint32_t* L, const std::uint16_t* Wt, TPixel* O,
                           int Count) {
    if (Avx2) MixColumnsAvx2(R, L, Wt, Pairs.data(), O, Count);
    else MixColumns(R, L, Wt, O, Count);
  };
#else
  (void)Units;
  const auto Rows = MixRows;
  const auto Columns = MixColumns;
#endif
  for (int Y = 0; Y < H; ++Y) {
    const TPixel* A = Frame.ScanLine(YI[std::size_t(Y)]) + From;
    const TPixel* B = Frame.ScanLine(std::min(YI[std::size_t(Y)] + 1, H - 1)) + From;
    const std::uint32_t WY = std::uint32_t(YW[std::size_t(Y)]);
    if (WY == 0) std::memcpy(Row.data(), A, Span * sizeof(std::uint32_t));
    else Rows(A, B, Row.data(), Span, WY);
    Columns(Row.data(), Left.data(), Weights.data(), Out.ScanLine(Y), W);
  }
}
