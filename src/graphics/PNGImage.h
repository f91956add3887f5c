// PNG pictures through libpng: every colour type and bit depth, palettes with tRNS, Adam7
// interlacing. 16-bit samples are reduced to their high byte; gamma and colour profiles are not
// applied (as browsers without colour management show PNGs). Failures carry libpng's message.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "graphics/Graphics.h"
#include "graphics/PictureSource.h"
#include "graphics/RowSink.h"

// The picture with straight (not premultiplied) alpha. EInvalidGraphic with libpng's message
// on bad data; "Picture too large" beyond the size limit, before the pixels are allocated.
TBitmap DecodePNG(std::span<const std::uint8_t> Data);

struct TPNGHeader {
  int Width = 0, Height = 0;
  bool Interlaced = false;
  bool MayHaveAlpha = false;  // an alpha channel or a transparent colour
};
// The header only, checked as DecodePNG checks it.
TPNGHeader ReadPNGHeader(const TPictureBytes& Data);
// The same pixels as DecodePNG, handed to Sink row by row as they are decoded, from the top.
// Every row is decoded, and the end is checked, so the failures are DecodePNG's. EPictureCancelled
// as soon as *Cancel turns true. With Opaque, every row (wanted or not) is checked as it is
// decoded, and ENotOpaque ends the decode at the first pixel whose alpha is below 255. An
// interlaced picture, whose passes each spread over all its rows, is held whole meanwhile.
void DecodePNGRows(const TPictureBytes& Data, TRowSink& Sink, const std::atomic<bool>* Cancel = nullptr,
                   bool Opaque = false);
// A PNG file as a picture source, its header checked.
TPictureSourcePtr PNGSource(TPictureBytes Bytes);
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
