// The widened Catmull-Rom resampler the program shipped before its Lanczos-3, kept only here so
// that the quality and speed benchmarks can set the two side by side in one run. Not shipped.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/Graphics.h"

namespace WidenedCatmullRom {

enum class TResampleFilter {
  Box,         // area average down, bilinear up (kept to compare with)
  Triangle,    // tent over the scaled support (kept to compare with)
  CatmullRom,  // what the program uses (widened when shrinking)
};

// The whole picture at once. Opaque result.
TBitmap Resample(const TBitmap& Source, int Width, int Height);
// Window (within 0..Width x 0..Height) of Source scaled to Width x Height: a bitmap of the
// window's size.
TBitmap Resample(const TBitmap& Source, int Width, int Height, const TRect& Window,
                 TResampleFilter Filter = TResampleFilter::CatmullRom);

// The same, fed the source rows from the top. Rows outside SourceNeeded() may be pushed or
// skipped; the result is complete once the last needed row was pushed.
class TRowResampler {
 public:
  // Allocates everything it will need (the result included); may throw. An empty window (or
  // sizes of 0) gives an empty result.
  TRowResampler(int SourceW, int SourceH, int Width, int Height, const TRect& Window,
                TResampleFilter Filter = TResampleFilter::CatmullRom);
  ~TRowResampler();
  TRowResampler(TRowResampler&&) noexcept;

  // The source rows and columns the window reads.
  TRect SourceNeeded() const;
  // Pushed rows begin with source column Left (at most SourceNeeded().Left); 0 unless set.
  void SetRowOrigin(int Left);
  // The pushed rows' alpha is scaled as the colours are (else the result is opaque): a
  // coverage that goes along with colours weighted by it.
  void KeepAlpha();
  // Source row Y; rows arrive in increasing order. Never throws and never allocates: callable
  // between setjmp and longjmp.
  void Push(int Y, const TPixel* Row) noexcept;
  bool Done() const;
  TBitmap Take();

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace WidenedCatmullRom
