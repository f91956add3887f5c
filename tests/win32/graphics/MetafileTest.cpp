// The parts of the graphics layer that only Windows has: metafile playback by GDI and system
// colours from GetSysColor; and libjpeg's error exit in the 32-bit static build.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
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

// Writes one metafile record, whose size counts 16-bit words and includes the two words of the
// size itself and the one of the function. SetWindowOrg with two parameters is thus 3 + 2 = 5
// words, 10 bytes. The parameters go in file order, which is the reverse of the GDI call's.
void Record(TBytes& B, unsigned Function, std::initializer_list<unsigned> Params) {
  Put32(B, std::uint32_t(3 + Params.size()));
  Put16(B, Function);
  for (unsigned P : Params) Put16(B, P);
}

// A Windows metafile that fills (2, 1)-(6, 3) of a 10 x 5 window with red and paints nothing
// else. With Placeable, the 22-byte header gives the frame as 10 x 5 at 96 units per inch.
TBytes RedBoxMetafile(bool Placeable) {
  // The body is built before the header because the header states the size of both.
  TBytes Body;
  Record(Body, 0x020B, {0, 0});                 // SetWindowOrg(y 0, x 0)
  Record(Body, 0x020C, {5, 10});                // SetWindowExt(y 5, x 10)
  // Created objects take the lowest free slot, so the brush becomes 0 and the pen below 1; the
  // SelectObject records refer to them by these numbers, and changing the order of creation would
  // swap them. The colour is split low word first: 0x00FF, 0x0000 is red.
  Record(Body, 0x02FC, {0, 0x00FF, 0x0000, 0}); // CreateBrushIndirect(solid, red)
  Record(Body, 0x012D, {0});                    // SelectObject(brush)
  Record(Body, 0x02FA, {0, 1, 0, 0x00FF, 0});   // CreatePenIndirect(solid, 1 wide, red)
  Record(Body, 0x012D, {1});                    // SelectObject(pen)
  // GDI leaves out the right and bottom edges, so this paints x 2 to 5 and y 1 to 2. Pen and brush
  // are both red, so outline and inside look the same.
  Record(Body, 0x041B, {3, 6, 1, 2});           // Rectangle(bottom, right, top, left)
  Record(Body, 0x0000, {});                     // end of file
  TBytes Header;
  Put16(Header, 1);                              // memory metafile
  Put16(Header, 9);                              // header size in words
  Put16(Header, 0x0300);
  // Counted in words and without the placeable header: the body is 86 bytes, so (18 + 86) / 2 =
  // 52.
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
    // The checksum is the XOR of the ten little-endian words before it, so it must be computed
    // after all of them are written and before it is appended itself.
    for (std::size_t I = 0; I < 20; I += 2) Sum ^= std::uint16_t(Out[I] | Out[I + 1] << 8);
    Put16(Out, Sum);
  }
  Out.insert(Out.end(), Header.begin(), Header.end());
  Out.insert(Out.end(), Body.begin(), Body.end());
  return Out;
}

void ExpectRedBox(const TBitmap& B, int W, int H, TRect Box) {
  // The size is asserted first so that the loops cannot ask for pixels outside the bitmap. A
  // failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(B.Width(), W);
  ASSERT_EQ(B.Height(), H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // Half-open like GDI's own rectangles: for Rect(2, 1, 6, 3) in a 10 x 5 bitmap 8 pixels must
      // be red and the other 42 unpainted.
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
    // Both forms must give 10 x 5, though the plain one has no frame and states that size only in
    // its SetWindowExt record.
    ExpectRedBox(PlayMetafile(Data), 10, 5, Rect(2, 1, 6, 3));
  }
}

TEST(Metafile, EnhancedMetafilePlaysAtItsFrameSize) {
  // Recorded by GDI itself: a frame of 20 x 10 pixels (at 96 per inch), one blue box.
  HDC Ref = GetDC(nullptr);
  // The frame is in hundredths of a millimetre, 2540 to the inch: 20 pixels become 529 and 10
  // become 265 after rounding. This rounding is why the size is checked below with a tolerance of
  // one pixel.
  const RECT Frame{0, 0, MulDiv(20, 2540, 96), MulDiv(10, 2540, 96)};
  HDC Dc = CreateEnhMetaFileA(Ref, nullptr, &Frame, nullptr);
  ReleaseDC(nullptr, Ref);
  HBRUSH Brush = CreateSolidBrush(RGB(0, 0, 255));
  const RECT Box{4, 2, 9, 7};
  FillRect(Dc, &Box, Brush);
  DeleteObject(Brush);
  HENHMETAFILE Emf = CloseEnhMetaFile(Dc);
  // The first call, without a buffer, returns the size that the vector is created with; the second
  // copies the bytes. After that the handle can be deleted, as Data holds its own copy.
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
  // The box covers x 4 to 8 and y 2 to 6, so (6, 4) lies inside it and (0, 0) outside. Pixels have
  // red in the high colour byte, unlike GDI's colour values, so a mix-up of the two orders would
  // show here as red.
  EXPECT_EQ(Target.Pixel(6, 4), 0xFF0000FFu);
}

TEST(Metafile, GarbageFailsClearly) {
  try {
    // Five bytes are too few even for the 18-byte header of a plain metafile.
    PlayMetafile(TBytes{1, 2, 3, 4, 5});
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Metafile is not valid");
  }
}

// A W x H enhanced metafile of what Draw records with GDI itself.
TBytes Recorded(int W, int H, const std::function<void(HDC)>& Draw) {
  HDC Ref = GetDC(nullptr);
  const RECT Frame{0, 0, MulDiv(W, 2540, 96), MulDiv(H, 2540, 96)};
  HDC Dc = CreateEnhMetaFileA(Ref, nullptr, &Frame, nullptr);
  ReleaseDC(nullptr, Ref);
  // Draw must select another object before it deletes one of its own, since GDI does not delete a
  // pen, brush or font that is still selected.
  Draw(Dc);
  HENHMETAFILE Emf = CloseEnhMetaFile(Dc);
  TBytes Data(GetEnhMetaFileBits(Emf, 0, nullptr));
  GetEnhMetaFileBits(Emf, UINT(Data.size()), Data.data());
  DeleteEnhMetaFile(Emf);
  return Data;
}

// The metafile played over white and over black at its own size, each pixel painted where both
// agree: how the painted pixels are told apart for any record.
TBitmap PlayedOverWhiteAndBlack(const TBytes& Data) {
  HENHMETAFILE Emf = SetEnhMetaFileBits(UINT(Data.size()), Data.data());
  ENHMETAHEADER Header;
  GetEnhMetaFileHeader(Emf, sizeof Header, &Header);
  // Turns the frame back into pixels, the inverse of Recorded: 64 pixels were stored as 1693, and
  // 1693 * 96 / 2540 rounds to 64 again.
  const int W = MulDiv(Header.rclFrame.right - Header.rclFrame.left, 96, 2540);
  const int H = MulDiv(Header.rclFrame.bottom - Header.rclFrame.top, 96, 2540);
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = W;
  // A negative height puts the top row first, so pixel (X, Y) is at Y * W + X; 32-bit rows need no
  // padding.
  Info.bmiHeader.biHeight = -H;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  std::uint32_t* Bits[2];
  HDC Dc[2];
  HBITMAP Bitmap[2];
  const RECT Area{0, 0, W, H};
  for (int I = 0; I < 2; ++I) {
    Dc[I] = CreateCompatibleDC(nullptr);
    Bitmap[I] = CreateDIBSection(Dc[I], &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits[I]), nullptr, 0);
    SelectObject(Dc[I], Bitmap[I]);
    std::memset(Bits[I], I == 0 ? 0xFF : 0x00, std::size_t(W) * H * 4);
    PlayEnhMetaFile(Dc[I], Emf, &Area);
  }
  // GDI may batch its drawing, so it has to be flushed before the bitmap memory is read directly.
  GdiFlush();
  TBitmap Out(W, H, kUnpainted);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const std::uint32_t A = Bits[0][Y * W + X], B = Bits[1][Y * W + X];
      // An untouched pixel is 0xFFFFFF in one bitmap and 0 in the other, while one painted solid
      // blue is equal in both. The top byte is masked out because GDI does not keep a meaningful
      // alpha there. A pixel blended or combined with its background differs and so stays
      // unpainted.
      if (((A ^ B) & 0xFFFFFF) == 0) Out.Pixel(X, Y) = (A & 0xFFFFFF) | kOpaque;
    }
  for (int I = 0; I < 2; ++I) {
    // The DC goes first, because a bitmap still selected into one cannot be deleted. The bitmap
    // owns the memory behind Bits, so this must follow the comparison.
    DeleteDC(Dc[I]);
    DeleteObject(Bitmap[I]);
  }
  DeleteEnhMetaFile(Emf);
  return Out;
}

// An 8 x 8 bitmap of BitCount 24 or 32 (whose top bytes are Top) stretched over (4, 4)-(44, 34).
void StretchedBitmap(HDC Dc, int BitCount, std::uint8_t Top, DWORD Rop = SRCCOPY) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = 8;
  Info.bmiHeader.biHeight = 8;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = WORD(BitCount);
  Info.bmiHeader.biCompression = BI_RGB;
  // Large enough for either depth. A 24-bit row of 8 pixels is 24 bytes, already a multiple of 4,
  // so the pixels can be filled in one run without row padding.
  std::vector<std::uint8_t> Pixels(8 * 8 * 4);
  const int Step = BitCount / 8;
  for (int I = 0; I < 64; ++I) {
    Pixels[std::size_t(I * Step)] = std::uint8_t(90);
    Pixels[std::size_t(I * Step + 1)] = std::uint8_t(I * 4);
    Pixels[std::size_t(I * Step + 2)] = std::uint8_t(255 - I * 3);
    if (Step == 4) Pixels[std::size_t(I * Step + 3)] = Top;
  }
  StretchDIBits(Dc, 4, 4, 40, 30, 0, 0, 8, 8, Pixels.data(), &Info, DIB_RGB_COLORS, Rop);
}

void Text(HDC Dc, int Quality) {
  // A negative Quality creates no font and leaves the DC's default one in use.
  HFONT Font = Quality < 0 ? nullptr
                           : CreateFontA(28, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, DWORD(Quality), 0, "Arial");
  if (Font) SelectObject(Dc, Font);
  SetBkMode(Dc, TRANSPARENT);
  SetTextColor(Dc, RGB(200, 30, 40));
  TextOutA(Dc, 2, 2, "Ag", 2);
  SelectObject(Dc, GetStockObject(SYSTEM_FONT));
  if (Font) DeleteObject(Font);
}

void Gradient(HDC Dc, COLOR16 Alpha) {
  // Channels are 16 bits wide with the usual 8-bit value in the high byte, so 0xFF00 is full
  // strength. The fill runs from red at the left to green at the right.
  TRIVERTEX V[2] = {{0, 0, 0xFF00, 0, 0, Alpha}, {40, 30, 0, 0xFF00, 0, Alpha}};
  GRADIENT_RECT R{0, 1};
  GdiGradientFill(Dc, V, 2, &R, 1, GRADIENT_FILL_RECT_H);
}

TEST(Metafile, OnePlaybackWhereItTellsThePaintedPixelsAndTheSamePixelsAsTwo) {
  const struct {
    const char* Name;
    std::function<void(HDC)> Draw;
    std::uint64_t Playbacks;
  } Cases[] = {
      {"shapes and lines", [](HDC Dc) {
         // White here and the black line below equal the two backgrounds of the expected image, so
         // these pixels cannot be recognised as painted by their colour alone.
         HBRUSH Brush = CreateSolidBrush(RGB(255, 255, 255));
         const RECT Box{3, 3, 30, 20};
         FillRect(Dc, &Box, Brush);
         DeleteObject(Brush);
         HPEN Pen = CreatePen(PS_DASH, 1, RGB(0, 0, 255));
         SelectObject(Dc, Pen);
         SetBkMode(Dc, TRANSPARENT);
         Ellipse(Dc, 10, 5, 60, 40);
         Pie(Dc, 0, 0, 30, 30, 0, 0, 30, 0);
         SelectObject(Dc, GetStockObject(BLACK_PEN));
         DeleteObject(Pen);
         MoveToEx(Dc, 0, 47, nullptr);
         LineTo(Dc, 63, 0);
         for (int I = 0; I < 20; ++I) SetPixelV(Dc, I, 40, RGB(I, 2 * I, 3 * I));
       }, 1},
      {"hatched brush over a transparent background", [](HDC Dc) {
         HBRUSH Brush = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 99, 0));
         SelectObject(Dc, Brush);
         // Leaves the gaps between the hatch lines unpainted; an opaque background would fill
         // them.
         SetBkMode(Dc, TRANSPARENT);
         Rectangle(Dc, 0, 0, 50, 40);
         SelectObject(Dc, GetStockObject(WHITE_BRUSH));
         DeleteObject(Brush);
       }, 1},
      {"text in the default font", [](HDC Dc) { Text(Dc, -1); }, 1},
      {"text in a font never smoothed", [](HDC Dc) { Text(Dc, NONANTIALIASED_QUALITY); }, 1},
      {"text in a smoothed font", [](HDC Dc) { Text(Dc, ANTIALIASED_QUALITY); }, 2},
      {"24-bit bitmap", [](HDC Dc) { StretchedBitmap(Dc, 24, 0); }, 1},
      {"32-bit bitmap, top bytes 0", [](HDC Dc) { StretchedBitmap(Dc, 32, 0); }, 1},
      {"32-bit bitmap, top bytes 0xFF", [](HDC Dc) { StretchedBitmap(Dc, 32, 0xFF); }, 2},
      {"bitmap anded with the target", [](HDC Dc) { StretchedBitmap(Dc, 24, 0, SRCAND); }, 2},
      {"gradient without alpha", [](HDC Dc) { Gradient(Dc, 0); }, 1},
      {"gradient with alpha", [](HDC Dc) { Gradient(Dc, 0xFF00); }, 2},
      {"pen xored with the target", [](HDC Dc) {
         // The mode also applies to the inside, filled with the default white brush: white becomes
         // black and black becomes white. The two playbacks still differ there, so the expected
         // image counts the box as unpainted.
         SetROP2(Dc, R2_XORPEN);
         Rectangle(Dc, 3, 3, 40, 30);
       }, 2},
      {"whiteness", [](HDC Dc) { PatBlt(Dc, 0, 0, 30, 30, WHITENESS); }, 2},
      {"inversion", [](HDC Dc) {
         const RECT Box{3, 3, 30, 20};
         InvertRect(Dc, &Box);
       }, 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TBytes Data = Recorded(64, 48, C.Draw);
    const TBitmap Expected = PlayedOverWhiteAndBlack(Data);
    const std::uint64_t Before = MetafilePlaybacks();
    const TBitmap Played = PlayMetafile(Data);
    // The counter keeps running across cases, so only its increase is compared.
    EXPECT_EQ(MetafilePlaybacks() - Before, C.Playbacks);
    ASSERT_EQ(Played.Width(), Expected.Width());
    ASSERT_EQ(Played.Height(), Expected.Height());
    // Differences are counted and reported once, as a failed case could otherwise print up to 64 *
    // 48 = 3072 messages.
    int Painted = 0, Differ = 0;
    for (int Y = 0; Y < Played.Height(); ++Y)
      for (int X = 0; X < Played.Width(); ++X) {
        Painted += Expected.Pixel(X, Y) != kUnpainted;
        Differ += Played.Pixel(X, Y) != Expected.Pixel(X, Y);
      }
    EXPECT_EQ(Differ, 0) << "of " << Painted << " painted";
  }
  // A Windows metafile is told by the records GDI makes of it.
  const std::uint64_t Before = MetafilePlaybacks();
  ExpectRedBox(PlayMetafile(RedBoxMetafile(true)), 10, 5, Rect(2, 1, 6, 3));
  EXPECT_EQ(MetafilePlaybacks() - Before, 1u);
}

TEST(SystemColors, ComeFromGetSysColor) {
  // The colours depend on the user's settings, so they are compared with what Windows reports now
  // and not with fixed values.
  for (int Index : {COLOR_BTNFACE, COLOR_WINDOW, COLOR_HIGHLIGHT, COLOR_3DDKSHADOW})
    EXPECT_EQ(ColorToRGB(TColor(0x80000000u | unsigned(Index))), TColor(GetSysColor(Index)));
}

TEST(JPEG, DamagedDataRaisesInsteadOfEndingTheProcess) {
  std::ifstream In(std::string(SS_FUZZ_CORPUS) + "/jpeg/corpus/baseline.jpg", std::ios::binary);
  TBytes Data{std::istreambuf_iterator<char>(In), {}};
  // A file that cannot be opened gives an empty vector, which stops the test here.
  ASSERT_GT(Data.size(), 100u);
  // The whole file must decode first, so that the error below can only come from cutting it in
  // half.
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
  // The true size in words: 18 bytes of header and 14 of record make 32 bytes. The file size is
  // therefore consistent, and it is the record's claim that has to be refused.
  Put32(Data, 16);
  Put16(Data, 0);
  Put32(Data, 0x80000000u);
  Put16(Data, 0);
  // A reader that doubled this in 32 bits would get a step of 0 and stay on the same record for
  // ever.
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
  // At full size this would be 3000 * 64 million, or 192 billion, pixels to fill.
  for (int I = 0; I < 3000; ++I) Rectangle(Dc, 0, 0, 8000, 8000);
  HENHMETAFILE Emf = CloseEnhMetaFile(Dc);
  TBytes Data(GetEnhMetaFileBits(Emf, 0, nullptr));
  GetEnhMetaFileBits(Emf, UINT(Data.size()), Data.data());
  DeleteEnhMetaFile(Emf);

  // This setting outlives the call, so it is put back to 0, 0 at the end for the tests that
  // follow. The checks between are EXPECTs, which do not leave the test when they fail.
  SetMetafileShownSize(1024, 768);
  const DWORD Start = GetTickCount();
  // Either outcome is accepted: a bitmap no larger than the shown size, or the error for taking
  // too long.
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
