// Windows icons (.ico): the largest entry, drawn at its own size; pixels its AND mask or its
// alpha channel leaves out are not painted, partial alpha is blended over what lies beneath.
// An entry is a device-independent bitmap with its mask, or a PNG file.
#pragma once

#include "graphics/Graphics.h"

class TIcon : public TGraphic {
 public:
  TIcon() { Transparent = true; }

  bool GetEmpty() const override { return FImage.Empty(); }
  int GetWidth() const override { return FImage.Width(); }
  int GetHeight() const override { return FImage.Height(); }
  void Draw(TCanvas& Canvas, const TRect& Rect) const override;
  void LoadFromStream(std::span<const std::uint8_t> Data) override;

  // The chosen entry; alpha 0 where the icon is not painted.
  const TBitmap& Image() const { return FImage; }

 private:
  TBitmap FImage;
};
