// The animation of a GIF with more than one frame: the frames composed over the logical screen
// one after another, each for its graphic-control delay, with its disposal method, transparent
// colour and offset, as many times as the loop extension says. Frames are decoded when they are
// drawn and released after, but for what the frames at the canvas's own size decode to as they
// play (their indices over the canvas), kept within a fixed budget so that later plays only lay
// their colours; beside the canvas it keeps the starting canvas (for the
// background disposal and each new play; its clones share it) or what a "previous" frame
// covers where that is not the starting canvas, not both: given the canvas's origin, it
// lets the first go while it keeps the second and makes it again when it is next needed. Each
// frame is decoded whole before the canvas changes, so that a frame that fails leaves it as it
// was. Where the canvas holds the screen at its own size, that is the frame's indices over the
// part of the canvas it covers (one byte a pixel, in room kept from frame to frame), then laid
// on the canvas through the frame's colours: the frames exactly. Scaled (the canvas placed
// smaller than the screen), the frame's rows go on as they are decoded (its decoder holding
// only what it still reads of the indices) into the frame's pixels over the area it reaches,
// scaled as the view scales a picture, then laid over what shows by how much of them covers
// each pixel there: exactly the frames composed at full size and then scaled wherever a pixel
// of the canvas sees one frame's opaque pixels only, or none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFImage.h"
#include "graphics/Animation.h"
#include "graphics/Compositor.h"

class TGIFAnimator : public TAnimation {
 public:
  // Image holds a loaded GIF with at least one frame.
  explicit TGIFAnimator(std::unique_ptr<TGIFImage> Image);

  // More than one frame: a GIF that moves.
  static bool IsAnimated(const TGIFImage& Image) { return Image.Frames.size() > 1; }
  // How long a frame shows: its largest graphic-control delay, and 100 ms for delays under 20
  // ms, as browsers take them.
  static std::int64_t FrameDelayMs(const TGIFFrame& Frame);
  // How many times the frames play: 1 without a loop extension, 0 (forever) for a loop count of
  // 0, else the count plus the first play.
  static int Plays(const TGIFImage& Image);

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetPlace(const TCanvasPlace& Place) override;
  const TCanvasPlace& Place() const override { return FPlace; }
  // Raises what the first frame's decode raises (the GIF then fails to load), leaving it stopped.
  using TAnimation::Start;
  void Start(TBitmap& Canvas, std::shared_ptr<const TCanvasOrigin> Origin) override;
  bool AdvanceTo(TBitmap& Canvas, std::int64_t ElapsedMs) override;
  std::int64_t NextDueMs() const override;
  // Shares the compressed frames, the starting canvas and its origin; no frame is decoded
  // for it, and it keeps none of the frames this one kept.
  std::unique_ptr<TAnimation> Clone() const override;

  // The frame the canvas shows, and how many plays came before this one.
  std::size_t CurrentFrame() const { return FFrame; }
  int CurrentPlay() const { return FPlay; }
  // A frame failed to decode: the canvas keeps the last good frame and nothing follows.
  bool Stopped() const { return FStopped; }
  const TGIFImage& Image() const { return *FImage; }
  // How many pixels it keeps beside the canvas (the starting canvas, what a "previous"
  // frame covers), shared ones included.
  std::int64_t HeldPixels() const;
  // The most bytes of decoded frames one animation keeps for its later plays: a file of many
  // big frames keeps as many as fit and decodes the others each time.
  static constexpr std::size_t DecodedFramesBudget = std::size_t(64) << 20;
  // The bytes of decoded frames it keeps, and how many frames they are.
  std::size_t KeptBytes() const { return FKeptBytes; }
  std::size_t KeptFrames() const;
  // Another budget for what it keeps from now on; 0 decodes every frame each time it is drawn.
  void SetKeptBudget(std::size_t Bytes) { FKeptBudget = Bytes; }
  std::unique_ptr<TGIFImage> ReleaseImage() { return std::move(FImage); }

 private:
  TRect FrameRect(std::size_t Index) const;
  // Draws frame Index over Canvas after undoing what the disposal of the frame shown asks;
  // a decode failure leaves Canvas as it was. With Keep, what it decodes is kept where the
  // budget has room.
  void Compose(TBitmap& Canvas, std::size_t Index, bool Keep);
  // Keeps frame Index's indices over Area (in FIndices, their colours in FColours) when the
  // budget has room for them.
  void KeepDecoded(std::size_t Index, const TRect& Area);
  void ForgetDecoded();
  // The part of the canvas that pixels of the screen's rectangle R reach once scaled.
  TRect Reach(const TRect& R) const;
  // The canvas holds the screen's pixels at their own size (all of it, or a part).
  bool Unscaled() const;
  // Unscaled: frame Frame's indices over Area (within frame rectangle R) into FIndices, their
  // colours into FColours; false, having decoded nothing, for a frame drawn through its bitmap.
  bool DecodeIndices(TGIFFrame& Frame, bool Keyed, const TRect& R, const TRect& Area);
  // The starting canvas, made again from the origin when it was let go.
  const TBitmap& Background(const TBitmap& Canvas);
  // Whether a state after the first frame can show any of the starting canvas: a frame
  // disposed to it, or a first frame that lets it show through on a new play.
  bool ShowsCanvasAsStarted() const;

  std::unique_ptr<TGIFImage> FImage;
  int FWidth = 0, FHeight = 0;
  std::int64_t FLoopMs = 0;  // one play of all frames
  std::shared_ptr<const TBitmap> FBackground;  // the starting canvas, unless let go
  std::shared_ptr<const TCanvasOrigin> FOrigin;
  // What frame FFrame covers, when its disposal is "previous": FSavedRect of FSaved, or of the
  // starting canvas when FSaved is empty.
  TBitmap FSaved;
  TRect FSavedRect;
  TCanvasPlace FPlace;
  std::size_t FFrame = 0;
  int FPlay = 0;
  std::int64_t FFrameStart = 0;  // when frame FFrame began, ms after Start
  bool FStopped = false;
  // The last frame's indices where it lay, kept for the next frame's room once frames play.
  std::vector<std::uint8_t> FIndices;
  std::array<TPixel, 256> FColours{};
  // A frame's indices over Area, one byte a pixel, with their colours: all that a later play
  // needs to lay it again.
  struct TDecodedFrame {
    TRect Area;
    std::vector<std::uint8_t> Indices;
    std::array<TPixel, 256> Colours;
  };
  std::vector<std::unique_ptr<const TDecodedFrame>> FKept;  // by frame, empty where not kept
  std::size_t FKeptBytes = 0, FKeptBudget = DecodedFramesBudget;
};

// An animator over Graphic when it is a GIF that moves, taking the graphic over; otherwise
// (also for a logical screen too large to compose in) nothing, and Graphic stays as it was.
std::unique_ptr<TGIFAnimator> TakeAnimation(std::unique_ptr<TGraphic>& Graphic);

// A GIF's bytes as the slideshow takes them, parsed with nothing decoded: its animation when it
// moves; else the picture the loader gives, decoded by its rows (frame 0's, each going on as
// it is decoded) only in the parts shown: an opaque one as it covers what shows, one with
// transparency blended over what shows (so a big one is never held at full size either). A
// still one's rows are checked when it is first drawn (a failure then is a failure to load it);
// otherwise it raises as a load does.
struct TGIFPicture {
  std::unique_ptr<TGIFAnimator> Animation;
  TPictureFile Still;
};
TGIFPicture LoadGIFPicture(TPictureBytes Bytes);
// A GIF's bytes as a picture source: a still one as LoadGIFPicture gives it; one that moves
// gives its animation (TPictureSource::Animation) and draws as its graphic draws it (its first
// frame); one too large to compose in is still, as LoadGIFPicture gives it.
TPictureSourcePtr GIFSource(TPictureBytes Bytes);
