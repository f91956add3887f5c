#include "graphics/Exif.h"

#include <algorithm>
#include <cstring>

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

// The body (after "Exif\0\0") of the first Exif APP1 segment before the first scan.
std::span<const std::uint8_t> ExifBody(std::span<const std::uint8_t> Jpeg) {
  const std::uint8_t* D = Jpeg.data();
  const std::size_t Size = Jpeg.size();
  if (Size < 4 || D[0] != 0xFF || D[1] != 0xD8) return {};
  std::size_t P = 2;
  while (P + 4 <= Size) {
    if (D[P] != 0xFF) return {};
    const std::uint8_t Marker = D[P + 1];
    if (Marker == 0xFF) {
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

// The entry of Tag in the IFD at Ifd: its type, count and value field's position.
bool FindEntry(const TTiff& T, std::uint32_t Ifd, std::uint32_t Tag, std::uint32_t& Type, std::uint32_t& N,
               std::size_t& ValueAt) {
  std::uint32_t Count;
  if (!T.U16(Ifd, Count) || 12 * std::size_t(Count) > T.Size - Ifd - 2) return false;
  for (std::uint32_t I = 0; I < Count; ++I) {
    const std::size_t Entry = std::size_t(Ifd) + 2 + 12 * std::size_t(I);
    std::uint32_t EntryTag;
    if (!T.U16(Entry, EntryTag) || !T.U16(Entry + 2, Type) || !T.U32(Entry + 4, N)) return false;
    if (EntryTag != Tag) continue;
    ValueAt = Entry + 8;
    return true;
  }
  return false;
}

}  // namespace

int ExifOrientation(std::span<const std::uint8_t> Jpeg) {
  const std::uint8_t* D = Jpeg.data();
  const std::size_t Size = Jpeg.size();
  if (Size < 4 || D[0] != 0xFF || D[1] != 0xD8) return 1;
  std::size_t P = 2;
  // The segments before the first scan; the Exif block is the first APP1 that says so.
  while (P + 4 <= Size) {
    if (D[P] != 0xFF) return 1;
    const std::uint8_t Marker = D[P + 1];
    if (Marker == 0xFF) {  // fill byte
      ++P;
      continue;
    }
    if (Marker == 0xDA || Marker == 0xD9) return 1;
    if ((Marker >= 0xD0 && Marker <= 0xD7) || Marker == 0x01) {
      P += 2;
      continue;
    }
    const std::size_t Length = std::size_t(D[P + 2] << 8 | D[P + 3]);
    if (Length < 2 || Length > Size - P - 2) return 1;
    const std::uint8_t* Body = D + P + 4;
    const std::size_t BodySize = Length - 2;
    if (Marker == 0xE1 && BodySize >= 6 && std::memcmp(Body, "Exif\0\0", 6) == 0)
      return OrientationIn(Body + 6, BodySize - 6);
    P += 2 + Length;
  }
  return 1;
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

std::string ExifDateTimeOriginal(std::span<const std::uint8_t> Jpeg) {
  const auto Body = ExifBody(Jpeg);
  if (Body.size() < 8) return {};
  TTiff T{Body.data(), Body.size(), false};
  if (Body[0] == 'M' && Body[1] == 'M')
    T.BigEndian = true;
  else if (!(Body[0] == 'I' && Body[1] == 'I'))
    return {};
  std::uint32_t Magic, Ifd, Type, N, ExifIfd, Offset;
  std::size_t At;
  if (!T.U16(2, Magic) || Magic != 42 || !T.U32(4, Ifd)) return {};
  // IFD0 points to the Exif IFD, which holds the date; no other offset is followed.
  if (!FindEntry(T, Ifd, 0x8769, Type, N, At) || !T.U32(At, ExifIfd)) return {};
  if (!FindEntry(T, ExifIfd, 0x9003, Type, N, At) || Type != 2 || N < 20 || !T.U32(At, Offset)) return {};
  if (Offset > T.Size || T.Size - Offset < 19) return {};
  std::string Date(reinterpret_cast<const char*>(T.Data) + Offset, 19);
  // "YYYY:MM:DD HH:MM:SS"; blanks or anything else mean no date.
  for (std::size_t I = 0; I < Date.size(); ++I) {
    const bool Digit = Date[I] >= '0' && Date[I] <= '9';
    const char Sep = I == 4 || I == 7 ? ':' : I == 10 ? ' ' : I == 13 || I == 16 ? ':' : 0;
    if (Sep ? Date[I] != Sep : !Digit) return {};
  }
  return Date;
}
