// The display bitmap and the picture view where an animation starts or its canvas is placed
// smaller than its screen, and a resized display bitmap scaled: run once per picture, animation
// or change of the view, never per pixel of a frame.
#include <cstring>
#include <vector>

#include "graphics/Compositor.h"

TDisplayBitmap::TPtr TDisplayBitmap::OfCanvas(std::shared_ptr<TBitmap> Canvas, int Width, int Height,
                                             const TCanvasPlace& Place) {
  if (Place.IsWhole(Width, Height)) return OfCanvas(std::move(Canvas));
  auto D = std::make_shared<TDisplayBitmap>();
  D->FWidth = Width;
  D->FHeight = Height;
  D->FCanvas = std::move(Canvas);
  D->FPlace = Place;
  return D;
}

TBitmap TDisplayBitmap::PlacedRegion(const TRect& R) const {
  // Each pixel of the screen from the canvas pixel its centre falls in; white where the
  // canvas does not reach (the part of the screen a view cut off).
  const TCanvasPlace& P = *FPlace;
  TBitmap Out(R.Width(), R.Height());
  const auto Map = [](int At, int From, int Src, int Dst, int Win) {
    return int((2 * std::int64_t(At - From) + 1) * Dst / (2 * std::int64_t(Src))) - Win;
  };
  std::vector<int> Column(std::size_t(R.Width()));
  for (int X = 0; X < R.Width(); ++X) Column[std::size_t(X)] = Map(R.Left + X, P.Part.Left, P.Part.Width(), P.Width, P.Window.Left);
  for (int Y = 0; Y < R.Height(); ++Y) {
    const int SY = R.Top + Y, CY = Map(SY, P.Part.Top, P.Part.Height(), P.Height, P.Window.Top);
    if (SY < P.Part.Top || SY >= P.Part.Bottom || CY < 0 || CY >= FCanvas->Height()) continue;
    for (int X = 0; X < R.Width(); ++X) {
      const int SX = R.Left + X, CX = Column[std::size_t(X)];
      if (SX >= P.Part.Left && SX < P.Part.Right && CX >= 0 && CX < FCanvas->Width())
        Out.Pixel(X, Y) = FCanvas->Pixel(CX, CY);
    }
  }
  return Out;
}

TBitmap TDisplayBitmap::ScaledResize(TRowResampler& Rows, const TRect& Need, const TRect& Part,
                                     const std::atomic<bool>* Cancel) const {
  // White but for what it kept of the bitmap before, which alone is asked for.
  const TRect Kept = Intersection(Need, TRect{0, 0, FKeepW, FKeepH});
  const TBitmap Old = FUnder && Kept.Width() > 0 ? FUnder->Region(Kept, Cancel) : TBitmap();
  std::vector<TPixel> Row(std::size_t(Need.Width()));
  Rows.SetRowOrigin(Need.Left - Part.Left);
  for (int Y = Need.Top; Y < Need.Bottom; ++Y) {
    std::fill(Row.begin(), Row.end(), PixelRGB(255, 255, 255));
    if (!Old.Empty() && Y >= Kept.Top && Y < Kept.Bottom)
      std::memcpy(Row.data() + (Kept.Left - Need.Left), Old.ScanLine(Y - Kept.Top),
                  sizeof(TPixel) * std::size_t(Kept.Width()));
    Rows.Push(Y - Part.Top, Row.data());
  }
  return Rows.Take();
}

TCanvasPlace TPictureView::AnimationPlace(int Width, int Height, int ViewW, int ViewH, TSizeMode Mode) {
  const TCanvasPlace Whole = TCanvasPlace::Whole(Width, Height);
  if (Width <= 0 || Height <= 0 || ViewW <= 0 || ViewH <= 0) return Whole;
  // As MakeViewImage takes what a view shows of a display bitmap.
  TCanvasPlace P;
  P.ViewW = ViewW;
  P.ViewH = ViewH;
  P.Mode = int(Mode);
  if (Mode == smFill) {
    P.Part = FillSourceRect(Width, Height, ViewW, ViewH);
    P.Width = ViewW;
    P.Height = ViewH;
    P.Window = P.At = TRect{0, 0, ViewW, ViewH};
  } else {
    const TRect Placed = PlacementRect(Width, Height, ViewW, ViewH, Mode);
    P.At = Intersection(Placed, TRect{0, 0, ViewW, ViewH});
    P.Part = TRect{0, 0, Width, Height};
    P.Width = Placed.Width();
    P.Height = Placed.Height();
    P.Window = Shifted(P.At, -Placed.Left, -Placed.Top);
  }
  if (P.Window.Width() <= 0 || P.Part.Width() <= 0 || P.Part.Height() <= 0) return Whole;
  const bool Smaller = std::int64_t(P.Window.Width()) * P.Window.Height() < std::int64_t(Width) * Height;
  return Smaller ? P : Whole;
}

namespace {

// The display bitmap an animation started over, resized to its screen, as its place shows it.
class TUnderOrigin : public TCanvasOrigin {
 public:
  TUnderOrigin(const TDisplayBitmap::TPtr& Before, int Width, int Height, const TCanvasPlace& Place)
      : FResized(TDisplayBitmap::Resized(Before, Width, Height)), FPlace(Place) {
    const TRect Screen{0, 0, Width, Height};
    FUnscaled = Place.Part == Screen && Place.Width == Width && Place.Height == Height;
    FFill = Place.Part != Screen;
  }
  TBitmap Region(const TRect& R) const override {
    const TRect Within = Intersection(R, Bounds(0, 0, FPlace.Window.Width(), FPlace.Window.Height()));
    if (Within.Width() <= 0 || Within.Height() <= 0) return TBitmap();
    const TRect On = Shifted(Within, FPlace.Window.Left, FPlace.Window.Top);
    return FUnscaled ? FResized->Region(On) : FResized->Scaled(FPlace.Width, FPlace.Height, On, FFill);
  }

 private:
  TDisplayBitmap::TPtr FResized;
  TCanvasPlace FPlace;
  bool FUnscaled = true, FFill = false;
};

}  // namespace

std::shared_ptr<const TCanvasOrigin> TPictureView::AnimationOrigin(const TDisplayBitmap::TPtr& Before,
                                                                   int Width, int Height,
                                                                   const TCanvasPlace& Place) {
  return std::make_shared<TUnderOrigin>(Before, Width, Height, Place);
}

TBitmap TPictureView::AnimationCanvas(const TDisplayBitmap::TPtr& Before, int Width, int Height,
                                      const TCanvasPlace& Place) {
  return AnimationOrigin(Before, Width, Height, Place)
      ->Region(Bounds(0, 0, Place.Window.Width(), Place.Window.Height()));
}

void TPictureView::PlaceAnimation() {
  // An animation started over pixels that are not its canvas stays at the size it has: what it
  // started over is not known.
  if (!FAnimation || !FPlaceable) return;
  const int W = FAnimation->Width(), H = FAnimation->Height();
  const TCanvasPlace Place = AnimationPlace(W, H, FViewW, FViewH, FMode);
  if (Place == FAnimation->Place()) return;
  // The canvas held another view's pixels: the frames so far are composed again for this one.
  const auto Origin = AnimationOrigin(FUnder, W, H, Place);
  auto Canvas = std::make_shared<TBitmap>(Origin->Region(Bounds(0, 0, Place.Window.Width(), Place.Window.Height())));
  FAnimation->SetPlace(Place);
  FAnimation->Start(*Canvas, Origin);
  FAnimation->AdvanceTo(*Canvas, FElapsedMs);
  FCanvas = Canvas;
  FDisplay = TDisplayBitmap::OfCanvas(std::move(Canvas), W, H, Place);
}

const TBitmap* TPictureView::CanvasFillingView() {
  if (!FAnimation || !FCanvas || FViewW <= 0 || FViewH <= 0) return nullptr;
  try {
    PlaceAnimation();
  } catch (const std::exception&) {
    return nullptr;  // the view image tells what then shows
  }
  if (!FDisplay || FDisplay->Premultiplied() || FCanvas->Width() != FViewW || FCanvas->Height() != FViewH)
    return nullptr;
  // Placed, the canvas is what its view shows where it says; whole, a display bitmap of the
  // view's size shows at its own size in every mode.
  if (const TCanvasPlace* P = FDisplay->CanvasPlace())
    return P->ViewW == FViewW && P->ViewH == FViewH && P->Mode == int(FMode) && P->At == TRect{0, 0, FViewW, FViewH} &&
                   FDisplay->PlacedCanvas() == FCanvas.get()
               ? FCanvas.get()
               : nullptr;
  return FDisplay->Width() == FViewW && FDisplay->Height() == FViewH && TDisplayBitmap::CanvasOf(FDisplay) == FCanvas
             ? FCanvas.get()
             : nullptr;
}

void TPictureView::ShowAnimation(std::unique_ptr<TAnimation> Animation, std::int64_t StartMs) {
  const int W = Animation->Width(), H = Animation->Height();
  const TCanvasPlace Place = AnimationPlace(W, H, FViewW, FViewH, FMode);
  const auto Origin = AnimationOrigin(FDisplay, W, H, Place);
  TBitmap Canvas = Origin->Region(Bounds(0, 0, Place.Window.Width(), Place.Window.Height()));
  Animation->SetPlace(Place);
  Animation->Start(Canvas, Origin);
  TDisplayBitmap::TPtr Under = FDisplay;
  PresentAnimation(std::move(Animation),
                   TPreparedView{TDisplayBitmap::OfCanvas(std::make_shared<TBitmap>(std::move(Canvas)), W, H, Place),
                                 TViewImage(), std::move(Under)},
                   StartMs);
}

void TPictureView::PresentAnimation(std::unique_ptr<TAnimation> Animation, TPreparedView Prepared,
                                    std::int64_t StartMs) {
  std::shared_ptr<TBitmap> Canvas = TDisplayBitmap::CanvasOf(Prepared.Display);
  FPlaceable = Canvas != nullptr;
  if (!Canvas) {
    // Pixels that are not a canvas of ours: the frames go to a copy of them.
    const TDisplayBitmap::TPtr& D = Prepared.Display;
    Canvas = std::make_shared<TBitmap>(D ? D->Region(TRect{0, 0, D->Width(), D->Height()}) : TBitmap());
    Prepared.Display = TDisplayBitmap::OfCanvas(Canvas);
    Animation->SetPlace(TCanvasPlace::Whole(Animation->Width(), Animation->Height()));
  }
  TDisplayBitmap::TPtr Under = std::move(Prepared.Under);
  Present(std::move(Prepared));
  FAnimation = std::move(Animation);
  FCanvas = std::move(Canvas);
  FUnder = std::move(Under);
  FStartMs = StartMs;
  FElapsedMs = 0;
}
