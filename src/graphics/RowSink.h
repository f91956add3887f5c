// Where a decoder hands a picture's rows over, from the top, each once: a picture can then be
// cut or reduced as it is decoded and is never held at full size.
#pragma once

#include "graphics/Graphics.h"

// Rows asked for as an opaque picture's had a pixel that lets something through: the picture
// must be drawn as a transparent one instead.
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
  // Row Y of the picture, all its columns. Never throws: callable between setjmp and longjmp.
  virtual void Row(int Y, const TPixel* Pixels) noexcept = 0;
};

// Where a picture that lets something through blends its rows R: row by row, in order, what
// lies beneath each row.
class TBlendTarget {
 public:
  virtual ~TBlendTarget() = default;
  // The pixels beneath columns R.Left .. R.Right - 1 of row Y, blended over in place.
  virtual TPixel* Beneath(int Y) noexcept = 0;
  // Row Y is blended.
  virtual void Blended(int) noexcept {}
};
