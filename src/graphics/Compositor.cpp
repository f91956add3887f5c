#include "graphics/Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/JPEGImage.h"
#include "graphics/Resample.h"
#include "graphics/SystemColors.h"

TRect PlacementRect(int w, int h, int W, int H, bool Stretch) {
  if (Stretch) return TRect{0, 0, W, H};
  // C++ integer division truncates toward zero, as the view's centring does.
  return Bounds((W - w) / 2, (H - h) / 2, w, h);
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

void TPictureView::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  FViewImageValid = false;
  ++FVersion;
}

void TPictureView::Materialise() {
  if (!FPendingJPEG) return;
  try {
    FBitmap = DecodeJPEG(*FPendingJPEG);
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

void TPictureView::ShowPicture(const TGraphic& Picture) {
  const int W = Picture.Width(), H = Picture.Height();
  const auto* Jpeg = dynamic_cast<const TJPEGImage*>(&Picture);
  const bool Covers = !Picture.GetTransparent();
  // The shortcuts below skip the resize where the picture paints over every pixel anyway. A
  // picture that fails to draw must still leave the resized bitmap behind, as the plain order
  // (resize, then draw) would.
  if (Jpeg && Covers && !Jpeg->Empty() && FStretch && FViewW > 0 && FViewH > 0 &&
      JPEGScaleFor(W, H, FViewW, FViewH) < 8) {
    TBitmap View;
    try {
      View = Jpeg->DecodeToSize(FViewW, FViewH);
    } catch (...) {
      ResizeDisplay(W, H);
      throw;
    }
    // The view image holds the only decoded pixels until the full size is made.
    FPendingJPEG = Jpeg->Data();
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

const TBitmap& TPictureView::ViewImage() {
  if (FViewImageValid) return FViewImage;
  const TRect P = Placement();
  if (FPendingJPEG && FStretch && P.Width() == FViewImage.Width() &&
      P.Height() == FViewImage.Height()) {
    // Still the pending picture's own view image.
  } else if (Empty() || P.Width() <= 0 || P.Height() <= 0 || !FStretch) {
    Materialise();
    FViewImage = TBitmap();  // unstretched, the display bitmap is drawn as it is
  } else {
    FViewImage = Resample(DisplayBitmap(), P.Width(), P.Height());
  }
  FViewImageValid = true;
  return FViewImage;
}

void ComposeFrame(TBitmap& Frame, const TBackground& Background, TPictureView& View) {
  Frame.SetSize(View.ViewWidth(), View.ViewHeight());
  Background.Paint(Frame);
  if (View.Empty()) return;
  const TRect P = View.Placement();
  const TBitmap& Image = View.Stretch() ? View.ViewImage() : View.DisplayBitmap();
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
