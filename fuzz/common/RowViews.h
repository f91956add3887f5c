// The views of a picture decoded row by row (as the slideshow loads a PNG or BMP) must be those
// of the picture decoded whole, and one way fails exactly when the other does: any difference
// ends the run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "graphics/BmpDecoder.h"
#include "graphics/Compositor.h"
#include "graphics/Graphics.h"

inline void CheckRowViews(std::span<const std::uint8_t> Bytes, const std::string& Ext) {
  static const bool Registered = [] {
    RegisterGraphicFormats();
    return true;
  }();
  (void)Registered;
  struct TView {
    int W, H;
    TSizeMode Mode;
  };
  // A BMP holding a JPEG is shown as a JPEG file is, reduced by its DCT scaling, which the whole
  // decode is not: only its unscaled view is the same.
  bool HeldJPEG = false;
  try {
    HeldJPEG = Ext == "bmp" && BMPPixelsOf(TPictureBytes::Borrow(Bytes)).Kind == TBMPPixels::JPEG;
  } catch (const std::exception&) {
  }
  std::shared_ptr<TGraphic> G = TPicture::CreateGraphic(Ext);
  bool Loaded = false;
  try {
    G->LoadFromStream(Bytes);
    Loaded = true;
  } catch (const std::exception&) {
  }
  for (const TView& V : {TView{5, 4, smCentre}, TView{9, 7, smFit}, TView{6, 11, smFill}}) {
    if (HeldJPEG && V.Mode != smCentre) continue;
    bool WholeOk = false, RowsOk = false;
    TViewImage Whole, Rows;
    try {
      if (Loaded) {
        Whole = PrepareView(nullptr, PictureFileOf(G), V.W, V.H, V.Mode).View;
        WholeOk = true;
      }
    } catch (const std::exception&) {
    }
    try {
      Rows = PrepareView(nullptr, LoadPictureFile(TPictureBytes::Borrow(Bytes), Ext), V.W, V.H, V.Mode).View;
      RowsOk = true;
    } catch (const std::exception&) {
    }
    if (WholeOk != RowsOk || !(Whole.At == Rows.At) || Whole.Image.Width() != Rows.Image.Width() ||
        Whole.Image.Height() != Rows.Image.Height())
      std::abort();
    for (int Y = 0; Y < Whole.Image.Height(); ++Y)
      for (int X = 0; X < Whole.Image.Width(); ++X)
        if (Whole.Image.Pixel(X, Y) != Rows.Image.Pixel(X, Y)) std::abort();
  }
}
