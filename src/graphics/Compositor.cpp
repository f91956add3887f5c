#include "graphics/Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/Exif.h"
#include "graphics/JPEGImage.h"
#include "graphics/Resample.h"
#include "graphics/SystemColors.h"

namespace {

// N * Mul / Div rounded to the nearest integer, halves up, at least 1. Far beyond any bitmap
// the sides are capped, so that the rectangle's corners still fit an int.
int ScaledSide(std::int64_t N, std::int64_t Mul, std::int64_t Div) {
  const std::int64_t V = (2 * N * Mul + Div) / (2 * Div);
  return int(std::clamp<std::int64_t>(V, 1, std::int64_t(1) << 28));
}

// C++ integer division truncates toward zero, as the view's centring does.
TRect Centred(int w, int h, int W, int H) { return Bounds((W - w) / 2, (H - h) / 2, w, h); }

}  // namespace

TRect PlacementRect(int w, int h, int W, int H, TSizeMode Mode) {
  if (Mode == smStretch) return TRect{0, 0, W, H};
  if (Mode == smCentre || w <= 0 || h <= 0 || W <= 0 || H <= 0) return Centred(w, h, W, H);
  // The picture is relatively wider than the view when w / h > W / H.
  const bool Wider = std::int64_t(w) * H > std::int64_t(W) * h;
  // Fit matches the axis that is relatively longer, fill the other one.
  if (Wider == (Mode == smFit)) return Centred(W, ScaledSide(h, W, w), W, H);
  return Centred(ScaledSide(w, H, h), H, W, H);
}

TRect FillSourceRect(int w, int h, int W, int H) {
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return TRect{0, 0, std::max(w, 0), std::max(h, 0)};
  if (std::int64_t(w) * H > std::int64_t(W) * h) {
    const int cw = std::min(w, ScaledSide(h, W, H));
    return Bounds((w - cw) / 2, 0, cw, h);
  }
  const int ch = std::min(h, ScaledSide(w, H, W));
  return Bounds(0, (h - ch) / 2, w, ch);
}

// ---------------------------------------------------------------------------------------------
// Background

TPixel GradientRowColor(TColor Start, TColor Stop, int Row, int Rows) {
  const TColor A = ColorToRGB(Start), B = ColorToRGB(Stop);
  if (Rows <= 1) return ColorToPixel(A);
  // The exact value rounded to the nearest integer, halves up.
  auto Mix = [&](int From, int To) {
    const int Den = Rows - 1;
    return std::uint8_t((2 * (From * Den + (To - From) * Row) + Den) / (2 * Den));
  };
  return PixelRGB(Mix(RedOf(A), RedOf(B)), Mix(GreenOf(A), GreenOf(B)),
                  Mix(BlueOf(A), BlueOf(B)));
}

void PaintGradient(TBitmap& Target, TColor Start, TColor Stop) {
  for (int Y = 0; Y < Target.Height(); ++Y) {
    const TPixel C = GradientRowColor(Start, Stop, Y, Target.Height());
    std::fill(Target.ScanLine(Y), Target.ScanLine(Y) + Target.Width(), C);
  }
}

void PaintTiled(TBitmap& Target, const TBitmap& Texture) {
  if (Texture.Empty()) return;
  const int TW = Texture.Width();
  for (int Y = 0; Y < Target.Height(); ++Y) {
    const TPixel* Src = Texture.ScanLine(Y % Texture.Height());
    TPixel* Dst = Target.ScanLine(Y);
    for (int X = 0; X < Target.Width(); X += TW)
      std::memcpy(Dst + X, Src, sizeof(TPixel) * std::size_t(std::min(TW, Target.Width() - X)));
  }
}

TBitmap RenderGraphic(const TGraphic& Graphic, TPixel Under) {
  if (Graphic.Empty()) return TBitmap();
  TBitmap Out(Graphic.Width(), Graphic.Height(), Under);
  Out.Canvas().Draw(0, 0, Graphic);
  return Out;
}

void TBackground::SetTexture(const TGraphic& Picture) {
  Texture = RenderGraphic(Picture, PixelRGB(255, 255, 255));
  ShowTexture = true;
}

void TBackground::Paint(TBitmap& Frame) const {
  if (ShowTexture)
    PaintTiled(Frame, Texture);
  else
    PaintGradient(Frame, GradientColorStart, GradientColorStop);
}

// ---------------------------------------------------------------------------------------------
// The picture view

TPictureView::TPictureView() = default;
TPictureView::~TPictureView() = default;

void TPictureView::SetViewSize(int Width, int Height) {
  if (Width == FViewW && Height == FViewH) return;
  FViewW = std::max(0, Width);
  FViewH = std::max(0, Height);
  FViewImageValid = false;
  ++FVersion;
}

void TPictureView::SetSizeMode(TSizeMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  FViewImageValid = false;
  ++FVersion;
}

void TPictureView::Materialise() {
  if (!FPendingJPEG) return;
  try {
    FBitmap = ApplyOrientation(DecodeJPEG(*FPendingJPEG), FPendingOrientation);
  } catch (...) {
    // The reduced decode of the same data succeeded; should the full one fail after all, the
    // reduced pixels scaled up stand in rather than failing a repaint.
    FBitmap = FViewImage.Empty() ? TBitmap(FWidth, FHeight) : Resample(FViewImage, FWidth, FHeight);
  }
  FPendingJPEG.reset();
}

void TPictureView::ResizeDisplay(int Width, int Height) {
  Materialise();
  FBitmap.SetWidth(Width);
  FBitmap.SetHeight(Height);
  FWidth = Width;
  FHeight = Height;
  FViewImageValid = false;
  ++FVersion;
}

namespace {

TBitmap CropBitmap(const TBitmap& Source, const TRect& R) {
  if (R == TRect{0, 0, Source.Width(), Source.Height()}) return Source;
  TBitmap Out = TBitmap::ForOverwrite(R.Width(), R.Height());
  for (int Y = 0; Y < R.Height(); ++Y)
    std::memcpy(Out.ScanLine(Y), Source.ScanLine(R.Top + Y) + R.Left,
                sizeof(TPixel) * std::size_t(R.Width()));
  return Out;
}

// The view image of a display bitmap B in a W x H view: in fill, the part that shows scaled to
// the whole view; otherwise the whole bitmap scaled to Size.
TBitmap ScaledImage(const TBitmap& B, TSizeMode Mode, const TRect& Size, int W, int H) {
  if (Mode == smFill)
    return Resample(CropBitmap(B, FillSourceRect(B.Width(), B.Height(), W, H)), W, H);
  return Resample(B, Size.Width(), Size.Height());
}

}  // namespace

void TPictureView::ShowPicture(const TGraphic& Picture) {
  const int W = Picture.Width(), H = Picture.Height();
  const auto* Jpeg = dynamic_cast<const TJPEGImage*>(&Picture);
  const bool Covers = !Picture.GetTransparent();
  const TRect P = PlacementRect(W, H, FViewW, FViewH, FMode);
  // The shortcuts below skip the resize where the picture paints over every pixel anyway. A
  // picture that fails to draw must still leave the resized bitmap behind, as the plain order
  // (resize, then draw) would.
  if (Jpeg && Covers && !Jpeg->Empty() && Scaled() && FViewW > 0 && FViewH > 0 &&
      JPEGScaleFor(W, H, P.Width(), P.Height()) < 8) {
    TBitmap View;
    try {
      if (FMode == smFill) {
        // Reduced as far as still covers the placement, then cut as the full size would be.
        View = ScaledImage(Jpeg->DecodeScaled(JPEGScaleFor(W, H, P.Width(), P.Height())), FMode,
                           P, FViewW, FViewH);
      } else {
        View = Jpeg->DecodeToSize(P.Width(), P.Height());
      }
    } catch (...) {
      ResizeDisplay(W, H);
      throw;
    }
    // The view image holds the only decoded pixels until the full size is made.
    FPendingJPEG = Jpeg->Data();
    FPendingOrientation = Jpeg->Orientation();
    FPendingFor = {FMode, FViewW, FViewH};
    FBitmap = TBitmap();
    FWidth = W;
    FHeight = H;
    FViewImage = std::move(View);
    FViewImageValid = true;
    ++FVersion;
    return;
  }
  if (Covers) {
    TBitmap Fresh(W, H);
    try {
      Fresh.Canvas().Draw(0, 0, Picture);
    } catch (...) {
      ResizeDisplay(W, H);
      throw;
    }
    FPendingJPEG.reset();
    FBitmap = std::move(Fresh);
    FWidth = W;
    FHeight = H;
  } else {
    ResizeDisplay(W, H);
    FBitmap.Canvas().Draw(0, 0, Picture);
  }
  FViewImageValid = false;
  ++FVersion;
}

const TBitmap& TPictureView::DisplayBitmap() {
  Materialise();
  return FBitmap;
}

TRect TPictureView::ViewImageRect() const {
  if (FMode == smFill && !Empty()) return TRect{0, 0, FViewW, FViewH};
  return Placement();
}

const TBitmap& TPictureView::ViewImage() {
  if (FViewImageValid) return FViewImage;
  const TRect P = Placement();
  if (FPendingJPEG && FPendingFor == TPendingFor{FMode, FViewW, FViewH}) {
    // Still the pending picture's own view image.
  } else if (Empty() || P.Width() <= 0 || P.Height() <= 0 || !Scaled()) {
    Materialise();
    FViewImage = TBitmap();  // centred, the display bitmap is drawn as it is
  } else {
    FViewImage = ScaledImage(DisplayBitmap(), FMode, P, FViewW, FViewH);
  }
  FViewImageValid = true;
  return FViewImage;
}

void ComposeFrame(TBitmap& Frame, const TBackground& Background, TPictureView& View) {
  Frame.SetSize(View.ViewWidth(), View.ViewHeight());
  Background.Paint(Frame);
  if (View.Empty()) return;
  const TRect P = View.Scaled() ? View.ViewImageRect() : View.Placement();
  const TBitmap& Image = View.Scaled() ? View.ViewImage() : View.DisplayBitmap();
  // An opaque copy of the overlap of the image (at P) and the frame.
  const int X0 = std::max(0, P.Left), X1 = std::min(Frame.Width(), P.Left + Image.Width());
  const int Y0 = std::max(0, P.Top), Y1 = std::min(Frame.Height(), P.Top + Image.Height());
  if (X0 >= X1) return;
  for (int Y = Y0; Y < Y1; ++Y)
    std::memcpy(Frame.ScanLine(Y) + X0, Image.ScanLine(Y - P.Top) + (X0 - P.Left),
                sizeof(TPixel) * std::size_t(X1 - X0));
}

void CopyPixels(TBitmap& Target, const TBitmap& Source, int X, int Y) {
  const int X0 = std::max(0, X), X1 = std::min(Target.Width(), X + Source.Width());
  const int Y0 = std::max(0, Y), Y1 = std::min(Target.Height(), Y + Source.Height());
  if (X0 >= X1) return;
  for (int Row = Y0; Row < Y1; ++Row)
    std::memcpy(Target.ScanLine(Row) + X0, Source.ScanLine(Row - Y) + (X0 - X),
                sizeof(TPixel) * std::size_t(X1 - X0));
}
