// Where a decoder hands a picture's rows over, from the top, each once: a picture can then be
// cut or reduced as it is decoded and is never held at full size.
#pragma once

#include "graphics/Graphics.h"

// Rows asked for as an opaque picture's had a pixel that is not opaque: the picture must be
// drawn as a transparent one instead.
class ENotOpaque : public Exception {
 public:
  ENotOpaque() : Exception("The picture is not opaque") {}
};

class TRowSink {
 public:
  virtual ~TRowSink() = default;
  // The rows wanted are Top() .. Bottom() - 1; a decoder whose format allows it passes over the
  // others without decoding them.
  virtual int Top() const noexcept = 0;
  virtual int Bottom() const noexcept = 0;
  // The columns wanted, Left() .. Right() - 1: a decoder that can crop its rows may then give
  // only those and a few beside them. All of them unless told.
  virtual int Left() const noexcept { return 0; }
  virtual int Right() const noexcept { return 1 << 30; }
  // Before the first row, from a decoder that crops: Pixels[0] of every row is column Left (at
  // most the first column wanted). Column 0 unless called.
  virtual void Origin(int) noexcept {}
  // Row Y of the picture. Never throws: callable between setjmp and longjmp.
  virtual void Row(int Y, const TPixel* Pixels) noexcept = 0;
};
