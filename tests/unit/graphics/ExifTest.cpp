// Exif orientation: the eight orientations in both byte orders turn the picture upright
// everywhere it is shown; malformed Exif blocks leave it as stored.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/Compositor.h"
#include "graphics/Exif.h"
#include "graphics/JPEGImage.h"
#include "tests/support/Bytes.h"
#include "tests/support/SyntheticJpeg.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

constexpr TPixel Red = PixelRGB(255, 0, 0), Green = PixelRGB(0, 255, 0),
                 Blue = PixelRGB(0, 0, 255), White = PixelRGB(255, 255, 255);

// Four flat quadrants, stored top-left red, top-right green, bottom-left blue, bottom-right
// white: large enough blocks that JPEG keeps each corner's colour.
TBytes QuadrantJpeg(int W, int H) {
  return SyntheticJpeg(W, H, [&](int Y, std::uint8_t* Row) {
    for (int X = 0; X < W; ++X) {
      const TPixel P = Y < H / 2 ? (X < W / 2 ? Red : Green) : (X < W / 2 ? Blue : White);
      Row[std::size_t(X) * 3] = std::uint8_t(P >> 16);
      Row[std::size_t(X) * 3 + 1] = std::uint8_t(P >> 8);
      Row[std::size_t(X) * 3 + 2] = std::uint8_t(P);
    }
  }, {.Quality = 95});
}

// The TIFF body of an Exif block: IFD0 with an unrelated tag and then Orientation, and an IFD1
// (the thumbnail's) that says 3, which must not count.
TBytes Tiff(int Orientation, bool Big, std::uint32_t Type = 3, std::uint32_t Count = 1) {
  TBytes B = {std::uint8_t(Big ? 'M' : 'I'), std::uint8_t(Big ? 'M' : 'I')};
  Put16(B, 42, Big);
  Put32(B, 8, Big);
  Put16(B, 2, Big);
  Put16(B, 0x010F, Big), Put16(B, 2, Big), Put32(B, 4, Big), Put32(B, 0x41424300, Big);  // Make
  Put16(B, 0x0112, Big), Put16(B, Type, Big), Put32(B, Count, Big);
  Put16(B, std::uint32_t(Orientation), Big), Put16(B, 0, Big);
  Put32(B, 38, Big);  // next IFD: the thumbnail's
  Put16(B, 1, Big);
  Put16(B, 0x0112, Big), Put16(B, 3, Big), Put32(B, 1, Big), Put16(B, 3, Big), Put16(B, 0, Big);
  Put32(B, 0, Big);
  return B;
}

// Jpeg with an APP1 segment holding Body (after "Exif\0\0" unless Raw) right after SOI; the
// segment's length field may be given wrong on purpose.
TBytes WithApp1(const TBytes& Jpeg, const TBytes& Body, bool Raw = false, int LengthDelta = 0) {
  // Appended byte by byte: GCC 12 warns falsely about vector::insert here.
  const std::string Signature = Raw ? "" : std::string("Exif\0\0", 6);
  const int Length = int(Signature.size() + Body.size()) + 2 + LengthDelta;
  TBytes Out = {0xFF, 0xD8, 0xFF, 0xE1, std::uint8_t(Length >> 8), std::uint8_t(Length)};
  for (char C : Signature) Out.push_back(std::uint8_t(C));
  for (std::uint8_t B : Body) Out.push_back(B);
  for (std::size_t I = 2; I < Jpeg.size(); ++I) Out.push_back(Jpeg[I]);
  return Out;
}

bool Near(TPixel A, TPixel B) {
  for (int S = 0; S < 24; S += 8)
    if (std::abs(int(A >> S & 0xFF) - int(B >> S & 0xFF)) > 24) return false;
  return true;
}

// The corner colours (top-left, top-right, bottom-left, bottom-right) each orientation shows,
// from the tag's definition of where the stored 0th row and 0th column go.
struct TCorners {
  TPixel TL, TR, BL, BR;
};
const TCorners Shown[9] = {
    {},
    {Red, Green, Blue, White},  // 1: row 0 top, column 0 left
    {Green, Red, White, Blue},  // 2: row 0 top, column 0 right
    {White, Blue, Green, Red},  // 3: row 0 bottom, column 0 right
    {Blue, White, Red, Green},  // 4: row 0 bottom, column 0 left
    {Red, Blue, Green, White},  // 5: row 0 left, column 0 top
    {Blue, Red, White, Green},  // 6: row 0 right, column 0 top
    {White, Green, Blue, Red},  // 7: row 0 right, column 0 bottom
    {Green, White, Red, Blue},  // 8: row 0 left, column 0 bottom
};

void ExpectCorners(const TBitmap& B, const TCorners& C, const std::string& What) {
  const int W = B.Width() - 1, H = B.Height() - 1;
  EXPECT_TRUE(Near(B.Pixel(1, 1), C.TL)) << What << " top-left " << std::hex << B.Pixel(1, 1);
  EXPECT_TRUE(Near(B.Pixel(W - 1, 1), C.TR)) << What << " top-right";
  EXPECT_TRUE(Near(B.Pixel(1, H - 1), C.BL)) << What << " bottom-left";
  EXPECT_TRUE(Near(B.Pixel(W - 1, H - 1), C.BR)) << What << " bottom-right";
}

TEST(Exif, EachOrientationInBothByteOrdersShowsUpright) {
  const TBytes Plain = QuadrantJpeg(64, 32);
  for (const bool Big : {false, true})
    for (int O = 1; O <= 8; ++O) {
      const std::string What = std::string(Big ? "MM" : "II") + " orientation " + std::to_string(O);
      const TBytes File = WithApp1(Plain, Tiff(O, Big));
      EXPECT_EQ(ExifOrientation(File), O) << What;
      TJPEGImage Jpeg;
      Jpeg.LoadFromStream(File);
      const bool Swap = O >= 5;
      EXPECT_EQ(Jpeg.Width(), Swap ? 32 : 64) << What;
      EXPECT_EQ(Jpeg.Height(), Swap ? 64 : 32) << What;
      ExpectCorners(Jpeg.Bitmap(), Shown[O], What + " full size");
      // Reduced through DCT scaling and stretched, then turned: the same corners.
      TPictureView View;
      View.SetViewSize(Swap ? 8 : 16, Swap ? 16 : 8);
      View.SetStretch(true);
      View.ShowPicture(Jpeg);
      ExpectCorners(View.ViewImage().Image, Shown[O], What + " reduced");
      // And the full size made later from the pending picture is turned as well.
      ExpectCorners(View.DisplayBitmap(), Shown[O], What + " made later");
    }
}

TEST(Exif, MalformedBlocksLeaveThePictureAsStored) {
  const TBytes Plain = QuadrantJpeg(16, 16);
  TBytes Cut = Tiff(6, false);
  Cut.resize(20);  // the IFD's entries end inside the segment's end
  TBytes FarIfd = Tiff(6, true);
  FarIfd[4] = 0x7F;  // IFD0 offset beyond the segment
  TBytes HugeCount = Tiff(6, false);
  HugeCount[8] = HugeCount[9] = 0xFF;  // 65535 entries
  TBytes SelfLoop = Tiff(6, false);
  SelfLoop[4] = 0;  // IFD0 at offset 0: the header read as an IFD
  TBytes BadMagic = Tiff(6, false);
  BadMagic[2] = 43;
  TBytes BadOrder = Tiff(6, false);
  BadOrder[0] = 'X';
  struct {
    const char* What;
    TBytes File;
  } Cases[] = {
      {"no Exif block", Plain},
      {"truncated IFD", WithApp1(Plain, Cut)},
      {"IFD beyond the segment", WithApp1(Plain, FarIfd)},
      {"entry count beyond the segment", WithApp1(Plain, HugeCount)},
      {"IFD at the header", WithApp1(Plain, SelfLoop)},
      {"wrong TIFF magic", WithApp1(Plain, BadMagic)},
      {"unknown byte order", WithApp1(Plain, BadOrder)},
      {"orientation 0", WithApp1(Plain, Tiff(0, false))},
      {"orientation 9", WithApp1(Plain, Tiff(9, true))},
      {"orientation as LONG", WithApp1(Plain, Tiff(6, false, 4))},
      {"orientation with two values", WithApp1(Plain, Tiff(6, false, 3, 2))},
      {"not Exif", WithApp1(Plain, Tiff(6, false), true)},
      {"segment length past the file", WithApp1(Plain, Tiff(6, false), false, 4000)},
      {"segment length below 2", WithApp1(Plain, Tiff(6, false), false, -100)},
      {"empty Exif body", WithApp1(Plain, {})},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(ExifOrientation(C.File), 1) << C.What;
    // Cut anywhere, the block is still never read beyond the data (the sanitizer builds check).
    for (std::size_t N = 0; N < std::min<std::size_t>(C.File.size(), 80); ++N)
      EXPECT_GE(ExifOrientation(std::span(C.File.data(), N)), 1);
  }
  // The thumbnail IFD alone never counts: without Orientation in IFD0 the picture is as stored.
  TBytes ThumbnailOnly = Tiff(6, false);
  ThumbnailOnly[24] = 0x13;  // IFD0's Orientation tag becomes 0x0113
  EXPECT_EQ(ExifOrientation(WithApp1(Plain, ThumbnailOnly)), 1);
  // A file whose Exif block is malformed still decodes as stored.
  TJPEGImage Jpeg;
  Jpeg.LoadFromStream(WithApp1(Plain, FarIfd));
  ExpectCorners(Jpeg.Bitmap(), Shown[1], "malformed");
}

// A window of the upright picture is decoded from the stored picture's StoredRect: turned, that
// rectangle must give exactly the window's pixels.
TEST(Exif, StoredRectHoldsJustTheUprightWindow) {
  const int W = 5, H = 3;
  TBitmap Stored(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Stored.Pixel(X, Y) = TPixel(Y * W + X);
  const TRect Windows[] = {{0, 0, 1, 1}, {1, 0, 3, 2}, {0, 1, 2, 3}, {2, 1, 3, 3}};
  for (int O = 1; O <= 8; ++O) {
    const TBitmap Upright = ApplyOrientation(Stored, O);
    for (const TRect& R : Windows) {
      const TRect S = StoredRect(R, O, W, H);
      TBitmap Part(S.Width(), S.Height());
      for (int Y = 0; Y < S.Height(); ++Y)
        for (int X = 0; X < S.Width(); ++X) Part.Pixel(X, Y) = Stored.Pixel(S.Left + X, S.Top + Y);
      const TBitmap Turned = ApplyOrientation(Part, O);
      ASSERT_EQ(Turned.Width(), R.Width()) << "orientation " << O;
      ASSERT_EQ(Turned.Height(), R.Height()) << "orientation " << O;
      for (int Y = 0; Y < R.Height(); ++Y)
        for (int X = 0; X < R.Width(); ++X)
          EXPECT_EQ(Turned.Pixel(X, Y), Upright.Pixel(R.Left + X, R.Top + Y))
              << "orientation " << O << " at " << X << "," << Y;
    }
  }
}

}  // namespace

namespace {

// A TIFF body with DateTime in IFD0 and DateTimeOriginal in the Exif IFD, each when given.
TBytes DateTiff(const std::string& Original, const std::string& Changed, bool Big) {
  const int Entries = int(!Changed.empty()) + int(!Original.empty());
  const std::uint32_t Ifd0End = 8 + 2 + 12 * Entries + 4, SubIfd = Ifd0End, SubEnd = SubIfd + 2 + 12 + 4;
  const std::uint32_t ChangedAt = SubEnd, OriginalAt = SubEnd + 20;
  TBytes B = {std::uint8_t(Big ? 'M' : 'I'), std::uint8_t(Big ? 'M' : 'I')};
  Put16(B, 42, Big);
  Put32(B, 8, Big);
  Put16(B, std::uint32_t(Entries), Big);
  if (!Changed.empty()) Put16(B, 0x0132, Big), Put16(B, 2, Big), Put32(B, 20, Big), Put32(B, ChangedAt, Big);
  if (!Original.empty()) Put16(B, 0x8769, Big), Put16(B, 4, Big), Put32(B, 1, Big), Put32(B, SubIfd, Big);
  Put32(B, 0, Big);
  Put16(B, 1, Big);
  Put16(B, 0x9003, Big), Put16(B, 2, Big), Put32(B, 20, Big), Put32(B, OriginalAt, Big);
  Put32(B, 0, Big);
  for (const std::string& Text : {Changed, Original}) {
    std::string Field = Text;
    Field.resize(20, '\0');
    for (char C : Field) B.push_back(std::uint8_t(C));
  }
  return B;
}

}  // namespace

// The date a photo was taken: the original's, else the file's as the camera wrote it; none
// for a missing, blank or malformed one, or without Exif.
TEST(Exif, TheDateTakenIsTheOriginalsElseTheCamerasLast) {
  const TBytes Plain = QuadrantJpeg(16, 16);
  const struct {
    const char* Name;
    std::string Original, Changed;
    std::optional<TExifDate> Date;
  } Cases[] = {
      {"original", "2019:07:14 18:05:09", "", TExifDate{2019, 7, 14, 18, 5, 9}},
      {"original before the last change", "2019:07:14 18:05:09", "2020:01:02 03:04:05",
       TExifDate{2019, 7, 14, 18, 5, 9}},
      {"only the last change", "", "2020:01:02 03:04:05", TExifDate{2020, 1, 2, 3, 4, 5}},
      {"a blank original", "    :  :     :  :  ", "2020:01:02 03:04:05", TExifDate{2020, 1, 2, 3, 4, 5}},
      {"zeros", "0000:00:00 00:00:00", "", std::nullopt},
      {"month 13", "2019:13:14 18:05:09", "", std::nullopt},
      {"dashes", "2019-07-14 18:05:09", "", std::nullopt},
      {"neither", "", "", std::nullopt},
  };
  for (const auto& C : Cases)
    for (bool Big : {false, true}) {
      EXPECT_EQ(ExifDateTaken(WithApp1(Plain, DateTiff(C.Original, C.Changed, Big))), C.Date) << C.Name << Big;
    }
  EXPECT_EQ(ExifDateTaken(Plain), std::nullopt);
  TBytes Cut = DateTiff("2019:07:14 18:05:09", "", false);
  Cut.resize(Cut.size() - 10);  // the text runs past the block
  EXPECT_EQ(ExifDateTaken(WithApp1(Plain, Cut)), std::nullopt);
  // The orientation is still read from the same block.
  EXPECT_EQ(ExifOrientation(WithApp1(Plain, Tiff(6, true))), 6);
}
