// Resampling with a good filter, each axis on its own: area averaging where an axis shrinks,
// bilinear interpolation where it grows, a plain copy where it keeps its size.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/Graphics.h"

// The whole picture at once. Opaque result.
TBitmap Resample(const TBitmap& Source, int Width, int Height);

// Shrinking (or keeping) both axes by less than 3, fed one source row at a time from the top,
// so that a decoder's rows never need to be held all at once. Rows are taken by Push; the
// result is complete once all source rows were pushed.
class TRowResampler {
 public:
  // False when the sizes are outside what it handles; then use Resample.
  static bool Handles(int SourceW, int SourceH, int Width, int Height);
  // Allocates everything it will need (the result included); may throw.
  TRowResampler(int SourceW, int SourceH, int Width, int Height);
  ~TRowResampler();
  // Never throws and never allocates: callable between setjmp and longjmp.
  void Push(const TPixel* Row) noexcept;
  TBitmap Take() { return std::move(FOut); }

 private:
  struct TState;
  std::unique_ptr<TState> FState;
  TBitmap FOut;
};
