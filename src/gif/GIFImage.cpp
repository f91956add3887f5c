/*
 * Turns the bytes of a GIF file into an image of frames and decodes a frame only when its pixels
 * are asked for. LoadGIFData clears the image and runs the parser, which walks the blocks once and
 * leaves each frame with a view of its compressed section instead of pixels. That view points into
 * the file's bytes, so the frame's item shares ownership of them. Later the frame decodes its
 * section into a cached bitmap, or straight into palette indices or keyed pixel rows when there is
 * no cached bitmap to respect. Image queries and drawing go through the current frame's bitmap,
 * and ModelCopy shares the compressed items between images.
 */
#include "gif/GIFImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gif/GIFAnimator.h"
#include "rtl/SysUtils.h"

// Read when a file is parsed and again at each decode, so a change made after loading still
// affects frames decoded later.
bool TolerateCorruptData = true;

namespace {

// Indexed by extension kind in ReadExtension, so the order here must follow the values of the kind
// constants.
constexpr std::uint8_t ExtensionLabels[] = {0xF9, 0x01, 0xFF, 0xFE};
// The index of the matching string becomes the image's Version; reordering the strings changes
// what a stored Version means.
constexpr const char* VersionStrings[] = {"", "87a", "89a"};
// Both are 11 characters long, which IsLoopExtension counts on when it compares up to 11 bytes.
constexpr const char* LoopIdentifiers[] = {"NETSCAPE2.0", "ANIMEXTS1.0"};

// Letter case plays no part in the signature and the version.
bool SameText(const std::uint8_t* Bytes, const char* Text) {
  const std::size_t Length = std::strlen(Text);
  if (Length == 0) return false;  // three bytes never equal the empty string
  // Bytes must hold at least as many bytes as Text has characters. Only the ASCII letters are
  // folded, so the locale has no influence.
  for (std::size_t I = 0; I < Length; ++I) {
    const auto Lower = [](unsigned C) { return C >= 'A' && C <= 'Z' ? C + 32 : C; };
    if (Lower(Bytes[I]) != Lower(std::uint8_t(Text[I]))) return false;
  }
  return true;
}

// One pass over one file, filling the image it is given. It reads one byte ahead: the introducer
// of the next block is already consumed when a loop decides what to do with it.
class TGIFParser {
 public:
  TGIFParser(TGIFImage& Image, std::shared_ptr<const std::vector<std::uint8_t>> Bytes)
      : I(Image), File(std::move(Bytes)), In(*File) {}

  void Parse();

 private:
  void ReadSignature();
  void ReadScreenDescriptor();
  void ReadGlobalPalette();
  std::optional<TExtensionList> ReadExtensionRun();
  TExtension ReadExtension();
  enum class TKeep { Joined, FirstOnly };
  std::vector<std::string> ReadSubBlocks(TKeep Keep);
  void ReadImage(TGIFFrame& Frame);
  std::span<const std::uint8_t> FindImageBlocks(TGIFFrame& Frame, std::uint16_t (&Descriptor)[4]);
  std::uint8_t NextIntroducerAfterImage();

  TGIFImage& I;
  // Declared before In because members are initialised in declaration order and In takes its view
  // from *File.
  std::shared_ptr<const std::vector<std::uint8_t>> File;
  TGIFCursor In;
  // The block introducer read but not yet acted on. ';' also stands for the end of the data, and 0
  // stops Parse without an error.
  std::uint8_t Introducer = 0;
  // Kept from the screen descriptor until the global palette has been read, as only then can the
  // index be turned into a colour.
  std::uint8_t BackgroundIndex = 0;
  std::uint8_t ScreenPacked = 0;
};

void TGIFParser::Parse() {
  ReadSignature();
  ReadScreenDescriptor();
  ReadGlobalPalette();
  Introducer = In.ReadByte();
  TGIFData& Global = *I.GlobalData;
  // An introducer that is the file's last byte has no block behind it, so the loop ends there,
  // even for ','.
  while (Introducer != 0 && Introducer != ';' && In.HasData()) {
    std::optional<TExtensionList> L = ReadExtensionRun();
    if (Introducer == ',') {
      auto Frame = std::make_unique<TGIFFrame>(&I);
      // The global palette's size is only the starting value; a local palette replaces it in
      // FindImageBlocks. Count is a power of 2 from 2 to 256 here, so ColorCountToBits cannot
      // raise.
      if (Global.GlobalPalette.Count > 0)
        Frame->Item->BitsPerPixel = std::uint8_t(ColorCountToBits(Global.GlobalPalette.Count));
      // Must come before ReadImage, which takes delay, disposal and transparency from these
      // extensions.
      Frame->Extensions = std::move(L);
      ReadImage(*Frame);
      // Added only once it is read completely: if ReadImage raises, this frame is dropped and the
      // earlier ones stay in the list.
      I.Frames.push_back(std::move(Frame));
      Introducer = NextIntroducerAfterImage();
    } else {
      // Extensions not followed by an image can only supply the file's comment, and the first run
      // that has one wins. An unknown introducer behind such a run is still caught: it stays in
      // Introducer, the next round finds no extensions and, if data is left, reaches the raise
      // below.
      if (Global.Comment.empty() && L) {
        for (const TExtension& E : *L) {
          if (E.Kind != ekComment) continue;
          // The separator is an entry of its own: comments "A" and "B" become "A", a blank line,
          // "B".
          if (!Global.Comment.empty()) Global.Comment.push_back("\r\n\r\n");
          if (E.SubBlocks)
            Global.Comment.insert(Global.Comment.end(), E.SubBlocks->begin(), E.SubBlocks->end());
        }
      } else if (Introducer != 0 && Introducer != ';') {
        throw EInvalidGraphicOperation("Stream read error");
      }
    }
  }
}

// Skips zero bytes after an image. Any other byte that starts no block gives 0, so junk behind an
// image ends the parse quietly and keeps the frames, whereas junk behind an extension run raises.
std::uint8_t TGIFParser::NextIntroducerAfterImage() {
  if (!In.HasData()) return ';';
  std::uint8_t B = In.ReadByte();
  while (B == 0 && In.HasData()) B = In.ReadByte();
  return B == '!' || B == ',' || B == ';' ? B : 0;
}

void TGIFParser::ReadSignature() {
  I.Version = 0;
  std::uint8_t Bytes[3];
  // The tolerant read zeroes missing bytes, so a file shorter than its signature fails the
  // comparison and is reported as an unknown version, not as a read error.
  In.Read(Bytes, 3);
  if (!SameText(Bytes, "GIF")) throw EInvalidGraphicOperation("Unknown GIF version");
  In.Read(Bytes, 3);
  for (std::uint8_t V = 0; V < std::size(VersionStrings); ++V) {
    if (SameText(Bytes, VersionStrings[V])) {
      I.Version = V;
      return;
    }
  }
  throw EInvalidGraphicOperation("Unknown GIF version");
}

void TGIFParser::ReadScreenDescriptor() {
  std::uint8_t D[7];
  In.Read(D, 7);
  // Words are little-endian: bytes 0x40, 0x01 give 0x0140, a width of 320.
  I.LogicalScreenWidth = std::uint16_t(D[0] | D[1] << 8);
  I.LogicalScreenHeight = std::uint16_t(D[2] | D[3] << 8);
  ScreenPacked = D[4];
  BackgroundIndex = D[5];
  I.GlobalData->AspectRatio = D[6];
  // The low three bits hold the palette's bits less one. A packed byte of 0xF7 means 8 bits per
  // pixel, a colour resolution of 8 and, by its top bit, a global palette that follows.
  I.GlobalData->BitsPerPixel = std::uint8_t((ScreenPacked & 7) + 1);
  I.GlobalData->ColorResolution = std::uint8_t(((ScreenPacked & 0x70) >> 4) + 1);
}

void TGIFParser::ReadGlobalPalette() {
  if (!(ScreenPacked & 0x80)) return;
  TGIFPalette& P = I.GlobalData->GlobalPalette;
  // Runs from 2 to 256, so the 3 * Count bytes read next always fit the 768 of Entries. A palette
  // cut short ends in black entries.
  P.Count = 1 << I.GlobalData->BitsPerPixel;
  In.Read(P.Entries.data(), std::size_t(3 * P.Count));
  // An index beyond the palette leaves the background at the clNone that ClearImage set.
  if (BackgroundIndex < P.Count) I.BackgroundColor = P.Color(BackgroundIndex);
}

// Consumes consecutive extensions and leaves in Introducer the first byte that is not '!'. Graphic
// controls and comments are returned for the next image; loop extensions act on the image at once,
// and other application blocks are read and dropped.
std::optional<TExtensionList> TGIFParser::ReadExtensionRun() {
  std::optional<TExtensionList> L;
  while (Introducer == '!') {
    TExtension E = ReadExtension();
    if (E.Kind == ekPlainText) L.reset();  // a text block discards what would style the image
    if (E.Kind == ekPlainText || E.Kind == ekApplication) {
      if (IsLoopExtension(E)) {
        const std::string& First = E.SubBlocks->front();
        // IsLoopExtension has made sure of three bytes. The count is little-endian behind the
        // leading 1, so 1, 5, 0 means 5; the casts keep a signed char from spreading its sign bit.
        const unsigned Count = std::uint8_t(First[1]) | unsigned(std::uint8_t(First[2])) << 8;
        I.Looping = true;
        // Capped: 0xFFFF, or 65535, is stored as 30000.
        I.LoopCount = std::uint16_t(std::min(30000u, Count));
      }
    } else {
      if (!L) L.emplace();
      L->push_back(std::move(E));
    }
    Introducer = In.HasData() ? In.ReadByte() : ';';
  }
  if (L && L->empty()) L.reset();
  return L;
}

TExtension TGIFParser::ReadExtension() {
  TExtension E;
  const std::uint8_t Label = In.ReadByte();
  if (Label == ExtensionLabels[ekGraphicControl]) {
    E.Kind = ekGraphicControl;
    // The size byte, the packed flags, two delay bytes, the transparent index and the terminator.
    // ReadImage addresses them by these positions.
    In.Read(E.FixedBytes.data(), 6);
  } else if (Label == ExtensionLabels[ekComment]) {
    E.Kind = ekComment;
    E.SubBlocks = ReadSubBlocks(TKeep::Joined);
  } else if (Label == ExtensionLabels[ekPlainText]) {
    E.Kind = ekPlainText;
    // The size byte and 12 bytes of fixed fields, read whatever the size byte says; the text
    // follows as sub-blocks.
    In.Read(E.FixedBytes.data(), 13);
    E.SubBlocks = ReadSubBlocks(TKeep::FirstOnly);
  } else if (Label == ExtensionLabels[ekApplication]) {
    E.Kind = ekApplication;
    // The size byte and 11 bytes of identifier, which IsLoopExtension compares from position 1.
    In.Read(E.FixedBytes.data(), 12);
    E.SubBlocks = ReadSubBlocks(TKeep::FirstOnly);
  } else {
    static const char Hex[] = "0123456789ABCDEF";
    throw EInvalidGraphicOperation(std::string("Unrecognized extension block: ") + Hex[Label >> 4] +
                                   Hex[Label & 15]);
  }
  return E;
}

// A comment's text is kept in one string, whatever sub-blocks carry it, up to its bound; of an
// application or text extension only the first sub-block is read. What is not kept is passed over
// by the lengths alone, so a file of millions of tiny sub-blocks costs neither an entry nor a copy
// for each.
std::vector<std::string> TGIFParser::ReadSubBlocks(TKeep Keep) {
  std::vector<std::string> Blocks;
  const std::span<const std::uint8_t> Data = In.Data();
  // The walk uses its own position, and the cursor moves once at the end. At never passes the end
  // of the data, so that final Take cannot raise.
  std::size_t At = In.Position();
  bool Kept = false;
  while (At < Data.size()) {
    const std::size_t N = Data[At++];
    if (N == 0) break;
    // The file may end inside a sub-block; what is there counts as the whole of it.
    const std::size_t Have = std::min(N, Data.size() - At);
    if (!Kept) {
      const char* Text = reinterpret_cast<const char*>(Data.data() + At);
      if (Blocks.empty()) {
        Blocks.emplace_back(Text, Have);
      } else {
        std::string& Joined = Blocks.back();
        // The subtraction cannot wrap: once the text reaches the bound, Kept is set and this line
        // is no longer reached.
        Joined.append(Text, std::min(Have, GIFKeptCommentBytes - Joined.size()));
      }
      Kept = Keep == TKeep::FirstOnly || Blocks.back().size() >= GIFKeptCommentBytes;
    }
    At += Have;
  }
  In.Take(At - In.Position());
  return Blocks;
}

std::span<const std::uint8_t> TGIFParser::FindImageBlocks(TGIFFrame& Frame,
                                                         std::uint16_t (&Descriptor)[4]) {
  TGIFItem& Item = *Frame.Item;
  Frame.Corrupted = false;
  std::uint8_t D[9];
  // Exact reads from here on: a file that ends in the descriptor, the local palette or before the
  // code size byte raises, unlike the tolerant reads of the header.
  In.ReadExact(D, 9);
  for (int K = 0; K < 4; ++K) Descriptor[K] = std::uint16_t(D[2 * K] | D[2 * K + 1] << 8);
  Item.PackedFields = D[8];
  Frame.Interlaced = (D[8] & 0x40) != 0;
  if (D[8] & 0x80) {
    // Replaces the depth Parse took from the global palette; depth and palette must stay in step,
    // since the decoder and the bitmap's format both go by the depth.
    Item.BitsPerPixel = std::uint8_t((D[8] & 7) + 1);
    Frame.HasLocalPalette = true;
    Item.FramePalette.Count = 1 << Item.BitsPerPixel;
    In.ReadExact(Item.FramePalette.Entries.data(), std::size_t(3 * Item.FramePalette.Count));
  } else {
    Frame.HasLocalPalette = false;
    Item.FramePalette = TGIFPalette{};
  }
  // The section is a run of the file: the code size byte and the whole sub-blocks that follow
  // it (a file that ends without a terminator gets none added).
  const std::size_t Start = In.Position();
  In.ReadByteExact();
  std::size_t End = In.Position();
  while (In.HasData()) {
    const std::uint8_t N = In.ReadByte();
    // A sub-block that claims more than is left, say 200 bytes with 50 to go, is left out: End
    // still stands behind the last whole one, and the frame is flagged.
    if (N > In.Remaining()) {
      Frame.Corrupted = true;
      break;
    }
    In.Take(N);
    End = In.Position();
    if (N == 0) break;
  }
  return In.Data().subspan(Start, End - Start);
}

void TGIFParser::ReadImage(TGIFFrame& Frame) {
  TGIFItem& Item = *Frame.Item;
  std::uint16_t D[4];  // left, top, width, height
  const auto ImageData = FindImageBlocks(Frame, D);
  if (Frame.Corrupted && !TolerateCorruptData) throw EInvalidGraphicOperation("Stream read error");
  Item.ImageData = ImageData;
  // Keeps alive the bytes ImageData points into, even after the parser and the image that loaded
  // them are gone.
  Item.File = File;
  // A zero width or height falls back to that of the logical screen, each on its own.
  if (D[3] == 0) D[3] = I.LogicalScreenHeight;
  if (D[2] == 0) D[2] = I.LogicalScreenWidth;
  Frame.ImageLeft = D[0];
  Frame.ImageTop = D[1];
  Item.ImageWidth = D[2];
  Item.ImageHeight = D[3];
  // Has to precede the loop below, which looks the transparent index up in this palette.
  if (!Frame.HasLocalPalette) Item.FramePalette = I.GlobalData->GlobalPalette;

  Frame.DelayMs = 0;
  if (Frame.Extensions) {
    for (const TExtension& E : *Frame.Extensions) {
      if (E.Kind != ekGraphicControl) continue;
      // For example 0x09: bit 0 is set, so the index names a transparent colour, and bits 2 to 4
      // give disposal 2. An index outside the palette leaves TransparentColor as it was.
      const std::uint8_t Packed = E.FixedBytes[1];
      const unsigned Delay = E.FixedBytes[2] | unsigned(E.FixedBytes[3]) << 8;
      const std::uint8_t Index = E.FixedBytes[4];
      if (!(Packed & 1))
        Frame.TransparentColor = clNone;
      else if (Index < Item.FramePalette.Count)
        Frame.TransparentColor = Item.FramePalette.Color(Index);
      // The file counts hundredths of a second, so 7 becomes 70 ms.
      Frame.DelayMs = std::uint16_t(std::max<unsigned>(Frame.DelayMs, 10 * Delay));
      Frame.Disposal = std::uint8_t((Packed & 0x1C) >> 2);
    }
  }
}

}  // namespace

// The inverse of 1 << Bits for 1 to 8 bits: 64 gives 6, while 0, 1 and 100 raise.
int ColorCountToBits(int Count) {
  for (int Bits = 1; Bits <= 8; ++Bits)
    if (Count == 1 << Bits) return Bits;
  throw EInvalidGraphicOperation("Wrong number of colors; must be a power of 2");
}

bool IsLoopExtension(const TExtension& E) {
  if (E.Kind != ekApplication || !E.SubBlocks || E.SubBlocks->empty()) return false;
  // The identifier field holds 11 bytes; a block size above that compares all of them.
  const std::size_t Compared = std::min<std::size_t>(E.FixedBytes[0], 11);
  bool Known = false;
  // A size byte below 11 compares only that many bytes, so with 8 the identifier need only begin
  // with "NETSCAPE".
  for (const char* Id : LoopIdentifiers)
    Known = Known || std::memcmp(E.FixedBytes.data() + 1, Id, Compared) == 0;
  const std::string& First = E.SubBlocks->front();
  // The three-byte minimum is what lets ReadExtensionRun read the count without a check of its
  // own.
  return Known && First.size() >= 3 && First[0] == 1;
}

// ---- frame -----------------------------------------------------------------------------------

namespace {

// Decodes the frame's data, each row to Row as the decoder gives it; with a progress listener on
// the image, the rows done are reported as they come.
bool DecodeIndexRows(const TGIFFrame& Frame, const TBitmapInfo& Info, const TIndexRowSink& Row) {
  // A frame without data is decoded as an empty section.
  TLZWDecoder Decoder(Frame.Item->ImageData.value_or(std::span<const std::uint8_t>()), Info,
                      Frame.Interlaced, Frame.Item->BitsPerPixel, TolerateCorruptData);
  const TGIFImage* Owner = Frame.OwnerImage;
  if (!Owner || !Owner->OnProgress) {
    Decoder.Decode(Row);
    return Decoder.Corrupted();
  }
  const TGIFProgress& Progress = Owner->OnProgress;
  Progress(TGIFProgressStage::psStarting, 0, "");
  try {
    std::int64_t Done = 0;
    Decoder.Decode([&](std::int32_t Y, const std::uint8_t* Indices) {
      Row(Y, Indices);
      // Counts rows by arrival, not by Y, since interlaced rows come out of order: the third of 8
      // reports 37. The 64-bit count keeps 100 * Done from overflowing.
      Progress(TGIFProgressStage::psRunning, int(100 * ++Done / std::max(Info.Height, 1)), "");
    });
  } catch (const std::exception& E) {
    // The listener hears of the failure before the caller does. The final report stands outside
    // the try, so an exception raised there does not cause a second ending.
    Progress(TGIFProgressStage::psEnding, 0, E.what());
    throw;
  }
  Progress(TGIFProgressStage::psEnding, 100, "");
  return Decoder.Corrupted();
}

}  // namespace

TGIFFrame::TGIFFrame(TGIFImage* Owner) : OwnerImage(Owner) { ResetFrame(); }

void TGIFFrame::ResetFrame() {
  // A new item rather than a cleared one, because copies made by ModelCopy may share the old one.
  Item = std::make_shared<TGIFItem>();
  Grayscale = false;
  Corrupted = false;
  TransparentColor = clNone;
  ImageLeft = ImageTop = 0;
  Interlaced = false;
  HasLocalPalette = false;
  DelayMs = 0;
  Disposal = 0;
}

void TGIFFrame::BuildBitmapStream(std::vector<std::uint8_t>& Stream) {
  TBitmapInfo Info;
  Info.Width = Item->ImageWidth;
  Info.Height = Item->ImageHeight;
  Info.PixelBits = BitmapPixelBits(Item->BitsPerPixel);
  CheckPictureSize(Info.Width, Info.Height);
  // Sizes are computed in 64 bits so that the check below sees the true total before it is
  // narrowed to the header's 32-bit fields.
  const std::uint64_t RowBytes = BitmapRowBytes(Info.PixelBits, Info.Width);
  const std::uint64_t PixelBytes = RowBytes * std::uint64_t(std::max(Info.Height, 0));
  // Four bytes per entry: 8, 64 or 1024 bytes for 1, 4 or 8 bits, never more than PaletteToQuads
  // returns.
  const std::uint32_t ColorTableBytes = 4u << Info.PixelBits;
  const std::uint64_t Total = 54 + ColorTableBytes + PixelBytes;
  if (Total > 0xFFFFFFFFu || Total > Stream.max_size()) throw EOutOfMemory();

  // Clearing first makes resize zero every byte instead of keeping what the stream held before.
  Stream.clear();
  try {
    Stream.resize(std::size_t(Total));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  WriteBitmapHeaders(Stream.data(), Info, ColorTableBytes, std::uint32_t(PixelBytes));
  const auto Quads = PaletteToQuads(Item->FramePalette);
  std::memcpy(Stream.data() + 54, Quads.data(), ColorTableBytes);

  std::uint8_t* const Pixels = Stream.data() + 54 + ColorTableBytes;
  const bool Flag = DecodeIndexRows(*this, Info, [&](std::int32_t Y, const std::uint8_t* Indices) {
    // BMP rows run from the bottom up: with 10 rows, Y 0 goes to stored row 9. Placing by Y also
    // puts interlaced rows right.
    PackRow(Pixels + std::size_t(Info.Height - 1 - Y) * RowBytes, Indices, Info.Width, Info.PixelBits);
  });
  // Only ever added to, as the parser may already have flagged the frame.
  Corrupted = Corrupted || Flag;
}

// Needs ImageData to be present. Returns false for an image without rows or columns, and Out is
// replaced only after a complete decode, so an exception leaves it alone.
bool TGIFFrame::DecodeStraight(TBitmap& Out) {
  TBitmapInfo Info;
  Info.Width = Item->ImageWidth;
  Info.Height = Item->ImageHeight;
  Info.PixelBits = BitmapPixelBits(Item->BitsPerPixel);
  CheckPictureSize(Info.Width, Info.Height);
  if (Info.Width <= 0 || Info.Height <= 0) return false;
  // The colours the BMP's colour table would give each index.
  const auto Quads = PaletteToQuads(Item->FramePalette);
  std::uint32_t Lut[256];
  for (int I = 0; I < 256; ++I) Lut[I] = PixelRGB(Quads[4 * I + 2], Quads[4 * I + 1], Quads[4 * I]);
  TBitmap B = TBitmap::ForOverwrite(Info.Width, Info.Height);
  // Both ways below treat the bitmap as one top-down run of Width * Height pixels starting here.
  TPixel* const Pixels = B.ScanLine(0);
  const std::size_t Columns = std::size_t(Info.Width);
  bool Flag = false;
  // DecodeInto reports no rows and keeps the data's order, so a progress listener or interlacing
  // needs the row-by-row way.
  if (!Interlaced && !(OwnerImage && OwnerImage->OnProgress)) {
    // Rows in the data's order are the bitmap's own: each string's pixels are written where
    // they go, copied from the pixels written before.
    TLZWPixelDecoder Decoder(*Item->ImageData, Info, false, Item->BitsPerPixel, TolerateCorruptData,
                             RowsAsDecodedWindow, Lut);
    Decoder.DecodeInto(Pixels);
    Flag = Decoder.Corrupted();
  } else {
    Flag = DecodeIndexRows(*this, Info, [&](std::int32_t Y, const std::uint8_t* Indices) {
      TPixel* const D = Pixels + std::size_t(Y) * Columns;
      for (std::size_t X = 0; X < Columns; ++X) D[X] = Lut[Indices[X]];
    });
  }
  B.SetMonochrome(Info.PixelBits == 1);
  Out = std::move(B);
  Corrupted = Corrupted || Flag;
  return true;
}

TBitmap& TGIFFrame::DecodedBitmap() {
  // The returned reference lasts as long as the cached bitmap does. A cached bitmap that is empty
  // is decoded again.
  if (CachedBitmap && !CachedBitmap->Empty()) return *CachedBitmap;
  CachedBitmap = std::make_unique<TBitmap>();
  if (!Item->ImageData) return *CachedBitmap;
  // The indices go straight to 32-bit pixels; an image of no rows or columns is built as the BMP
  // stream it makes.
  if (!DecodeStraight(*CachedBitmap)) {
    std::vector<std::uint8_t> Stream;
    BuildBitmapStream(Stream);
    CachedBitmap->LoadFromStream(Stream);
  }
  if (!CachedBitmap->Monochrome()) CachedBitmap->HandleType = TBitmapHandleType::bmDDB;
  return *CachedBitmap;
}

namespace {

// The colours DecodedBitmap gives each index, keyed as DrawFrame keys them: by colour, a
// two-colour frame by white.
void IndexColours(const TGIFFrame& Frame, int PixelBits, bool Keyed, std::array<TPixel, 256>& Lut) {
  const auto Quads = PaletteToQuads(Frame.Item->FramePalette);
  // Callers must have ruled out clDefault, whose key is a pixel of the decoded bitmap and so
  // unknown here.
  const TPixel Key = ColorToPixel(PixelBits == 1 ? clWhite : Frame.TransparentColor);
  for (int I = 0; I < 256; ++I) {
    Lut[std::size_t(I)] = PixelRGB(Quads[4 * I + 2], Quads[4 * I + 1], Quads[4 * I]);
    // Only the opaque bits go; the colour stays. Every index of the key's colour is affected, not
    // just the transparent one.
    if (Keyed && SameColor(Lut[std::size_t(I)], Key)) Lut[std::size_t(I)] &= ~kOpaque;
  }
}

}  // namespace

// Returns false, without having called Row, when indices and a colour table cannot stand for the
// frame: a cached bitmap takes precedence, and clDefault needs decoded pixels to find its key. The
// caller then has to use another way, such as DecodeRows.
bool TGIFFrame::DecodeIndices(bool Keyed, std::array<TPixel, 256>& Colours, const TIndexRowSink& Row) {
  if (!Item->ImageData) return false;
  Keyed = Keyed && TransparentColor != clNone;
  const TBitmapInfo Info{Item->ImageWidth, Item->ImageHeight, BitmapPixelBits(Item->BitsPerPixel)};
  CheckPictureSize(Info.Width, Info.Height);
  if (CachedBitmap || TransparentColor == clDefault || Info.Width <= 0 || Info.Height <= 0) return false;
  IndexColours(*this, Info.PixelBits, Keyed, Colours);
  // The decode stands on the left of || on purpose: the other way round, a frame already flagged
  // would skip it and deliver no rows.
  Corrupted = DecodeIndexRows(*this, Info, Row) || Corrupted;
  return true;
}

// As DecodeIndices, but fills one buffer in the data's order, so interlaced frames and those with
// a progress listener are refused too. Out is untouched when it returns false.
bool TGIFFrame::DecodeIndicesInto(bool Keyed, std::array<TPixel, 256>& Colours, std::vector<std::uint8_t>& Out) {
  if (!Item->ImageData || Interlaced || (OwnerImage && OwnerImage->OnProgress)) return false;
  Keyed = Keyed && TransparentColor != clNone;
  const TBitmapInfo Info{Item->ImageWidth, Item->ImageHeight, BitmapPixelBits(Item->BitsPerPixel)};
  CheckPictureSize(Info.Width, Info.Height);
  if (CachedBitmap || TransparentColor == clDefault || Info.Width <= 0 || Info.Height <= 0) return false;
  try {
    // Multiplied as size_t: 65535 x 65535 is beyond the range of int.
    Out.resize(std::size_t(Info.Width) * std::size_t(Info.Height));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  IndexColours(*this, Info.PixelBits, Keyed, Colours);
  TLZWDecoder Decoder(*Item->ImageData, Info, false, Item->BitsPerPixel, TolerateCorruptData);
  Decoder.DecodeInto(Out.data());
  Corrupted = Decoder.Corrupted() || Corrupted;
  return true;
}

void TGIFFrame::DecodeRows(bool Keyed, const std::function<void(int Y, const TPixel* Row)>& Row, std::size_t Window) {
  if (!Item->ImageData) return;
  Keyed = Keyed && TransparentColor != clNone;
  const TBitmapInfo Info{Item->ImageWidth, Item->ImageHeight, BitmapPixelBits(Item->BitsPerPixel)};
  CheckPictureSize(Info.Width, Info.Height);
  if (!CachedBitmap && TransparentColor != clDefault && Info.Width > 0 && Info.Height > 0) {
    std::array<TPixel, 256> Lut;
    IndexColours(*this, Info.PixelBits, Keyed, Lut);
    const std::size_t Columns = std::size_t(Info.Width);
    std::vector<TPixel> Pixels;
    // Filled only when rows are held back. Row is then first called after the whole decode, so a
    // decode that raises has handed on nothing.
    std::vector<std::uint8_t> Held;
    // Rows in the data's order go on as they come; an interlaced frame's indices are held, one
    // byte a pixel, placed by their row, and go on from the top once all are decoded.
    const bool Hold = Window == 0 || Interlaced;
    try {
      Pixels.resize(Columns);
      if (Hold) Held.resize(Columns * std::size_t(Info.Height));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    const auto Give = [&](std::int32_t Y, const std::uint8_t* Indices) {
      // One row buffer serves all rows, so the pointer given to Row is good for that call only.
      for (std::size_t X = 0; X < Columns; ++X) Pixels[X] = Lut[Indices[X]];
      Row(Y, Pixels.data());
    };
    const bool Flag = DecodeIndexRows(*this, Info, [&](std::int32_t Y, const std::uint8_t* Indices) {
      if (Hold)
        std::memcpy(Held.data() + std::size_t(Y) * Columns, Indices, Columns);
      else
        Give(Y, Indices);
    });
    for (std::int32_t Y = 0; Hold && Y < Info.Height; ++Y) Give(Y, Held.data() + std::size_t(Y) * Columns);
    Corrupted = Corrupted || Flag;
    return;
  }
  // The way as written, through the frame's bitmap, which goes again after.
  const bool Held = CachedBitmap != nullptr;
  const TBitmap& B = DecodedBitmap();
  TColor Key = TransparentColor;
  // clDefault means the colour of the bottom left pixel, as in DrawFrame; the two must agree for
  // rows and drawing to look the same.
  if (Key == clDefault && !B.Empty()) Key = PixelToColor(B.Pixel(0, B.Height() - 1));
  if (B.Monochrome()) Key = clWhite;
  const TPixel KeyPixel = ColorToPixel(Key);
  std::vector<TPixel> Pixels(std::size_t(B.Width()));
  for (int Y = 0; Y < B.Height(); ++Y) {
    for (int X = 0; X < B.Width(); ++X) {
      // Opacity is set on every pixel first, so that only the key decides what is transparent.
      const TPixel P = B.ScanLine(Y)[X] | kOpaque;
      Pixels[std::size_t(X)] = Keyed && SameColor(P, KeyPixel) ? P & ~kOpaque : P;
    }
    Row(Y, Pixels.data());
  }
  // Frees the bitmap made for this call; one that was cached before stays.
  if (!Held) CachedBitmap.reset();
}

void TGIFFrame::DrawFrame(TCanvas& Canvas, const TRect& Rect, bool Transparent) {
  TBitmap& Bitmap = DecodedBitmap();
  if (TransparentColor == clNone || !Transparent) {
    Canvas.StretchDraw(Rect, Bitmap);
    return;
  }
  // Keyed by colour, not index: every palette entry of the transparent entry's colour is left
  // out too. A two-colour bitmap is keyed by white whatever the transparent entry is.
  TColor Key = TransparentColor;
  if (Key == clDefault && !Bitmap.Empty()) Key = PixelToColor(Bitmap.Pixel(0, Bitmap.Height() - 1));
  if (Bitmap.Monochrome()) Key = clWhite;
  int DstW = Rect.Width(), DstH = Rect.Height();
  // An empty or inverted rectangle draws the keyed bitmap at its own size: a 32 x 20 frame at a
  // zero-sized Rect covers 32 x 20 from Rect's left top corner.
  if (DstW <= 0) DstW = Bitmap.Width();
  if (DstH <= 0) DstH = Bitmap.Height();
  Canvas.DrawKeyed(Bounds(Rect.Left, Rect.Top, DstW, DstH), Bitmap,
                   Bounds(0, 0, Bitmap.Width(), Bitmap.Height()), Key);
}

// ---- image -----------------------------------------------------------------------------------

TGIFImage::TGIFImage() {
  ClearImage();
  // Set here and not in ClearImage, so that a caller's choice survives the next load.
  Transparent = true;
}

void TGIFImage::ClearImage() {
  // A new object, since a model copy may still hold the old one. Clearing Frames ends the life of
  // any pointer CurrentFrame gave out.
  GlobalData = std::make_shared<TGIFData>();
  Frames.clear();
  FrameIndex = -1;
  BackgroundColor = clNone;
  LoopCount = 1;
  Looping = false;
  Version = 0;
}

void TGIFImage::LoadFromStream(std::span<const std::uint8_t> Data) {
  // The size is passed on as a signed 32-bit number.
  if (Data.size() > 0x7FFFFFFFu) throw EReadError();
  LoadGIFData(std::int32_t(Data.size()), Data, true);
}

void TGIFImage::LoadFromBytes(std::shared_ptr<const std::vector<std::uint8_t>> File) {
  // File must not be null here, although LoadGIFData itself takes null as an empty file. The bytes
  // are shared, not copied.
  if (File->size() > 0x7FFFFFFFu) throw EReadError();
  LoadGIFData(std::move(File), true);
}

void TGIFImage::LoadGIFData(std::int32_t Size, std::span<const std::uint8_t> Stream,
                            bool DecodeFirst) {
  ClearImage();
  // Checked after the clear, so a refused load leaves no frames behind. Size may be smaller than
  // the stream; the rest is ignored.
  if (Size < 0 || std::size_t(Size) > Stream.size()) throw EReadError();
  // The caller's bytes may go after the load, and the frames decode from them later.
  std::shared_ptr<const std::vector<std::uint8_t>> File;
  try {
    File = std::make_shared<const std::vector<std::uint8_t>>(Stream.begin(),
                                                             Stream.begin() + Size);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  LoadGIFData(std::move(File), DecodeFirst);
}

void TGIFImage::LoadGIFData(std::shared_ptr<const std::vector<std::uint8_t>> File,
                            bool DecodeFirst) {
  ClearImage();
  if (!File) File = std::make_shared<const std::vector<std::uint8_t>>();
  // An empty file is no error: it gives an image without frames.
  if (!File->empty()) TGIFParser(*this, File).Parse();
  if (!Frames.empty()) {
    FrameIndex = 0;
    if (DecodeFirst) {
      try {
        Frames[0]->DecodedBitmap();
      } catch (...) {
        // A first frame that cannot be decoded is removed and the exception passed on. The others
        // stay, and index 0 now means what was the second frame.
        Frames.erase(Frames.begin());
        if (Frames.empty()) FrameIndex = -1;
        throw;
      }
    }
  }
  PaletteModified = true;
}

void TGIFImage::SetWidth(int) {
  throw EInvalidGraphicOperation("Cannot change the Size of a GIF image");
}
void TGIFImage::SetHeight(int) {
  throw EInvalidGraphicOperation("Cannot change the Size of a GIF image");
}

TGIFFrame* TGIFImage::CurrentFrame() const {
  if (FrameIndex < 0 || std::size_t(FrameIndex) >= Frames.size()) return nullptr;
  return Frames[std::size_t(FrameIndex)].get();
}

bool TGIFImage::GetEmpty() const {
  if (Frames.empty()) return true;
  // A negative index counts as the first frame here, while CurrentFrame gives null for it;
  // GetWidth and GetHeight therefore test both.
  const std::size_t Index = std::size_t(std::max(FrameIndex, 0));
  if (Index >= Frames.size()) return true;
  const TGIFFrame& F = *Frames[Index];
  if (F.CachedBitmap) return false;
  return !(F.Item->ImageData && !F.Item->ImageData->empty());
}

int TGIFImage::GetWidth() const {
  TGIFFrame* F = GetEmpty() ? nullptr : CurrentFrame();
  // The size is that of the current frame's bitmap, not of the logical screen. Asking for it
  // decodes the frame if need be, and so can raise.
  return F ? F->DecodedBitmap().Width() : 0;
}

int TGIFImage::GetHeight() const {
  TGIFFrame* F = GetEmpty() ? nullptr : CurrentFrame();
  return F ? F->DecodedBitmap().Height() : 0;
}

bool TGIFImage::GetTransparent() const {
  if (!Transparent) return false;
  // One frame with a transparent colour is enough; DrawFrame still checks its own frame's colour
  // before keying.
  return std::any_of(Frames.begin(), Frames.end(),
                     [](const auto& F) { return F->TransparentColor != clNone; });
}

void TGIFImage::Draw(TCanvas& Canvas, const TRect& Rect) const {
  if (TGIFFrame* F = CurrentFrame()) F->DrawFrame(Canvas, Rect, GetTransparent());
}

void RegisterGIFImage() {
  TPicture::RegisterFileFormat("gif", [] { return std::make_unique<TGIFImage>(); });
  RegisterPictureSource("gif", GIFSource);
}

// A second image over the same compressed data. Cached bitmaps and the progress listener are not
// carried over, so the copy decodes for itself and reports nothing. Fields are copied by name: a
// new one in the image or the frame has to be added here.
std::unique_ptr<TGIFImage> TGIFImage::ModelCopy() const {
  auto Image = std::make_unique<TGIFImage>();
  Image->Transparent = Transparent;
  Image->GlobalData = GlobalData;
  Image->Version = Version;
  Image->FrameIndex = FrameIndex;
  Image->LogicalScreenWidth = LogicalScreenWidth;
  Image->LogicalScreenHeight = LogicalScreenHeight;
  Image->BackgroundColor = BackgroundColor;
  Image->Looping = Looping;
  Image->LoopCount = LoopCount;
  Image->PaletteModified = PaletteModified;
  for (const auto& F : Frames) {
    auto Copy = std::make_unique<TGIFFrame>(Image.get());
    // Shared, not cloned: a change made inside the item shows in both images, while the fields
    // copied below are the copy's own.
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
  return Image;
}
