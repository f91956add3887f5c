// Resampling, each axis on its own. Shrinking, with a three-lobe windowed sinc (Lanczos-3 with its
// window tapered and its support widened a little): about as sharp as Lanczos-3, with less
// aliasing than a triangle filter and less ringing than Lanczos-3; enlarging, with a Catmull-Rom
// cubic. Fixed point (14-bit weights), the inner loops over whole rows in SSE2 where the target
// has it. A reduction by four or more first averages exact blocks of 2 x 2 (4 x 4, ...) pixels as
// the rows arrive, and the sinc takes the rest, so that its taps stay few. The
// scaled picture may be asked for only in part (a window), and fed one source row at a time, so
// that neither a decoder's rows nor the parts of the picture nobody sees need to be held.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/Graphics.h"

enum class TResampleFilter {
  Box,         // area average down, bilinear up (kept to compare with)
  Triangle,    // tent over the scaled support (kept to compare with)
  WindowedSinc,  // what the program uses: a tapered Lanczos-3 shrinking, Catmull-Rom enlarging
  // The same for rows that are already means of 2 x 2 pixels (a JPEG decoded at half its size):
  // shrinking, a little sharper, to make up for the detail near their limit that the means took
  // down.
  WindowedSincOverMeans,
};

// The whole picture at once. Opaque result.
TBitmap Resample(const TBitmap& Source, int Width, int Height);
// Window (within 0..Width x 0..Height) of Source scaled to Width x Height: a bitmap of the
// window's size.
TBitmap Resample(const TBitmap& Source, int Width, int Height, const TRect& Window,
                 TResampleFilter Filter = TResampleFilter::WindowedSinc);

// The same, fed the source rows from the top. Rows outside SourceNeeded() may be pushed or
// skipped; the result is complete once the last needed row was pushed.
class TRowResampler {
 public:
  // Allocates everything it will need (the result included); may throw. An empty window (or
  // sizes of 0) gives an empty result.
  TRowResampler(int SourceW, int SourceH, int Width, int Height, const TRect& Window,
                TResampleFilter Filter = TResampleFilter::WindowedSinc);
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
