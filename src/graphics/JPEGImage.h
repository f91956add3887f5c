// JPEG pictures through libjpeg: baseline, progressive, grayscale, and CMYK/YCCK (Adobe's
// inverted form) converted to RGB. Failures carry libjpeg's own message; libjpeg's default
// error exit, which ends the process, is never reached.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/PictureSource.h"

// Decodes Data. Eighths below 8 selects libjpeg's DCT scaling to Eighths/8 (the result is then
// ceil(size * Eighths / 8) on each axis). EInvalidGraphic with libjpeg's message on bad data.
TBitmap DecodeJPEG(std::span<const std::uint8_t> Data, int Eighths = 8);

// Decodes Data straight to Width x Height: at the smallest DCT scale that still covers it,
// the rows resampled as libjpeg hands them over, so the picture is never held at full size.
TBitmap DecodeJPEGToSize(std::span<const std::uint8_t> Data, int Width, int Height);

// Window (within 0..Width x 0..Height) of the picture scaled to Width x Height, decoding no more
// than that window needs: rows above it are skipped and rows below never decoded, columns
// outside it cropped, and a reduction made first by libjpeg's DCT scaling (JPEGScaleFor).
// At the picture's own size the pixels are exactly those of DecodeJPEG. EPictureCancelled as
// soon as *Cancel turns true.
TBitmap DecodeJPEGView(const TPictureBytes& Data, int Width, int Height, const TRect& Window,
                       const std::atomic<bool>* Cancel = nullptr);

// A JPEG file as a picture source: its header checked, its Exif turn read.
TPictureSourcePtr JPEGSource(TPictureBytes Bytes);
// The JPEG a bitmap holds: without a turn, which a bitmap knows nothing of; its damage is a
// failure to load the bitmap.
TPictureSourcePtr JPEGInBitmapSource(TPictureBytes Bytes);

// The picture's size from its header (checked against the picture size limit).
void JPEGSize(const TPictureBytes& Data, int& Width, int& Height);

// The DCT scale, in eighths, a decode for TargetW x TargetH is made at: the smallest whose
// result still covers it, or the next faster one.
int JPEGScaleFor(int Width, int Height, int TargetW, int TargetH);

// Like the platform's JPEG class, the picture keeps its compressed data and decodes the pixels
// on first need (drawing, Bitmap()); loading checks the header, so the size is known at once.
// A damaged body therefore fails at the first draw, with libjpeg's message. The Exif
// orientation is applied: sizes and pixels are those of the upright picture, turned after the
// decode at whatever scale it was made.
class TJPEGImage : public TGraphic {
 public:
  bool GetEmpty() const override { return FData == nullptr; }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  void Draw(TCanvas& Canvas, const TRect& Rect) const override;
  void LoadFromStream(std::span<const std::uint8_t> Data) override;
  std::shared_ptr<const TPictureSource> PictureSource() const override;

  // The full-size decode, made once.
  const TBitmap& Bitmap() const;
  // The compressed data, for decodes of only what is shown.
  TPictureBytes Bytes() const { return FData ? TPictureBytes(FData) : TPictureBytes(); }
  // The picture resampled to Width x Height, without a full-size decode when not made yet.
  TBitmap DecodeToSize(int Width, int Height) const;
  // The upright picture at libjpeg's DCT scale Eighths/8.
  TBitmap DecodeScaled(int Eighths) const;
  std::shared_ptr<const std::vector<std::uint8_t>> Data() const { return FData; }
  int Orientation() const { return FOrientation; }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> FData;
  int FWidth = 0, FHeight = 0;  // upright
  int FOrientation = 1;
  mutable std::unique_ptr<TBitmap> FBitmap;
};
