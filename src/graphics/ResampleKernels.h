// The inner loops of the sharp filters' resampling, in 16-bit channels. Each comes with a
// portable version that gives the same result bit for bit: the SIMD one hands its tails to it,
// a target without SSE2 runs it alone, and the Windows program's pixels must equal those of the
// native tool.
//
// Rows are held as 16-bit channels with the pixels two by two and their channels interleaved
// (b0 b1 g0 g1 r0 r1 a0 a1), so that one multiply-add takes two taps of a channel.
#pragma once

#include <cstdint>

#include "graphics/Graphics.h"

namespace ResampleKernels {

// Out[lane of pixel C] = ((Add ? Add[lane] : 0) + the sum of source pixels C*K .. C*K+K-1) <<
// Shift, exclusive-or Flip, per channel in 16 bits, for C < Count; K is a power of two up to 16.
// Avail pixels of Row are readable: past them the last one repeats.
void SumRow(const TPixel* Row, int Avail, int K, int Count, const std::uint16_t* Add, int Shift,
            std::uint16_t Flip, std::uint16_t* Out);
void SumRowPortable(const TPixel* Row, int Avail, int K, int Count, const std::uint16_t* Add, int Shift,
                    std::uint16_t Flip, std::uint16_t* Out);
// The same for K = 2 over two rows at once (blocks of 2 x 2, no Add): the rows of a halved
// picture come in pairs, and the upper one need only be kept until the lower one comes.
void SumBlocks(const TPixel* Upper, const TPixel* Lower, int Avail, int Count, int Shift, std::uint16_t Flip,
               std::uint16_t* Out);
void SumBlocksPortable(const TPixel* Upper, const TPixel* Lower, int Avail, int Count, int Shift,
                       std::uint16_t Flip, std::uint16_t* Out);
// Sum[i] += Line[i] for i < Lanes.
void AddRow(std::uint16_t* Sum, const std::uint16_t* Line, int Lanes);

// Out[i] = the 16-bit wrapped sum over k < N of (Rows[k][i] * W[8k]) >> 16 (a signed high
// product), for i < Lanes; W holds each weight eight times over.
void Vertical(const std::int16_t* const* Rows, const std::int16_t* W, int N, int Lanes, std::int16_t* Out);
void VerticalPortable(const std::int16_t* const* Rows, const std::int16_t* W, int N, int Lanes,
                      std::int16_t* Out);

// Out[x] = 128 + (sum over k < N of In(First[x] + k) * W[x*N + k] + 2^(Shift-1)) >> Shift per
// channel, clamped to 0..255, for x < Count; opaque unless KeepAlpha, which resamples alpha too.
// First[x] is even and N too; Pairs4 holds the weights two to a word (the lower half the first),
// each word four times over; the weights of x from Used[x] on are 0 (and left out).
void Horizontal(const std::int16_t* In, const int* First, const int* Used, const std::int16_t* W,
                const std::int32_t* Pairs4, int N, int Shift, int Count, TPixel* Out, bool KeepAlpha = false);
void HorizontalPortable(const std::int16_t* In, const int* First, const std::int16_t* W, int N, int Shift,
                        int Count, TPixel* Out, bool KeepAlpha = false);

}  // namespace ResampleKernels
