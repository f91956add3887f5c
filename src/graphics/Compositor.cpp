#include "graphics/Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/Exif.h"
#include "graphics/Resample.h"
#include "graphics/RowSink.h"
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

// The request an opaque picture's rows are asked with: one that may not be opaque after all is
// checked on the way.
TRowRequest OpaqueRows(const std::atomic<bool>* Cancel) {
  TRowRequest R;
  R.CheckOpaque = true;
  R.Cancel = Cancel;
  return R;
}

TRowRequest BlendedRows(const std::atomic<bool>* Cancel) {
  TRowRequest R;
  R.Cancel = Cancel;
  return R;
}

// Where the rows R of a picture that is not opaque are blended with their alpha, row
// by row, over what lies beneath each.
struct TBlendSink : TRowSink {
  TRect R;
  int From = 0;  // the column of each row's first pixel
  int Top() const noexcept override { return R.Top; }
  int Bottom() const noexcept override { return R.Bottom; }
  int Left() const noexcept override { return R.Left; }
  int Right() const noexcept override { return R.Right; }
  void Origin(int X) noexcept override { From = X; }
  void Row(int Y, const TPixel* Over) noexcept override {
    TPixel* Under = Beneath(Y);
    Over += R.Left - From;
    for (int X = 0; X < R.Width(); ++X) BlendPixel(Under[X], Over[X]);
    Blended(Y);
  }
  // The pixels beneath columns R.Left .. R.Right - 1 of row Y, blended over in place.
  virtual TPixel* Beneath(int Y) noexcept = 0;
  virtual void Blended(int) noexcept {}
};

// An opaque picture's pixels at full size, drawn over white as the display bitmap receives it.
TBitmap Render(const TPictureFile& Picture, const std::atomic<bool>* Cancel) {
  if (const auto G = Picture.Source->Graphic()) return RenderGraphic(*G, PixelRGB(255, 255, 255));
  return SourceWindow(*Picture.Source, Picture.Width, Picture.Height, TRect{0, 0, Picture.Width, Picture.Height},
                      OpaqueRows(Cancel));
}

// The rows R of Picture blended over Out, which holds R's pixels beneath.
void BlendRowsInto(const TPictureFile& Picture, TBitmap& Out, const TRect& R, const std::atomic<bool>* Cancel) {
  struct TInto : TBlendSink {
    TPixel* Rows = nullptr;
    TPixel* Beneath(int Y) noexcept override { return Rows + std::size_t(Y - R.Top) * std::size_t(R.Width()); }
  } Into;
  Into.Rows = Out.ScanLine(0);
  Into.R = R;
  Picture.Source->Rows(Into, BlendedRows(Cancel));
}

// Straight alpha to colours weighed by their coverage, in place.
void Premultiply(TPixel* Row, int Count) {
  for (int X = 0; X < Count; ++X) {
    const std::uint32_t P = Row[X], A = P >> 24;
    if (A == 255) continue;
    std::uint32_t Out = A << 24;
    for (int Shift = 0; Shift < 24; Shift += 8) Out |= ((P >> Shift & 0xFF) * A + 127) / 255 << Shift;
    Row[X] = Out;
  }
}

// The rows Need of a picture kept as its bytes pushed into Rows (from row PartTop on), each made as
// it is pushed: white, Old (the bitmap before, in Kept, empty or within Need) and its row
// blended over them; with OverNothing, over nothing and premultiplied instead.
TBitmap ComposedRows(const TPictureFile& Over, const TBitmap& Old, const TRect& Kept, const TRect& Need,
                     int PartTop, TRowResampler& Rows, const std::atomic<bool>* Cancel, bool OverNothing = false) {
  struct TComposed : TBlendSink {
    TRowResampler* Rows = nullptr;
    const TBitmap* Old = nullptr;
    TBitmap Row;
    TRect Kept;
    int PartTop = 0;
    bool OverNothing = false;
    TPixel* Beneath(int Y) noexcept override {
      TPixel* P = Row.ScanLine(0);
      std::fill(P, P + R.Width(), OverNothing ? kUnpainted : PixelRGB(255, 255, 255));
      if (Y >= Kept.Top && Y < Kept.Bottom)
        std::memcpy(P + (Kept.Left - R.Left), Old->ScanLine(Y - Kept.Top), sizeof(TPixel) * std::size_t(Kept.Width()));
      return P;
    }
    void Blended(int Y) noexcept override {
      if (OverNothing) Premultiply(Row.ScanLine(0), R.Width());
      Rows->Push(Y - PartTop, Row.ScanLine(0));
    }
  } Composed;
  Composed.OverNothing = OverNothing;
  Composed.Rows = &Rows;
  Composed.Old = &Old;
  Composed.Row = TBitmap::ForOverwrite(Need.Width(), 1);
  Composed.R = Need;
  Composed.Kept = Kept;
  Composed.PartTop = PartTop;
  Over.Source->Rows(Composed, BlendedRows(Cancel));
  return Rows.Take();
}

TBitmap Crop(const TBitmap& Source, const TRect& R) {
  TBitmap Out = TBitmap::ForOverwrite(R.Width(), R.Height());
  for (int Y = 0; Y < R.Height(); ++Y)
    std::memcpy(Out.ScanLine(Y), Source.ScanLine(R.Top + Y) + R.Left, sizeof(TPixel) * std::size_t(R.Width()));
  return Out;
}

}  // namespace

TPictureFile LoadPictureFile(TPictureBytes Bytes, const std::string& Ext) {
  return PictureFileOf(LoadPictureSource(std::move(Bytes), Ext));
}

TPictureFile PictureFileOf(TPictureSourcePtr Source) {
  TPictureFile F;
  F.Width = Source->Width();
  F.Height = Source->Height();
  F.Source = std::move(Source);
  return F;
}

TPictureFile PictureFileOf(std::shared_ptr<const TGraphic> Graphic) {
  // A graphic that decodes only on demand gives its rows as a source of its own.
  if (TPictureSourcePtr Source = Graphic->PictureSource()) return PictureFileOf(std::move(Source));
  return PictureFileOf(GraphicSource(std::move(Graphic)));
}

TDisplayBitmap::TPtr TDisplayBitmap::Resized(const TPtr& Before, int Width, int Height) {
  return Resize(Before, Width, Height, nullptr);
}

TDisplayBitmap::TPtr TDisplayBitmap::Resize(const TPtr& Before, int Width, int Height,
                                            const TPictureFile* Over) {
  CheckPictureSize(Width, Height);
  auto D = std::make_shared<TDisplayBitmap>();
  D->FWidth = Width;
  D->FHeight = Height;
  if (Before && !Before->Empty()) {
    // A resize of a resize keeps only what both kept.
    const bool Bare = !Before->FPixels && !Before->FOpaque && !Before->FOver && !Before->FCanvas;
    D->FUnder = Bare ? Before->FUnder : Before;
    D->FKeepW = std::min(Width, Bare ? Before->FKeepW : Before->FWidth);
    D->FKeepH = std::min(Height, Bare ? Before->FKeepH : Before->FHeight);
    if (!D->FUnder) D->FKeepW = D->FKeepH = 0;
  }
  if (Over) D->FOver = std::make_shared<const TPictureFile>(*Over);
  return D;
}

TDisplayBitmap::TPtr TDisplayBitmap::DrawOver(const TPtr& Before, const TPictureFile& Picture,
                                              std::int64_t HoldPixels, const std::atomic<bool>* Cancel) {
  const int W = Picture.Width, H = Picture.Height;
  const TPtr D = Resized(Before, W, H);
  // Beneath a picture kept as its bytes lies no other: a part of it never decodes more than two
  // pictures.
  if (std::int64_t(W) * H > HoldPixels && !(D->FUnder && D->FUnder->FOver)) return Resize(Before, W, H, &Picture);
  TBitmap Pixels = D->Region(TRect{0, 0, W, H}, Cancel);
  BlendRowsInto(Picture, Pixels, TRect{0, 0, W, H}, Cancel);
  return OfPixels(std::move(Pixels));
}

TDisplayBitmap::TPtr TDisplayBitmap::Draw(const TPtr& Before, const TPictureFile& Picture) {
  const int W = Picture.Width, H = Picture.Height;
  if (Picture.Source->Opacity() != TOpacity::Transparent) {
    CheckPictureSize(W, H);
    auto D = std::make_shared<TDisplayBitmap>();
    D->FWidth = W;
    D->FHeight = H;
    D->FOpaque = Picture;
    if (Picture.Source->Graphic()) {
      D->FPixels = std::make_shared<const TBitmap>(Render(Picture, nullptr));
      // The pixels are at hand now; whether they are kept is Lightened's choice, when the
      // picture can be decoded again (no source: the pixels are all there is).
      D->FOpaque->Source = Picture.Source->Lightened();
    }
    return D;
  }
  // The transparent pixels show what was there: the composite is made at full size.
  const TPtr Resize = Resized(Before, W, H);
  TBitmap Pixels = Resize->Region(TRect{0, 0, W, H});
  if (const auto G = Picture.Source->Graphic()) Pixels.Canvas().Draw(0, 0, *G);
  auto D = std::make_shared<TDisplayBitmap>();
  D->FWidth = W;
  D->FHeight = H;
  D->FPixels = std::make_shared<const TBitmap>(std::move(Pixels));
  return D;
}

TDisplayBitmap::TPtr TDisplayBitmap::OverNothing(const TPictureFile& Picture, std::int64_t HoldPixels,
                                                 const std::atomic<bool>* Cancel) {
  const int W = Picture.Width, H = Picture.Height;
  CheckPictureSize(W, H);
  if (std::int64_t(W) * H > HoldPixels && !Picture.Source->Graphic()) {
    // Kept as its bytes, its rows made over nothing whenever a part is asked for.
    auto D = std::const_pointer_cast<TDisplayBitmap>(Resize(nullptr, W, H, &Picture));
    D->FPremultiplied = true;
    return D;
  }
  TBitmap Pixels(W, H, kUnpainted);
  if (const auto G = Picture.Source->Graphic()) Pixels.Canvas().Draw(0, 0, *G);
  else BlendRowsInto(Picture, Pixels, TRect{0, 0, W, H}, Cancel);
  // Premultiplied, so that scaling weighs each colour by its coverage and no colour of the
  // pixels that let everything through bleeds into their neighbours.
  for (int Y = 0; Y < H; ++Y) Premultiply(Pixels.ScanLine(Y), W);
  auto D = std::make_shared<TDisplayBitmap>();
  D->FWidth = W;
  D->FHeight = H;
  D->FPixels = std::make_shared<const TBitmap>(std::move(Pixels));
  D->FPremultiplied = true;
  return D;
}

TDisplayBitmap::TPtr TDisplayBitmap::OfPixels(TBitmap Pixels) {
  auto D = std::make_shared<TDisplayBitmap>();
  D->FWidth = Pixels.Width();
  D->FHeight = Pixels.Height();
  D->FPixels = std::make_shared<const TBitmap>(std::move(Pixels));
  return D;
}

TDisplayBitmap::TPtr TDisplayBitmap::OfCanvas(std::shared_ptr<TBitmap> Canvas) {
  auto D = std::make_shared<TDisplayBitmap>();
  D->FWidth = Canvas->Width();
  D->FHeight = Canvas->Height();
  D->FPixels = Canvas;
  D->FCanvas = std::move(Canvas);
  return D;
}

std::shared_ptr<TBitmap> TDisplayBitmap::CanvasOf(const TPtr& Display) {
  return Display ? Display->FCanvas : nullptr;
}

TDisplayBitmap::TPtr TDisplayBitmap::Lightened(const TPtr& Display, std::int64_t HoldPixels) {
  if (!Display || !Display->FPixels || !Display->FOpaque || !Display->FOpaque->Source ||
      std::int64_t(Display->FWidth) * Display->FHeight <= HoldPixels)
    return Display;
  auto D = std::make_shared<TDisplayBitmap>(*Display);
  D->FPixels.reset();
  return D;
}

TBitmap TDisplayBitmap::Region(const TRect& Rect, const std::atomic<bool>* Cancel) const {
  const TRect R = Intersection(Rect, TRect{0, 0, FWidth, FHeight});
  if (R.Width() <= 0) return TBitmap();
  if (FPixels) return Crop(*FPixels, R);
  if (FPlace) return PlacedRegion(R);
  if (FOpaque) return SourceWindow(*FOpaque->Source, FWidth, FHeight, R, OpaqueRows(Cancel));
  TBitmap Out(R.Width(), R.Height(), FPremultiplied ? kUnpainted : PixelRGB(255, 255, 255));
  const TRect Kept = Intersection(R, TRect{0, 0, FKeepW, FKeepH});
  if (FUnder && Kept.Width() > 0) {
    const TBitmap Old = FUnder->Region(Kept, Cancel);
    for (int Y = 0; Y < Kept.Height(); ++Y)
      std::memcpy(Out.ScanLine(Kept.Top - R.Top + Y) + (Kept.Left - R.Left), Old.ScanLine(Y),
                  sizeof(TPixel) * std::size_t(Kept.Width()));
  }
  if (FOver) BlendRowsInto(*FOver, Out, R, Cancel);
  if (FPremultiplied)
    for (int Y = 0; Y < Out.Height(); ++Y) Premultiply(Out.ScanLine(Y), Out.Width());
  return Out;
}

TBitmap TDisplayBitmap::Scaled(int Width, int Height, const TRect& Window, bool Fill,
                               const std::atomic<bool>* Cancel) const {
  if (Empty() || Width <= 0 || Height <= 0) return TBitmap();
  const TPictureSource* Opaque = FOpaque && !FPixels ? FOpaque->Source.get() : nullptr;
  if (Opaque && ((Opaque->Options() & kRowsDCTScale) || Opaque->Turn() != 1)) {
    if (!Fill) return SourceWindow(*Opaque, Width, Height, Window, OpaqueRows(Cancel));
    // The fill part is cut from the picture at the scale it is decoded at, then scaled: the
    // part's window scaled to the view is a window of that scaled picture.
    const TRect Placed = PlacementRect(FWidth, FHeight, Width, Height, smFill);
    const bool Swap = SwapsAxes(Opaque->Turn());
    const int M = Opaque->EighthsFor(Swap ? Placed.Height() : Placed.Width(), Swap ? Placed.Width() : Placed.Height());
    const int SW = int((std::int64_t(FWidth) * M + 7) / 8), SH = int((std::int64_t(FHeight) * M + 7) / 8);
    const TRect Part = FillSourceRect(SW, SH, Width, Height);
    TRowResampler Rows(Part.Width(), Part.Height(), Width, Height, Window, Opaque->FilterAt(M));
    const TRect Need = Shifted(Rows.SourceNeeded(), Part.Left, Part.Top);
    const TBitmap Source = SourceWindow(*Opaque, SW, SH, Need, OpaqueRows(Cancel));
    Rows.SetRowOrigin(Need.Left - Part.Left);
    for (int Y = Need.Top; Y < Need.Bottom; ++Y) Rows.Push(Y - Part.Top, Source.ScanLine(Y - Need.Top));
    return Rows.Take();
  }
  const TRect Part = Fill ? FillSourceRect(FWidth, FHeight, Width, Height) : TRect{0, 0, FWidth, FHeight};
  if (Opaque) return SourcePartWindow(*Opaque, Part, Width, Height, Window, OpaqueRows(Cancel));
  if (Part.Width() == Width && Part.Height() == Height) return Region(Shifted(Window, Part.Left, Part.Top), Cancel);
  TRowResampler Rows(Part.Width(), Part.Height(), Width, Height, Window);
  const TRect Need = Shifted(Rows.SourceNeeded(), Part.Left, Part.Top);
  if (FPixels) {
    if (FPremultiplied) Rows.KeepAlpha();
    for (int Y = Need.Top; Y < Need.Bottom; ++Y) Rows.Push(Y - Part.Top, FPixels->ScanLine(Y) + Part.Left);
    return Rows.Take();
  }
  Rows.SetRowOrigin(Need.Left - Part.Left);
  if (FOver) {
    const TRect Kept = FUnder ? Intersection(Need, TRect{0, 0, FKeepW, FKeepH}) : TRect{};
    if (FPremultiplied) Rows.KeepAlpha();
    return ComposedRows(*FOver, Kept.Width() > 0 ? FUnder->Region(Kept, Cancel) : TBitmap(), Kept, Need,
                        Part.Top, Rows, Cancel, FPremultiplied);
  }
  if (!FOpaque && !FCanvas) return ScaledResize(Rows, Need, Part, Cancel);
  const TBitmap Source = Region(Need, Cancel);
  for (int Y = Need.Top; Y < Need.Bottom; ++Y) Rows.Push(Y - Part.Top, Source.ScanLine(Y - Need.Top));
  return Rows.Take();
}

TViewImage MakeViewImage(const TDisplayBitmap& Display, int ViewW, int ViewH, TSizeMode Mode,
                         const std::atomic<bool>* Cancel) {
  TViewImage V;
  V.ViewW = ViewW;
  V.ViewH = ViewH;
  V.Mode = Mode;
  V.OverBackground = Display.Premultiplied();
  if (Display.Empty() || ViewW <= 0 || ViewH <= 0) return V;
  if (const TCanvasPlace* P = Display.CanvasPlace();
      P && P->ViewW == ViewW && P->ViewH == ViewH && P->Mode == int(Mode)) {
    // The canvas is what this view shows.
    V.Image = *Display.PlacedCanvas();
    V.At = P->At;
    return V;
  }
  if (Mode == smFill) {
    // The part that shows, scaled to the whole view.
    V.Image = Display.Scaled(ViewW, ViewH, TRect{0, 0, ViewW, ViewH}, true, Cancel);
    V.At = TRect{0, 0, ViewW, ViewH};
    return V;
  }
  const TRect P = PlacementRect(Display.Width(), Display.Height(), ViewW, ViewH, Mode);
  const TRect Shown = Intersection(P, TRect{0, 0, ViewW, ViewH});
  if (Shown.Width() <= 0 || P.Width() <= 0 || P.Height() <= 0) return V;
  const TRect Window = Shifted(Shown, -P.Left, -P.Top);
  V.Image = Mode == smCentre ? Display.Region(Window, Cancel)
                             : Display.Scaled(P.Width(), P.Height(), Window, false, Cancel);
  V.At = Shown;
  return V;
}

TPreparedView PrepareView(const TDisplayBitmap::TPtr& Before, const TPictureFile& Picture,
                          int ViewW, int ViewH, TSizeMode Mode, TDisplayBitmap::TPtr* Failed,
                          const std::atomic<bool>* Cancel, bool Moving) {
  TPreparedView P;
  const TPictureSource& Source = *Picture.Source;
  // Fit and fill lay a picture that is not opaque over the background, not over the
  // picture before; so does every mode in a show whose pictures move.
  const bool OverBackground = Mode == smFit || Mode == smFill || Moving;
  try {
    // Known not to be opaque, and without a graphic to draw.
    if (Source.Opacity() == TOpacity::Transparent && (!Source.Graphic() || OverBackground)) throw ENotOpaque();
    P.Display = TDisplayBitmap::Draw(Before, Picture);
    P.View = MakeViewImage(*P.Display, ViewW, ViewH, Mode, Cancel);
    // A view that shows nothing decoded no row, so none was checked either.
    if (Source.Opacity() == TOpacity::Unknown && P.View.Image.Empty() && !SourceIsOpaque(Source, Cancel))
      throw ENotOpaque();
  } catch (const ENotOpaque&) {
    // Drawn over what lies beneath after all; should its decode fail now, the picture has
    // failed to load.
    P.Display = OverBackground ? TDisplayBitmap::OverNothing(Picture, std::int64_t(ViewW) * ViewH, Cancel)
                               : TDisplayBitmap::DrawOver(Before, Picture, std::int64_t(ViewW) * ViewH, Cancel);
    P.View = MakeViewImage(*P.Display, ViewW, ViewH, Mode, Cancel);
    if (P.View.Image.Empty() && Source.Opacity() == TOpacity::Transparent) {
      // Nor was this one's: its damage must show now, not when a later picture needs it.
      struct TNowhere : TRowSink {
        int Top() const noexcept override { return 0; }
        int Bottom() const noexcept override { return 0; }
        void Row(int, const TPixel*) noexcept override {}
      } Nowhere;
      Source.Rows(Nowhere, BlendedRows(Cancel));
    }
    return P;
  } catch (const EPictureCancelled&) {
    throw;
  } catch (...) {
    if (Failed && !Source.DamageFailsLoad()) *Failed = TDisplayBitmap::Resized(Before, Picture.Width, Picture.Height);
    throw;
  }
  // A big opaque picture is not held at full size once its view is made: should a later
  // picture need its pixels, they are decoded again from its bytes.
  P.Display = TDisplayBitmap::Lightened(P.Display, std::int64_t(ViewW) * ViewH);
  return P;
}

// ---------------------------------------------------------------------------------------------
// The picture view

TBitmap TextureTile(const TPictureFile& Picture, int MaxW, int MaxH, const std::atomic<bool>* Cancel) {
  const TRect Part{0, 0, std::min(Picture.Width, std::max(MaxW, 1)), std::min(Picture.Height, std::max(MaxH, 1))};
  try {
    if (Picture.Source->Opacity() == TOpacity::Transparent) throw ENotOpaque();
    return TDisplayBitmap::Draw(nullptr, Picture)->Region(Part, Cancel);
  } catch (const ENotOpaque&) {
    // Over white, as the new area of a display bitmap is.
    return TDisplayBitmap::DrawOver(nullptr, Picture, 0, Cancel)->Region(Part, Cancel);
  }
}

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

void TPictureView::SetSizeMode(TSizeMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  ++FVersion;
}

void TPictureView::ShowPicture(const TGraphic& Picture) {
  FAnimation.reset();
  FCanvas.reset();
  // The graphic belongs to the caller: a copy of what is needed is kept, never the graphic.
  std::shared_ptr<const TGraphic> Graphic(&Picture, [](const TGraphic*) {});
  // A JPEG's compressed data is shared with it, and outlives it.
  const TPictureFile File = PictureFileOf(Graphic);
  TDisplayBitmap::TPtr Failed;
  try {
    Present(PrepareView(FDisplay, File, FViewW, FViewH, FMode, &Failed));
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
  FAnimation.reset();
  FCanvas.reset();
  FUnder.reset();
  FDisplay = std::move(Prepared.Display);
  FView = std::move(Prepared.View);
  ++FVersion;
}

bool TPictureView::Animate(std::int64_t ElapsedMs) {
  if (!FAnimation) return false;
  ElapsedMs -= FStartMs;
  const std::int64_t Due = FAnimation->NextDueMs();
  if (Due < 0 || Due > ElapsedMs) return false;
  // The canvas is the display bitmap's pixels. While another display bitmap shows them (the
  // worker drawing the next picture over this one, another view, the request that asked for
  // it), or anybody holds this display bitmap, the next frame goes to a copy; once only the
  // view holds them they are written in place. Nobody can come to hold them anew meanwhile:
  // they are handed out on this thread only.
  // (Three pointers to the canvas are the view's and the two of its display bitmap.)
  // (Three pointers to a whole canvas; a placed one is not its display bitmap's pixels too.)
  const long Owners = FDisplay && FDisplay->CanvasPlace() ? 2 : 3;
  if (FDisplay.use_count() == 1 && FCanvas.use_count() == Owners) {
    std::atomic_thread_fence(std::memory_order_acquire);  // their last reads are over
  } else {
    FCanvas = std::make_shared<TBitmap>(*FCanvas);
    ++FVersion;  // a frame on screen may be the old canvas itself, which others now hold alone
  }
  FElapsedMs = ElapsedMs;
  // A frame is due: the view image goes before it is composed, not after, so that the two are
  // never held beside the canvas at once.
  FView = TViewImage();
  const bool Changed = FAnimation->AdvanceTo(*FCanvas, ElapsedMs);
  FDisplay = TDisplayBitmap::OfCanvas(FCanvas, FAnimation->Width(), FAnimation->Height(), FAnimation->Place());
  if (!Changed) return false;
  FView = TViewImage();
  ++FVersion;
  return true;
}

TBitmap TPictureView::DisplayBitmap() const {
  return FDisplay ? FDisplay->Region(TRect{0, 0, FDisplay->Width(), FDisplay->Height()}) : TBitmap();
}

const TViewImage& TPictureView::ViewImage() {
  if (!FView.Fits(FViewW, FViewH, FMode)) {
    try {
      PlaceAnimation();
      FView = FDisplay ? MakeViewImage(*FDisplay, FViewW, FViewH, FMode) : TViewImage();
    } catch (const std::exception&) {
      // Its first view was made, so the picture decodes; should a later one fail after all,
      // the view shows the background rather than failing a repaint.
      FView = TViewImage();
    }
    FView.ViewW = FViewW;
    FView.ViewH = FViewH;
    FView.Mode = FMode;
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
  if (V.OverBackground) {
    // Premultiplied over the background: what the picture lets through shows it.
    Background.Paint(Frame, A);
    for (int Y = A.Top; Y < A.Bottom; ++Y) {
      const TPixel* S = V.Image.ScanLine(Y - A.Top);
      TPixel* D = Frame.ScanLine(Y) + A.Left;
      for (int X = 0; X < A.Width(); ++X) {
        const std::uint32_t P = S[X], Keep = 255 - (P >> 24);
        std::uint32_t Out = kOpaque;
        for (int Shift = 0; Shift < 24; Shift += 8)
          Out |= std::min<std::uint32_t>(255, (P >> Shift & 0xFF) + ((D[X] >> Shift & 0xFF) * Keep + 127) / 255) << Shift;
        D[X] = Out;
      }
    }
    return;
  }
  for (int Y = A.Top; Y < A.Bottom; ++Y)
    std::memcpy(Frame.ScanLine(Y) + A.Left, V.Image.ScanLine(Y - A.Top),
                sizeof(TPixel) * std::size_t(A.Width()));
}

const TBitmap& FrameToShow(TBitmap& Frame, const TBackground& Background, TPictureView& View) {
  if (const TBitmap* Canvas = View.CanvasFillingView()) return *Canvas;
  const int W = View.ViewWidth(), H = View.ViewHeight();
  const TViewImage& V = View.ViewImage();
  if (W > 0 && H > 0 && V.At == TRect{0, 0, W, H} && V.Image.Width() == W && V.Image.Height() == H &&
      !V.OverBackground)
    return V.Image;
  ComposeFrame(Frame, Background, View);
  return Frame;
}

void CopyPixels(TBitmap& Target, const TBitmap& Source, int X, int Y) {
  const int X0 = std::max(0, X), X1 = std::min(Target.Width(), X + Source.Width());
  const int Y0 = std::max(0, Y), Y1 = std::min(Target.Height(), Y + Source.Height());
  if (X0 >= X1) return;
  for (int Row = Y0; Row < Y1; ++Row)
    std::memcpy(Target.ScanLine(Row) + X0, Source.ScanLine(Row - Y) + (X0 - X),
                sizeof(TPixel) * std::size_t(X1 - X0));
}
