// JPEG pictures through libjpeg: baseline, progressive, grayscale, and CMYK/YCCK (Adobe's
// inverted form) converted to RGB. Failures carry libjpeg's own message; libjpeg's default
// error exit, which ends the process, is never reached.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "graphics/Graphics.h"

// Decodes Data. Denominator 1, 2, 4 or 8 selects libjpeg's DCT scaling (the result is then
// ceil(size / Denominator) on each axis). EInvalidGraphic with libjpeg's message on bad data.
TBitmap DecodeJPEG(std::span<const std::uint8_t> Data, int Denominator = 1);

// The largest DCT scaling denominator whose result still covers TargetW x TargetH, or 1 when
// the target is more than half the picture on either axis.
int JPEGDenominatorFor(int Width, int Height, int TargetW, int TargetH);

// Like the platform's JPEG class, the picture keeps its compressed data and decodes the pixels
// on first need (drawing, Bitmap()); loading checks the header, so the size is known at once.
// A damaged body therefore fails at the first draw, with libjpeg's message.
class TJPEGImage : public TGraphic {
 public:
  bool GetEmpty() const override { return FData == nullptr; }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  void Draw(TCanvas& Canvas, const TRect& Rect) const override;
  void LoadFromStream(std::span<const std::uint8_t> Data) override;

  // The full-size decode, made once.
  const TBitmap& Bitmap() const;
  // A decode at least TargetW x TargetH, reduced by DCT scaling where that is at most half.
  TBitmap DecodeReduced(int TargetW, int TargetH) const;
  std::shared_ptr<const std::vector<std::uint8_t>> Data() const { return FData; }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> FData;
  int FWidth = 0, FHeight = 0;
  mutable std::unique_ptr<TBitmap> FBitmap;
};
