#include "gif/GIFAnimator.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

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

void TGIFAnimator::Start(TBitmap& Canvas) {
  FBackground = std::make_shared<const TBitmap>(Canvas);
  FSaved = TBitmap();
  FFrame = 0;
  FPlay = 0;
  FFrameStart = 0;
  FStopped = false;
  try {
    Compose(Canvas, 0);
  } catch (const std::exception&) {
    FStopped = true;
  }
}

void TGIFAnimator::Compose(TBitmap& Canvas, std::size_t Index) {
  TGIFFrame& Next = *FImage->Frames[Index];
  // Decoded first, so that a frame that fails leaves the last good one showing.
  Next.DecodedBitmap();
  if (Index == 0) {
    // Every play starts from the canvas as it started.
    CopyArea(Canvas, *FBackground, Bounds(0, 0, Canvas.Width(), Canvas.Height()), 0, 0);
  } else {
    const TGIFFrame& Shown = *FImage->Frames[FFrame];
    if (Shown.Disposal == DisposeBackground)
      CopyArea(Canvas, *FBackground, FrameRect(FFrame), 0, 0);
    else if (Shown.Disposal == DisposePrevious && !FSaved.Empty())
      CopyArea(Canvas, FSaved, FSavedRect, FSavedRect.Left, FSavedRect.Top);
  }
  FSaved = TBitmap();
  const TRect R = FrameRect(Index);
  if (Next.Disposal == DisposePrevious) {
    FSavedRect = Clip(R, Canvas.Width(), Canvas.Height());
    if (FSavedRect.Width() > 0 && FSavedRect.Height() > 0) {
      FSaved = TBitmap::ForOverwrite(FSavedRect.Width(), FSavedRect.Height());
      CopyArea(FSaved, Canvas, Bounds(0, 0, FSaved.Width(), FSaved.Height()), -FSavedRect.Left,
               -FSavedRect.Top);
    }
  }
  Next.DrawFrame(Canvas.Canvas(), R, FImage->GetTransparent());
  // Decoded again when it comes round: one frame's pixels at a time.
  Next.CachedBitmap.reset();
}

std::unique_ptr<TAnimation> TGIFAnimator::Clone() const {
  // The image model again, over the same compressed data; nothing decoded is carried over.
  auto Image = std::make_unique<TGIFImage>();
  Image->Transparent = FImage->Transparent;
  Image->GlobalData = FImage->GlobalData;
  Image->Version = FImage->Version;
  Image->FrameIndex = FImage->FrameIndex;
  Image->LogicalScreenWidth = FImage->LogicalScreenWidth;
  Image->LogicalScreenHeight = FImage->LogicalScreenHeight;
  Image->BackgroundColor = FImage->BackgroundColor;
  Image->Looping = FImage->Looping;
  Image->LoopCount = FImage->LoopCount;
  Image->PaletteModified = FImage->PaletteModified;
  for (const auto& F : FImage->Frames) {
    auto Copy = std::make_unique<TGIFFrame>(Image.get());
    Copy->Item = F->Item;
    Copy->Extensions = F->Extensions;
    Copy->ImageLeft = F->ImageLeft;
    Copy->ImageTop = F->ImageTop;
    Copy->Interlaced = F->Interlaced;
    Copy->Corrupted = F->Corrupted;
    Copy->Grayscale = F->Grayscale;
    Copy->TransparentColor = F->TransparentColor;
    Copy->DelayMs = F->DelayMs;
    Copy->Disposal = F->Disposal;
    Copy->HasLocalPalette = F->HasLocalPalette;
    Image->Frames.push_back(std::move(Copy));
  }
  std::unique_ptr<TGIFAnimator> A(new TGIFAnimator(std::move(Image)));
  A->FBackground = FBackground;
  A->FSaved = FSaved;
  A->FSavedRect = FSavedRect;
  A->FFrame = FFrame;
  A->FPlay = FPlay;
  A->FFrameStart = FFrameStart;
  A->FStopped = FStopped;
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
      Compose(Canvas, Next);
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
  // The canvas (which is the display bitmap), the canvas as it started and a saved area may
  // each be as large as the logical screen; a screen too large for all three stays still on
  // its first frame.
  if (std::int64_t(Animation->Width()) * Animation->Height() * 3 > MaxPicturePixels()) {
    Graphic = Animation->ReleaseImage();
    return nullptr;
  }
  return Animation;
}
