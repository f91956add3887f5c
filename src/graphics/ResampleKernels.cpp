/*
 * Sums blocks of source pixels into 16-bit lanes, weighs such lanes down columns or along rows,
 * and turns them back into 8-bit pixels. The summing kernels can take up earlier rows through Add,
 * shift the total up to fill 16 bits and flip the top bit, which makes signed values of unsigned
 * ones for the signed products. The last kernel adds the 128 back. SIMD loops take whole groups
 * and leave the rest to a scalar tail, so both must wrap, round and clamp alike. Nothing is kept
 * between calls; the buffers belong to the caller.
 */
#include "graphics/ResampleKernels.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ResampleKernels {

namespace {

// Where channel Ch (0 blue .. 3 alpha) of pixel X lies in an interleaved row.
inline std::size_t Lane(int X, int Ch) { return std::size_t(X >> 1) * 8 + std::size_t(Ch) * 2 + std::size_t(X & 1); }

#ifdef __SSE2__
// One interleaved pair from 2K source pixels: each load of four pixels is widened and summed to
// two, and the sums are halved in number until one register holds the pair's two pixels.
template <int K>
inline __m128i SumPair(const TPixel* S) {
  const __m128i Zero = _mm_setzero_si128();
  // K is 2 or 4 here, and a K of 4 makes two loads of four pixels. K = 1 would leave no load at
  // all and has its own specialisation of SumPairs.
  constexpr int Loads = K / 2;
  __m128i Sum[Loads];
  for (int J = 0; J < Loads; ++J) {
    const __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 4 * J));
    const __m128i Lo = _mm_unpacklo_epi8(X, Zero), Hi = _mm_unpackhi_epi8(X, Zero);
    // For pixels p0 to p3 the unpacks give (p0, p2) and (p1, p3), so the sum holds p0+p1 and
    // p2+p3.
    Sum[J] = _mm_add_epi16(_mm_unpacklo_epi64(Lo, Hi), _mm_unpackhi_epi64(Lo, Hi));
  }
  // Halving in place works because entry J is written after entries 2J and 2J+1 are read. With K =
  // 4, (p0+p1, p2+p3) and (p4+p5, p6+p7) become the sums of p0..p3 and p4..p7.
  for (int Width = Loads; Width > 1; Width /= 2)
    for (int J = 0; J < Width / 2; ++J)
      Sum[J] = _mm_add_epi16(_mm_unpacklo_epi64(Sum[2 * J], Sum[2 * J + 1]),
                             _mm_unpackhi_epi64(Sum[2 * J], Sum[2 * J + 1]));
  // The first pixel's four sums lie in the low half, the second's in the high half; interleaving
  // them gives the b0 b1 g0 g1 r0 r1 a0 a1 order.
  return _mm_unpacklo_epi16(Sum[0], _mm_srli_si128(Sum[0], 8));
}

// Adds the earlier sum before shifting, as Add holds unshifted totals; the portable version keeps
// the same order.
inline __m128i Finish(__m128i V, const std::uint16_t* Add, __m128i Count, __m128i Flip) {
  if (Add) V = _mm_add_epi16(V, _mm_loadu_si128(reinterpret_cast<const __m128i*>(Add)));
  return _mm_xor_si128(_mm_sll_epi16(V, Count), Flip);
}

// A big picture's rows come from memory, not the cache: asked for well ahead, a line at a time.
inline void Prefetch(const TPixel* S) { _mm_prefetch(reinterpret_cast<const char*>(S) + 1024, _MM_HINT_T0); }

template <int K>
int SumPairs(const TPixel* Row, int Pairs, const std::uint16_t* Add, int Shift, std::uint16_t Flip,
             std::uint16_t* Out) {
  constexpr int PerLine = K >= 4 ? 1 : 4 / K;  // pairs in 64 bytes
  // Plain sums, which can serve later as Add, skip the finishing step, since it would change
  // nothing.
  if (!Add && Shift == 0 && Flip == 0) {
    for (int P = 0; P < Pairs; ++P) {
      if (P % PerLine == 0) Prefetch(Row + 2 * K * P);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 8 * P), SumPair<K>(Row + 2 * K * P));
    }
    return Pairs;
  }
  const __m128i Count = _mm_cvtsi32_si128(Shift), F = _mm_set1_epi16(std::int16_t(Flip));
  for (int P = 0; P < Pairs; ++P) {
    if (P % PerLine == 0) Prefetch(Row + 2 * K * P);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 8 * P),
                     Finish(SumPair<K>(Row + 2 * K * P), Add ? Add + 8 * P : nullptr, Count, F));
  }
  return Pairs;
}

// Four pixels at a time: the bytes of each two interleaved, then widened; a row that is its own
// result (the common case) takes each byte, its top bit flipped, as the high byte.
template <>
int SumPairs<1>(const TPixel* Row, int Pairs, const std::uint16_t* Add, int Shift, std::uint16_t Flip,
                std::uint16_t* Out) {
  const __m128i Zero = _mm_setzero_si128();
  // (Byte << 8) ^ 0x8000 equals the byte with its top bit flipped, moved to the high half: 200
  // (0xC8) becomes 0x4800, which is 18432 or (200 - 128) * 256.
  const bool Direct = !Add && Shift == 8 && Flip == 0x8000;
  const __m128i Count = _mm_cvtsi32_si128(Shift), F = _mm_set1_epi16(std::int16_t(Flip));
  const __m128i High = _mm_set1_epi8(char(0x80));
  int P = 0;
  // Two pairs a step, so an odd Pairs leaves one over; the returned P tells SumRow where its
  // portable tail begins.
  for (; P + 2 <= Pairs; P += 2) {
    if (P % 8 == 0) Prefetch(Row + 2 * P);
    // Reorders the pixels to p0 p2 p1 p3, so that the next unpack sets the bytes of p0 beside
    // those of p1, and p2's beside p3's.
    const __m128i X = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + 2 * P)),
                                        _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i Mixed = _mm_unpacklo_epi8(X, _mm_unpackhi_epi64(X, X));
    __m128i Lo, Hi;
    if (Direct) {
      Lo = _mm_unpacklo_epi8(Zero, _mm_xor_si128(Mixed, High));
      Hi = _mm_unpackhi_epi8(Zero, _mm_xor_si128(Mixed, High));
    } else {
      Lo = Finish(_mm_unpacklo_epi8(Mixed, Zero), Add ? Add + 8 * P : nullptr, Count, F);
      Hi = Finish(_mm_unpackhi_epi8(Mixed, Zero), Add ? Add + 8 * P + 8 : nullptr, Count, F);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 8 * P), Lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 8 * P + 8), Hi);
  }
  return P;
}
#endif

}  // namespace

// With an odd Count the last pixel fills the even lanes of its pair and leaves the odd ones
// unwritten.
void SumRowPortable(const TPixel* Row, int Avail, int K, int Count, const std::uint16_t* Add, int Shift,
                    std::uint16_t Flip, std::uint16_t* Out) {
  for (int C = 0; C < Count; ++C)
    for (int Ch = 0; Ch < 4; ++Ch) {
      unsigned V = Add ? Add[Lane(C, Ch)] : 0;
      // With K = 2 and Avail = 5, output pixel 2 wants source pixels 4 and 5 and counts pixel 4
      // twice, so its sum still holds K samples.
      for (int J = 0; J < K; ++J) V += Row[std::min(C * K + J, Avail - 1)] >> (8 * Ch) & 0xFF;
      // Bits above 16 are dropped before and after the shift, as _mm_sll_epi16 drops them. Two
      // pixels of 255 sum to 510, and a Shift of 7 makes that 65280, which still fits.
      Out[Lane(C, Ch)] = std::uint16_t(std::uint16_t(std::uint16_t(V) << Shift) ^ Flip);
    }
}

// Splits the row between the pair loops and the portable tail. Done counts pairs, not pixels, and
// stays 0 for a K without a pair loop.
void SumRow(const TPixel* Row, int Avail, int K, int Count, const std::uint16_t* Add, int Shift,
            std::uint16_t Flip, std::uint16_t* Out) {
  int Done = 0;
#ifdef __SSE2__
  // Whole pairs whose source pixels all lie in the row; larger blocks, which only pictures of
  // tens of thousands of pixels take, go the portable way.
  const int Pairs = std::min(Count / 2, Avail / (2 * K));
  if (K == 1) Done = SumPairs<1>(Row, Pairs, Add, Shift, Flip, Out);
  if (K == 2) Done = SumPairs<2>(Row, Pairs, Add, Shift, Flip, Out);
  if (K == 4) Done = SumPairs<4>(Row, Pairs, Add, Shift, Flip, Out);
#endif
  // C is even, so the tail starts on a pair boundary, where Lane can count from 0 again and pixel
  // C begins at lane 4 * C.
  const std::size_t C = 2 * std::size_t(Done);
  // Pairs keeps C * K within Avail, so the rest is at least 0. At exactly 0 the clamp gives index
  // -1, which from the advanced Row is the last real pixel: with Avail 4, K 2 and Count 3 the
  // third output repeats source pixel 3.
  SumRowPortable(Row + C * std::size_t(K), Avail - int(C) * K, K, Count - int(C), Add ? Add + C * 4 : nullptr,
                 Shift, Flip, Out + C * 4);
}

// Four pixels of 255 sum to 1020, so a Shift of up to 6 keeps the whole value in 16 bits (65280).
void SumBlocksPortable(const TPixel* Upper, const TPixel* Lower, int Avail, int Count, int Shift,
                       std::uint16_t Flip, std::uint16_t* Out) {
  for (int C = 0; C < Count; ++C)
    for (int Ch = 0; Ch < 4; ++Ch) {
      unsigned V = 0;
      for (int J = 0; J < 2; ++J) {
        // Both rows share the clamp, so a last odd column is doubled in each and the block still
        // holds four samples.
        const int X = std::min(2 * C + J, Avail - 1);
        V += (Upper[X] >> (8 * Ch) & 0xFF) + (Lower[X] >> (8 * Ch) & 0xFF);
      }
      Out[Lane(C, Ch)] = std::uint16_t(std::uint16_t(std::uint16_t(V) << Shift) ^ Flip);
    }
}

void SumBlocks(const TPixel* Upper, const TPixel* Lower, int Avail, int Count, int Shift, std::uint16_t Flip,
               std::uint16_t* Out) {
  int P = 0;
#ifdef __SSE2__
  const int Pairs = std::min(Count / 2, Avail / 4);
  const __m128i Zero = _mm_setzero_si128(), Bits = _mm_cvtsi32_si128(Shift), F = _mm_set1_epi16(std::int16_t(Flip));
  for (; P < Pairs; ++P) {
    if (P % 4 == 0) Prefetch(Lower + 4 * P);
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Upper + 4 * P));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Lower + 4 * P));
    // Widened before adding, as two bytes can reach 510. Adding the rows first leaves a single
    // sideways addition for both.
    const __m128i Lo = _mm_add_epi16(_mm_unpacklo_epi8(A, Zero), _mm_unpacklo_epi8(B, Zero));
    const __m128i Hi = _mm_add_epi16(_mm_unpackhi_epi8(A, Zero), _mm_unpackhi_epi8(B, Zero));
    const __m128i S = _mm_add_epi16(_mm_unpacklo_epi64(Lo, Hi), _mm_unpackhi_epi64(Lo, Hi));
    const __m128i V = _mm_unpacklo_epi16(S, _mm_srli_si128(S, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 8 * P), _mm_xor_si128(_mm_sll_epi16(V, Bits), F));
  }
#endif
  const std::size_t C = 2 * std::size_t(P);
  // The sources move by 2 * C pixels and the output by 4 * C lanes; the tail's clamp may step back
  // to index -1 as in SumRow.
  SumBlocksPortable(Upper + 2 * C, Lower + 2 * C, Avail - 2 * int(C), Count - int(C), Shift, Flip, Out + 4 * C);
}

// Lanes counts 16-bit channels, four to a pixel. Sums wrap at 65536, so the caller must bound what
// goes in: 257 samples of 255 make 65535, the most that fits.
void AddRow(std::uint16_t* Sum, const std::uint16_t* Line, int Lanes) {
  for (int I = 0; I < Lanes; ++I) Sum[I] = std::uint16_t(Sum[I] + Line[I]);
}

namespace {

// Takes a range of lanes, so that a tail can start at From without a second array of moved row
// pointers.
void VerticalLanes(const std::int16_t* const* Rows, const std::int16_t* W, int N, int From, int To,
                   std::int16_t* Out) {
  for (int I = From; I < To; ++I) {
    // Wraps like _mm_add_epi16, so partial sums may overflow as long as the final one fits.
    // Products are cut to their high half before adding, rounding down: 18432 * 16384 gives 4608,
    // and -1 * 1 gives -1.
    std::uint16_t Acc = 0;
    for (int K = 0; K < N; ++K)
      Acc = std::uint16_t(Acc + std::uint16_t((std::int32_t(Rows[K][I]) * W[8 * K]) >> 16));
    Out[I] = std::int16_t(Acc);
  }
}

}  // namespace

void VerticalPortable(const std::int16_t* const* Rows, const std::int16_t* W, int N, int Lanes,
                      std::int16_t* Out) {
  VerticalLanes(Rows, W, N, 0, Lanes, Out);
}

void Vertical(const std::int16_t* const* Rows, const std::int16_t* W, int N, int Lanes, std::int16_t* Out) {
  int I = 0;
#ifdef __SSE2__
  // Four registers of eight lanes a step. Lanes = 60 runs this loop once, the next once up to 48,
  // and leaves 12 for the scalar tail.
  for (; I + 32 <= Lanes; I += 32) {
    __m128i A0 = _mm_setzero_si128(), A1 = A0, A2 = A0, A3 = A0;
    for (int K = 0; K < N; ++K) {
      const __m128i Wk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(W + 8 * K));
      const __m128i* R = reinterpret_cast<const __m128i*>(Rows[K] + I);
      A0 = _mm_add_epi16(A0, _mm_mulhi_epi16(_mm_loadu_si128(R), Wk));
      A1 = _mm_add_epi16(A1, _mm_mulhi_epi16(_mm_loadu_si128(R + 1), Wk));
      A2 = _mm_add_epi16(A2, _mm_mulhi_epi16(_mm_loadu_si128(R + 2), Wk));
      A3 = _mm_add_epi16(A3, _mm_mulhi_epi16(_mm_loadu_si128(R + 3), Wk));
    }
    __m128i* O = reinterpret_cast<__m128i*>(Out + I);
    _mm_storeu_si128(O, A0);
    _mm_storeu_si128(O + 1, A1);
    _mm_storeu_si128(O + 2, A2);
    _mm_storeu_si128(O + 3, A3);
  }
  for (; I + 16 <= Lanes; I += 16) {
    __m128i A0 = _mm_setzero_si128(), A1 = _mm_setzero_si128();
    for (int K = 0; K < N; ++K) {
      const __m128i Wk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(W + 8 * K));
      const std::int16_t* R = Rows[K] + I;
      A0 = _mm_add_epi16(A0, _mm_mulhi_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(R)), Wk));
      A1 = _mm_add_epi16(A1, _mm_mulhi_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(R + 8)), Wk));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), A0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I + 8), A1);
  }
#endif
  VerticalLanes(Rows, W, N, I, Lanes, Out);
}

// Shift must be at least 1 for the rounding term, and the weights must keep the 32-bit sum in
// range.
void HorizontalPortable(const std::int16_t* In, const int* First, const std::int16_t* W, int N, int Shift,
                        int Count, TPixel* Out, bool KeepAlpha) {
  for (int X = 0; X < Count; ++X) {
    // Opaque output has its alpha set in advance, and the loop then stops before channel 3.
    TPixel P = KeepAlpha ? 0 : kOpaque;
    for (int Ch = 0; Ch < (KeepAlpha ? 4 : 3); ++Ch) {
      std::int32_t Acc = 0;
      for (int K = 0; K < N; ++K) Acc += std::int32_t(In[Lane(First[X] + K, Ch)]) * W[std::size_t(X) * std::size_t(N) + std::size_t(K)];
      // Half a unit rounds to nearest and 128 undoes the bias of flipped lanes. A constant 18432
      // with weights summing to 16384 and a Shift of 22 gives 301989888 >> 22 = 72, so 200.
      const std::int32_t V = 128 + ((Acc + (std::int32_t(1) << (Shift - 1))) >> Shift);
      P |= TPixel(std::clamp(V, 0, 255)) << (8 * Ch);
    }
    Out[X] = P;
  }
}

void Horizontal(const std::int16_t* In, const int* First, const int* Used, const std::int16_t* W,
                const std::int32_t* Pairs4, int N, int Shift, int Count, TPixel* Out, bool KeepAlpha) {
  int X = 0;
#ifdef __SSE2__
  const __m128i Round = _mm_set1_epi32(1 << (Shift - 1)), Mid = _mm_set1_epi16(128),
                Alpha = _mm_set1_epi32(KeepAlpha ? 0 : std::int32_t(kOpaque));
  const __m128i Count32 = _mm_cvtsi32_si128(Shift);
  for (; X + 2 <= Count; X += 2) {
    // First[X] must be even: four lanes per pixel then land on the start of a pair, at b0.
    const std::int16_t* P0 = In + std::size_t(First[X]) * 4;
    const std::int16_t* P1 = In + std::size_t(First[X + 1]) * 4;
    // N / 2 words in four copies make 2 * N entries per output pixel, so tap K starts at entry 2 *
    // K.
    const std::int32_t* W0 = Pairs4 + std::size_t(X) * std::size_t(N / 2) * 4;
    const std::int32_t* W1 = W0 + std::size_t(N / 2) * 4;
    __m128i A0 = Round, A1 = Round;
    // The longer of the two runs; the other pixel adds zero weights meanwhile. An odd count reads
    // one tap more, which an even N still holds.
    const int Taps = std::max(Used[X], Used[X + 1]);
    for (int K = 0; K < Taps; K += 2) {
      // One multiply-add gives b0*w0 + b1*w1 and the same for g, r and a.
      A0 = _mm_add_epi32(A0, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P0 + 4 * K)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(W0 + 2 * K))));
      A1 = _mm_add_epi32(A1, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P1 + 4 * K)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(W1 + 2 * K))));
    }
    // Packing narrows to signed 16 bits before 128 is added, so a shifted sum must stay below
    // 32640 to avoid wrapping; packus then clamps to 0..255 as the portable version does.
    const __m128i V = _mm_add_epi16(_mm_packs_epi32(_mm_sra_epi32(A0, Count32), _mm_sra_epi32(A1, Count32)), Mid);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + X), _mm_or_si128(_mm_packus_epi16(V, V), Alpha));
  }
#else
  (void)Used;
  (void)Pairs4;
#endif
  // In is not advanced along with the others, since First holds positions counted from its start.
  HorizontalPortable(In, First + X, W + std::size_t(X) * std::size_t(N), N, Shift, Count - X, Out + X, KeepAlpha);
}

}  // namespace ResampleKernels
