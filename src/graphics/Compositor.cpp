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

void TBackground::Paint(TBitmap& Frame) const { Paint(Frame, TRect{0, 0, Frame.Width(), Frame.Height()}); }

void TBackground::Paint(TBitmap& Frame, const TRect& Area) const {
  const int X0 = std::max(0, Area.Left), X1 = std::min(Frame.Width(), Area.Right);
  const int Y0 = std::max(0, Area.Top), Y1 = std::min(Frame.Height(), Area.Bottom);
  if (X0 >= X1 || Y0 >= Y1) return;
  if (ShowTexture) {
    if (Texture.Empty()) return;
    const int TW = Texture.Width();
    for (int Y = Y0; Y < Y1; ++Y) {
      const TPixel* Src = Texture.ScanLine(Y % Texture.Height());
      TPixel* Dst = Frame.ScanLine(Y);
      for (int X = X0; X < X1;) {
        const int N = std::min(TW - X % TW, X1 - X);
        std::memcpy(Dst + X, Src + X % TW, sizeof(TPixel) * std::size_t(N));
        X += N;
      }
    }
    return;
  }
  for (int Y = Y0; Y < Y1; ++Y) {
    const TPixel C = GradientRowColor(GradientColorStart, GradientColorStop, Y, Frame.Height());
    std::fill(Frame.ScanLine(Y) + X0, Frame.ScanLine(Y) + X1, C);
  }
}

// ---------------------------------------------------------------------------------------------
// Pictures and the display bitmap

namespace {

TRect Intersect(const TRect& A, const TRect& B) {
  const TRect R{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                std::min(A.Bottom, B.Bottom)};
  return R.Width() > 0 && R.Height() > 0 ? R : TRect{};
}

void CheckCancel(const std::atomic<bool>* Cancel) {
  if (Cancel && Cancel->load(std::memory_order_relaxed)) throw EPictureCancelled();
}

// An opaque picture's pixels at full size, drawn over white as the display bitmap receives it.
TBitmap Render(const TPictureFile& Picture, const std::atomic<bool>* Cancel) {
  if (Picture.Graphic) return RenderGraphic(*Picture.Graphic, PixelRGB(255, 255, 255));
  CheckCancel(Cancel);
  const TPictureFile Again = LoadPictureFile(Picture.Bytes, Picture.Ext);
  CheckCancel(Cancel);
  return RenderGraphic(*Again.Graphic, PixelRGB(255, 255, 255));
}

TBitmap Crop(const TBitmap& Source, const TRect& R) {
  TBitmap Out = TBitmap::ForOverwrite(R.Width(), R.Height());
  for (int Y = 0; Y < R.Height(); ++Y)
    std::memcpy(Out.ScanLine(Y), Source.ScanLine(R.Top + Y) + R.Left, sizeof(TPixel) * std::size_t(R.Width()));
  return Out;
}

}  // namespace

TPictureFile LoadPictureFile(TPictureBytes Bytes, const std::string& Ext) {
  std::unique_ptr<TGraphic> Graphic = TPicture::CreateGraphic(Ext);
  TPictureFile F;
  F.Ext = Ext;
  if (dynamic_cast<TJPEGImage*>(Graphic.get())) {
    JPEGSize(Bytes, F.Width, F.Height);
    F.IsJPEG = true;
  } else {
    Graphic->LoadFromStream(Bytes.ReadAll());
    F.Width = Graphic->Width();
    F.Height = Graphic->Height();
    F.Graphic = std::move(Graphic);
  }
  F.Bytes = std::move(Bytes);
  return F;
}

TPictureFile PictureFileOf(std::shared_ptr<const TGraphic> Graphic) {
  TPictureFile F;
  F.Width = Graphic->Width();
  F.Height = Graphic->Height();
  if (const auto* Jpeg = dynamic_cast<const TJPEGImage*>(Graphic.get()); Jpeg && !Jpeg->Empty()) {
    F.Bytes = Jpeg->Bytes();
    F.IsJPEG = true;
  } else {
    F.Graphic = std::move(Graphic);
  }
  return F;
}

TDisplayBitmap::TPtr TDisplayBitmap::Resized(const TPtr& Before, int Width, int Height) {
  CheckPictureSize(Width, Height);
  auto D = std::make_shared<TDisplayBitmap>();
  D->FWidth = Width;
  D->FHeight = Height;
  if (Before && !Before->Empty()) {
    // A resize of a resize keeps only what both kept.
    const bool Bare = !Before->FPixels && !Before->FOpaque;
    D->FUnder = Bare ? Before->FUnder : Before;
    D->FKeepW = std::min(Width, Bare ? Before->FKeepW : Before->FWidth);
    D->FKeepH = std::min(Height, Bare ? Before->FKeepH : Before->FHeight);
    if (!D->FUnder) D->FKeepW = D->FKeepH = 0;
  }
  return D;
}

TDisplayBitmap::TPtr TDisplayBitmap::Draw(const TPtr& Before, const TPictureFile& Picture) {
  const int W = Picture.Width, H = Picture.Height;
  const bool Covers = Picture.IsJPEG || (Picture.Graphic && !Picture.Graphic->GetTransparent());
  if (Covers) {
    CheckPictureSize(W, H);
    auto D = std::make_shared<TDisplayBitmap>();
    D->FWidth = W;
    D->FHeight = H;
    D->FOpaque = Picture;
    if (!Picture.IsJPEG) {
      D->FPixels = std::make_shared<const TBitmap>(Render(Picture, nullptr));
      // The pixels are at hand now; whether they are kept is Lightened's choice.
      D->FOpaque->Graphic.reset();
    }
    return D;
  }
  // The transparent pixels show what was there: the composite is made at full size.
  const TPtr Resize = Resized(Before, W, H);
  TBitmap Pixels = Resize->Region(TRect{0, 0, W, H});
  if (Picture.Graphic) Pixels.Canvas().Draw(0, 0, *Picture.Graphic);
  auto D = std::make_shared<TDisplayBitmap>();
  D->FWidth = W;
  D->FHeight = H;
  D->FPixels = std::make_shared<const TBitmap>(std::move(Pixels));
  return D;
}

TDisplayBitmap::TPtr TDisplayBitmap::Lightened(const TPtr& Display, std::int64_t HoldPixels) {
  if (!Display || !Display->FPixels || !Display->FOpaque || Display->FOpaque->Bytes.Size() == 0 ||
      std::int64_t(Display->FWidth) * Display->FHeight <= HoldPixels)
    return Display;
  auto D = std::make_shared<TDisplayBitmap>(*Display);
  D->FPixels.reset();
  return D;
}

TBitmap TDisplayBitmap::Region(const TRect& Rect, const std::atomic<bool>* Cancel) const {
  const TRect R = Intersect(Rect, TRect{0, 0, FWidth, FHeight});
  if (R.Width() <= 0) return TBitmap();
  if (FPixels) return Crop(*FPixels, R);
  if (FOpaque && FOpaque->IsJPEG) return DecodeJPEGView(FOpaque->Bytes, FWidth, FHeight, R, Cancel);
  if (FOpaque) return Crop(Render(*FOpaque, Cancel), R);
  TBitmap Out(R.Width(), R.Height());
  const TRect Kept = Intersect(R, TRect{0, 0, FKeepW, FKeepH});
  if (FUnder && Kept.Width() > 0) {
    const TBitmap Old = FUnder->Region(Kept, Cancel);
    for (int Y = 0; Y < Kept.Height(); ++Y)
      std::memcpy(Out.ScanLine(Kept.Top - R.Top + Y) + (Kept.Left - R.Left), Old.ScanLine(Y),
                  sizeof(TPixel) * std::size_t(Kept.Width()));
  }
  return Out;
}

TBitmap TDisplayBitmap::Scaled(int Width, int Height, const TRect& Window,
                               const std::atomic<bool>* Cancel) const {
  if (Empty() || Width <= 0 || Height <= 0) return TBitmap();
  if (Width == FWidth && Height == FHeight) return Region(Window, Cancel);
  if (FOpaque && FOpaque->IsJPEG && !FPixels)
    return DecodeJPEGView(FOpaque->Bytes, Width, Height, Window, Cancel);
  if (FPixels) return Resample(*FPixels, Width, Height, Window);
  TRowResampler Rows(FWidth, FHeight, Width, Height, Window);
  const TRect Need = Rows.SourceNeeded();
  const TBitmap Source = Region(Need, Cancel);
  Rows.SetRowOrigin(Need.Left);
  for (int Y = Need.Top; Y < Need.Bottom; ++Y) Rows.Push(Y, Source.ScanLine(Y - Need.Top));
  return Rows.Take();
}

TViewImage MakeViewImage(const TDisplayBitmap& Display, int ViewW, int ViewH, bool Stretch,
                         const std::atomic<bool>* Cancel) {
  TViewImage V;
  V.ViewW = ViewW;
  V.ViewH = ViewH;
  V.Stretch = Stretch;
  if (Display.Empty() || ViewW <= 0 || ViewH <= 0) return V;
  const TRect P = PlacementRect(Display.Width(), Display.Height(), ViewW, ViewH, Stretch);
  const TRect Shown = Intersect(P, TRect{0, 0, ViewW, ViewH});
  if (Shown.Width() <= 0 || P.Width() <= 0 || P.Height() <= 0) return V;
  const TRect Window{Shown.Left - P.Left, Shown.Top - P.Top, Shown.Right - P.Left, Shown.Bottom - P.Top};
  V.Image = Display.Scaled(P.Width(), P.Height(), Window, Cancel);
  V.At = Shown;
  return V;
}

TPreparedView PrepareView(const TDisplayBitmap::TPtr& Before, const TPictureFile& Picture,
                          int ViewW, int ViewH, bool Stretch, TDisplayBitmap::TPtr* Failed,
                          const std::atomic<bool>* Cancel) {
  TPreparedView P;
  try {
    P.Display = TDisplayBitmap::Draw(Before, Picture);
    P.View = MakeViewImage(*P.Display, ViewW, ViewH, Stretch, Cancel);
  } catch (const EPictureCancelled&) {
    throw;
  } catch (...) {
    if (Failed) *Failed = TDisplayBitmap::Resized(Before, Picture.Width, Picture.Height);
    throw;
  }
  // A big opaque picture is not held at full size once its view is made: should a later
  // picture need its pixels, they are decoded again from its bytes.
  P.Display = TDisplayBitmap::Lightened(P.Display, std::int64_t(ViewW) * ViewH);
  return P;
}

// ---------------------------------------------------------------------------------------------
// The picture view

TPictureView::TPictureView() = default;
TPictureView::~TPictureView() = default;

void TPictureView::SetViewSize(int Width, int Height) {
  Width = std::max(0, Width);
  Height = std::max(0, Height);
  if (Width == FViewW && Height == FViewH) return;
  FViewW = Width;
  FViewH = Height;
  ++FVersion;
}

void TPictureView::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  ++FVersion;
}

void TPictureView::ShowPicture(const TGraphic& Picture) {
  // The graphic belongs to the caller: a copy of what is needed is kept, never the graphic.
  std::shared_ptr<const TGraphic> Graphic(&Picture, [](const TGraphic*) {});
  TPictureFile File = PictureFileOf(Graphic);
  if (File.IsJPEG) {
    File.Bytes = TPictureBytes(std::make_shared<const std::vector<std::uint8_t>>(File.Bytes.ReadAll()));
  }
  TDisplayBitmap::TPtr Failed;
  try {
    Present(PrepareView(FDisplay, File, FViewW, FViewH, FStretch, &Failed));
  } catch (...) {
    if (Failed) {
      FDisplay = Failed;
      FView = TViewImage();
      ++FVersion;
    }
    throw;
  }
}

void TPictureView::Present(TPreparedView Prepared) {
  FDisplay = std::move(Prepared.Display);
  FView = std::move(Prepared.View);
  ++FVersion;
}

TBitmap TPictureView::DisplayBitmap() const {
  return FDisplay ? FDisplay->Region(TRect{0, 0, FDisplay->Width(), FDisplay->Height()}) : TBitmap();
}

const TViewImage& TPictureView::ViewImage() {
  if (!FView.Fits(FViewW, FViewH, FStretch)) {
    try {
      FView = FDisplay ? MakeViewImage(*FDisplay, FViewW, FViewH, FStretch) : TViewImage();
    } catch (const std::exception&) {
      // Its first view was made, so the picture decodes; should a later one fail after all,
      // the view shows the background rather than failing a repaint.
      FView = TViewImage();
    }
    FView.ViewW = FViewW;
    FView.ViewH = FViewH;
    FView.Stretch = FStretch;
  }
  return FView;
}

void ComposeFrame(TBitmap& Frame, const TBackground& Background, TPictureView& View) {
  Frame.SetSize(View.ViewWidth(), View.ViewHeight());
  const TViewImage& V = View.ViewImage();
  const TRect A = V.Image.Empty() ? TRect{} : V.At;
  if (A.Width() <= 0 || A.Height() <= 0) {
    Background.Paint(Frame);
    return;
  }
  // The background only around the image: above, below, left and right of it.
  const int W = Frame.Width(), H = Frame.Height();
  Background.Paint(Frame, TRect{0, 0, W, A.Top});
  Background.Paint(Frame, TRect{0, A.Bottom, W, H});
  Background.Paint(Frame, TRect{0, A.Top, A.Left, A.Bottom});
  Background.Paint(Frame, TRect{A.Right, A.Top, W, A.Bottom});
  for (int Y = A.Top; Y < A.Bottom; ++Y)
    std::memcpy(Frame.ScanLine(Y) + A.Left, V.Image.ScanLine(Y - A.Top),
                sizeof(TPixel) * std::size_t(A.Width()));
}

void CopyPixels(TBitmap& Target, const TBitmap& Source, int X, int Y) {
  const int X0 = std::max(0, X), X1 = std::min(Target.Width(), X + Source.Width());
  const int Y0 = std::max(0, Y), Y1 = std::min(Target.Height(), Y + Source.Height());
  if (X0 >= X1) return;
  for (int Row = Y0; Row < Y1; ++Row)
    std::memcpy(Target.ScanLine(Row) + X0, Source.ScanLine(Row - Y) + (X0 - X),
                sizeof(TPixel) * std::size_t(X1 - X0));
}
