#include "gif/GIFAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "graphics/Resample.h"
#include "graphics/PictureSource.h"
#include "graphics/RowSink.h"
#include "rtl/SysUtils.h"

namespace {

// Disposal methods of the graphic control extension; 4 to 7 are undefined and taken as none.
constexpr std::uint8_t DisposeBackground = 2, DisposePrevious = 3;

TRect Clip(const TRect& R, int Width, int Height) {
  return Rect(std::clamp(R.Left, 0, Width), std::clamp(R.Top, 0, Height),
              std::clamp(R.Right, 0, Width), std::clamp(R.Bottom, 0, Height));
}

// Copies the pixels of Area (in Dst's coordinates, clipped to it) from Src, whose top-left
// corner lies at (SrcLeft, SrcTop) of Dst.
void CopyArea(TBitmap& Dst, const TBitmap& Src, const TRect& Area, int SrcLeft, int SrcTop) {
  const TRect A = Clip(Area, Dst.Width(), Dst.Height());
  const TRect S = Clip(Rect(A.Left - SrcLeft, A.Top - SrcTop, A.Right - SrcLeft,
                            A.Bottom - SrcTop),
                       Src.Width(), Src.Height());
  const int W = std::min(A.Width(), S.Width());
  for (int Y = 0; Y < std::min(A.Height(), S.Height()); ++Y)
    std::memcpy(Dst.ScanLine(A.Top + Y) + A.Left, Src.ScanLine(S.Top + Y) + S.Left,
                sizeof(TPixel) * std::size_t(std::max(W, 0)));
}

bool Contains(const TRect& Outer, const TRect& Inner) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

// Over Area of Canvas, Over laid on what is there as much as its alpha says it covers; its
// colours are already weighted by that cover.
void LayOver(TBitmap& Canvas, const TRect& Area, const TBitmap& Over) {
  for (int Y = 0; Y < Area.Height(); ++Y) {
    TPixel* D = Canvas.ScanLine(Area.Top + Y) + Area.Left;
    const TPixel* S = Over.ScanLine(Y);
    for (int X = 0; X < Area.Width(); ++X) {
      const std::uint32_t Left = 255 - (S[X] >> 24);
      if (Left == 255) continue;
      if (Left == 0) {
        D[X] = S[X];
        continue;
      }
      TPixel P = kOpaque;
      for (int Shift = 0; Shift < 24; Shift += 8) {
        const std::uint32_t V = (S[X] >> Shift & 0xFF) + ((D[X] >> Shift & 0xFF) * Left + 127) / 255;
        P |= std::min<std::uint32_t>(V, 255) << Shift;
      }
      D[X] = P;
    }
  }
}

// Over Area of Canvas, the colours of a frame's indices there (Indices holds Area's rows); with
// Keyed, those of alpha 0 leave the canvas as it is.
void LayIndices(TBitmap& Canvas, const TRect& Area, const std::uint8_t* Indices,
                const std::array<TPixel, 256>& Colours, bool Keyed) {
  const std::size_t W = std::size_t(Area.Width());
  for (int Y = 0; Y < Area.Height(); ++Y) {
    TPixel* D = Canvas.ScanLine(Area.Top + Y) + Area.Left;
    const std::uint8_t* S = Indices + std::size_t(Y) * W;
    if (!Keyed) {
      // Four indices a load: the table's lookups are what this costs.
      std::size_t X = 0;
      for (; X + 4 <= W; X += 4) {
        std::uint32_t Four;
        std::memcpy(&Four, S + X, 4);
        D[X] = Colours[Four & 0xFF];
        D[X + 1] = Colours[Four >> 8 & 0xFF];
        D[X + 2] = Colours[Four >> 16 & 0xFF];
        D[X + 3] = Colours[Four >> 24];
      }
      for (; X < W; ++X) D[X] = Colours[S[X]];
      continue;
    }
    for (std::size_t X = 0; X < W; ++X) {
      const TPixel P = Colours[S[X]];
      if (P >> 24) D[X] = P;
    }
  }
}

// Whether Area of Canvas holds what it holds in Other (none: not known to).
bool SameAs(const TBitmap& Canvas, const TBitmap* Other, const TRect& Area) {
  if (!Other || Other->Width() != Canvas.Width() || Other->Height() != Canvas.Height()) return false;
  for (int Y = Area.Top; Y < Area.Bottom; ++Y)
    if (std::memcmp(Canvas.ScanLine(Y) + Area.Left, Other->ScanLine(Y) + Area.Left,
                    sizeof(TPixel) * std::size_t(Area.Width())) != 0)
      return false;
  return true;
}

}  // namespace

TGIFAnimator::TGIFAnimator(std::unique_ptr<TGIFImage> Image) : FImage(std::move(Image)) {
  if (!FImage || FImage->Frames.empty()) throw std::invalid_argument("a GIF without frames");
  FWidth = FImage->LogicalScreenWidth;
  FHeight = FImage->LogicalScreenHeight;
  // A logical screen of no size is taken as the one that holds every frame.
  for (std::size_t I = 0; I < FImage->Frames.size(); ++I) {
    const TRect R = FrameRect(I);
    if (FImage->LogicalScreenWidth == 0) FWidth = std::max(FWidth, R.Right);
    if (FImage->LogicalScreenHeight == 0) FHeight = std::max(FHeight, R.Bottom);
    FLoopMs += FrameDelayMs(*FImage->Frames[I]);
  }
  FPlace = TCanvasPlace::Whole(FWidth, FHeight);
}

std::int64_t TGIFAnimator::FrameDelayMs(const TGIFFrame& Frame) {
  // From the extensions, not DelayMs, which keeps only 16 bits of the milliseconds.
  std::int64_t Ms = 0;
  if (Frame.Extensions)
    for (const TExtension& E : *Frame.Extensions)
      if (E.Kind == ekGraphicControl)
        Ms = std::max<std::int64_t>(Ms, 10 * (E.FixedBytes[2] | E.FixedBytes[3] << 8));
  return Ms < 20 ? 100 : Ms;
}

int TGIFAnimator::Plays(const TGIFImage& Image) {
  if (!Image.Looping) return 1;
  return Image.LoopCount == 0 ? 0 : Image.LoopCount + 1;
}

TRect TGIFAnimator::FrameRect(std::size_t Index) const {
  const TGIFFrame& F = *FImage->Frames[Index];
  return Bounds(F.ImageLeft, F.ImageTop, F.Item->ImageWidth, F.Item->ImageHeight);
}

void TGIFAnimator::SetPlace(const TCanvasPlace& Place) {
  // What was decoded lay where the old place put the frames.
  if (!(Place == FPlace)) ForgetDecoded();
  FPlace = Place;
}

void TGIFAnimator::ForgetDecoded() {
  FKept = std::vector<std::unique_ptr<const TDecodedFrame>>();
  FKeptBytes = 0;
}

std::size_t TGIFAnimator::KeptFrames() const {
  return std::size_t(std::count_if(FKept.begin(), FKept.end(), [](const auto& K) { return K != nullptr; }));
}

void TGIFAnimator::KeepDecoded(std::size_t Index, const TRect& Area) {
  const std::size_t Bytes = FIndices.size() + sizeof(TDecodedFrame);
  if (FKeptBytes > FKeptBudget || Bytes > FKeptBudget - FKeptBytes) return;
  try {
    if (FKept.empty()) FKept.resize(FImage->Frames.size());
    auto Kept = std::make_unique<TDecodedFrame>();
    Kept->Area = Area;
    Kept->Colours = FColours;
    // Room kept from a bigger frame is not held for this one.
    if (FIndices.capacity() == FIndices.size())
      Kept->Indices = std::move(FIndices);
    else
      Kept->Indices.assign(FIndices.begin(), FIndices.end());
    FKept[Index] = std::move(Kept);
    FKeptBytes += Bytes;
  } catch (const std::bad_alloc&) {
    // Not kept: decoded again when it comes round.
  }
}

void TGIFAnimator::Start(TBitmap& Canvas, std::shared_ptr<const TCanvasOrigin> Origin) {
  // Started ahead of its showing, it holds nothing decoded until its frames play.
  ForgetDecoded();
  FOrigin = std::move(Origin);
  // Held from the start only where it may be needed: an animation that never shows it again
  // holds nothing beside its canvas however long it plays (its origin could make it again).
  FBackground = FOrigin && !ShowsCanvasAsStarted() ? nullptr : std::make_shared<const TBitmap>(Canvas);
  FSaved = TBitmap();
  FSavedRect = TRect{};
  FFrame = 0;
  FPlay = 0;
  FFrameStart = 0;
  FStopped = false;
  try {
    Compose(Canvas, 0, false);
  } catch (const std::exception&) {
    // A GIF whose first image cannot be decoded does not load: the caller passes it over.
    FStopped = true;
    throw;
  }
  // Started ahead of its showing, it holds no room for frames until they play.
  FIndices = std::vector<std::uint8_t>();
}

bool TGIFAnimator::ShowsCanvasAsStarted() const {
  for (const auto& F : FImage->Frames)
    if (F->Disposal == DisposeBackground || F->Disposal == DisposePrevious) return true;
  const TGIFFrame& First = *FImage->Frames[0];
  const bool Keyed = First.TransparentColor != clNone && FImage->GetTransparent();
  return Keyed || !Contains(FrameRect(0), Bounds(0, 0, FWidth, FHeight));
}

const TBitmap& TGIFAnimator::Background(const TBitmap& Canvas) {
  if (!FBackground) {
    TBitmap B = FOrigin->Region(Bounds(0, 0, Canvas.Width(), Canvas.Height()));
    if (B.Width() != Canvas.Width() || B.Height() != Canvas.Height())
      throw std::runtime_error("the canvas's origin has another size");
    FBackground = std::make_shared<const TBitmap>(std::move(B));
  }
  return *FBackground;
}

std::int64_t TGIFAnimator::HeldPixels() const {
  const std::int64_t Background = FBackground ? std::int64_t(FBackground->Width()) * FBackground->Height() : 0;
  return Background + std::int64_t(FSaved.Width()) * FSaved.Height();
}

bool TGIFAnimator::Unscaled() const {
  return FPlace.Part.Width() == FPlace.Width && FPlace.Part.Height() == FPlace.Height;
}

TRect TGIFAnimator::Reach(const TRect& R) const {
  if (Unscaled()) {
    // Pixel for pixel: the screen's rectangle itself, where the canvas holds it.
    const TRect& P = FPlace.Part;
    const TRect S = Shifted(Intersection(R, P), -P.Left, -P.Top);
    const TRect W = Intersection(S, FPlace.Window);
    if (W.Width() <= 0 || W.Height() <= 0) return TRect{};
    return Shifted(W, -FPlace.Window.Left, -FPlace.Window.Top);
  }
  // A destination pixel reads the source within twice the filter's support of its centre; a
  // margin beyond that changes nothing (what lies there gets no cover), so it is generous.
  const auto Axis = [](int S0, int S1, int Src, int Dst, int& D0, int& D1) {
    const double Scale = double(Src) / Dst;
    const double Reach = 2 * std::max(Scale * 1.1, 1.0) + 2;
    D0 = int(std::floor((S0 - Reach + 0.5) / Scale - 0.5)) - 1;
    D1 = int(std::ceil((S1 + Reach + 0.5) / Scale - 0.5)) + 2;
  };
  const TRect& P = FPlace.Part;
  const TRect S = Intersection(R, P);
  if (S.Width() <= 0) return TRect{};
  TRect D;
  Axis(S.Left - P.Left, S.Right - P.Left, P.Width(), FPlace.Width, D.Left, D.Right);
  Axis(S.Top - P.Top, S.Bottom - P.Top, P.Height(), FPlace.Height, D.Top, D.Bottom);
  const TRect W = Intersection(D, FPlace.Window);
  if (W.Width() <= 0) return TRect{};
  return Shifted(W, -FPlace.Window.Left, -FPlace.Window.Top);
}

void TGIFAnimator::Compose(TBitmap& Canvas, std::size_t Index, bool Keep) {
  TGIFFrame& Next = *FImage->Frames[Index];
  const TRect& Part = FPlace.Part;
  const TRect R = FrameRect(Index);
  const TRect Area = Reach(R);
  const auto InScaled = [&](const TRect& A) { return Shifted(A, FPlace.Window.Left, FPlace.Window.Top); };
  // The frame scaled over Area, its colours weighted by how much of each pixel its opaque
  // pixels cover, that cover in alpha; made before the canvas changes, so that a frame that
  // fails leaves it as it was.
  TBitmap Over;
  const bool Keyed = Next.TransparentColor != clNone && FImage->GetTransparent();
  bool Opaque = false;  // Over covers every pixel of Area whole
  // Unscaled, the frame's indices over Area instead, laid with their colours: as a play
  // before decoded and kept them, or decoded now.
  const TDecodedFrame* Kept = Index < FKept.size() ? FKept[Index].get() : nullptr;
  if (Kept && !(Kept->Area == Area)) Kept = nullptr;
  const bool Indexed = Area.Width() > 0 && Unscaled() && (Kept || DecodeIndices(Next, Keyed, R, Area));
  if (Indexed) {
    Opaque = !Keyed;
  } else if (Area.Width() > 0) {
    TRowResampler Colours(Part.Width(), Part.Height(), FPlace.Width, FPlace.Height, InScaled(Area));
    const TRect Need = Colours.SourceNeeded();
    const TRect NeedOnScreen = Shifted(Need, Part.Left, Part.Top);
    // A frame without transparency over all the source the area reads covers it all.
    Opaque = !Keyed && Contains(R, NeedOnScreen);
    if (!Opaque) Colours.KeepAlpha();
    Colours.SetRowOrigin(Need.Left);
    const std::size_t N = std::size_t(Need.Width());
    std::vector<TPixel> ColourRow(N), Nothing(N, 0);
    int Y = Need.Top;  // the next source row to push, in the part's coordinates
    const auto PushNothingUpTo = [&](int Stop) {
      for (; Y < std::min(Stop, Need.Bottom); ++Y) Colours.Push(Y, Nothing.data());
    };
    // The frame's columns within the source columns pushed.
    const int X0 = std::max(R.Left, NeedOnScreen.Left), X1 = std::min(R.Right, NeedOnScreen.Right);
    Next.DecodeRows(Keyed, [&](int FrameY, const TPixel* Pixels) {
      const int Row = FrameY + R.Top - Part.Top;
      if (Row < Y || Row >= Need.Bottom) return;
      PushNothingUpTo(Row);
      // Keyed pixels come with alpha 0: they are taken as black and cover nothing.
      std::fill(ColourRow.begin(), ColourRow.end(), 0);
      for (int X = X0; X < X1; ++X) {
        const TPixel P = Pixels[X - R.Left];
        if (P >> 24) ColourRow[std::size_t(X - NeedOnScreen.Left)] = P;
      }
      Colours.Push(Y, ColourRow.data());
      ++Y;
    }, RowsAsDecodedWindow);
    PushNothingUpTo(Need.Bottom);
    Over = Colours.Take();
  }
  // Decoded again when it comes round: one frame's pixels at a time.
  Next.CachedBitmap.reset();
  // The starting canvas is made again, where it was let go, before the canvas changes, so
  // that a failure to make it leaves the canvas as it was too.
  const TRect Whole = Bounds(0, 0, Canvas.Width(), Canvas.Height());
  if (Index == 0) {
    FSaved = TBitmap();  // a new play undoes nothing, and what is made again takes its room
    // A first frame that covers the whole canvas shows nothing of what lies beneath.
    if (!(Opaque && Area == Whole)) CopyArea(Canvas, Background(Canvas), Whole, 0, 0);
  } else {
    const TGIFFrame& Shown = *FImage->Frames[FFrame];
    if (Shown.Disposal == DisposeBackground) {
      // The starting canvas, over as much of each pixel as the frame shown covered.
      const TRect Gone = FrameRect(FFrame), A = Reach(Gone);
      if (A.Width() > 0 && Unscaled()) {
        CopyArea(Canvas, Background(Canvas), A, 0, 0);
      } else if (A.Width() > 0) {
        TRowResampler Weights(Part.Width(), Part.Height(), FPlace.Width, FPlace.Height, InScaled(A));
        const TRect Need = Weights.SourceNeeded();
        Weights.SetRowOrigin(Need.Left);
        Weights.KeepAlpha();
        std::vector<TPixel> Inside(std::size_t(Need.Width()), 0), Nothing(std::size_t(Need.Width()), 0);
        for (int X = std::max(Gone.Left - Part.Left, Need.Left); X < std::min(Gone.Right - Part.Left, Need.Right); ++X)
          Inside[std::size_t(X - Need.Left)] = kOpaque;
        for (int Y = Need.Top; Y < Need.Bottom; ++Y)
          Weights.Push(Y, Y + Part.Top >= Gone.Top && Y + Part.Top < Gone.Bottom ? Inside.data() : Nothing.data());
        const TBitmap Cover = Weights.Take();
        const TBitmap& Started = Background(Canvas);
        for (int Y = 0; Y < A.Height(); ++Y)
          for (int X = 0; X < A.Width(); ++X) {
            const TPixel B = Started.Pixel(A.Left + X, A.Top + Y);
            TPixel& D = Canvas.Pixel(A.Left + X, A.Top + Y);
            const std::uint32_t W = Cover.Pixel(X, Y) >> 24;
            if (W == 255) D = B;
            if (W == 0 || W == 255) continue;
            TPixel P = kOpaque;
            for (int Shift = 0; Shift < 24; Shift += 8)
              P |= (((B >> Shift & 0xFF) * W + (D >> Shift & 0xFF) * (255 - W) + 127) / 255) << Shift;
            D = P;
          }
      }
    } else if (Shown.Disposal == DisposePrevious && !FSaved.Empty()) {
      CopyArea(Canvas, FSaved, FSavedRect, FSavedRect.Left, FSavedRect.Top);
    } else if (Shown.Disposal == DisposePrevious && FSavedRect.Width() > 0 && FSavedRect.Height() > 0) {
      CopyArea(Canvas, Background(Canvas), FSavedRect, 0, 0);
    }
  }
  FSaved = TBitmap();
  FSavedRect = TRect{};
  if (Next.Disposal == DisposePrevious && Area.Width() > 0 && Area.Height() > 0) {
    FSavedRect = Area;
    // What the first frame covers is the starting canvas; so is, often, what a later one
    // covers (each frame before it undone): then nothing more is held.
    if (Index > 0 && !SameAs(Canvas, FBackground.get(), Area)) {
      // The starting canvas goes first, not to be held beside it while it is copied.
      if (FOrigin) FBackground.reset();
      FSaved = TBitmap::ForOverwrite(Area.Width(), Area.Height());
      CopyArea(FSaved, Canvas, Bounds(0, 0, Area.Width(), Area.Height()), -Area.Left, -Area.Top);
    }
  }
  if (Kept) {
    LayIndices(Canvas, Area, Kept->Indices.data(), Kept->Colours, Keyed);
  } else if (Indexed) {
    LayIndices(Canvas, Area, FIndices.data(), FColours, Keyed);
    if (Keep) KeepDecoded(Index, Area);
  } else if (Area.Width() > 0)
    LayOver(Canvas, Area, Over);
}

bool TGIFAnimator::DecodeIndices(TGIFFrame& Frame, bool Keyed, const TRect& R, const TRect& Area) {
  // The frame's rows and columns that Area holds.
  const int Left = Area.Left + FPlace.Window.Left + FPlace.Part.Left - R.Left;
  const int Top = Area.Top + FPlace.Window.Top + FPlace.Part.Top - R.Top, Bottom = Top + Area.Height();
  const std::size_t W = std::size_t(Area.Width());
  // A frame that lies within the canvas is decoded straight into the room for its indices.
  if (Left == 0 && Top == 0 && Area.Width() == R.Width() && Area.Height() == R.Height() &&
      Frame.DecodeIndicesInto(Keyed, FColours, FIndices))
    return true;
  try {
    FIndices.resize(W * std::size_t(Area.Height()));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  return Frame.DecodeIndices(Keyed, FColours, [&](std::int32_t Y, const std::uint8_t* Row) {
    if (Y >= Top && Y < Bottom) std::memcpy(FIndices.data() + std::size_t(Y - Top) * W, Row + Left, W);
  });
}

std::unique_ptr<TAnimation> TGIFAnimator::Clone() const {
  std::unique_ptr<TGIFAnimator> A(new TGIFAnimator(FImage->ModelCopy()));
  A->FBackground = FBackground;
  A->FOrigin = FOrigin;
  A->FSaved = FSaved;
  A->FSavedRect = FSavedRect;
  A->FPlace = FPlace;
  A->FFrame = FFrame;
  A->FPlay = FPlay;
  A->FFrameStart = FFrameStart;
  A->FStopped = FStopped;
  A->FKeptBudget = FKeptBudget;
  return A;
}

std::int64_t TGIFAnimator::NextDueMs() const {
  if (FStopped) return -1;
  const int Plays = TGIFAnimator::Plays(*FImage);
  if (FFrame + 1 == FImage->Frames.size() && Plays != 0 && FPlay + 1 >= Plays) return -1;
  return FFrameStart + FrameDelayMs(*FImage->Frames[FFrame]);
}

bool TGIFAnimator::AdvanceTo(TBitmap& Canvas, std::int64_t ElapsedMs) {
  bool Changed = false;
  const int Plays = TGIFAnimator::Plays(*FImage);
  for (std::int64_t Due = NextDueMs(); Due >= 0 && Due <= ElapsedMs; Due = NextDueMs()) {
    std::size_t Next = FFrame + 1;
    int Play = FPlay;
    if (Next == FImage->Frames.size()) {
      Next = 0;
      ++Play;
    }
    // Each play starts from the same canvas, so whole plays that lie before ElapsedMs change
    // nothing and are skipped (a clock that jumped, or a render far into the animation).
    std::int64_t Start = Due;
    if (Next == 0 && FLoopMs > 0 && ElapsedMs - Due >= FLoopMs) {
      std::int64_t Skip = (ElapsedMs - Due) / FLoopMs;
      if (Plays != 0) Skip = std::min<std::int64_t>(Skip, Plays - 1 - Play);
      Play = int(std::min<std::int64_t>(Play + Skip, 1 << 30));
      Start += Skip * FLoopMs;
    }
    try {
      Compose(Canvas, Next, true);
    } catch (const std::exception&) {
      FStopped = true;
      break;
    }
    FFrame = Next;
    FPlay = Play;
    FFrameStart = Start;
    Changed = true;
  }
  return Changed;
}

std::unique_ptr<TGIFAnimator> TakeAnimation(std::unique_ptr<TGraphic>& Graphic) {
  auto* Gif = dynamic_cast<TGIFImage*>(Graphic.get());
  if (!Gif || !TGIFAnimator::IsAnimated(*Gif)) return nullptr;
  std::unique_ptr<TGIFImage> Image(Gif);
  Graphic.release();
  auto Animation = std::make_unique<TGIFAnimator>(std::move(Image));
  // The canvas (which is the display bitmap), the starting canvas and a saved area may
  // each be as large as the logical screen (the last two both, for an animation started
  // without an origin); a screen too large for all three stays still on its first frame.
  if (std::int64_t(Animation->Width()) * Animation->Height() * 3 > MaxPicturePixels()) {
    Graphic = Animation->ReleaseImage();
    return nullptr;
  }
  return Animation;
}

namespace {

// A still GIF's first frame by its rows: opaque, or keyed by its transparent colour (alpha 0
// there) to be blended over what shows.
class TGIFSource final : public TPictureSource {
 public:
  TGIFSource(TPictureBytes Bytes, std::unique_ptr<TGIFImage> Loaded, int Width, int Height, bool Keyed,
             bool Interlaced)
      : TPictureSource(Width, Height), FBytes(std::move(Bytes)), FLoaded(std::move(Loaded)), FKeyed(Keyed),
        FInterlaced(Interlaced) {}

  TOpacity Opacity() const override { return FKeyed ? TOpacity::Transparent : TOpacity::Opaque; }
  TRowOrder Order() const override { return FInterlaced ? TRowOrder::OutOfOrder : TRowOrder::TopDown; }
  unsigned Options() const override { return kRowsCancel; }
  // Its rows are checked whole when it is first drawn.
  bool DamageFailsLoad() const override { return true; }
  void Rows(TRowSink& Sink, const TRowRequest& Request) const override {
    const std::atomic<bool>* Cancel = Request.Cancel;
    if (Cancel && Cancel->load(std::memory_order_relaxed)) throw EPictureCancelled();
    // The first draw comes right after the load and takes the image it parsed; every later one
    // reads and parses the bytes again, so that nothing holds them between draws.
    std::unique_ptr<TGIFImage> Taken;
    {
      std::lock_guard<std::mutex> Guard(FLoadedLock);
      Taken = std::move(FLoaded);
    }
    if (!Taken) {
      Taken = std::make_unique<TGIFImage>();
      Taken->LoadGIFData(FBytes.Shared(), false);
    }
    TGIFImage& Image = *Taken;
    if (Image.Frames.empty()) throw EInvalidGraphic("Stream read error");
    const int Top = Sink.Top(), Bottom = Sink.Bottom();
    // Its rows as they are decoded: what they go to is made anew, so that one that fails later
    // leaves nothing half-drawn, and a close need not wait for the rest.
    Image.Frames[0]->DecodeRows(FKeyed, [&](int Y, const TPixel* Row) {
      if (Y % 64 == 0 && Cancel && Cancel->load(std::memory_order_relaxed)) throw EPictureCancelled();
      if (Y >= Top && Y < Bottom) Sink.Row(Y, Row);
    }, RowsAsDecodedWindow);
    if (Cancel && Cancel->load(std::memory_order_relaxed)) throw EPictureCancelled();
  }

 private:
  TPictureBytes FBytes;
  mutable std::mutex FLoadedLock;
  mutable std::unique_ptr<TGIFImage> FLoaded;
  bool FKeyed, FInterlaced;
};

// The picture a GIF that does not move gives: by its rows, unless its first frame has no image.
TPictureSourcePtr StillSource(std::unique_ptr<TGraphic> Graphic, TPictureBytes Bytes) {
  auto& Gif = static_cast<TGIFImage&>(*Graphic);
  const TGIFFrame* First = Gif.Frames.empty() ? nullptr : Gif.Frames[0].get();
  if (First && First->Item->ImageData && First->Item->ImageWidth > 0 && First->Item->ImageHeight > 0) {
    const int Width = First->Item->ImageWidth, Height = First->Item->ImageHeight;
    const bool Keyed = Gif.GetTransparent(), Interlaced = First->Interlaced;
    std::unique_ptr<TGIFImage> Loaded(static_cast<TGIFImage*>(Graphic.release()));
    return std::make_shared<TGIFSource>(std::move(Bytes), std::move(Loaded), Width, Height, Keyed, Interlaced);
  }
  // Drawn over what shows, at its size: decoded whole, as a load does.
  if (First) Gif.Frames[0]->DecodedBitmap();
  return GraphicSource(std::move(Graphic), std::move(Bytes), "gif");
}

// A GIF that moves: each animation it gives is a clone of one made here, never started; as a
// still picture it is its first frame as its graphic draws it, parsed again when first asked for
// (a show never asks: it plays the animation).
class TAnimatedGIFSource final : public TPictureSource {
 public:
  TAnimatedGIFSource(std::unique_ptr<TGIFAnimator> Animation, TPictureBytes Bytes)
      : TPictureSource(Animation->Image().Width(), Animation->Image().Height()),
        FTransparent(Animation->Image().GetTransparent()),
        FAnimation(std::move(Animation)),
        FBytes(std::move(Bytes)) {}

  TOpacity Opacity() const override { return FTransparent ? TOpacity::Transparent : TOpacity::Opaque; }
  TRowOrder Order() const override { return TRowOrder::Whole; }
  unsigned Options() const override { return 0; }
  bool DamageFailsLoad() const override { return false; }
  void Rows(TRowSink& Sink, const TRowRequest& Request) const override { Still().Rows(Sink, Request); }
  std::shared_ptr<const TGraphic> Graphic() const override { return Still().Graphic(); }
  TPictureSourcePtr Lightened() const override { return Still().Lightened(); }
  std::unique_ptr<TAnimation> Animation() const override { return FAnimation->Clone(); }

 private:
  const TPictureSource& Still() const {
    std::lock_guard<std::mutex> Guard(FStillLock);
    if (!FStill) {
      auto Image = std::make_unique<TGIFImage>();
      Image->LoadGIFData(FBytes.Shared(), false);
      FStill = GraphicSource(std::move(Image), FBytes, "gif");
    }
    return *FStill;
  }

  bool FTransparent;
  std::unique_ptr<TGIFAnimator> FAnimation;
  TPictureBytes FBytes;
  mutable std::mutex FStillLock;
  mutable TPictureSourcePtr FStill;
};

}  // namespace

TGIFPicture LoadGIFPicture(TPictureBytes Bytes) {
  auto Image = std::make_unique<TGIFImage>();
  Image->LoadGIFData(Bytes.Shared(), false);
  TGIFPicture P;
  std::unique_ptr<TGraphic> Graphic(Image.release());
  if ((P.Animation = TakeAnimation(Graphic))) return P;
  // By its rows: an opaque one is decoded only in the parts shown; one with a transparent
  // colour is drawn over what shows, at its size, its pixels keyed as its graphic keys them.
  P.Still = PictureFileOf(StillSource(std::move(Graphic), std::move(Bytes)));
  return P;
}

TPictureSourcePtr GIFSource(TPictureBytes Bytes) {
  auto Image = std::make_unique<TGIFImage>();
  Image->LoadGIFData(Bytes.Shared(), false);
  std::unique_ptr<TGraphic> Graphic(Image.release());
  if (std::unique_ptr<TGIFAnimator> Animation = TakeAnimation(Graphic))
    return std::make_shared<TAnimatedGIFSource>(std::move(Animation), std::move(Bytes));
  return StillSource(std::move(Graphic), std::move(Bytes));
}
