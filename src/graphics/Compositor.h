// What the slideshow window shows, composed in software: the background (a vertical two-colour
// gradient or a tiled texture), the display bitmap that each picture is drawn into, and the
// display bitmap's placement in the view (centred, stretched to the whole view, fitted in it or
// filling it). Painting a window then only presents the finished frame; scaling happens once
// per change.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/Resample.h"
#include "graphics/SizeMode.h"

// The rectangle a w x h display bitmap occupies in a W x H view. Centre: its own size. Stretch:
// the whole view. Fit: as large as the view allows with its proportions kept. Fill: as small
// as covers the view with its proportions kept. Scaled sides are rounded to the nearest pixel
// (halves up, at least 1); every offset is centred with the division truncated toward zero, so
// what does not fit is cut off evenly on both sides.
TRect PlacementRect(int w, int h, int W, int H, TSizeMode Mode);
// The part of a w x h picture that fill shows in a W x H view: the centred crop with the
// view's proportions (rounded and centred as above), scaled to the whole view.
TRect FillSourceRect(int w, int h, int W, int H);

// The gradient row colours: row 0 is Start, the last row Stop, linear in between; system
// colours resolved first.
TPixel GradientRowColor(TColor Start, TColor Stop, int Row, int Rows);
void PaintGradient(TBitmap& Target, TColor Start, TColor Stop);
// Texture repeated from the top-left corner over the whole target.
void PaintTiled(TBitmap& Target, const TBitmap& Texture);

// A graphic drawn at its natural size into a bitmap first filled with Under: with kUnpainted,
// exactly the pixels the graphic paints come out with alpha other than 0.
TBitmap RenderGraphic(const TGraphic& Graphic, TPixel Under);

// The background control: a gradient, or with ShowTexture, the texture tiled.
struct TBackground {
  TColor GradientColorStart = TColor(0x8000000F);  // button face
  TColor GradientColorStop = TColor(0x8000000F);
  bool ShowTexture = false;
  TBitmap Texture;  // transparent pixels of the texture picture show white

  // Renders the picture into Texture and shows it.
  void SetTexture(const TGraphic& Picture);
  void Paint(TBitmap& Frame) const;
};

// The picture view and its display bitmap. The display bitmap follows the platform's rules:
// each picture resizes it (new area white, old pixels kept where old and new sizes overlap from
// the top-left) and is then drawn at (0, 0) over it, so its transparent pixels keep what was
// there before.
class TPictureView {
 public:
  TPictureView();
  ~TPictureView();

  void SetViewSize(int Width, int Height);
  void SetSizeMode(TSizeMode Value);
  TSizeMode SizeMode() const { return FMode; }
  void SetStretch(bool Value) { SetSizeMode(Value ? smStretch : smCentre); }
  bool Stretch() const { return FMode == smStretch; }
  // Whether the view shows a scaled copy of the display bitmap (every mode but centre).
  bool Scaled() const { return FMode != smCentre; }
  int ViewWidth() const { return FViewW; }
  int ViewHeight() const { return FViewH; }

  // Resizes the display bitmap to the picture and draws the picture on it at (0, 0). A JPEG
  // that will only be seen shrunk to at most half on both axes is decoded smaller by libjpeg's
  // DCT scaling; its full-size pixels are made only if a later picture needs them.
  void ShowPicture(const TGraphic& Picture);

  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  int DisplayWidth() const { return FWidth; }
  int DisplayHeight() const { return FHeight; }
  // The display bitmap at full size.
  const TBitmap& DisplayBitmap();
  // Where the display bitmap lies in the view.
  TRect Placement() const { return PlacementRect(FWidth, FHeight, FViewW, FViewH, FMode); }
  // Where ViewImage() lies in the view: Placement(), but only the view itself in fill.
  TRect ViewImageRect() const;
  // The display bitmap as it appears at ViewImageRect(): scaled in every mode but centre (and
  // empty in centre). Made once per change of picture, view size or size mode.
  const TBitmap& ViewImage();
  // Changes with every picture, view size or size mode change (for callers that cache frames).
  std::uint64_t Version() const { return FVersion; }

 private:
  void Materialise();
  // The platform's resize: new area white, old pixels kept where the sizes overlap.
  void ResizeDisplay(int Width, int Height);

  int FViewW = 0, FViewH = 0;
  TSizeMode FMode = smCentre;
  int FWidth = 0, FHeight = 0;
  TBitmap FBitmap;  // valid unless a JPEG is pending
  // A JPEG drawn over the whole display bitmap whose full-size decode is not made yet.
  std::shared_ptr<const std::vector<std::uint8_t>> FPendingJPEG;
  int FPendingOrientation = 1;
  // The mode and view size the pending JPEG's view image was made for.
  struct TPendingFor {
    TSizeMode Mode;
    int ViewW, ViewH;
    bool operator==(const TPendingFor&) const = default;
  } FPendingFor{smCentre, 0, 0};
  TBitmap FViewImage;  // while a JPEG is pending: its decode straight to the view's size
  bool FViewImageValid = false;
  std::uint64_t FVersion = 0;
};

// Background, then the view image at its placement, into a frame of the view's size.
void ComposeFrame(TBitmap& Frame, const TBackground& Background, TPictureView& View);

// Source copied as it is with its top-left corner at (X, Y) of Target, cut to Target.
void CopyPixels(TBitmap& Target, const TBitmap& Source, int X, int Y);
