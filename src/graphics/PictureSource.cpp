/*
 * Opens picture bytes as a source of rows and cuts scaled windows out of such sources.
 * LoadPictureSource looks up a maker by extension in a table shared behind a lock; without one, a
 * graphic class decodes the picture whole and TGraphicSource wraps it. On the way out,
 * SourceWindow chooses the decoding scale and allows for the stored orientation, then PartWindow
 * hands Source.Rows a sink that either copies the wanted columns or feeds a resampler. The source
 * drives that step, asking the sink for its bounds and pushing rows into it.
 */
#include "graphics/PictureSource.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "graphics/Exif.h"
#include "graphics/Formats.h"
#include "graphics/Resample.h"

namespace {

// Starts with the built-in makers, so a later RegisterPictureSource for the same extension
// replaces one of them.
struct TMakers {
  TMakers() {
    for (const auto& [Ext, Make] : BuiltInPictureSources()) ByExt.emplace(Ext, Make);
  }
  std::mutex Lock;
  std::map<std::string, TPictureSourceMaker> ByExt;
};

// Built on the first call, which C++ makes thread-safe, so registering works even from another
// file's static initialiser.
TMakers& Makers() {
  static TMakers M;
  return M;
}

// A graphic class's picture, decoded whole: drawn as its class draws it.
class TGraphicSource final : public TPictureSource {
 public:
  // Graphic may be null, as Lightened passes it; size and transparency therefore come as arguments
  // and stay known without it.
  TGraphicSource(std::shared_ptr<const TGraphic> Graphic, TPictureBytes Bytes, std::string Ext, int Width,
                 int Height, bool Transparent)
      : TPictureSource(Width, Height),
        FGraphic(std::move(Graphic)),
        FBytes(std::move(Bytes)),
        FExt(std::move(Ext)),
        FTransparent(Transparent) {}

  // Never Unknown, so SourceIsOpaque answers for this class without a decode.
  TOpacity Opacity() const override { return FTransparent ? TOpacity::Transparent : TOpacity::Opaque; }
  TRowOrder Order() const override { return TRowOrder::Whole; }
  unsigned Options() const override { return 0; }
  bool DamageFailsLoad() const override { return false; }
  std::shared_ptr<const TGraphic> Graphic() const override { return FGraphic; }
  bool WorthKeeping() const override { return FGraphic && FGraphic->DearToLoad(); }
  // The same picture with only its bytes held, to be decoded again in Rows. Null when there are no
  // bytes, since the graphic could then not be brought back.
  TPictureSourcePtr Lightened() const override {
    if (FBytes.Size() == 0) return nullptr;
    return std::make_shared<TGraphicSource>(nullptr, FBytes, FExt, Width(), Height(), FTransparent);
  }

  // The picture drawn over white, loaded again from its bytes when its graphic was let go.
  void Rows(TRowSink& Sink, const TRowRequest& Request) const override {
    CheckCancel(Request.Cancel);
    std::shared_ptr<const TGraphic> G = FGraphic;
    if (!G) {
      // The reloaded graphic lives only for this call; a lightened source decodes again on the
      // next one.
      std::unique_ptr<TGraphic> Again = TPicture::CreateGraphic(FExt);
      Again->CheckDataSize(FBytes.Size());
      Again->LoadFromBytes(std::make_shared<const std::vector<std::uint8_t>>(FBytes.ReadAll()));
      G = std::move(Again);
    }
    // Loading may take long, so the flag is looked at once more before the drawing.
    CheckCancel(Request.Cancel);
    TBitmap Pixels(G->Width(), G->Height(), PixelRGB(255, 255, 255));
    Pixels.Canvas().Draw(0, 0, *G);
    // The sink's range is clamped to the picture. Rows go out from column 0, the sinks' starting
    // assumption, so Origin is not called.
    for (int Y = std::max(0, Sink.Top()); Y < std::min(Pixels.Height(), Sink.Bottom()); ++Y)
      Sink.Row(Y, Pixels.ScanLine(Y));
  }

 private:
  static void CheckCancel(const std::atomic<bool>* Cancel) {
    if (Cancel && Cancel->load(std::memory_order_relaxed)) throw EPictureCancelled();
  }
  std::shared_ptr<const TGraphic> FGraphic;
  TPictureBytes FBytes;
  std::string FExt;
  bool FTransparent;
};

// Window of the part Part of the stored picture (at the request's scale) scaled to Width x
// Height, cut out when that is the part's own size.
TBitmap PartWindow(const TPictureSource& Source, const TRect& Part, int Width, int Height, const TRect& Window,
                   const TRowRequest& Request) {
  // A window wholly outside the result, or an empty part, gives an empty bitmap without any
  // decoding.
  const TRect Win = Intersection(Window, TRect{0, 0, Width, Height});
  if (Win.Width() <= 0 || Win.Height() <= 0 || Part.Width() <= 0 || Part.Height() <= 0) return TBitmap();
  if (Part.Width() == Width && Part.Height() == Height) {
    // No scaling, only a copy. With the part starting at column 100 and the window at 20,
    // Want.Left is 120; if the source announces rows from column 96, copying starts 24 pixels into
    // them. The source must not start right of Want.Left.
    struct TCut : TRowSink {
      TBitmap Out;
      TRect Want;  // in the stored picture
      int From = 0;
      int Top() const noexcept override { return Want.Top; }
      int Bottom() const noexcept override { return Want.Bottom; }
      int Left() const noexcept override { return Want.Left; }
      int Right() const noexcept override { return Want.Right; }
      void Origin(int X) noexcept override { From = X; }
      void Row(int Y, const TPixel* Pixels) noexcept override {
        std::memcpy(Out.ScanLine(Y - Want.Top), Pixels + (Want.Left - From), sizeof(TPixel) * std::size_t(Out.Width()));
      }
    } Cut;
    Cut.Out = TBitmap::ForOverwrite(Win.Width(), Win.Height());
    Cut.Want = Shifted(Win, Part.Left, Part.Top);
    Source.Rows(Cut, Request);
    // Out is a member, not a local of its own, so without the move the return would copy the
    // pixels.
    return std::move(Cut.Out);
  }
  struct TFeed : TRowSink {
    TRowResampler* Rows = nullptr;
    TRect Need, Part;
    int Skip = 0;  // columns of a pushed row before the part's first
    int Top() const noexcept override { return Need.Top; }
    int Bottom() const noexcept override { return Need.Bottom; }
    int Left() const noexcept override { return Need.Left; }
    int Right() const noexcept override { return Need.Right; }
    void Origin(int X) noexcept override {
      if (X <= Part.Left)
        Skip = Part.Left - X;
      else
        Rows->SetRowOrigin(X - Part.Left);
    }
    void Row(int Y, const TPixel* Pixels) noexcept override { Rows->Push(Y - Part.Top, Pixels + Skip); }
  } Feed;
  // Made before the feed's bounds are set: SourceNeeded tells which source pixels the window
  // depends on, counted from the part's corner, and the shift turns them into places in the stored
  // picture.
  TRowResampler Rows(Part.Width(), Part.Height(), Width, Height, Win, Source.FilterAt(Request.Eighths));
  Feed.Rows = &Rows;
  Feed.Need = Shifted(Rows.SourceNeeded(), Part.Left, Part.Top);
  Feed.Part = Part;
  // Holds for a source that never calls Origin and so hands over rows from column 0.
  Feed.Skip = Part.Left;
  Source.Rows(Feed, Request);
  return Rows.Take();
}

// Rounds up, so a size of 1 never becomes 0: 1001 at 4 eighths is (4004 + 7) / 8 = 501. At 8
// eighths the size is unchanged.
int Scaled(int Size, int Eighths) { return int((std::int64_t(Size) * Eighths + 7) / 8); }

}  // namespace

// Ext must be in lower case, because the lookup lowers only its own key.
void RegisterPictureSource(const std::string& Ext, TPictureSourceMaker Make) {
  TMakers& M = Makers();
  std::lock_guard<std::mutex> Guard(M.Lock);
  M.ByExt[Ext] = Make;
}

TPictureSourcePtr LoadPictureSource(TPictureBytes Bytes, const std::string& Ext) {
  TPictureSourceMaker Make = nullptr;
  {
    TMakers& M = Makers();
    std::lock_guard<std::mutex> Guard(M.Lock);
    std::string Lower = Ext;
    // Only ASCII letters are changed, whatever the locale.
    for (char& C : Lower)
      if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
    const auto It = M.ByExt.find(Lower);
    if (It != M.ByExt.end()) Make = It->second;
  }
  // Called after the lock is released, so a slow load holds up no other thread and a maker may use
  // the table itself.
  if (Make) return Make(std::move(Bytes));
  std::unique_ptr<TGraphic> Graphic = TPicture::CreateGraphic(Ext);
  // Checked before ReadAll brings the whole file into memory.
  Graphic->CheckDataSize(Bytes.Size());
  Graphic->LoadFromBytes(std::make_shared<const std::vector<std::uint8_t>>(Bytes.ReadAll()));
  return GraphicSource(std::move(Graphic), std::move(Bytes), Ext);
}

// Without bytes, so Lightened gives null for this source.
TPictureSourcePtr GraphicSource(std::shared_ptr<const TGraphic> Graphic) {
  const int W = Graphic->Width(), H = Graphic->Height();
  const bool Transparent = Graphic->GetTransparent();
  return std::make_shared<TGraphicSource>(std::move(Graphic), TPictureBytes(), std::string(), W, H, Transparent);
}

TPictureSourcePtr GraphicSource(std::unique_ptr<TGraphic> Graphic, TPictureBytes Bytes, std::string Ext) {
  // Read first: the arguments below are evaluated in no fixed order, and one of them empties
  // Graphic.
  const int W = Graphic->Width(), H = Graphic->Height();
  const bool Transparent = Graphic->GetTransparent();
  return std::make_shared<TGraphicSource>(std::shared_ptr<const TGraphic>(std::move(Graphic)), std::move(Bytes),
                                          std::move(Ext), W, H, Transparent);
}

// Opacity decides when it is known. Otherwise the picture is decoded for a sink that wants no
// rows, and ENotOpaque means no. Other exceptions, such as damage or cancelling, pass to the
// caller.
bool SourceIsOpaque(const TPictureSource& Source, const std::atomic<bool>* Cancel) {
  if (Source.Opacity() != TOpacity::Unknown) return Source.Opacity() == TOpacity::Opaque;
  struct TNoRows : TRowSink {
    int Top() const noexcept override { return 0; }
    int Bottom() const noexcept override { return 0; }
    void Row(int, const TPixel*) noexcept override {}
  } Sink;
  TRowRequest Request;
  Request.CheckOpaque = true;
  Request.Cancel = Cancel;
  try {
    Source.Rows(Sink, Request);
  } catch (const ENotOpaque&) {
    return false;
  }
  return true;
}

TBitmap SourceWindow(const TPictureSource& Source, int Width, int Height, const TRect& Window,
                     const TRowRequest& Request) {
  CheckPictureSize(Width, Height);
  const int Turn = Source.Turn();
  if (Turn >= 2 && Turn <= 8) {
    // Decoded in the stored shape and turned afterwards: only the window is ever turned.
    const bool Swap = SwapsAxes(Turn);
    const int SW = Swap ? Height : Width, SH = Swap ? Width : Height;
    // Source.Width and Height are as shown, so they swap back here. A picture stored 4000 x 3000
    // and shown 3000 x 4000, wanted at 750 x 1000, gives SW x SH = 1000 x 750; at 2 eighths the
    // part is also 1000 x 750, and PartWindow merely cuts.
    const int StoredW = Swap ? Source.Height() : Source.Width(), StoredH = Swap ? Source.Width() : Source.Height();
    TRowRequest R = Request;
    R.Eighths = Source.EighthsFor(SW, SH);
    const TRect Part{0, 0, Scaled(StoredW, R.Eighths), Scaled(StoredH, R.Eighths)};
    return ApplyOrientation(PartWindow(Source, Part, SW, SH, StoredRect(Window, Turn, SW, SH), R), Turn);
  }
  TRowRequest R = Request;
  // Replaces the caller's scale, in a copy of the request.
  R.Eighths = Source.EighthsFor(Width, Height);
  const TRect Part{0, 0, Scaled(Source.Width(), R.Eighths), Scaled(Source.Height(), R.Eighths)};
  return PartWindow(Source, Part, Width, Height, Window, R);
}

// Part is in pixels of the stored picture at Request.Eighths. Neither scale nor turn is worked out
// here; both are left to the caller.
TBitmap SourcePartWindow(const TPictureSource& Source, const TRect& Part, int Width, int Height,
                         const TRect& Window, const TRowRequest& Request) {
  return PartWindow(Source, Part, Width, Height, Window, Request);
}

TBitmap SourcePixels(const TPictureSource& Source, TPixel Under) {
  // A graphic still held is drawn straight onto Under, since its Rows would put it over white.
  if (const auto G = Source.Graphic()) {
    if (G->Empty()) return TBitmap();
    TBitmap Out(G->Width(), G->Height(), Under);
    Out.Canvas().Draw(0, 0, *G);
    return Out;
  }
  const int W = Source.Width(), H = Source.Height();
  if (Source.Opacity() == TOpacity::Opaque || Source.Turn() != 1)
    return SourceWindow(Source, W, H, TRect{0, 0, W, H}, TRowRequest());
  // Rows with alpha drawn over Under as they come, so the picture is made once.
  struct TOver : TRowSink {
    TBitmap Out;
    int Top() const noexcept override { return 0; }
    int Bottom() const noexcept override { return Out.Height(); }
    void Row(int Y, const TPixel* Pixels) noexcept override {
      TPixel* To = Out.ScanLine(Y);
      for (int X = 0; X < Out.Width(); ++X) BlendPixel(To[X], Pixels[X]);
    }
  } Over;
  // Made before Rows runs, because Bottom takes its height from Out and blending needs Under
  // already there.
  Over.Out = TBitmap(W, H, Under);
  Source.Rows(Over, TRowRequest());
  return std::move(Over.Out);
}
