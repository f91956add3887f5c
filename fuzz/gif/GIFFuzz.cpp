// Parse plus decode of arbitrary bytes. The first byte picks the corrupt-data setting; the rest
// is the file. Beyond "no crash, no read outside the buffer" it checks that every frame's BMP has
// the rows, flag and error of the plain decoder (the one the tests hold as the oracle), that the
// straight way to 32-bit pixels, with a progress listener or without, gives the pixels, flag and
// error of that BMP loaded by the bitmap class, and that the rows a frame hands over one at a
// time are that bitmap's. A GIF that
// moves is also played for a while, and a clone of it taken on the way must play on the same;
// so is it in a view smaller than its screen, composed at the size shown.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "../../tests/unit/gif/PlainLZW.h"
#include "gif/GIFAnimator.h"
#include "gif/GIFImage.h"

namespace {

struct Result {
  std::vector<std::uint8_t> Stream;
  bool Corrupted = false;
  std::string Error;
  bool operator==(const Result&) const = default;
};

std::string Describe(const std::exception& E) { return std::string(typeid(E).name()) + E.what(); }

Result Build(TGIFFrame& F) {
  Result R;
  const bool Before = F.Corrupted;
  F.Corrupted = false;
  F.OwnerImage->OnProgress = nullptr;
  try {
    F.BuildBitmapStream(R.Stream);
  } catch (const std::exception& E) {
    R.Error = Describe(E);
    R.Stream.clear();
  }
  R.Corrupted = F.Corrupted;
  F.Corrupted = Before;
  return R;
}

// The frame's BMP with the plain decoder's rows.
Result PlainBuild(const TGIFFrame& F) {
  Result R;
  try {
    const TGIFItem& Item = *F.Item;
    TBitmapInfo Info{Item.ImageWidth, Item.ImageHeight, BitmapPixelBits(Item.BitsPerPixel)};
    CheckPictureSize(Info.Width, Info.Height);
    const std::size_t PixelBytes = BitmapRowBytes(Info.PixelBits, Info.Width) * std::size_t(std::max(Info.Height, 0));
    const std::uint32_t ColorTableBytes = 4u << Info.PixelBits;
    R.Stream.assign(54 + ColorTableBytes + PixelBytes, 0);
    WriteBitmapHeaders(R.Stream.data(), Info, ColorTableBytes, std::uint32_t(PixelBytes));
    const auto Quads = PaletteToQuads(Item.FramePalette);
    std::memcpy(R.Stream.data() + 54, Quads.data(), ColorTableBytes);
    TGIFCursor Source(Item.ImageData.value_or(std::span<const std::uint8_t>()));
    plain::DecodeLZW(Source, Info, F.Interlaced, R.Corrupted, R.Stream.data() + 54 + ColorTableBytes,
                     Item.BitsPerPixel, TolerateCorruptData);
  } catch (const std::exception& E) {
    R.Error = Describe(E);
    R.Stream.clear();
    R.Corrupted = false;
  }
  return R;
}

struct Pixels {
  std::vector<TPixel> Data;
  int Width = 0, Height = 0;
  bool Monochrome = false, Corrupted = false;
  std::string Error;
  bool operator==(const Pixels&) const = default;
};

Pixels Decoded(TGIFFrame& F, bool Listened) {
  Pixels R;
  const bool Before = F.Corrupted;
  F.Corrupted = false;
  F.CachedBitmap.reset();
  if (Listened)
    F.OwnerImage->OnProgress = [](TGIFProgressStage, int, const std::string&) {};
  else
    F.OwnerImage->OnProgress = nullptr;
  try {
    const TBitmap& B = F.DecodedBitmap();
    R.Width = B.Width();
    R.Height = B.Height();
    R.Monochrome = B.Monochrome();
    if (!B.Empty()) R.Data.assign(B.ScanLine(0), B.ScanLine(0) + std::size_t(R.Width) * R.Height);
  } catch (const std::exception& E) {
    R.Error = Describe(E);
  }
  R.Corrupted = F.Corrupted;
  F.Corrupted = Before;
  F.CachedBitmap.reset();
  F.OwnerImage->OnProgress = nullptr;
  return R;
}

// A BMP as the bitmap class loads it.
Pixels Loaded(const Result& Built) {
  Pixels R;
  R.Error = Built.Error;
  R.Corrupted = Built.Corrupted;
  if (!R.Error.empty()) {
    R.Corrupted = false;
    return R;
  }
  try {
    TBitmap B;
    B.LoadFromStream(Built.Stream);
    R.Width = B.Width();
    R.Height = B.Height();
    R.Monochrome = B.Monochrome();
    if (!B.Empty()) R.Data.assign(B.ScanLine(0), B.ScanLine(0) + std::size_t(R.Width) * R.Height);
  } catch (const std::exception& E) {
    // The frame keeps the flag of the data it decoded, which the bitmap class then refused.
    R.Error = Describe(E);
  }
  return R;
}

// The rows DecodeRows hands over in Window, as Decoded gives the bitmap (opaque).
Pixels Rows(TGIFFrame& F, std::size_t Window) {
  Pixels R;
  const bool Before = F.Corrupted;
  F.Corrupted = false;
  F.CachedBitmap.reset();
  F.OwnerImage->OnProgress = nullptr;
  try {
    int Next = 0;
    F.DecodeRows(false, [&](int Y, const TPixel* Row) {
      if (Y != Next++) std::abort();
      R.Width = F.Item->ImageWidth;
      R.Data.insert(R.Data.end(), Row, Row + R.Width);
    }, Window);
    R.Height = Next;
    if (R.Data.empty()) R.Width = R.Height = 0;
  } catch (const std::exception& E) {
    R.Error = Describe(E);
  }
  R.Corrupted = F.Corrupted;
  F.Corrupted = Before;
  F.CachedBitmap.reset();
  return R;
}

bool SameRows(Pixels A, Pixels B) {
  if (!A.Error.empty() || !B.Error.empty()) return A.Error == B.Error;
  for (TPixel& P : A.Data) P |= kOpaque;
  for (TPixel& P : B.Data) P |= kOpaque;
  return A.Data == B.Data && A.Width == B.Width && A.Height == B.Height && A.Corrupted == B.Corrupted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  // Pictures of up to 4 MP: a frame of tens of millions of pixels takes the paths a small one
  // takes, but decoded as often as here its time would pass the run's limit on one input.
  constexpr std::int64_t MaxPixels = 1 << 22;
  SetMaxPicturePixels(MaxPixels);
  TolerateCorruptData = (Data[0] & 1) == 0;
  const std::span<const std::uint8_t> File(Data + 1, Size - 1);

  TGIFImage Model;
  try {
    Model.LoadGIFData(std::int32_t(File.size()), File, false);
  } catch (const std::exception&) {
  }
  std::size_t Checked = 0;
  for (auto& F : Model.Frames) {
    if (++Checked > 4) break;
    // A frame too large to decode fails alike on every path, but not before the plain one has
    // read its data.
    if (std::int64_t(F->Item->ImageWidth) * F->Item->ImageHeight > MaxPixels) continue;
    const Result Plain = PlainBuild(*F);
    if (!(Build(*F) == Plain)) std::abort();
    const Pixels Fast = Decoded(*F, false);
    if (!(Fast == Decoded(*F, true))) std::abort();
    if (!(Fast == Loaded(Plain))) std::abort();
    // Checked where the frame is small: the rows are gathered whole to compare.
    // Handed over as decoded too, in a window small enough that it moves and grows often.
    if (std::int64_t(F->Item->ImageWidth) * F->Item->ImageHeight <= (1 << 20) &&
        (!SameRows(Fast, Rows(*F, 0)) || !SameRows(Fast, Rows(*F, 97))))
      std::abort();
  }

  std::unique_ptr<TGraphic> G = std::make_unique<TGIFImage>();
  try {
    G->LoadFromStream(File);
    TBitmap Target(16, 16);
    Target.Canvas().Draw(0, 0, *G);
    Target.Canvas().StretchDraw(Bounds(0, 0, 16, 16), *G);
    if (auto Animation = TakeAnimation(G)) {
      TBitmap Canvas(Animation->Width(), Animation->Height());
      // The starting canvas made again whenever the animation asks, so that what it lets
      // go is made again here too; beside its canvas it then keeps one canvas at most.
      struct TWhiteOrigin : TCanvasOrigin {
        TBitmap Region(const TRect& R) const override { return TBitmap(R.Width(), R.Height()); }
      };
      Animation->Start(Canvas, std::make_shared<TWhiteOrigin>());
      // A clone taken on the way plays on exactly as the animation it was taken of; checked
      // where frames are small, as playing twice costs every frame's decode twice.
      std::int64_t FramePixels = 0;
      for (const auto& F : Animation->Image().Frames)
        FramePixels += std::int64_t(F->Item->ImageWidth) * F->Item->ImageHeight;
      const bool CheckTwin = FramePixels <= (1 << 20);
      std::unique_ptr<TAnimation> Twin;
      TBitmap TwinCanvas;
      for (std::int64_t T : {50, 1000, 5000, 600000}) {
        Animation->AdvanceTo(Canvas, T);
        if (Animation->HeldPixels() > std::int64_t(Canvas.Width()) * Canvas.Height()) std::abort();
        if (!CheckTwin) continue;
        if (!Twin) {
          Twin = Animation->Clone();
          TwinCanvas = Canvas;
          continue;
        }
        Twin->AdvanceTo(TwinCanvas, T);
        if (Twin->NextDueMs() != Animation->NextDueMs()) std::abort();
        if (!Canvas.Empty() &&
            std::memcmp(TwinCanvas.ScanLine(0), Canvas.ScanLine(0),
                        sizeof(TPixel) * std::size_t(Canvas.Width()) * Canvas.Height()) != 0)
          std::abort();
      }
      if (CheckTwin) {
        TPictureView View;
        View.SetViewSize(7, 5);
        View.SetSizeMode(TSizeMode(Data[0] >> 1 & 3));
        if (auto Again = LoadGIFPicture(TPictureBytes(File)).Animation) View.ShowAnimation(std::move(Again));
        for (std::int64_t T : {50, 1000, 5000, 600000}) {
          View.Animate(T);
          const TViewImage& V = View.ViewImage();
          if (!V.Image.Empty() && (V.Image.Width() > 7 || V.Image.Height() > 5)) std::abort();
        }
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
