#include "graphics/BmpDecoder.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <vector>

#include "graphics/ByteReader.h"
#include "graphics/JPEGImage.h"
#include "graphics/PNGImage.h"
#include "graphics/RowSink.h"
#include "rtl/SysUtils.h"

namespace {

constexpr std::uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4,
                        BI_PNG = 5, BI_ALPHABITFIELDS = 6;

[[noreturn]] void Invalid(const char* Why) {
  throw EInvalidGraphic(std::string("Bitmap image is not valid (") + Why + ")");
}

struct TChannel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint32_t Max = 0;  // Mask >> Shift

  explicit TChannel(std::uint32_t M = 0) : Mask(M) {
    if (M == 0) return;
    Shift = std::countr_zero(M);
    Max = M >> Shift;
  }
  // Scales the field to 0..255 whatever its width (1 bit gives 0 or 255, 10 bits are rounded).
  std::uint8_t Get(std::uint32_t Value) const {
    if (Max == 0) return 0;
    const std::uint64_t V = (Value & Mask) >> Shift;
    return std::uint8_t((V * 255 + Max / 2) / Max);
  }
};

struct TDIBHeader {
  std::uint32_t HeaderSize = 0;
  std::int64_t Width = 0, Height = 0;  // Height positive here; TopDown says the order
  bool TopDown = false;
  bool Core = false;  // three-byte colour table entries
  int BitCount = 0;
  std::uint32_t Compression = BI_RGB;
  std::uint32_t ColorsUsed = 0;
  std::uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool HasMasks = false;
};

// Reads the header at the cursor and leaves the cursor at the colour table.
TDIBHeader ReadHeader(TByteReader& R) {
  TDIBHeader H;
  const std::size_t Start = R.Position();
  H.HeaderSize = R.U32();
  if (H.HeaderSize == 12) {
    H.Core = true;
    H.Width = R.U16();
    H.Height = R.U16();
    if (R.U16() != 1) Invalid("planes must be 1");
    H.BitCount = R.U16();
  } else if (H.HeaderSize >= 16 && H.HeaderSize <= 1024) {
    if (H.HeaderSize > R.Size() - Start) Invalid("the header is cut off");
    // OS/2 2.x headers share the first fields with the info header but number their
    // compressions differently and carry no masks.
    const bool OS2v2 = H.HeaderSize < 40 || (H.HeaderSize > 40 && H.HeaderSize < 52) ||
                       (H.HeaderSize > 56 && H.HeaderSize <= 64);
    H.Width = R.S32();
    const std::int32_t Height = R.S32();
    if (Height == INT32_MIN) Invalid("bad height");
    H.TopDown = Height < 0;
    H.Height = Height < 0 ? -std::int64_t(Height) : Height;
    if (R.U16() != 1) Invalid("planes must be 1");
    H.BitCount = R.U16();
    if (H.HeaderSize >= 20) H.Compression = R.U32();
    if (H.HeaderSize >= 24) R.Skip(4);  // image size: recomputed, writers get it wrong
    if (H.HeaderSize >= 32) R.Skip(8);  // resolution
    if (H.HeaderSize >= 36) H.ColorsUsed = R.U32();
    if (H.HeaderSize >= 40) R.Skip(4);
    if (OS2v2) {
      if (H.Compression != BI_RGB && H.Compression != BI_RLE8 && H.Compression != BI_RLE4)
        Invalid("unsupported OS/2 compression");
    } else if (H.HeaderSize >= 52) {
      for (int I = 0; I < (H.HeaderSize >= 56 ? 4 : 3); ++I) H.Masks[I] = R.U32();
      H.HasMasks = true;
    }
    R.Seek(Start + H.HeaderSize);
    if (!OS2v2 && !H.HasMasks &&
        (H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS)) {
      for (int I = 0; I < (H.Compression == BI_ALPHABITFIELDS ? 4 : 3); ++I)
        H.Masks[I] = R.U32();
      H.HasMasks = true;
    }
  } else {
    Invalid("unknown header size");
  }

  if (H.Width <= 0 || H.Height <= 0) Invalid("empty or negative size");
  // The pixels are a whole JPEG or PNG file, whose own header has the last word on the size.
  if (!H.Core && (H.Compression == BI_JPEG || H.Compression == BI_PNG)) return H;
  switch (H.BitCount) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: Invalid("unsupported bit count");
  }
  switch (H.Compression) {
    case BI_RGB: break;
    case BI_RLE8: if (H.BitCount != 8) Invalid("RLE8 needs 8 bits per pixel"); break;
    case BI_RLE4: if (H.BitCount != 4) Invalid("RLE4 needs 4 bits per pixel"); break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
      if (H.BitCount != 16 && H.BitCount != 32) Invalid("bit fields need 16 or 32 bits");
      break;
    default: Invalid("unsupported compression");
  }
  CheckPictureSize(H.Width, H.Height);
  return H;
}

std::vector<TPixel> ReadColorTable(TByteReader& R, const TDIBHeader& H, std::size_t Limit) {
  if (H.BitCount > 8) return {};
  const std::uint32_t Full = 1u << H.BitCount;
  std::uint32_t Count = H.ColorsUsed == 0 || H.ColorsUsed > Full ? Full : H.ColorsUsed;
  const std::size_t EntrySize = H.Core ? 3 : 4;
  // A table cut short by the pixel offset or the end of the data keeps what fits; the missing
  // entries read as black.
  const std::size_t Room = Limit > R.Position() ? (Limit - R.Position()) / EntrySize : 0;
  const std::uint32_t Present = std::uint32_t(std::min<std::size_t>(Count, Room));
  std::vector<TPixel> Table(Full, PixelRGB(0, 0, 0));
  for (std::uint32_t I = 0; I < Present; ++I) {
    const std::uint8_t B = R.U8(), G = R.U8(), Red = R.U8();
    if (!H.Core) R.U8();
    Table[I] = PixelRGB(Red, G, B);
  }
  return Table;
}

// Row Y of the picture, counted from the top, for file row FileRow.
int PictureRow(const TDIBHeader& H, std::int64_t FileRow) {
  return int(H.TopDown ? FileRow : H.Height - 1 - FileRow);
}

struct TChannels {
  TChannel Red, Green, Blue, Alpha;
};

TChannels ChannelsOf(const TDIBHeader& H) {
  TChannels C;
  if (H.BitCount == 16 || H.BitCount == 32) {
    std::uint32_t M[4];
    if (H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS) {
      std::copy(std::begin(H.Masks), std::end(H.Masks), M);
    } else if (H.BitCount == 16) {
      M[0] = 0x7C00; M[1] = 0x03E0; M[2] = 0x001F; M[3] = 0;
    } else {
      M[0] = 0xFF0000; M[1] = 0xFF00; M[2] = 0xFF; M[3] = 0xFF000000u;
    }
    C.Red = TChannel(M[0]); C.Green = TChannel(M[1]); C.Blue = TChannel(M[2]); C.Alpha = TChannel(M[3]);
  }
  return C;
}

// One row of uncompressed pixels; A (when set) receives the alpha of 32-bit pixels.
void DecodeRow(const TDIBHeader& H, const std::vector<TPixel>& Table, const TChannels& C,
               const std::uint8_t* Src, TPixel* Dst, std::uint8_t* A) {
  const int W = int(H.Width);
  switch (H.BitCount) {
    case 1: case 2: case 4: case 8: {
      const std::uint32_t IndexMask = (1u << H.BitCount) - 1;
      const int PerByte = 8 / H.BitCount;
      for (int X = 0; X < W; ++X) {
        const int Shift = 8 - H.BitCount * (X % PerByte + 1);
        Dst[X] = Table[(Src[X / PerByte] >> Shift) & IndexMask];
      }
      break;
    }
    case 16:
      for (int X = 0; X < W; ++X) {
        const std::uint32_t V = std::uint32_t(Src[2 * X] | Src[2 * X + 1] << 8);
        Dst[X] = PixelRGB(C.Red.Get(V), C.Green.Get(V), C.Blue.Get(V));
      }
      break;
    case 24:
      for (int X = 0; X < W; ++X)
        Dst[X] = PixelRGB(Src[3 * X + 2], Src[3 * X + 1], Src[3 * X]);
      break;
    case 32:
      for (int X = 0; X < W; ++X) {
        const std::uint8_t* P = Src + 4 * X;
        const std::uint32_t V = std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 |
                                std::uint32_t(P[2]) << 16 | std::uint32_t(P[3]) << 24;
        Dst[X] = PixelRGB(C.Red.Get(V), C.Green.Get(V), C.Blue.Get(V));
        if (A) A[X] = C.Alpha.Get(V);
      }
      break;
  }
}

void DecodeUncompressed(const TDIBHeader& H, const std::vector<TPixel>& Table,
                        std::span<const std::uint8_t> Bits, std::size_t Stride, TBitmap& Out,
                        std::vector<std::uint8_t>* Alpha) {
  const TChannels C = ChannelsOf(H);
  const int W = int(H.Width);
  for (std::int64_t FileRow = 0; FileRow < H.Height; ++FileRow) {
    const int Y = PictureRow(H, FileRow);
    DecodeRow(H, Table, C, Bits.data() + std::size_t(FileRow) * Stride, Out.ScanLine(Y),
              Alpha ? Alpha->data() + std::size_t(Y) * W : nullptr);
  }
}

// Where the run-length codes stand: at data position P, writing file row Row from column X.
struct TRLECursor {
  std::size_t P = 0;
  std::int64_t X = 0, Row = 0;
  bool End = false;  // an end of bitmap, or the end of the data
};

// The codes of file row C.Row from C on, into Dst (W pixels; null: only walked) until a code
// leaves the row: C then stands where the next row with codes begins, which a delta may put
// several rows further on. The data may end early (a missing end of bitmap); every code
// consumes at least one byte, so the walk always ends.
void RLERow(const TDIBHeader& H, const std::vector<TPixel>& Table, std::span<const std::uint8_t> Data,
            TRLECursor& C, TPixel* Dst) {
  const bool Four = H.Compression == BI_RLE4;
  const std::int64_t W = H.Width, Row = C.Row;
  auto Put = [&](std::uint32_t Index) {
    if (C.X < W) Dst[C.X] = Table[Index & 0xFF];
    ++C.X;
  };
  while (C.Row == Row) {
    if (C.P + 1 >= Data.size()) {
      C.End = true;
      return;
    }
    const std::uint8_t Count = Data[C.P], Value = Data[C.P + 1];
    C.P += 2;
    if (Count > 0) {
      if (!Dst) C.X += Count;
      else
        for (int I = 0; I < Count; ++I) Put(Four ? (I % 2 == 0 ? Value >> 4 : Value & 0x0F) : Value);
      continue;
    }
    switch (Value) {
      case 0: C.X = 0; ++C.Row; break;  // end of line
      case 1: C.End = true; return;     // end of bitmap
      case 2:                           // delta
        if (C.P + 1 >= Data.size()) {
          C.End = true;
          return;
        }
        C.X += Data[C.P];
        C.Row += Data[C.P + 1];
        C.P += 2;
        break;
      default: {  // absolute run, padded to a 16-bit boundary
        const std::size_t Bytes = Four ? (Value + 1u) / 2 : Value;
        const std::size_t Padded = (Bytes + 1) & ~std::size_t(1);
        const std::size_t Have = std::min(Bytes, Data.size() - C.P);
        for (int I = 0; I < Value; ++I) {
          const std::size_t At = Four ? std::size_t(I / 2) : std::size_t(I);
          if (At >= Have) break;
          if (!Dst) {
            ++C.X;
            continue;
          }
          const std::uint8_t B = Data[C.P + At];
          Put(Four ? (I % 2 == 0 ? B >> 4 : B & 0x0F) : B);
        }
        C.P += std::min(Padded, Data.size() - C.P);
        break;
      }
    }
  }
}

// Run-length data: pixels no code reaches stay black.
void DecodeRLE(const TDIBHeader& H, const std::vector<TPixel>& Table,
               std::span<const std::uint8_t> Data, TBitmap& Out) {
  TRLECursor C;
  while (!C.End && C.Row < H.Height) RLERow(H, Table, Data, C, Out.ScanLine(PictureRow(H, C.Row)));
}

// Where each file row's codes begin, found by one walk over the codes without their pixels;
// P is npos for a row no code reaches. X is capped at the width: past it nothing shows.
struct TRLEStart {
  std::size_t P = std::size_t(-1);
  std::int32_t X = 0;
};

std::vector<TRLEStart> RLEStarts(const TDIBHeader& H, std::span<const std::uint8_t> Data) {
  std::vector<TRLEStart> Starts(std::size_t(H.Height));
  const std::vector<TPixel> NoTable;
  TRLECursor C;
  while (!C.End && C.Row < H.Height) {
    Starts[std::size_t(C.Row)] = TRLEStart{C.P, std::int32_t(std::min(C.X, H.Width))};
    RLERow(H, NoTable, Data, C, nullptr);
  }
  return Starts;
}

struct TLayout {
  TDIBHeader H;
  std::vector<TPixel> Table;
  std::size_t Start = 0;  // of the pixels
  bool Embedded = false;
};

// The headers and the colour table at the cursor, of data FileSize bytes long (the cursor may
// hold only its head).
TLayout ReadLayout(TByteReader& R, std::size_t FileSize, std::size_t PixelOffset, bool HaveOffset,
                   bool IconEntry) {
  TLayout L;
  TDIBHeader& H = L.H;
  H = ReadHeader(R);
  if (IconEntry) {
    if (H.Compression == BI_RLE4 || H.Compression == BI_RLE8) Invalid("compressed icon entry");
    H.Height /= 2;
    if (H.Height == 0) Invalid("empty icon entry");
  }
  const bool TableLimited = HaveOffset && PixelOffset > R.Position() && PixelOffset <= FileSize;
  L.Embedded = H.Compression == BI_JPEG || H.Compression == BI_PNG;
  if (!L.Embedded) L.Table = ReadColorTable(R, H, TableLimited ? PixelOffset : FileSize);
  L.Start = R.Position();
  // An offset that points into the headers or past the end is ignored, as it is by readers
  // that take the pixels to follow the colour table.
  if (HaveOffset && PixelOffset >= L.Start && PixelOffset < FileSize) L.Start = PixelOffset;
  return L;
}

std::size_t StrideOf(const TDIBHeader& H) { return ((std::size_t(H.Width) * H.BitCount + 31) / 32) * 4; }

TBitmap DecodeDIBAt(TByteReader& R, std::size_t PixelOffset, bool HaveOffset, bool IconEntry) {
  const TLayout L = ReadLayout(R, R.Size(), PixelOffset, HaveOffset, IconEntry);
  const TDIBHeader& H = L.H;
  const std::vector<TPixel>& Table = L.Table;
  R.Seek(L.Start);
  if (L.Embedded) {
    if (IconEntry) Invalid("compressed icon entry");
    TBitmap Embedded = H.Compression == BI_JPEG ? DecodeJPEG(R.Rest()) : DecodePNG(R.Rest());
    // A bitmap is opaque: the embedded picture's alpha is not kept.
    for (int Y = 0; Y < Embedded.Height(); ++Y)
      for (TPixel* P = Embedded.ScanLine(Y); P != Embedded.ScanLine(Y) + Embedded.Width(); ++P)
        *P |= kOpaque;
    return Embedded;
  }

  TBitmap Out(int(H.Width), int(H.Height), PixelRGB(0, 0, 0));
  Out.SetMonochrome(H.BitCount == 1);
  const std::span<const std::uint8_t> Data = R.Rest();
  if (H.Compression == BI_RLE4 || H.Compression == BI_RLE8) {
    DecodeRLE(H, Table, Data, Out);
    return Out;
  }
  const std::size_t Stride = StrideOf(H);
  const std::size_t Need = Stride * std::size_t(H.Height);
  if (Data.size() < Need) Invalid("the file ends inside the pixel data");
  std::vector<std::uint8_t> Alpha;
  const bool UseAlpha = IconEntry && H.BitCount == 32;
  if (UseAlpha) Alpha.assign(std::size_t(H.Width) * std::size_t(H.Height), 0);
  DecodeUncompressed(H, Table, Data, Stride, Out, UseAlpha ? &Alpha : nullptr);
  if (!IconEntry) return Out;

  // The AND mask follows the colour rows; an entry that omits it is taken as fully painted.
  const bool AlphaUsed = UseAlpha && std::any_of(Alpha.begin(), Alpha.end(),
                                                 [](std::uint8_t A) { return A != 0; });
  const std::size_t MaskStride = ((std::size_t(H.Width) + 31) / 32) * 4;
  const bool HaveMask = Data.size() - Need >= MaskStride * std::size_t(H.Height);
  for (std::int64_t FileRow = 0; FileRow < H.Height; ++FileRow) {
    const int Y = PictureRow(H, FileRow);
    TPixel* Dst = Out.ScanLine(Y);
    const std::uint8_t* Mask = Data.data() + Need + std::size_t(FileRow) * MaskStride;
    for (int X = 0; X < int(H.Width); ++X) {
      std::uint32_t A = 255;
      if (AlphaUsed)
        A = Alpha[std::size_t(Y) * std::size_t(H.Width) + X];
      else if (HaveMask && (Mask[X / 8] >> (7 - X % 8) & 1))
        A = 0;
      Dst[X] = A == 0 ? kUnpainted : (Dst[X] & 0x00FFFFFFu) | A << 24;
    }
  }
  return Out;
}


// The file header; returns the pixel offset it gives (0: none).
std::uint32_t ReadFileHeader(TByteReader& R, std::span<const std::uint8_t> File) {
  if (File.size() < 2) Invalid("no BMP signature");
  // An OS/2 bitmap array: take its first bitmap.
  if (File[0] == 'B' && File[1] == 'A') R.Skip(14);
  if (R.U8() != 'B' || R.U8() != 'M') Invalid("no BMP signature");
  R.Skip(8);  // file size and reserved words: writers fill them carelessly
  return R.U32();
}

const char* const kFileCutOff = "Bitmap image is not valid (the file is cut off)";

// The layout of a file whose pixels can be had without decoding it whole: uncompressed with all
// its rows there, run-length, or holding a JPEG or PNG file.
std::optional<TLayout> RowLayout(const TPictureBytes& File) {
  // Headers and colour tables lie within the first few KiB.
  std::vector<std::uint8_t> Head;
  std::span<const std::uint8_t> HeadSpan;
  if (File.InMemory()) {
    HeadSpan = File.Memory();
  } else {
    Head.resize(std::size_t(std::min<std::int64_t>(File.Size(), 1 << 16)));
    TPictureBytes::TReader Reader(File);
    Head.resize(Reader.Read(Head.data(), Head.size()));
    HeadSpan = Head;
  }
  TByteReader R(HeadSpan, kFileCutOff);
  const std::uint32_t Offset = ReadFileHeader(R, HeadSpan);
  TLayout L = ReadLayout(R, std::size_t(File.Size()), Offset, Offset != 0, false);
  const std::uint32_t C = L.H.Compression;
  if (L.Embedded || C == BI_RLE4 || C == BI_RLE8) return L;
  if (!(C == BI_RGB || C == BI_BITFIELDS || C == BI_ALPHABITFIELDS)) return std::nullopt;
  if (std::uint64_t(File.Size()) - L.Start < std::uint64_t(StrideOf(L.H)) * std::uint64_t(L.H.Height))
    return std::nullopt;
  return L;
}

// The rows of a run-length bitmap, in the order wanted: the codes are held (they are at most
// the file), the rows not.
void DecodeRLERows(const TPictureBytes& File, const TLayout& L, TRowSink& Sink, const std::atomic<bool>* Cancel) {
  const TDIBHeader& H = L.H;
  std::vector<std::uint8_t> Held;
  std::span<const std::uint8_t> Data;
  if (File.InMemory()) {
    Data = File.Memory().subspan(L.Start);
  } else {
    Held = File.Tail(std::int64_t(L.Start)).ReadAll();
    Data = Held;
  }
  const std::vector<TRLEStart> Starts = RLEStarts(H, Data);
  std::vector<TPixel> Row(std::size_t(H.Width));
  for (int Y = std::max(0, Sink.Top()); Y < std::min(int(H.Height), Sink.Bottom()); ++Y) {
    if (Cancel && Cancel->load(std::memory_order_relaxed)) throw EPictureCancelled();
    const TRLEStart& S = Starts[std::size_t(H.TopDown ? Y : H.Height - 1 - Y)];
    std::fill(Row.begin(), Row.end(), PixelRGB(0, 0, 0));
    if (S.P != std::size_t(-1)) {
      TRLECursor C{S.P, S.X, H.TopDown ? Y : H.Height - 1 - Y, false};
      RLERow(H, L.Table, Data, C, Row.data());
    }
    Sink.Row(Y, Row.data());
  }
}

// A bitmap is opaque: a held PNG's alpha is not kept.
void DecodeHeldPNGRows(const TPictureBytes& PNG, TRowSink& Sink, const std::atomic<bool>* Cancel) {
  struct TOpaque : TRowSink {
    TRowSink* To = nullptr;
    std::vector<TPixel> Pixels;
    int Top() const noexcept override { return To->Top(); }
    int Bottom() const noexcept override { return To->Bottom(); }
    void Row(int Y, const TPixel* From) noexcept override {
      for (std::size_t X = 0; X < Pixels.size(); ++X) Pixels[X] = From[X] | kOpaque;
      To->Row(Y, Pixels.data());
    }
  } Opaque;
  Opaque.To = &Sink;
  Opaque.Pixels.resize(std::size_t(ReadPNGHeader(PNG).Width));
  DecodePNGRows(PNG, Opaque, Cancel);
}

}  // namespace

TBitmap DecodeBMP(std::span<const std::uint8_t> File) {
  TByteReader R(File, kFileCutOff);
  const std::uint32_t Offset = ReadFileHeader(R, File);
  return DecodeDIBAt(R, Offset, Offset != 0, false);
}

TBMPPixels BMPPixelsOf(const TPictureBytes& File) {
  TBMPPixels P;
  const std::optional<TLayout> L = RowLayout(File);
  if (!L) return P;
  if (!L->Embedded) {
    P.Kind = TBMPPixels::Rows;
    P.Width = int(L->H.Width);
    P.Height = int(L->H.Height);
    P.Order = L->H.TopDown ? TRowOrder::TopDown : TRowOrder::BottomUp;
    return P;
  }
  P.Embedded = std::int64_t(L->Start);
  if (L->H.Compression == BI_JPEG) {
    P.Kind = TBMPPixels::JPEG;
    return P;
  }
  const TPNGHeader Header = ReadPNGHeader(File.Tail(P.Embedded));
  P.Kind = TBMPPixels::Rows;
  P.Width = Header.Width;
  P.Height = Header.Height;
  P.Order = Header.Interlaced ? TRowOrder::Whole : TRowOrder::TopDown;
  return P;
}

namespace {

// An opaque bitmap's rows, each decoded on its own.
class TBMPSource final : public TPictureSource {
 public:
  TBMPSource(TPictureBytes Bytes, const TBMPPixels& Pixels)
      : TPictureSource(Pixels.Width, Pixels.Height), FBytes(std::move(Bytes)), FOrder(Pixels.Order) {}

  TOpacity Opacity() const override { return TOpacity::Opaque; }
  TRowOrder Order() const override { return FOrder; }
  unsigned Options() const override { return kRowsWanted | kRowsCancel; }
  // Its rows are checked whole when it is first drawn.
  bool DamageFailsLoad() const override { return true; }
  void Rows(TRowSink& Sink, const TRowRequest& Request) const override { DecodeBMPRows(FBytes, Sink, Request.Cancel); }

 private:
  TPictureBytes FBytes;
  TRowOrder FOrder;
};

}  // namespace

TPictureSourcePtr BMPSource(TPictureBytes Bytes) {
  const TBMPPixels Pixels = BMPPixelsOf(Bytes);
  if (Pixels.Kind == TBMPPixels::Rows) return std::make_shared<TBMPSource>(std::move(Bytes), Pixels);
  if (Pixels.Kind == TBMPPixels::JPEG) return JPEGInBitmapSource(Bytes.Tail(Pixels.Embedded));
  auto Graphic = std::make_unique<TBitmap>();
  Graphic->LoadFromBytes(std::make_shared<const std::vector<std::uint8_t>>(Bytes.ReadAll()));
  return GraphicSource(std::move(Graphic), std::move(Bytes), "bmp");
}

void DecodeBMPRows(const TPictureBytes& File, TRowSink& Sink, const std::atomic<bool>* Cancel) {
  const std::optional<TLayout> Layout = RowLayout(File);
  if (!Layout || (Layout->Embedded && Layout->H.Compression != BI_PNG)) {
    const TBitmap Whole = DecodeBMP(File.ReadAll());
    for (int Y = std::max(0, Sink.Top()); Y < std::min(Whole.Height(), Sink.Bottom()); ++Y)
      Sink.Row(Y, Whole.ScanLine(Y));
    return;
  }
  if (Layout->Embedded) return DecodeHeldPNGRows(File.Tail(std::int64_t(Layout->Start)), Sink, Cancel);
  if (Layout->H.Compression == BI_RLE4 || Layout->H.Compression == BI_RLE8)
    return DecodeRLERows(File, *Layout, Sink, Cancel);
  const TDIBHeader& H = Layout->H;
  const TChannels C = ChannelsOf(H);
  const std::size_t Stride = StrideOf(H);
  const int Top = std::max(0, Sink.Top()), Bottom = std::min(int(H.Height), Sink.Bottom());
  std::vector<TPixel> Row(std::size_t(H.Width));
  // From a file, the wanted rows are read a strip at a time, from the last row in the file
  // backwards for a bitmap stored bottom-up; from memory they are read in place.
  const int StripRows = int(std::max<std::size_t>(1, (std::size_t(1) << 20) / Stride));
  std::vector<std::uint8_t> Strip;
  TPictureBytes::TReader Reader(File);
  int StripTop = 0, StripBottom = 0;  // picture rows in Strip
  for (int Y = Top; Y < Bottom; ++Y) {
    if (Cancel && Cancel->load(std::memory_order_relaxed)) throw EPictureCancelled();
    const std::int64_t FileRow = H.TopDown ? Y : H.Height - 1 - Y;
    const std::uint8_t* Src;
    if (File.InMemory()) {
      Src = File.Memory().data() + Layout->Start + std::size_t(FileRow) * Stride;
    } else {
      if (Y >= StripBottom) {
        StripTop = Y;
        StripBottom = std::min(Bottom, Y + StripRows);
        const std::int64_t First = H.TopDown ? StripTop : H.Height - StripBottom;
        Strip.resize(std::size_t(StripBottom - StripTop) * Stride);
        if (!Reader.ReadAt(std::int64_t(Layout->Start) + First * std::int64_t(Stride), Strip.data(), Strip.size()))
          throw EReadError();
      }
      const int InStrip = H.TopDown ? Y - StripTop : StripBottom - 1 - Y;
      Src = Strip.data() + std::size_t(InStrip) * Stride;
    }
    DecodeRow(H, Layout->Table, C, Src, Row.data(), nullptr);
    Sink.Row(Y, Row.data());
  }
}

TBitmap DecodeDIB(std::span<const std::uint8_t> Data, bool IconEntry) {
  TByteReader R(Data, "Bitmap image is not valid (the data is cut off)");
  return DecodeDIBAt(R, 0, false, IconEntry);
}
