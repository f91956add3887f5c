// PNG pictures through libpng: every colour type and bit depth, palettes with tRNS, Adam7
// interlacing. 16-bit samples are reduced to their high byte; gamma and colour profiles are not
// applied (as browsers without colour management show PNGs). Failures carry libpng's message.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/Graphics.h"

// The picture with straight (not premultiplied) alpha. EInvalidGraphic with libpng's message
// on bad data; "Picture too large" beyond the size limit, before the pixels are allocated.
TBitmap DecodePNG(std::span<const std::uint8_t> Data);
// Whether Data starts with the PNG signature.
bool IsPNG(std::span<const std::uint8_t> Data);

// Draws with its alpha: alpha 0 leaves what lies beneath, partial alpha is blended over it.
class TPNGImage : public TGraphic {
 public:
  bool GetEmpty() const override { return FImage.Empty(); }
  int GetWidth() const override { return FImage.Width(); }
  int GetHeight() const override { return FImage.Height(); }
  // Only a picture with alpha below 255 somewhere lets anything through.
  bool GetTransparent() const override { return FHasAlpha; }
  void Draw(TCanvas& Canvas, const TRect& Rect) const override;
  void LoadFromStream(std::span<const std::uint8_t> Data) override;

  const TBitmap& Image() const { return FImage; }

 private:
  TBitmap FImage;
  bool FHasAlpha = false;
};
