// Pictures through the one source interface: what each built-in format tells of itself, a
// format added by registering a source, and windows of a source that crops its rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestImages.h"
#include "graphics/Compositor.h"
#include "graphics/PictureSource.h"
#include "tests/support/SyntheticBmp.h"
#include "tests/support/SyntheticJpeg.h"

namespace {

TPixel Gradient(int X, int Y) { return PixelRGB(std::uint8_t(X * 7), std::uint8_t(Y * 5), std::uint8_t(X + Y)); }

TBitmap GradientBitmap(int W, int H, std::uint8_t Alpha = 255) {
  TBitmap B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) B.Pixel(X, Y) = (Gradient(X, Y) & 0x00FFFFFFu) | TPixel(Alpha) << 24;
  return B;
}

// A BMP stored from the top row down (a negative height).
std::vector<std::uint8_t> TopDown(std::vector<std::uint8_t> Bmp) {
  const std::int32_t H = -std::int32_t(Bmp[22] | Bmp[23] << 8);
  std::memcpy(&Bmp[22], &H, 4);
  return Bmp;
}

// A 2 x 2 icon whose mask leaves one pixel out.
std::vector<std::uint8_t> MaskedIcon() {
  std::vector<std::uint8_t> B;
  auto Put = [&](std::uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I) B.push_back(std::uint8_t(V >> (8 * I)));
  };
  Put(0, 2), Put(1, 2), Put(1, 2);                       // the directory: one entry
  Put(2, 1), Put(2, 1), Put(0, 2), Put(1, 2), Put(24, 2);  // 2 x 2, 24 bits
  Put(40 + 16 + 8, 4), Put(22, 4);
  Put(40, 4), Put(2, 4), Put(4, 4), Put(1, 2), Put(24, 2);  // its info header, colour and mask
  for (int I = 0; I < 6; ++I) Put(0, 4);
  for (int Row = 0; Row < 2; ++Row) Put(0x00FF00, 3), Put(0x00FF00, 3), Put(0, 2);
  Put(0, 4), Put(0x40, 4);
  return B;
}

// What each format's source tells of itself, as a caller that never asks which format it holds
// sees it.
TEST(PictureSource, EachFormatTellsItsOrderOpacityAndOptions) {
  const auto Bmp = Bmp24(5, 3, [](int X, int Y, std::uint8_t* Bgr) { Bgr[0] = Bgr[1] = Bgr[2] = std::uint8_t(X * Y); });
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* Ext;
    TRowOrder Order;
    TOpacity Opacity;
    bool DCTScale, Graphic;
  };
  const TCase Cases[] = {
      {"bmp bottom-up", Bmp, "bmp", TRowOrder::BottomUp, TOpacity::Opaque, false, false},
      {"bmp top-down", TopDown(Bmp), "BMP", TRowOrder::TopDown, TOpacity::Opaque, false, false},
      {"png with alpha", PNGFileOf(GradientBitmap(6, 4)), "png", TRowOrder::TopDown, TOpacity::Unknown, false, false},
      {"png rgb interlaced", InterlacedPNGFile(6, 4, 2, 8, false), "png", TRowOrder::Whole, TOpacity::Opaque, false, false},
      {"jpeg", SyntheticJpeg(16, 8, [](int, std::uint8_t* Row) { std::memset(Row, 90, 16 * 3); }), "jpg",
       TRowOrder::TopDown, TOpacity::Opaque, true, false},
      {"icon", MaskedIcon(), "ico", TRowOrder::Whole, TOpacity::Transparent, false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TPictureFile F = LoadPictureFile(TPictureBytes(std::span<const std::uint8_t>(C.Bytes)), C.Ext);
    EXPECT_EQ(F.Source->Order(), C.Order);
    EXPECT_EQ(F.Source->Opacity(), C.Opacity);
    EXPECT_EQ((F.Source->Options() & kRowsDCTScale) != 0, C.DCTScale);
    EXPECT_EQ(F.Source->Graphic() != nullptr, C.Graphic);
  }
}

// A source that crops its rows to the columns wanted, with a margin and from a column of its own
// choosing, as a DCT decoder does: every window of every view of it is that of the same pixels
// given whole.
class TCroppingSource final : public TPictureSource {
 public:
  TCroppingSource(int W, int H, bool Crop) : TPictureSource(W, H), FCrop(Crop) {}
  TOpacity Opacity() const override { return TOpacity::Opaque; }
  TRowOrder Order() const override { return TRowOrder::TopDown; }
  unsigned Options() const override { return FCrop ? unsigned(kColumnsWanted) : 0u; }
  bool DamageFailsLoad() const override { return true; }
  void Rows(TRowSink& Sink, const TRowRequest&) const override {
    const int From = FCrop ? std::max(0, (Sink.Left() - 3) / 4 * 4) : 0;
    const int To = FCrop ? std::min(Width(), Sink.Right() + 2) : Width();
    if (FCrop) Sink.Origin(From);
    std::vector<TPixel> Row(std::size_t(To - From));
    for (int Y = std::max(0, Sink.Top()); Y < std::min(Height(), Sink.Bottom()); ++Y) {
      for (int X = From; X < To; ++X) Row[std::size_t(X - From)] = Gradient(X, Y);
      Sink.Row(Y, Row.data());
    }
  }

 private:
  bool FCrop;
};

TEST(PictureSource, ACroppingSourcesViewsAreThoseOfItsWholeRows) {
  const int W = 37, H = 23;
  struct TView {
    int W, H;
    TSizeMode Mode;
  };
  const TView Views[] = {{20, 20, smCentre}, {20, 20, smFit}, {20, 9, smFill}, {9, 20, smFill},
                         {70, 30, smStretch}, {50, 50, smFill}};
  for (const TView& V : Views) {
    SCOPED_TRACE(std::to_string(V.W) + "x" + std::to_string(V.H) + " mode " + std::to_string(int(V.Mode)));
    const TPictureFile Whole = PictureFileOf(std::make_shared<TCroppingSource>(W, H, false));
    const TPictureFile Cropped = PictureFileOf(std::make_shared<TCroppingSource>(W, H, true));
    const TPreparedView Want = PrepareView(nullptr, Whole, V.W, V.H, V.Mode);
    const TPreparedView Got = PrepareView(nullptr, Cropped, V.W, V.H, V.Mode);
    ASSERT_EQ(Got.View.At, Want.View.At);
    EXPECT_EQ(FirstDifference(Got.View.Image, Want.View.Image), "");
    const TRect Part = Bounds(5, 3, 17, 11);
    EXPECT_EQ(FirstDifference(Got.Display->Region(Part), Want.Display->Region(Part)), "");
  }
}

// A format the loader did not know becomes one source class and one registration.
TPictureSourcePtr MakeTestSource(TPictureBytes Bytes) {
  if (Bytes.Size() != 2) throw EInvalidGraphic("not a test picture");
  std::uint8_t Size[2];
  TPictureBytes::TReader(Bytes).Read(Size, 2);
  return std::make_shared<TCroppingSource>(Size[0], Size[1], true);
}

TEST(PictureSource, ARegisteredFormatIsLoadedAndShownThroughItsSource) {
  RegisterPictureSource("rows", MakeTestSource);
  const std::vector<std::uint8_t> Bytes = {12, 7};
  const TPictureFile F = LoadPictureFile(TPictureBytes(std::span<const std::uint8_t>(Bytes)), "ROWS");
  EXPECT_EQ(F.Width, 12);
  EXPECT_EQ(F.Height, 7);
  const TPreparedView P = PrepareView(nullptr, F, 12, 7, smCentre);
  EXPECT_EQ(FirstDifference(P.View.Image, SourcePixels(*F.Source, kUnpainted)), "");
  EXPECT_EQ(P.View.Image.Pixel(11, 6), Gradient(11, 6));
  const std::vector<std::uint8_t> Bad = {1};
  EXPECT_THROW(LoadPictureFile(TPictureBytes(std::span<const std::uint8_t>(Bad)), "rows"), EInvalidGraphic);
}

}  // namespace
