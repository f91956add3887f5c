// Windows metafiles (.wmf, placeable or plain) and enhanced metafiles (.emf). Only Windows can
// play them: the Windows build renders them by GDI into a bitmap of the metafile's own size;
// elsewhere loading fails with a clear message.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/Graphics.h"

enum class TMetafileKind { Unknown, Placeable, Plain, Enhanced };

// From the first bytes alone; no playback.
TMetafileKind MetafileKindOf(std::span<const std::uint8_t> Data);

// Whether this build can render metafiles at all.
bool CanPlayMetafiles();

// The rendering at the metafile's own size; pixels it does not paint get alpha 0.
// EInvalidGraphic "Metafile is not valid" for bad data; on builds without GDI,
// EInvalidGraphic "Metafiles can only be shown by the Windows build".
TBitmap PlayMetafile(std::span<const std::uint8_t> Data);

class TMetafile : public TGraphic {
 public:
  TMetafile() { Transparent = true; }

  bool GetEmpty() const override { return FImage.Empty(); }
  int GetWidth() const override { return FImage.Width(); }
  int GetHeight() const override { return FImage.Height(); }
  void Draw(TCanvas& Canvas, const TRect& Rect) const override {
    Canvas.DrawBlended(Rect, FImage, TRect{0, 0, FImage.Width(), FImage.Height()});
  }
  void LoadFromStream(std::span<const std::uint8_t> Data) override { FImage = PlayMetafile(Data); }

 private:
  TBitmap FImage;
};
