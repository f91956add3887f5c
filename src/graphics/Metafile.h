// Windows metafiles (.wmf, placeable or plain) and enhanced metafiles (.emf). Only Windows can
// play them: the Windows build renders them by GDI into a bitmap of the metafile's own size;
// elsewhere loading fails with a clear message.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/Graphics.h"

enum class TMetafileKind { Unknown, Placeable, Plain, Enhanced };

// From the first bytes alone; no playback.
TMetafileKind MetafileKindOf(std::span<const std::uint8_t> Data);

// What the header and the records say, read without playing anything: the size the metafile is
// shown at (pixels at 96 per inch) and how many records it has. Every record length is checked
// in 64 bits against the data, so a record that claims more than there is fails here;
// EInvalidGraphic "Metafile is not valid" for such data or a metafile that says no size, and
// CheckMetafileBytes's refusal first.
struct TMetafileInfo {
  TMetafileKind Kind = TMetafileKind::Unknown;
  int Width = 0, Height = 0;
  std::uint64_t Records = 0;
};
TMetafileInfo InspectMetafile(std::span<const std::uint8_t> Data);

// Metafiles with more records than this are refused before playback.
constexpr std::uint64_t MaxMetafileRecords = 200000;

// Metafiles larger than this are refused before anything reads them. A metafile is clip art,
// whose largest real ones are a few megabytes; GDI holds several times the data while it
// converts and plays one, which a 32-bit program cannot afford for hundreds of megabytes.
constexpr std::int64_t MaxMetafileBytes = std::int64_t(16) << 20;
// EInvalidGraphic "Metafile is larger than 16 MiB" beyond MaxMetafileBytes.
void CheckMetafileBytes(std::int64_t Size);

// The size the program shows pictures at (the window). A metafile larger than this is played
// scaled down to fit it, keeping its proportions: a vector picture has nothing to lose by it, and
// its bitmap stays no larger than what is shown. 0 x 0 means no such limit.
void SetMetafileShownSize(int Width, int Height);
// Width x Height scaled down to fit the shown size, proportions kept.
void FitMetafileSize(int& Width, int& Height);
// The shown size set last (0 x 0: none).
void GetMetafileShownSize(int& Width, int& Height);

// Whether one playback of the enhanced metafile Emf (its records as GDI holds them, also for a
// Windows metafile GDI has converted) tells exactly which pixels it paints. GDI's ordinary
// drawing on a 32-bit DIB writes 0 in every pixel's top byte, so a pixel whose top byte starts
// as 0xFF and ends as 0 was painted and all others were left alone. That holds unless a record
// can make a pixel depend on what lay beneath it (raster operations that read the target,
// blending, flood fill, the smoothed edges of text) or can write a top byte other than 0 (a
// 32-bit bitmap or pattern whose pixels have one, a gradient with alpha, whiteness, inversion):
// such a metafile needs two playbacks, over white and over black. Records this does not know
// count as such. FontSmoothing: whether the system smooths text of a font of default quality.
// Any bytes may be given: a record that does not fit the data ends the answer with false.
bool OnePlaybackTellsPainted(std::span<const std::uint8_t> Emf, bool FontSmoothing);

// How many times GDI has played a metafile in this process, each pass counted (0 on builds
// without GDI): what a showing costs, for tests and benchmarks.
std::uint64_t MetafilePlaybacks();

// Whether this build can render metafiles at all.
bool CanPlayMetafiles();

// The rendering at the metafile's own size; pixels it does not paint get alpha 0.
// EInvalidGraphic "Metafile is not valid" for bad data; on builds without GDI,
// EInvalidGraphic "Metafiles can only be shown by the Windows build".
TBitmap PlayMetafile(std::span<const std::uint8_t> Data);

class TMetafile : public TGraphic {
 public:
  TMetafile() { Transparent = true; }

  bool GetEmpty() const override { return FImage.Empty(); }
  int GetWidth() const override { return FImage.Width(); }
  int GetHeight() const override { return FImage.Height(); }
  void Draw(TCanvas& Canvas, const TRect& Rect) const override {
    Canvas.DrawBlended(Rect, FImage, TRect{0, 0, FImage.Width(), FImage.Height()});
  }
  void LoadFromStream(std::span<const std::uint8_t> Data) override { FImage = PlayMetafile(Data); }
  void CheckDataSize(std::int64_t Size) const override { CheckMetafileBytes(Size); }
  bool DearToLoad() const override { return true; }

 private:
  TBitmap FImage;
};
