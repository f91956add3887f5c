#include "graphics/Exif.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Reads of the TIFF structure inside one segment; every read outside it gives false.
struct TTiff {
  const std::uint8_t* Data;
  std::size_t Size;
  bool BigEndian;

  bool U16(std::size_t At, std::uint32_t& V) const {
    if (At > Size || Size - At < 2) return false;
    V = BigEndian ? std::uint32_t(Data[At] << 8 | Data[At + 1])
                  : std::uint32_t(Data[At] | Data[At + 1] << 8);
    return true;
  }
  bool U32(std::size_t At, std::uint32_t& V) const {
    std::uint32_t A, B;
    if (!U16(At, A) || !U16(At + 2, B)) return false;
    V = BigEndian ? A << 16 | B : B << 16 | A;
    return true;
  }
};

constexpr std::uint32_t kOrientationTag = 0x0112, kShort = 3;

// The orientation in one Exif segment's body (after "Exif\0\0"), or 1.
int OrientationIn(const std::uint8_t* Body, std::size_t Size) {
  if (Size < 8) return 1;
  TTiff T{Body, Size, false};
  if (Body[0] == 'M' && Body[1] == 'M')
    T.BigEndian = true;
  else if (!(Body[0] == 'I' && Body[1] == 'I'))
    return 1;
  std::uint32_t Magic, Ifd, Count;
  if (!T.U16(2, Magic) || Magic != 42 || !T.U32(4, Ifd) || !T.U16(Ifd, Count)) return 1;
  // An IFD that claims more entries than the segment holds is not trusted at all.
  if (12 * std::size_t(Count) > Size - Ifd - 2) return 1;
  // Only the first IFD is read, and no offset is followed out of it: nothing can loop.
  for (std::uint32_t I = 0; I < Count; ++I) {
    const std::size_t Entry = std::size_t(Ifd) + 2 + 12 * std::size_t(I);
    std::uint32_t Tag, Type, N, Value;
    if (!T.U16(Entry, Tag) || !T.U16(Entry + 2, Type) || !T.U32(Entry + 4, N) ||
        !T.U16(Entry + 8, Value))
      return 1;
    if (Tag != kOrientationTag) continue;
    if (Type != kShort || N != 1 || Value < 1 || Value > 8) return 1;
    return int(Value);
  }
  return 1;
}

// The TIFF block of the first Exif APP1 segment before the first scan; empty without one.
std::span<const std::uint8_t> ExifBlock(std::span<const std::uint8_t> Jpeg) {
  const std::uint8_t* D = Jpeg.data();
  const std::size_t Size = Jpeg.size();
  if (Size < 4 || D[0] != 0xFF || D[1] != 0xD8) return {};
  std::size_t P = 2;
  while (P + 4 <= Size) {
    if (D[P] != 0xFF) return {};
    const std::uint8_t Marker = D[P + 1];
    if (Marker == 0xFF) {  // fill byte
      ++P;
      continue;
    }
    if (Marker == 0xDA || Marker == 0xD9) return {};
    if ((Marker >= 0xD0 && Marker <= 0xD7) || Marker == 0x01) {
      P += 2;
      continue;
    }
    const std::size_t Length = std::size_t(D[P + 2] << 8 | D[P + 3]);
    if (Length < 2 || Length > Size - P - 2) return {};
    const std::uint8_t* Body = D + P + 4;
    const std::size_t BodySize = Length - 2;
    if (Marker == 0xE1 && BodySize >= 6 && std::memcmp(Body, "Exif\0\0", 6) == 0)
      return {Body + 6, BodySize - 6};
    P += 2 + Length;
  }
  return {};
}

// The TIFF header's byte order and first IFD; false when it is not one.
bool OpenTiff(std::span<const std::uint8_t> Block, TTiff& T, std::uint32_t& Ifd) {
  if (Block.size() < 8) return false;
  T = TTiff{Block.data(), Block.size(), false};
  if (Block[0] == 'M' && Block[1] == 'M')
    T.BigEndian = true;
  else if (!(Block[0] == 'I' && Block[1] == 'I'))
    return false;
  std::uint32_t Magic;
  return T.U16(2, Magic) && Magic == 42 && T.U32(4, Ifd);
}

// The entry of Tag in the IFD at Ifd: its type, count and value field's position.
bool FindEntry(const TTiff& T, std::uint32_t Ifd, std::uint32_t Tag, std::uint32_t& Type, std::uint32_t& Count,
               std::size_t& ValueAt) {
  std::uint32_t Entries;
  if (!T.U16(Ifd, Entries) || 12 * std::size_t(Entries) > T.Size - Ifd - 2) return false;
  for (std::uint32_t I = 0; I < Entries; ++I) {
    const std::size_t Entry = std::size_t(Ifd) + 2 + 12 * std::size_t(I);
    std::uint32_t EntryTag;
    if (!T.U16(Entry, EntryTag) || !T.U16(Entry + 2, Type) || !T.U32(Entry + 4, Count)) return false;
    if (EntryTag != Tag) continue;
    ValueAt = Entry + 8;
    return true;
  }
  return false;
}

// "YYYY:MM:DD HH:MM:SS" at the offset an ASCII entry of Tag holds.
std::optional<TExifDate> DateIn(const TTiff& T, std::uint32_t Ifd, std::uint32_t Tag) {
  std::uint32_t Type, Count, Offset;
  std::size_t ValueAt;
  if (!FindEntry(T, Ifd, Tag, Type, Count, ValueAt) || Type != 2 || Count < 19 || !T.U32(ValueAt, Offset) ||
      Offset > T.Size || T.Size - Offset < 19)
    return std::nullopt;
  const char* S = reinterpret_cast<const char*>(T.Data + Offset);
  const auto Number = [S](int At, int Digits, int& V) {
    V = 0;
    for (int I = 0; I < Digits; ++I) {
      if (S[At + I] < '0' || S[At + I] > '9') return false;
      V = V * 10 + (S[At + I] - '0');
    }
    return true;
  };
  TExifDate D;
  if (!Number(0, 4, D.Year) || S[4] != ':' || !Number(5, 2, D.Month) || S[7] != ':' || !Number(8, 2, D.Day) ||
      !Number(11, 2, D.Hour) || S[13] != ':' || !Number(14, 2, D.Minute) || S[16] != ':' || !Number(17, 2, D.Second))
    return std::nullopt;
  // Cameras without a set clock write zeros or blanks: no date.
  if (D.Year < 1800 || D.Month < 1 || D.Month > 12 || D.Day < 1 || D.Day > 31 || D.Hour > 23 || D.Minute > 59 ||
      D.Second > 60)
    return std::nullopt;
  return D;
}

}  // namespace

int ExifOrientation(std::span<const std::uint8_t> Jpeg) {
  const auto Block = ExifBlock(Jpeg);
  return Block.empty() ? 1 : OrientationIn(Block.data(), Block.size());
}

std::optional<TExifDate> ExifDateTaken(std::span<const std::uint8_t> Jpeg) {
  TTiff T{};
  std::uint32_t Ifd, Type, Count, SubIfd;
  std::size_t ValueAt;
  if (!OpenTiff(ExifBlock(Jpeg), T, Ifd)) return std::nullopt;
  constexpr std::uint32_t kExifIfdTag = 0x8769, kDateTimeOriginal = 0x9003, kDateTime = 0x0132, kLong = 4;
  if (FindEntry(T, Ifd, kExifIfdTag, Type, Count, ValueAt) && Type == kLong && Count == 1 && T.U32(ValueAt, SubIfd))
    if (auto D = DateIn(T, SubIfd, kDateTimeOriginal)) return D;
  // Without the original's, the file's last change as the camera wrote it.
  return DateIn(T, Ifd, kDateTime);
}

int ExifBlockOrientation(std::span<const std::uint8_t> Block) {
  if (Block.size() >= 6 && std::memcmp(Block.data(), "Exif\0\0", 6) == 0) Block = Block.subspan(6);
  return OrientationIn(Block.data(), Block.size());
}

namespace {

// Where the upright picture's pixel (X, Y) lies in the stored W x H picture.
[[gnu::always_inline]] inline void StoredPoint(int Orientation, int W, int H, int X, int Y, int& SX,
                                               int& SY) {
  SX = X, SY = Y;
  switch (Orientation) {
    case 2: SX = W - 1 - X; break;
    case 3: SX = W - 1 - X; SY = H - 1 - Y; break;
    case 4: SY = H - 1 - Y; break;
    case 5: SX = Y; SY = X; break;
    case 6: SX = Y; SY = H - 1 - X; break;
    case 7: SX = W - 1 - Y; SY = H - 1 - X; break;
    case 8: SX = W - 1 - Y; SY = X; break;
  }
}

}  // namespace

TBitmap ApplyOrientation(const TBitmap& Stored, int Orientation) {
  if (Orientation < 2 || Orientation > 8 || Stored.Empty()) return Stored;
  const int W = Stored.Width(), H = Stored.Height();
  const bool Swap = SwapsAxes(Orientation);
  TBitmap Out = TBitmap::ForOverwrite(Swap ? H : W, Swap ? W : H);
  const int OW = Out.Width(), OH = Out.Height();
  for (int Y = 0; Y < OH; ++Y) {
    TPixel* Dst = Out.ScanLine(Y);
    for (int X = 0; X < OW; ++X) {
      int SX, SY;
      StoredPoint(Orientation, W, H, X, Y, SX, SY);
      Dst[X] = Stored.Pixel(SX, SY);
    }
  }
  return Out;
}

TRect StoredRect(const TRect& R, int Orientation, int W, int H) {
  int AX, AY, BX, BY;
  StoredPoint(Orientation, W, H, R.Left, R.Top, AX, AY);
  StoredPoint(Orientation, W, H, R.Right - 1, R.Bottom - 1, BX, BY);
  return TRect{std::min(AX, BX), std::min(AY, BY), std::max(AX, BX) + 1, std::max(AY, BY) + 1};
}

