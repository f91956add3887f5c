// A picture as the compositor takes it, whatever its format: its size, turn and opacity, the
// order its rows come in, and its rows handed to a row sink on request. Each format is one
// implementation; a caller never asks which format it holds.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "graphics/Animation.h"
#include "graphics/Graphics.h"
#include "graphics/Resample.h"
#include "graphics/RowSink.h"

// The order a format's rows come out of its data. Whatever it is, a source hands its rows to a
// sink from the top; a source whose rows come otherwise holds what that takes.
enum class TRowOrder {
  TopDown,
  BottomUp,    // stored from the bottom row up
  OutOfOrder,  // in passes, each over the whole picture (an interlaced GIF)
  Whole,       // only the whole picture at once (an interlaced PNG, a drawn graphic)
};

enum class TOpacity {
  Opaque,       // covers what lies beneath
  Unknown,      // may not be opaque: found as its rows decode (ENotOpaque)
  Transparent,  // not opaque: its rows are blended with their alpha
};

// What a source does with a request beyond handing over every row at full size.
enum TRowOptions : unsigned {
  kRowsDCTScale = 1,   // rows at a scale of eighths, decoded so (TRowRequest::Eighths)
  kRowsWanted = 2,     // only the sink's rows are made, so a part is cheaper than the whole
  kColumnsWanted = 4,  // only the sink's columns (and a few beside them) are made
  kRowsCancel = 8,     // a request is ended as soon as the cancel flag turns true
};

struct TRowRequest {
  int Eighths = 8;  // with kRowsDCTScale: rows of the picture scaled to ceil(size * Eighths / 8)
  // With TOpacity::Unknown: every row decoded is checked, wanted or not, and the first pixel with
  // alpha below 255 ends the request with ENotOpaque.
  bool CheckOpaque = false;
  const std::atomic<bool>* Cancel = nullptr;
};

class TPictureSource {
 public:
  virtual ~TPictureSource() = default;
  // The picture's size as it is shown (upright, once turned).
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The Exif orientation (1: none) the rows are turned by after the decode: rows are given in
  // the stored shape, Height x Width when the turn swaps the axes.
  virtual int Turn() const { return 1; }
  virtual TOpacity Opacity() const = 0;
  virtual TRowOrder Order() const = 0;
  virtual unsigned Options() const = 0;
  // With kRowsDCTScale, the scale in eighths a decode for a Width x Height result (of the
  // stored picture) is made at; 8 otherwise.
  virtual int EighthsFor(int, int) const { return 8; }
  // The filter that takes rows decoded at Eighths/8 on to their view.
  virtual TResampleFilter FilterAt(int) const { return TResampleFilter::WindowedSinc; }
  // Rows Sink.Top() .. Sink.Bottom() - 1 of the stored picture, from the top, at the request's
  // scale; the rows are given with straight alpha. The source's own exceptions, EPictureCancelled
  // and ENotOpaque as the request says.
  virtual void Rows(TRowSink& Sink, const TRowRequest& Request) const = 0;
  // Whether damage found when the picture is first drawn is a failure to load it (its rows are
  // checked whole then) rather than a failure to draw it, which leaves the display resized.
  virtual bool DamageFailsLoad() const = 0;
  // The picture decoded, for a source that holds it so (drawn with its own rules when it lets
  // something through); null otherwise.
  virtual std::shared_ptr<const TGraphic> Graphic() const { return nullptr; }
  // The same picture without its decoded pixels, to decode again from its bytes when asked
  // for; null when it has no bytes to decode again from. A source that holds no pixels is
  // itself.
  virtual std::shared_ptr<const TPictureSource> Lightened() const { return nullptr; }
  // The picture's animation when it moves (a GIF of several frames): a new one on each call,
  // not started, whose frames are composed over what shows as they fall due. Null for a still
  // picture, which is drawn by its rows.
  virtual std::unique_ptr<TAnimation> Animation() const { return nullptr; }
  // Whether the picture, once made, is worth keeping for its next showing: making it again
  // costs far more than holding it and gives the same pixels from the same bytes at the same
  // shown size (a metafile, which GDI plays record by record).
  virtual bool WorthKeeping() const { return false; }

 protected:
  TPictureSource(int Width, int Height) : FWidth(Width), FHeight(Height) {}

 private:
  int FWidth, FHeight;
};

using TPictureSourcePtr = std::shared_ptr<const TPictureSource>;

// How one file format's bytes become a source.
using TPictureSourceMaker = TPictureSourcePtr (*)(TPictureBytes Bytes);
// Bytes with extension Ext (lower case, no dot) become a source through Make from now on; a
// format without a maker of its own is loaded whole as its graphic class.
void RegisterPictureSource(const std::string& Ext, TPictureSourceMaker Make);
// Bytes of a picture with extension Ext (in any case) as its format's source: EInvalidGraphic
// "Unknown picture file extension (.%s)" or the decoder's own exception.
TPictureSourcePtr LoadPictureSource(TPictureBytes Bytes, const std::string& Ext);
// The source of a picture held decoded: drawn whole, its pixels made by drawing it.
TPictureSourcePtr GraphicSource(std::shared_ptr<const TGraphic> Graphic);
// The same for a picture loaded whole from its bytes by its graphic class (by Ext), which can
// be loaded again once its pixels are let go.
TPictureSourcePtr GraphicSource(std::unique_ptr<TGraphic> Graphic, TPictureBytes Bytes, std::string Ext);
// Whether every pixel of an Unknown source has alpha 255 (decoding no further than the first
// that has not); true for an opaque one, false for a transparent one.
bool SourceIsOpaque(const TPictureSource& Source, const std::atomic<bool>* Cancel = nullptr);
// Window (within 0..Width x 0..Height) of the upright picture scaled to Width x Height: its
// rows pushed through a resampler as they come (cut out at the picture's own size), reduced
// first by the source's DCT scale when it has one, turned last. Straight alpha as the rows give
// it (only Opaque rows when not CheckOpaque).
TBitmap SourceWindow(const TPictureSource& Source, int Width, int Height, const TRect& Window,
                     const TRowRequest& Request);
// Window of the part Part (at the request's scale, of the stored picture) scaled to Width x
// Height, not turned.
TBitmap SourcePartWindow(const TPictureSource& Source, const TRect& Part, int Width, int Height,
                         const TRect& Window, const TRowRequest& Request);
// The picture at full size drawn over Under (with kUnpainted: what it leaves unpainted has
// alpha 0), as sspack decode writes it.
TBitmap SourcePixels(const TPictureSource& Source, TPixel Under);
