// The picture classes the program draws with: a 32-bit bitmap and its canvas, the abstract
// graphic every decoder implements, and the picture loader that picks a decoder by extension.
// Portable: pictures are composed in software; the window only presents finished frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rtl/Colors.h"
#include "rtl/SysUtils.h"

class TReadFile;

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(int Left, int Top, int Right, int Bottom) { return {Left, Top, Right, Bottom}; }
inline TRect Bounds(int Left, int Top, int Width, int Height) {
  return {Left, Top, Left + Width, Top + Height};
}
// The part A and B share; all zero when they share none.
inline TRect Intersection(const TRect& A, const TRect& B) {
  const TRect R{A.Left > B.Left ? A.Left : B.Left, A.Top > B.Top ? A.Top : B.Top,
                A.Right < B.Right ? A.Right : B.Right, A.Bottom < B.Bottom ? A.Bottom : B.Bottom};
  return R.Width() > 0 && R.Height() > 0 ? R : TRect{};
}
inline TRect Shifted(const TRect& R, int DX, int DY) {
  return {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}

// 0xAARRGGBB. Alpha 0 marks a pixel that a drawing left unpainted (see sspack decode); every
// pixel a graphic paints is opaque.
using TPixel = std::uint32_t;
constexpr TPixel kOpaque = 0xFF000000u;
constexpr TPixel kUnpainted = 0x00000000u;
constexpr TPixel PixelRGB(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return kOpaque | std::uint32_t(R) << 16 | std::uint32_t(G) << 8 | B;
}
// A colour value (0x00BBGGRR, not a system colour) as an opaque pixel, and back.
constexpr TPixel ColorToPixel(TColor C) { return PixelRGB(RedOf(C), GreenOf(C), BlueOf(C)); }
constexpr TColor PixelToColor(TPixel P) {
  return ColorFromRGB(std::uint8_t(P >> 16), std::uint8_t(P >> 8), std::uint8_t(P));
}
constexpr bool SameColor(TPixel A, TPixel B) { return ((A ^ B) & 0x00FFFFFFu) == 0; }
// Over (straight alpha) drawn onto Under: alpha 0 leaves Under, 255 replaces it, partial alpha
// blends (over nothing, alpha 0 beneath, the pixel is Over as it is).
constexpr void BlendPixel(TPixel& Under, TPixel Over) {
  const std::uint32_t A = Over >> 24;
  if (A == 0) return;
  if (A == 255 || (Under >> 24) == 0) {
    Under = A == 255 ? Over | kOpaque : Over;
    return;
  }
  std::uint32_t Out = kOpaque;
  for (int Shift = 0; Shift < 24; Shift += 8) {
    const std::uint32_t SC = (Over >> Shift) & 0xFF, DC = (Under >> Shift) & 0xFF;
    Out |= ((SC * A + DC * (255 - A) + 127) / 255) << Shift;
  }
  Under = Out;
}

// Pictures larger than this are refused before any allocation: 64 megapixels is 256 MB of
// pixels, about what a 32-bit process can still hold next to the package it reads.
std::int64_t MaxPicturePixels();
void SetMaxPicturePixels(std::int64_t Pixels);
// Raises EInvalidGraphic "Picture too large (%sx%s)" beyond the limit, and for negative sizes.
void CheckPictureSize(std::int64_t Width, std::int64_t Height);

// A picture could not be made because its maker was asked to stop (the program is closing).
class EPictureCancelled : public Exception {
 public:
  EPictureCancelled() : Exception("Picture decoding stopped") {}
};

// A picture file's bytes: held in memory, or a piece of a file that is read again whenever it
// is needed, so that nobody holds a big picture's data longer than one decode.
class TPictureBytes {
 public:
  TPictureBytes() = default;
  explicit TPictureBytes(std::shared_ptr<const std::vector<std::uint8_t>> Data);
  explicit TPictureBytes(std::span<const std::uint8_t> Data);
  TPictureBytes(std::string FileName, std::int64_t Offset, std::int64_t Size);
  // The caller's memory, which must outlive every use.
  static TPictureBytes Borrow(std::span<const std::uint8_t> Data);

  std::int64_t Size() const { return FSize; }
  bool InMemory() const { return FInMemory; }
  std::span<const std::uint8_t> Memory() const { return FMemory; }
  // The whole piece (from memory: a copy). Fails with the file's own errors.
  std::vector<std::uint8_t> ReadAll() const;
  // The bytes from From (0 .. Size()) to the end, sharing the memory or the file.
  TPictureBytes Tail(std::int64_t From) const;
  // The same as bytes to share: those held so already without a copy.
  std::shared_ptr<const std::vector<std::uint8_t>> Shared() const;

  // Reads from the start in chunks; never throws (a failed read ends the data early).
  class TReader {
   public:
    explicit TReader(const TPictureBytes& Bytes);
    ~TReader();
    std::size_t Read(std::uint8_t* Buffer, std::size_t Count) noexcept;
    // Count bytes from Position, wherever the reading stands; false when they are not all there.
    bool ReadAt(std::int64_t Position, std::uint8_t* Buffer, std::size_t Count) noexcept;

   private:
    const TPictureBytes& FBytes;
    std::unique_ptr<TReadFile> FFile;
    std::int64_t FPosition = 0;
  };

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> FData;
  std::span<const std::uint8_t> FMemory;
  bool FInMemory = false;
  std::string FFileName;
  std::int64_t FOffset = 0, FSize = 0;
};

class TCanvas;

class TPictureSource;

class TGraphic {
 public:
  virtual ~TGraphic() = default;

  bool Empty() const { return GetEmpty(); }
  int Width() const { return GetWidth(); }
  int Height() const { return GetHeight(); }

  virtual bool GetEmpty() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // Whether drawing leaves some pixels unpainted. The default is the Transparent flag.
  virtual bool GetTransparent() const { return Transparent; }
  // Paints the graphic into Rect of the canvas (scaled when the sizes differ).
  virtual void Draw(TCanvas& Canvas, const TRect& Rect) const = 0;
  // Replaces the graphic with the decoding of Data; raises the decoder's exception on bad data.
  virtual void LoadFromStream(std::span<const std::uint8_t> Data) = 0;
  // The same, for bytes nobody changes any more: a graphic that keeps parts of its file (a GIF's
  // frames) shares them instead of copying.
  virtual void LoadFromBytes(std::shared_ptr<const std::vector<std::uint8_t>> Data) {
    LoadFromStream(*Data);
  }
  // Raises the decoder's exception for data of Size bytes that it refuses whatever they hold,
  // so that they need not be read first.
  virtual void CheckDataSize(std::int64_t) const {}
  // Whether loading the graphic costs far more than holding it, and gives the same pixels from
  // the same bytes every time (a metafile, which GDI plays record by record).
  virtual bool DearToLoad() const { return false; }

  // Reads the whole file, then LoadFromBytes. EFOpenError when it cannot be opened.
  void LoadFromFile(const std::string& FileName);
  // For a graphic that keeps its file and decodes on demand: that file as a picture source, so
  // that only the parts shown are decoded. Null for one decoded as it loads.
  virtual std::shared_ptr<const TPictureSource> PictureSource() const { return nullptr; }

  bool Transparent = false;
};

enum class TBitmapHandleType { bmDIB, bmDDB };

// Pixel storage that a decoder may allocate without clearing it first.
struct TPixelRelease {
  void operator()(TPixel* Pixels) const noexcept;
};
class TPixelBuffer {
 public:
  TPixelBuffer() = default;
  TPixelBuffer(std::size_t Count, TPixel Fill);
  static TPixelBuffer ForOverwrite(std::size_t Count);
  TPixelBuffer(const TPixelBuffer& Other);
  TPixelBuffer& operator=(const TPixelBuffer& Other);
  TPixelBuffer(TPixelBuffer&& Other) noexcept = default;
  TPixelBuffer& operator=(TPixelBuffer&& Other) noexcept = default;

  TPixel* data() { return FData.get(); }
  const TPixel* data() const { return FData.get(); }
  std::size_t size() const { return FSize; }
  void clear() { FData.reset(), FSize = 0; }

 private:
  std::unique_ptr<TPixel[], TPixelRelease> FData;
  std::size_t FSize = 0;
};

// 32-bit pixels, top-down rows. A bitmap that nothing was loaded into is empty (0 x 0).
class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(int Width, int Height, TPixel Fill = PixelRGB(255, 255, 255));
  // Pixels left undefined, for a caller that writes every one of them next.
  static TBitmap ForOverwrite(int Width, int Height);
  TBitmap(const TBitmap& Other);
  TBitmap& operator=(const TBitmap& Other);
  TBitmap(TBitmap&& Other) noexcept;
  TBitmap& operator=(TBitmap&& Other) noexcept;
  ~TBitmap() override;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  // Resizing fills the new bitmap with white (the canvas's brush), then copies the old pixels
  // back where old and new overlap from the top-left corner.
  void SetWidth(int Value) { SetSize(Value, FHeight); }
  void SetHeight(int Value) { SetSize(FWidth, Value); }
  void SetSize(int NewWidth, int NewHeight);

  TPixel* ScanLine(int Y) { return FPixels.data() + std::size_t(Y) * std::size_t(FWidth); }
  const TPixel* ScanLine(int Y) const {
    return FPixels.data() + std::size_t(Y) * std::size_t(FWidth);
  }
  TPixel& Pixel(int X, int Y) { return ScanLine(Y)[X]; }
  TPixel Pixel(int X, int Y) const { return ScanLine(Y)[X]; }
  void Fill(TPixel Value);

  // The source was a one-plane, one-bit-per-pixel bitmap (its key colour is then white).
  bool Monochrome() const { return FMonochrome; }
  void SetMonochrome(bool Value) { FMonochrome = Value; }
  // Kept for callers that ask for the device-dependent form; pixels are the same in both.
  TBitmapHandleType HandleType = TBitmapHandleType::bmDIB;

  TCanvas& Canvas();

  bool GetEmpty() const override { return Empty(); }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  // An opaque copy, or with Transparent set, keyed by the colour of the bottom-left pixel.
  void Draw(TCanvas& Canvas, const TRect& Rect) const override;
  // A BMP file (file header first); see BmpDecoder.h.
  void LoadFromStream(std::span<const std::uint8_t> Data) override;

 private:
  int FWidth = 0, FHeight = 0;
  bool FMonochrome = false;
  TPixelBuffer FPixels;
  std::unique_ptr<TCanvas> FCanvas;
};

// Drawing onto one bitmap. Everything is clipped to the bitmap; nothing reads outside a source.
class TCanvas {
 public:
  explicit TCanvas(TBitmap& Target) : FTarget(Target) {}

  TBitmap& Target() { return FTarget; }

  // Nothing for an empty graphic; otherwise the graphic paints Bounds(X, Y, Width, Height).
  void Draw(int X, int Y, const TGraphic& Graphic);
  // The graphic paints Rect, scaled to it (nothing for an empty graphic).
  void StretchDraw(const TRect& Rect, const TGraphic& Graphic);
  // Nearest-pixel stretch copy of SrcRect of Source to DstRect, opaque.
  void CopyRect(const TRect& DstRect, const TBitmap& Source, const TRect& SrcRect);
  // Colour-keyed stretch copy: every destination pixel under a source pixel whose colour is
  // Key keeps its value; every other takes the source pixel's colour. Keyed by colour, so all
  // palette entries of that colour are transparent alike.
  void DrawKeyed(const TRect& DstRect, const TBitmap& Source, const TRect& SrcRect, TColor Key);
  // Like CopyRect, but pixels with alpha 0 leave the destination alone and partial alpha blends.
  void DrawBlended(const TRect& DstRect, const TBitmap& Source, const TRect& SrcRect);
  void FillRect(const TRect& Rect, TPixel Value);

  TColor BrushColor = clWhite;

 private:
  TBitmap& FTarget;
};

// The picture loader: a graphic chosen by the file name's extension.
class TPicture {
 public:
  using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

  // Ext without its dot, compared without regard to case. A later registration replaces an
  // earlier one.
  static void RegisterFileFormat(const std::string& Ext, TGraphicFactory Factory);
  static bool IsRegistered(const std::string& Ext);
  // The extension of a file name: the text behind the last dot of its last path component.
  static std::string ExtensionOf(const std::string& FileName);

  // A new, empty graphic of the class registered for Ext; EInvalidGraphic
  // "Unknown picture file extension (.%s)" when there is none.
  static std::unique_ptr<TGraphic> CreateGraphic(const std::string& Ext);

  // EInvalidGraphic "Unknown picture file extension (.%s)" when no decoder is registered for the
  // extension; the decoder's own exception for bad data. The old graphic stays on failure.
  void LoadFromFile(const std::string& FileName);
  void Assign(std::unique_ptr<TGraphic> Graphic) { FGraphic = std::move(Graphic); }

  TGraphic* Graphic() const { return FGraphic.get(); }
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

 private:
  std::unique_ptr<TGraphic> FGraphic;
};

// Registers the built-in formats: bmp, ico, wmf, emf, jpg, jpeg. Idempotent. The picture loader
// calls it on first use too; programs and tests call it explicitly so that nothing depends on
// static initialisers of a static library surviving the link.
void RegisterGraphicFormats();
