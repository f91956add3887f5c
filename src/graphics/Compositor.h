// What the slideshow window shows, composed in software: the background (a vertical two-colour
// gradient or a tiled texture), the display bitmap that each picture is drawn into, and the
// display bitmap's placement in the view (centred, stretched to the whole view, fitted in it or
// filling it). Painting a window then only presents the finished frame; scaling happens once
// per picture, and only what the view shows of a picture is ever decoded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Animation.h"
#include "graphics/Graphics.h"
#include "graphics/PictureSource.h"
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
  // Only Area of the frame.
  void Paint(TBitmap& Frame, const TRect& Area) const;
};

struct TPictureFile;

// What of a texture picture tiles over areas of at most MaxW x MaxH show: its top-left
// MaxW x MaxH (all of it when smaller), its transparent pixels white. Only that part is decoded
// where the picture allows, so a big texture is never held, nor decoded, at its full size.
// EPictureCancelled as soon as *Cancel turns true.
TBitmap TextureTile(const TPictureFile& Picture, int MaxW, int MaxH, const std::atomic<bool>* Cancel = nullptr);

// A picture about to be drawn on the display bitmap: its upright size and its source, which
// gives its rows again whenever a part of it is needed. A source that holds its picture decoded
// is drawn whole; any other is only ever decoded in the parts shown.
struct TPictureFile {
  int Width = 0, Height = 0;
  TPictureSourcePtr Source;
};

// Reads a picture as the picture loader would, by the extension: a JPEG's header only.
// EInvalidGraphic "Unknown picture file extension (.%s)" or the decoder's own exception.
TPictureFile LoadPictureFile(TPictureBytes Bytes, const std::string& Ext);
// A picture already decoded (kept as it is; a JPEG still only decoded in the parts shown).
TPictureFile PictureFileOf(std::shared_ptr<const TGraphic> Graphic);
TPictureFile PictureFileOf(TPictureSourcePtr Source);

// The display bitmap as a value that threads can hand each other: its size and a way to any
// part of its pixels, at full size or scaled, that decodes no more than that part where the
// picture allows. It follows the platform's rules: each picture resizes it (new area white,
// old pixels kept where old and new sizes overlap from the top-left) and is then drawn at
// (0, 0) over it, so its transparent pixels keep what was there before. An opaque picture
// covers it all and is all it needs to remember.
class TDisplayBitmap {
 public:
  using TPtr = std::shared_ptr<const TDisplayBitmap>;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  // Before (null: none yet) resized to Picture and Picture drawn over it. A JPEG is not
  // decoded here: its damage shows when a part of it is first asked for.
  static TPtr Draw(const TPtr& Before, const TPictureFile& Picture);
  // Before resized only, as a picture that failed to draw leaves it.
  static TPtr Resized(const TPtr& Before, int Width, int Height);
  // Before resized to a picture that is not opaque (its source found so as its rows
  // decode, or known so without a graphic of its own) and the picture drawn over it. When it is larger
  // than HoldPixels and Before has no such picture of its own, no pixels are made here: its
  // rows are blended over what lies beneath whenever a part is asked for (so a big one is never
  // held at full size); otherwise the pixels are made now, its rows blended in as they decode.
  static TPtr DrawOver(const TPtr& Before, const TPictureFile& Picture, std::int64_t HoldPixels,
                       const std::atomic<bool>* Cancel = nullptr);
  // A display bitmap of these pixels.
  static TPtr OfPixels(TBitmap Pixels);
  // A picture that is not opaque drawn over nothing, for a view that lays it over the
  // background (fit and fill): its pixels premultiplied by their coverage, which they keep.
  // One larger than HoldPixels is kept as its bytes, as DrawOver keeps one.
  static TPtr OverNothing(const TPictureFile& Picture, std::int64_t HoldPixels,
                          const std::atomic<bool>* Cancel = nullptr);
  // Made by OverNothing: what the view shows of it is premultiplied, and lies over the background.
  bool Premultiplied() const { return FPremultiplied; }
  // A display bitmap over an animation's canvas, without a copy: the canvas is written again
  // only once no display bitmap but the view's own shows it (CanvasToWrite).
  static TPtr OfCanvas(std::shared_ptr<TBitmap> Canvas);
  // The same for a canvas placed smaller than the Width x Height screen: it is what its view
  // shows; any other view, and the pixels at full size, are taken from it by the nearest pixel.
  static TPtr OfCanvas(std::shared_ptr<TBitmap> Canvas, int Width, int Height, const TCanvasPlace& Place);
  // Where the canvas lies when it is placed so; null otherwise.
  const TCanvasPlace* CanvasPlace() const { return FPlace ? &*FPlace : nullptr; }
  const TBitmap* PlacedCanvas() const { return FPlace ? FCanvas.get() : nullptr; }
  // The canvas Display shows, when it was made by OfCanvas; null otherwise.
  static std::shared_ptr<TBitmap> CanvasOf(const TPtr& Display);
  // The same pixels, without holding a big opaque picture's pixels that its bytes can give
  // again.
  static TPtr Lightened(const TPtr& Display, std::int64_t HoldPixels);

  // Full-size pixels of Rect (clipped to the bitmap).
  TBitmap Region(const TRect& Rect, const std::atomic<bool>* Cancel = nullptr) const;
  // Window of the bitmap scaled to Width x Height; with Fill, of its part FillSourceRect shows
  // (taken of the picture at the DCT scale it is decoded at, when it is reduced so).
  TBitmap Scaled(int Width, int Height, const TRect& Window, bool Fill = false,
                 const std::atomic<bool>* Cancel = nullptr) const;

 private:
  // Resized, with Over (when set) as FOver.
  static TPtr Resize(const TPtr& Before, int Width, int Height, const TPictureFile* Over);

  int FWidth = 0, FHeight = 0;
  // An earlier display bitmap showing in the top-left KeepW x KeepH, white elsewhere; used
  // when neither FPixels nor FOpaque is set.
  TPtr FUnder;
  int FKeepW = 0, FKeepH = 0;
  std::shared_ptr<const TBitmap> FPixels;  // the pixels themselves
  // An opaque picture that covered everything (its source null when FPixels are all it has).
  std::optional<TPictureFile> FOpaque;
  std::shared_ptr<const TPictureFile> FOver;  // a picture whose rows blend over FUnder's part
  std::shared_ptr<TBitmap> FCanvas;        // FPixels, as an animation writes them
  std::optional<TCanvasPlace> FPlace;      // FCanvas is this place's, not the whole bitmap
  bool FPremultiplied = false;
  // R (within the bitmap) of a placed canvas at full size.
  TBitmap PlacedRegion(const TRect& R) const;
  // The rows Need (of the part Part) of a resize pushed into Rows, and its result.
  TBitmap ScaledResize(TRowResampler& Rows, const TRect& Need, const TRect& Part,
                       const std::atomic<bool>* Cancel) const;
};

// What a view shows of a display bitmap: the part of the placed (and scaled) bitmap that lies
// inside the view, and where it lies. Made for one view size and placement.
struct TViewImage {
  TBitmap Image;
  TRect At;  // in view coordinates; empty when nothing shows
  // Image is premultiplied by its coverage, to be laid over the background rather than copied.
  bool OverBackground = false;
  int ViewW = 0, ViewH = 0;
  TSizeMode Mode = smCentre;
  bool Fits(int W, int H, TSizeMode M) const { return ViewW == W && ViewH == H && Mode == M; }
};
TViewImage MakeViewImage(const TDisplayBitmap& Display, int ViewW, int ViewH, TSizeMode Mode,
                         const std::atomic<bool>* Cancel = nullptr);

// A picture made ready for a view ahead of its showing: the display bitmap after it and what
// the view shows of that.
struct TPreparedView {
  TDisplayBitmap::TPtr Display;
  TViewImage View;
  // For an animation: the display bitmap it started over, so that another view size can place
  // it again.
  TDisplayBitmap::TPtr Under = nullptr;
};
// Draws Picture over Before and makes the view image. On a failure to draw, the resized display
// bitmap is in Failed (as the platform leaves it) and the failure passes on; a picture decoded
// by its rows (or a JPEG held in a BMP) that fails has failed to load, and leaves Failed as it
// was. A picture that is not opaque lies over the background in fit and fill, and in every mode
// when the show moves its pictures (Moving): what the picture before left would move with it.
TPreparedView PrepareView(const TDisplayBitmap::TPtr& Before, const TPictureFile& Picture,
                          int ViewW, int ViewH, TSizeMode Mode, TDisplayBitmap::TPtr* Failed = nullptr,
                          const std::atomic<bool>* Cancel = nullptr, bool Moving = false);

// The picture view: the display bitmap and the view image it shows.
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

  // Resizes the display bitmap to the picture and draws the picture on it at (0, 0), now.
  void ShowPicture(const TGraphic& Picture);
  // Resizes the display bitmap to the animation, which then composes its frames into it; the
  // next picture ends it. It starts StartMs after the time Animate counts from, so that views
  // whose animations began at other times share one clock.
  void ShowAnimation(std::unique_ptr<TAnimation> Animation, std::int64_t StartMs = 0);
  // The same for an animation started ahead: Prepared shows its first state, over a canvas
  // that AnimationCanvas made (and OfCanvas shows). The canvas is the display bitmap: frames
  // are composed into it in place while nobody else reads it, else into a copy.
  void PresentAnimation(std::unique_ptr<TAnimation> Animation, TPreparedView Prepared,
                        std::int64_t StartMs = 0);
  // Where an animation of Width x Height goes in a ViewW x ViewH view: at the size shown when
  // the view shows fewer pixels of it than it has, else the whole screen at its own size.
  static TCanvasPlace AnimationPlace(int Width, int Height, int ViewW, int ViewH, TSizeMode Mode);
  // What an animation of Width x Height starts over: Before resized to it, the place's window
  // of that as the view would show it. Its origin makes any part of that again, from Before
  // (which it holds) rather than from pixels of its own.
  static std::shared_ptr<const TCanvasOrigin> AnimationOrigin(const TDisplayBitmap::TPtr& Before,
                                                              int Width, int Height,
                                                              const TCanvasPlace& Place);
  static TBitmap AnimationCanvas(const TDisplayBitmap::TPtr& Before, int Width, int Height,
                                 const TCanvasPlace& Place);
  static TBitmap AnimationCanvas(const TDisplayBitmap::TPtr& Before, int Width, int Height) {
    return AnimationCanvas(Before, Width, Height, TCanvasPlace::Whole(Width, Height));
  }
  // Brings the animation to ElapsedMs on the clock it started on; true when the display bitmap
  // changed.
  bool Animate(std::int64_t ElapsedMs);
  // When the animation's next frame falls due on that clock; -1 with none.
  std::int64_t NextFrameDueMs() const {
    const std::int64_t Due = FAnimation ? FAnimation->NextDueMs() : -1;
    return Due < 0 ? -1 : Due + FStartMs;
  }
  // Shows a picture prepared ahead (its view image is remade only if the view changed since).
  void Present(TPreparedView Prepared);

  bool Empty() const { return !FDisplay || FDisplay->Empty(); }
  int DisplayWidth() const { return FDisplay ? FDisplay->Width() : 0; }
  int DisplayHeight() const { return FDisplay ? FDisplay->Height() : 0; }
  const TDisplayBitmap::TPtr& Display() const { return FDisplay; }
  // The display bitmap at full size, made on request (the view itself never needs it).
  TBitmap DisplayBitmap() const;
  // Where the display bitmap lies in the view.
  TRect Placement() const {
    return PlacementRect(DisplayWidth(), DisplayHeight(), FViewW, FViewH, FMode);
  }
  // What the view shows, made once per change of picture, view size or size mode.
  const TViewImage& ViewImage();
  // The animation's canvas when the view shows it whole at its own size over the whole view:
  // the view image's pixels without a copy of them for each frame; null otherwise.
  const TBitmap* CanvasFillingView();
  // Changes with every picture, view size or size mode change (for callers that cache frames).
  std::uint64_t Version() const { return FVersion; }

 private:
  int FViewW = 0, FViewH = 0;
  TSizeMode FMode = smCentre;
  TDisplayBitmap::TPtr FDisplay;
  TViewImage FView;
  std::uint64_t FVersion = 0;
  std::unique_ptr<TAnimation> FAnimation;
  std::shared_ptr<TBitmap> FCanvas;  // the animation's frames are composed here: the display's
  TDisplayBitmap::TPtr FUnder;       // what the animation started over
  bool FPlaceable = false;           // FUnder is known, so that it can be placed again
  std::int64_t FStartMs = 0;         // when the animation started, on the clock Animate counts
  std::int64_t FElapsedMs = 0;       // where the animation was last brought to, after its start
  // The animation composed again for the view as it is now, from where it started to where it
  // was, when the view changed so that its canvas goes elsewhere.
  void PlaceAnimation();
};

// Background, then the view image at its place, into a frame of the view's size; the
// background is painted only where the image leaves it showing.
void ComposeFrame(TBitmap& Frame, const TBackground& Background, TPictureView& View);
// The frame to put on screen: the view image itself when it covers the whole view (no
// background shows, and a full-screen picture then reaches the screen without a copy of its
// own), else the frame composed into Frame. Either way the pixels ComposeFrame gives. The
// result stays valid until the view or Frame changes.
const TBitmap& FrameToShow(TBitmap& Frame, const TBackground& Background, TPictureView& View);

// Source copied as it is with its top-left corner at (X, Y) of Target, cut to Target.
void CopyPixels(TBitmap& Target, const TBitmap& Source, int X, int Y);
