// GIFImage: the graphic class through which the picture loader reads GIF files. A load parses
// the whole file into an image model (file-level data and every frame with the place of its
// compressed data in the file's bytes, which the frames keep alive) and decodes frame 0 at once, so that a first image that cannot be decoded
// fails the load. Only frame 0 is ever drawn: at its own size, its transparent colour unpainted.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gif/GIFDecoder.h"
#include "graphics/Graphics.h"
#include "rtl/Colors.h"

// Damaged image data is kept and decoded as far as it goes instead of failing the load. The
// program never changes it; tests run both branches.
extern bool TolerateCorruptData;

// Nothing shows a comment, so of each only its first bytes are kept, whatever the file holds.
constexpr std::size_t GIFKeptCommentBytes = 64 << 10;

struct TGIFData {
  std::vector<std::string> Comment;
  std::uint8_t AspectRatio = 0;
  std::uint8_t BitsPerPixel = 0;
  std::uint8_t ColorResolution = 0;
  TGIFPalette GlobalPalette;
};

enum TExtensionKind : std::uint8_t {
  ekGraphicControl = 0,
  ekPlainText = 1,
  ekApplication = 2,
  ekComment = 3,
};

struct TExtension {
  TExtensionKind Kind = ekGraphicControl;
  // A comment's text in one string; the first data sub-block of the others.
  std::optional<std::vector<std::string>> SubBlocks;
  std::array<std::uint8_t, 13> FixedBytes{};          // from the block-size byte on
};
using TExtensionList = std::vector<TExtension>;

struct TGIFItem {
  // Minimum code size byte, then the sub-blocks with their length bytes, then the terminator
  // when the file has it: a run of File's bytes, which never change once loaded.
  std::optional<std::span<const std::uint8_t>> ImageData;
  std::shared_ptr<const std::vector<std::uint8_t>> File;
  std::int32_t ImageWidth = 0;
  std::int32_t ImageHeight = 0;
  std::uint8_t PackedFields = 0;
  std::uint8_t BitsPerPixel = 0;  // 0 when the file has no colour table for the image
  TGIFPalette FramePalette;
};

class TGIFImage;

class TGIFFrame {
 public:
  explicit TGIFFrame(TGIFImage* Owner);

  void ResetFrame();
  // The decoded picture, decoded on first use; raises when the data cannot be decoded.
  TBitmap& DecodedBitmap();
  // Replaces Stream with the frame as a BMP file.
  void BuildBitmapStream(std::vector<std::uint8_t>& Stream);
  void DrawFrame(TCanvas& Canvas, const TRect& Rect, bool Transparent);
  // The decoded picture's rows from the top, each once, without a bitmap of the frame: each row
  // turned into colours as it goes. With Keyed, the pixels DrawFrame leaves out with Transparent
  // set come with alpha 0, the others opaque. Raises as DecodedBitmap does. With Window 0 the
  // frame's indices are held, one byte a pixel, and no row is handed over before the whole data
  // is decoded; otherwise (RowsAsDecodedWindow) each row goes as soon as it is decoded, the
  // decoder holding about that many indices, so that a failure may come after some rows were
  // handed over. An interlaced frame's indices are held either way.
  void DecodeRows(bool Keyed, const std::function<void(int Y, const TPixel* Row)>& Row, std::size_t Window = 0);
  // The same rows as palette indices, each row as soon as it is decoded (an interlaced frame's
  // out of order, each with its row), with the colour DecodeRows gives each index in Colours;
  // for a caller that places the indices itself. False, having decoded nothing, where DecodeRows
  // takes the frame's bitmap instead (one decoded already, one of no rows or columns, or one keyed
  // by its own pixel).
  bool DecodeIndices(bool Keyed, std::array<TPixel, 256>& Colours, const TIndexRowSink& Row);
  // The same indices written straight into Out, resized to the frame's rows one after another,
  // where the data gives the rows in order and nobody listens to the progress; false, having
  // decoded nothing, where it does not or DecodeIndices would say so.
  bool DecodeIndicesInto(bool Keyed, std::array<TPixel, 256>& Colours, std::vector<std::uint8_t>& Out);

  TGIFImage* OwnerImage = nullptr;
  std::unique_ptr<TBitmap> CachedBitmap;
  std::shared_ptr<TGIFItem> Item;
  std::optional<TExtensionList> Extensions;
  std::int32_t ImageLeft = 0;
  std::int32_t ImageTop = 0;
  bool Interlaced = false;
  bool Corrupted = false;
  bool Grayscale = false;
  TColor TransparentColor = clNone;
  std::uint16_t DelayMs = 0;
  std::uint8_t Disposal = 0;
  bool HasLocalPalette = false;

 private:
  // The decode without the BMP stream; false, having changed nothing, for a frame of no rows or
  // columns.
  bool DecodeStraight(TBitmap& Out);
};

class TGIFImage : public TGraphic {
 public:
  TGIFImage();

  bool GetEmpty() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  bool GetTransparent() const override;
  void Draw(TCanvas& Canvas, const TRect& Rect) const override;
  void LoadFromStream(std::span<const std::uint8_t> Data) override;
  // The frames keep File instead of a copy of their data.
  void LoadFromBytes(std::shared_ptr<const std::vector<std::uint8_t>> File) override;

  // Parses Size bytes of Stream (EReadError when it holds fewer) and, with DecodeFirst, decodes
  // frame 0.
  void LoadGIFData(std::int32_t Size, std::span<const std::uint8_t> Stream, bool DecodeFirst);
  // The same over the whole of File, which the frames then share.
  void LoadGIFData(std::shared_ptr<const std::vector<std::uint8_t>> File, bool DecodeFirst);
  // The image model again, over the same compressed data; nothing decoded is carried over.
  std::unique_ptr<TGIFImage> ModelCopy() const;
  void ClearImage();
  // EInvalidGraphicOperation "Cannot change the Size of a GIF image".
  void SetWidth(int Value);
  void SetHeight(int Value);

  std::shared_ptr<TGIFData> GlobalData;
  std::uint8_t Version = 0;  // 0 none, 1 "87a", 2 "89a"
  std::vector<std::unique_ptr<TGIFFrame>> Frames;
  std::int32_t FrameIndex = -1;
  std::uint16_t LogicalScreenWidth = 0;
  std::uint16_t LogicalScreenHeight = 0;
  TColor BackgroundColor = clNone;
  bool Looping = false;
  std::uint16_t LoopCount = 1;
  // Set at the end of every load.
  bool PaletteModified = false;
  // Decoding progress by rows, when someone listens (this program does not).
  TGIFProgress OnProgress;

 private:
  TGIFFrame* CurrentFrame() const;
};

// 1..8 for a palette size of 2..256; EInvalidGraphicOperation
// "Wrong number of colors; must be a power of 2" for any other count.
int ColorCountToBits(int Count);
bool IsLoopExtension(const TExtension& E);

// Registers TGIFImage for the extension "gif" with the picture loader. Idempotent.
void RegisterGIFImage();
