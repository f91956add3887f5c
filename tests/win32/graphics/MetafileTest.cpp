// The parts of the graphics layer that only Windows has: metafile playback by GDI and system
// colours from GetSysColor; and libjpeg's error exit in the 32-bit static build.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/JPEGImage.h"
#include "graphics/Metafile.h"
#include "graphics/SystemColors.h"
#include "rtl/SysUtils.h"
#include "tests/support/Bytes.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

void Record(TBytes& B, unsigned Function, std::initializer_list<unsigned> Params) {
  Put32(B, std::uint32_t(3 + Params.size()));
  Put16(B, Function);
  for (unsigned P : Params) Put16(B, P);
}

// A Windows metafile that fills (2, 1)-(6, 3) of a 10 x 5 window with red and paints nothing
// else. With Placeable, the 22-byte header gives the frame as 10 x 5 at 96 units per inch.
TBytes RedBoxMetafile(bool Placeable) {
  TBytes Body;
  Record(Body, 0x020B, {0, 0});                 // SetWindowOrg(y 0, x 0)
  Record(Body, 0x020C, {5, 10});                // SetWindowExt(y 5, x 10)
  Record(Body, 0x02FC, {0, 0x00FF, 0x0000, 0}); // CreateBrushIndirect(solid, red)
  Record(Body, 0x012D, {0});                    // SelectObject(brush)
  Record(Body, 0x02FA, {0, 1, 0, 0x00FF, 0});   // CreatePenIndirect(solid, 1 wide, red)
  Record(Body, 0x012D, {1});                    // SelectObject(pen)
  Record(Body, 0x041B, {3, 6, 1, 2});           // Rectangle(bottom, right, top, left)
  Record(Body, 0x0000, {});                     // end of file
  TBytes Header;
  Put16(Header, 1);                              // memory metafile
  Put16(Header, 9);                              // header size in words
  Put16(Header, 0x0300);
  Put32(Header, std::uint32_t((18 + Body.size()) / 2));
  Put16(Header, 2);                              // objects
  Put32(Header, 9);                              // largest record
  Put16(Header, 0);
  TBytes Out;
  if (Placeable) {
    Put32(Out, 0x9AC6CDD7u);
    Put16(Out, 0);
    for (unsigned V : {0u, 0u, 10u, 5u}) Put16(Out, V);
    Put16(Out, 96);
    Put32(Out, 0);
    std::uint16_t Sum = 0;
    for (std::size_t I = 0; I < 20; I += 2) Sum ^= std::uint16_t(Out[I] | Out[I + 1] << 8);
    Put16(Out, Sum);
  }
  Out.insert(Out.end(), Header.begin(), Header.end());
  Out.insert(Out.end(), Body.begin(), Body.end());
  return Out;
}

void ExpectRedBox(const TBitmap& B, int W, int H, TRect Box) {
  ASSERT_EQ(B.Width(), W);
  ASSERT_EQ(B.Height(), H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const bool Inside = X >= Box.Left && X < Box.Right && Y >= Box.Top && Y < Box.Bottom;
      EXPECT_EQ(B.Pixel(X, Y), Inside ? 0xFFFF0000u : kUnpainted) << X << "," << Y;
    }
}

TEST(Metafile, PlaceableAndPlainWmfPlayAtTheirOwnSizeLeavingTheRestUnpainted) {
  EXPECT_TRUE(CanPlayMetafiles());
  for (bool Placeable : {true, false}) {
    SCOPED_TRACE(Placeable ? "placeable" : "plain");
    const TBytes Data = RedBoxMetafile(Placeable);
    EXPECT_EQ(MetafileKindOf(Data), Placeable ? TMetafileKind::Placeable : TMetafileKind::Plain);
    ExpectRedBox(PlayMetafile(Data), 10, 5, Rect(2, 1, 6, 3));
  }
}

TEST(Metafile, EnhancedMetafilePlaysAtItsFrameSize) {
  // Recorded by GDI itself: a frame of 20 x 10 pixels (at 96 per inch), one blue box.
  HDC Ref = GetDC(nullptr);
  const RECT Frame{0, 0, MulDiv(20, 2540, 96), MulDiv(10, 2540, 96)};
  HDC Dc = CreateEnhMetaFileA(Ref, nullptr, &Frame, nullptr);
  ReleaseDC(nullptr, Ref);
  HBRUSH Brush = CreateSolidBrush(RGB(0, 0, 255));
  const RECT Box{4, 2, 9, 7};
  FillRect(Dc, &Box, Brush);
  DeleteObject(Brush);
  HENHMETAFILE Emf = CloseEnhMetaFile(Dc);
  TBytes Data(GetEnhMetaFileBits(Emf, 0, nullptr));
  GetEnhMetaFileBits(Emf, UINT(Data.size()), Data.data());
  DeleteEnhMetaFile(Emf);
  ASSERT_EQ(MetafileKindOf(Data), TMetafileKind::Enhanced);

  TMetafile M;
  M.LoadFromStream(Data);
  EXPECT_NEAR(M.Width(), 20, 1);
  EXPECT_NEAR(M.Height(), 10, 1);
  TBitmap Target(M.Width(), M.Height(), 0xFF00FF00u);
  Target.Canvas().Draw(0, 0, M);
  EXPECT_EQ(Target.Pixel(0, 0), 0xFF00FF00u);  // unpainted: the green beneath stays
  EXPECT_EQ(Target.Pixel(6, 4), 0xFF0000FFu);
}

TEST(Metafile, GarbageFailsClearly) {
  try {
    PlayMetafile(TBytes{1, 2, 3, 4, 5});
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Metafile is not valid");
  }
}

TEST(SystemColors, ComeFromGetSysColor) {
  for (int Index : {COLOR_BTNFACE, COLOR_WINDOW, COLOR_HIGHLIGHT, COLOR_3DDKSHADOW})
    EXPECT_EQ(ColorToRGB(TColor(0x80000000u | unsigned(Index))), TColor(GetSysColor(Index)));
}

TEST(JPEG, DamagedDataRaisesInsteadOfEndingTheProcess) {
  std::ifstream In(std::string(SS_FUZZ_CORPUS) + "/jpeg/corpus/baseline.jpg", std::ios::binary);
  TBytes Data{std::istreambuf_iterator<char>(In), {}};
  ASSERT_GT(Data.size(), 100u);
  const TBitmap Good = DecodeJPEG(Data);
  EXPECT_EQ(Good.Width(), 24);
  EXPECT_EQ(Good.Height(), 16);
  Data.resize(Data.size() / 2);
  try {
    DecodeJPEG(Data);
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Premature end of JPEG file");
  }
}

}  // namespace

TEST(Metafile, ARecordClaimingMoreThanTheDataFailsAtOnce) {
  // 32 bytes: the header and one record that claims 0x80000000 words (2^32 bytes, 0 in 32 bits).
  TBytes Data;
  Put16(Data, 1);
  Put16(Data, 9);
  Put16(Data, 0x0300);
  Put32(Data, 16);
  Put16(Data, 0);
  Put32(Data, 0x80000000u);
  Put16(Data, 0);
  Put32(Data, 0x80000000u);
  Put16(Data, 0x0201);
  for (int I = 0; I < 4; ++I) Put16(Data, 0);
  ASSERT_EQ(Data.size(), 32u);
  try {
    PlayMetafile(Data);
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Metafile is not valid");
  }
}

TEST(Metafile, AHugeBusyMetafileIsDrawnNoLargerThanWhatIsShownAndNotForLong) {
  // An 8000 x 8000 frame and 3000 rectangles over all of it.
  HDC Ref = GetDC(nullptr);
  const RECT Frame{0, 0, MulDiv(8000, 2540, 96), MulDiv(8000, 2540, 96)};
  HDC Dc = CreateEnhMetaFileA(Ref, nullptr, &Frame, nullptr);
  ReleaseDC(nullptr, Ref);
  for (int I = 0; I < 3000; ++I) Rectangle(Dc, 0, 0, 8000, 8000);
  HENHMETAFILE Emf = CloseEnhMetaFile(Dc);
  TBytes Data(GetEnhMetaFileBits(Emf, 0, nullptr));
  GetEnhMetaFileBits(Emf, UINT(Data.size()), Data.data());
  DeleteEnhMetaFile(Emf);

  SetMetafileShownSize(1024, 768);
  const DWORD Start = GetTickCount();
  try {
    const TBitmap B = PlayMetafile(Data);
    EXPECT_LE(B.Width(), 1024);
    EXPECT_LE(B.Height(), 768);
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Metafile takes too long to draw");
  }
  // Not a speed target: the bound on playback, with room for a slow machine.
  EXPECT_LT(GetTickCount() - Start, 3000u);
  SetMetafileShownSize(0, 0);
}
