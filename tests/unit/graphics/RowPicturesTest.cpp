// PNG and BMP pictures (uncompressed, run-length or holding a PNG) reduced row by row as they
// are decoded: every view of every suite file, in every size mode, from memory and from a piece
// of a file, equals the view of the picture decoded whole; a file refused whole is refused row by row too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <png.h>

#include "TestImages.h"
#include "graphics/BmpDecoder.h"
#include "graphics/Compositor.h"
#include "graphics/PNGImage.h"
#include "graphics/RowSink.h"
#include "rtl/SysUtils.h"

namespace fs = std::filesystem;

namespace {

// Decoded by its rows in the parts shown: neither held decoded nor reduced by a DCT scale.
bool ByItsRows(const TPictureFile& F) {
  return !F.Source->Graphic() && !(F.Source->Options() & kRowsDCTScale);
}

// Rows handed over: each in order, exactly Top() .. Bottom() - 1, kept.
struct TCollect : TRowSink {
  TBitmap Out;
  int First = 0, Last = 0, Next = 0;
  bool InOrder = true;
  int Top() const noexcept override { return First; }
  int Bottom() const noexcept override { return Last; }
  void Row(int Y, const TPixel* Pixels) noexcept override {
    InOrder = InOrder && Y == Next++;
    if (Y >= First && Y < Last) std::copy_n(Pixels, Out.Width(), Out.ScanLine(Y - First));
  }
};

struct TOutcome {
  bool Ok = false;
  std::string Message;
  TViewImage View;
  TBitmap Display;  // the display bitmap at full size afterwards
};

TOutcome Show(const std::function<TPictureFile()>& Load, int W, int H, TSizeMode Mode) {
  TOutcome O;
  try {
    const TPictureFile F = Load();
    TPreparedView P = PrepareView(nullptr, F, W, H, Mode);
    O.View = std::move(P.View);
    O.Display = P.Display->Region(TRect{0, 0, P.Display->Width(), P.Display->Height()});
    O.Ok = true;
  } catch (const std::exception& E) {
    O.Message = E.what();
  }
  return O;
}

std::vector<fs::path> SuiteFiles() {
  std::vector<fs::path> Out;
  for (const char* Dir : {"pngsuite", "bmpsuite/g", "bmpsuite/q", "bmpsuite/b"})
    for (const auto& E : fs::directory_iterator(TestData(Dir)))
      if (E.path().extension() == ".png" || E.path().extension() == ".bmp") Out.push_back(E.path());
  std::sort(Out.begin(), Out.end());
  return Out;
}

TEST(RowPictures, EveryViewEqualsThePictureDecodedWhole) {
  struct TView {
    int W, H;
    TSizeMode Mode;
  };
  // Smaller than the suite's pictures (cut or reduced), larger (enlarged), and of other shapes.
  const TView Views[] = {{20, 15, smCentre}, {300, 200, smCentre}, {20, 15, smStretch},
                         {300, 200, smStretch}, {25, 40, smFit},   {300, 90, smFit},
                         {25, 40, smFill},      {300, 90, smFill}};
  int RowsDecoded = 0;
  for (const fs::path& Path : SuiteFiles()) {
    SCOPED_TRACE(Path.string());
    const std::vector<std::uint8_t> Bytes = ReadBytes(Path.string());
    const std::string Ext = Path.extension().string().substr(1);
    const auto Shared = std::make_shared<const std::vector<std::uint8_t>>(Bytes);
    // A BMP holding a JPEG shows as the JPEG file itself would (reduced by its DCT scaling).
    // (Compression 4 in an info header, not in an OS/2 one, where it is run-length 24.)
    const bool HoldsJPEG = Ext == "bmp" && Bytes.size() > 34 && Bytes[30] == 4 &&
                           (Bytes[14] == 40 || Bytes[14] == 108 || Bytes[14] == 124);
    auto Whole = [&] {
      std::shared_ptr<TGraphic> G = TPicture::CreateGraphic(HoldsJPEG ? "jpg" : Ext);
      G->LoadFromStream(HoldsJPEG ? std::span(Bytes).subspan(Bytes[10] | Bytes[11] << 8) : std::span(Bytes));
      return PictureFileOf(G);
    };
    auto FromMemory = [&] { return LoadPictureFile(TPictureBytes(Shared), Ext); };
    auto FromFile = [&] {
      return LoadPictureFile(TPictureBytes(Path.string(), 0, std::int64_t(Bytes.size())), Ext);
    };
    try {
      if (ByItsRows(FromMemory())) ++RowsDecoded;
    } catch (const std::exception&) {
    }
    for (const TView& V : Views) {
      SCOPED_TRACE(std::to_string(V.W) + "x" + std::to_string(V.H) + " " + SizeModeName(V.Mode));
      const TOutcome Expected = Show(Whole, V.W, V.H, V.Mode);
      for (const auto& Load : {std::function<TPictureFile()>(FromMemory), std::function<TPictureFile()>(FromFile)}) {
        const TOutcome Got = Show(Load, V.W, V.H, V.Mode);
        ASSERT_EQ(Got.Ok, Expected.Ok) << Got.Message << " / " << Expected.Message;
        if (!Got.Ok) {
          EXPECT_EQ(Got.Message, Expected.Message);
          continue;
        }
        EXPECT_EQ(Got.View.At, Expected.View.At);
        EXPECT_EQ(FirstDifference(Got.View.Image, Expected.View.Image, true), "");
        EXPECT_EQ(FirstDifference(Got.Display, Expected.Display, true), "");
      }
    }
  }
  // Most of the suites are opaque and uncompressed: the rows path is what they take.
  EXPECT_GT(RowsDecoded, 100);
}

// Run-length bitmaps and those holding a PNG are decoded by their rows, one holding a JPEG as a
// JPEG: none is decoded whole to be shown.
TEST(RowPictures, CompressedBitmapsAreNotDecodedWhole) {
  for (const char* Name : {"bmpsuite/g/pal4rle.bmp", "bmpsuite/g/pal8rle.bmp", "bmpsuite/q/pal8rletrns.bmp",
                           "bmpsuite/b/rletopdown.bmp", "bmpsuite/q/rgb24png.bmp", "bmpsuite/q/rgb24jpeg.bmp"}) {
    SCOPED_TRACE(Name);
    const TPictureFile F = LoadPictureFile(TPictureBytes(ReadBytes(TestData(Name))), "bmp");
    EXPECT_FALSE(F.Source->Graphic());
  }
}

// A PNG with an alpha channel is decoded for its view as an opaque picture; when a pixel turns
// out not to be opaque, it is drawn over the picture before after all, also when its
// view shows nothing (and so decoded no row); and what it lets through is still there for the
// pictures drawn over it in turn, though a big one is kept only as its bytes.
TEST(RowPictures, PNGsWithAlphaShowWhatLiesBeneathWhereTheyLetItThrough) {
  TBitmap Beneath(50, 50);
  for (int Y = 0; Y < 50; ++Y)
    for (int X = 0; X < 50; ++X) Beneath.Pixel(X, Y) = PixelRGB(std::uint8_t(5 * X), std::uint8_t(5 * Y), 90);
  const TDisplayBitmap::TPtr Before = TDisplayBitmap::OfPixels(Beneath);
  struct TCase {
    const char* Name;
    int X, Y;  // the one pixel that is not opaque (-1: none)
    TPixel Alpha;
  };
  const TCase Cases[] = {{"opaque", -1, -1, 0}, {"first pixel clear", 0, 0, 0},
                         {"last pixel half", 39, 29, 0x80}, {"middle pixel clear", 20, 15, 0}};
  const struct {
    int W, H;
    TSizeMode Mode;
  } Views[] = {{0, 0, smFit},     {4, 4, smCentre},    {20, 15, smCentre}, {25, 40, smFit},
               {25, 20, smFill}, {30, 10, smStretch}, {300, 90, smFill}};
  for (const TCase& C : Cases)
  for (const bool Interlaced : {false, true}) {
    SCOPED_TRACE(std::string(C.Name) + (Interlaced ? ", interlaced" : ""));
    TBitmap Picture(40, 30);
    for (int Y = 0; Y < 30; ++Y)
      for (int X = 0; X < 40; ++X) Picture.Pixel(X, Y) = PixelRGB(std::uint8_t(6 * X), 200, std::uint8_t(8 * Y));
    if (C.X >= 0) Picture.Pixel(C.X, C.Y) = (Picture.Pixel(C.X, C.Y) & 0x00FFFFFFu) | C.Alpha << 24;
    const std::vector<std::uint8_t> Bytes = Interlaced ? InterlacedPNGFileOf(Picture) : PNGFileOf(Picture);
    for (const auto& V : Views) {
      SCOPED_TRACE(std::to_string(V.W) + "x" + std::to_string(V.H) + " " + SizeModeName(V.Mode));
      std::shared_ptr<TGraphic> G = TPicture::CreateGraphic("png");
      G->LoadFromStream(Bytes);
      const TPreparedView Expected = PrepareView(Before, PictureFileOf(G), V.W, V.H, V.Mode);
      const TPictureFile F = LoadPictureFile(TPictureBytes(std::span<const std::uint8_t>(Bytes)), "png");
      ASSERT_TRUE(ByItsRows(F));
      const TPreparedView Got = PrepareView(Before, F, V.W, V.H, V.Mode);
      EXPECT_EQ(Got.View.At, Expected.View.At);
      EXPECT_EQ(FirstDifference(Got.View.Image, Expected.View.Image, true), "");
      EXPECT_EQ(FirstDifference(Got.Display->Region(TRect{0, 0, 40, 30}), Expected.Display->Region(TRect{0, 0, 40, 30}), true), "");
      // What a picture lets through of this one, and of that picture in turn a third.
      TPreparedView GotOver = Got, ExpectedOver = Expected;
      for (const auto& [W, H] : {std::pair{30, 45}, std::pair{45, 20}}) {
        TBitmap Next(W, H);
        for (int Y = 0; Y < H; ++Y)
          for (int X = 0; X < W; ++X) Next.Pixel(X, Y) = PixelRGB(90, std::uint8_t(4 * X), std::uint8_t(4 * Y)) & ((X + Y) % 3 ? 0xFFFFFFFFu : 0x40FFFFFFu);
        const std::vector<std::uint8_t> NextBytes = PNGFileOf(Next);
        std::shared_ptr<TGraphic> NG = TPicture::CreateGraphic("png");
        NG->LoadFromStream(NextBytes);
        ExpectedOver = PrepareView(ExpectedOver.Display, PictureFileOf(NG), V.W, V.H, V.Mode);
        GotOver = PrepareView(GotOver.Display, LoadPictureFile(TPictureBytes(std::span<const std::uint8_t>(NextBytes)), "png"), V.W, V.H, V.Mode);
        EXPECT_EQ(FirstDifference(GotOver.View.Image, ExpectedOver.View.Image, true), "");
        EXPECT_EQ(FirstDifference(GotOver.Display->Region(TRect{0, 0, W, H}), ExpectedOver.Display->Region(TRect{0, 0, W, H}), true), "");
      }
    }
  }
}

// A picture whose damage only its rows show has failed to load: the display bitmap keeps the
// picture before it, as when a whole decode refuses the file. So has a BMP whose JPEG is cut
// off, though a JPEG file's damage is a failure to draw it.
TEST(RowPictures, DamagedRowsLeaveTheDisplayBitmapAsItWas) {
  // Past the header, inside the compressed pixels; one of them is not opaque.
  std::vector<std::uint8_t> Png = ReadBytes(TestData("pngsuite/basn2c08.png"));
  Png[Png.size() / 2] ^= 0x55;
  std::vector<std::uint8_t> Alpha = ReadBytes(TestData("pngsuite/basn6a08.png"));
  Alpha[Alpha.size() * 3 / 4] ^= 0x55;
  std::vector<std::uint8_t> Bmp = ReadBytes(TestData("bmpsuite/q/rgb24jpeg.bmp"));
  Bmp.resize(Bmp.size() * 2 / 3);
  // Cut off in its sixth pass, which the even rows shown first need.
  std::vector<std::size_t> Ends;
  std::vector<std::uint8_t> Interlaced = InterlacedPNGFile(40, 30, PNG_COLOR_TYPE_RGB, 8, false, 3, &Ends);
  Interlaced.resize((Ends[5] + Ends[6]) / 2);
  for (const auto& [Bytes, Ext] : {std::pair{&Png, "png"}, std::pair{&Alpha, "png"}, std::pair{&Bmp, "bmp"},
                                   std::pair{&Interlaced, "png"}}) {
    SCOPED_TRACE(std::string(Ext) + " of " + std::to_string(Bytes->size()) + " bytes");
    const TPictureFile F = LoadPictureFile(TPictureBytes(std::span<const std::uint8_t>(*Bytes)), Ext);
    ASSERT_FALSE(F.Source->Graphic());
    const TDisplayBitmap::TPtr Before = TDisplayBitmap::OfPixels(TBitmap(5, 5, 0xFF123456u));
    TDisplayBitmap::TPtr Failed = Before;
    EXPECT_THROW(PrepareView(Before, F, 20, 20, smFit, &Failed), EInvalidGraphic);
    EXPECT_EQ(Failed, Before);
  }
}

TEST(RowPictures, ADecodeStopsWhenAskedTo) {
  const std::atomic<bool> Stop{true};
  for (const char* Name : {"pngsuite/basn2c08.png", "bmpsuite/g/rgb24.bmp"}) {
    SCOPED_TRACE(Name);
    const std::string Ext = fs::path(Name).extension().string().substr(1);
    const TPictureFile F = LoadPictureFile(TPictureBytes(ReadBytes(TestData(Name))), Ext);
    ASSERT_TRUE(ByItsRows(F));
    EXPECT_THROW(PrepareView(nullptr, F, 20, 20, smFit, nullptr, &Stop), EPictureCancelled);
  }
}

// A bitmap read from a file a strip at a time, in either row order, with strips that end
// inside the rows wanted: built big enough for several strips.
TEST(RowPictures, BitmapsFromAFileInStripsInEitherOrder) {
  const fs::path Dir = fs::temp_directory_path() / ("row_pictures_" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  const int W = 700, H = 1300;  // about 2.7 MB of 24-bit rows
  for (bool TopDown : {false, true}) {
    SCOPED_TRACE(TopDown ? "top-down" : "bottom-up");
    const std::size_t Stride = (std::size_t(W) * 3 + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> File(54 + Stride * H, 0);
    auto Put32 = [&](std::size_t At, std::uint32_t V) {
      for (int I = 0; I < 4; ++I) File[At + I] = std::uint8_t(V >> (8 * I));
    };
    File[0] = 'B';
    File[1] = 'M';
    Put32(2, std::uint32_t(File.size()));
    Put32(10, 54);
    Put32(14, 40);
    Put32(18, W);
    Put32(22, std::uint32_t(TopDown ? -H : H));
    File[26] = 1;
    File[28] = 24;
    for (int Y = 0; Y < H; ++Y) {
      const int FileRow = TopDown ? Y : H - 1 - Y;
      for (int X = 0; X < W; ++X) {
        std::uint8_t* P = File.data() + 54 + std::size_t(FileRow) * Stride + 3 * std::size_t(X);
        P[0] = std::uint8_t(X), P[1] = std::uint8_t(Y), P[2] = std::uint8_t(X ^ Y);
      }
    }
    const fs::path Name = Dir / "strips.bmp";
    std::ofstream(Name, std::ios::binary).write(reinterpret_cast<const char*>(File.data()), std::streamsize(File.size()));
    const TBitmap Expected = DecodeBMP(File);
    const TPictureBytes Piece(Name.string(), 0, std::int64_t(File.size()));
    for (const auto& [First, Last] : {std::pair{0, H}, std::pair{37, 1200}, std::pair{H - 1, H}}) {
      SCOPED_TRACE(std::to_string(First) + ".." + std::to_string(Last));
      TCollect Sink;
      Sink.First = First, Sink.Last = Last, Sink.Next = First;
      Sink.Out = TBitmap(W, Last - First);
      DecodeBMPRows(Piece, Sink, nullptr);
      EXPECT_TRUE(Sink.InOrder);
      EXPECT_EQ(Sink.Next, Last);
      TBitmap Part(W, Last - First);
      Part.Canvas().CopyRect(TRect{0, 0, W, Last - First}, Expected, TRect{0, First, W, Last});
      EXPECT_EQ(FirstDifference(Sink.Out, Part, true), "");
    }
  }
  fs::remove_all(Dir);
}

}  // namespace

namespace {

struct TFormat {
  const char* Name;
  int ColorType, Depth;
  bool TRNS;
};
const TFormat kFormats[] = {
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, false},          {"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},   {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false},        {"grey4", PNG_COLOR_TYPE_GRAY, 4, false},
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, false},        {"grey16", PNG_COLOR_TYPE_GRAY, 16, false},
    {"grey-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}, {"grey-alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
    {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false},  {"palette8 tRNS", PNG_COLOR_TYPE_PALETTE, 8, true},
    {"palette4 tRNS", PNG_COLOR_TYPE_PALETTE, 4, true}, {"rgb8 tRNS", PNG_COLOR_TYPE_RGB, 8, true},
    {"rgb16 tRNS", PNG_COLOR_TYPE_RGB, 16, true},    {"grey2 tRNS", PNG_COLOR_TYPE_GRAY, 2, true},
    {"grey8 tRNS", PNG_COLOR_TYPE_GRAY, 8, true},
};


struct TRowsOutcome {
  std::string Failure;  // the exception's type and message, empty for none
  TBitmap Rows;
};

TRowsOutcome DecodeRowsWith(const TPictureBytes& Bytes, int First, int Last, int W, bool Opaque) {
  TRowsOutcome O;
  TCollect Sink;
  Sink.First = First, Sink.Last = Last, Sink.Next = First;
  Sink.Out = TBitmap(W, std::max(1, Last - First));
  try {
    DecodePNGRows(Bytes, Sink, nullptr, Opaque);
    if (!Sink.InOrder || Sink.Next != Last) O.Failure = "rows out of order or missing";
  } catch (const ENotOpaque& E) {
    O.Failure = std::string("not opaque: ") + E.what();
  } catch (const EInvalidGraphic& E) {
    O.Failure = std::string("invalid: ") + E.what();
  }
  O.Rows = std::move(Sink.Out);
  return O;
}

// An interlaced picture by its rows hands over exactly the rows of its whole decode, for every colour type and depth, sizes that leave passes empty or
// rows of a pass beyond the last even row, and any rows wanted; from memory and from a file.
TEST(InterlacedPNGRows, GivesTheWholeDecodesRows) {
  const std::pair<int, int> Sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {5, 3}, {7, 13}, {8, 8}, {17, 11}, {40, 33}};
  const fs::path Dir = fs::temp_directory_path() / ("interlaced_rows_" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  for (const TFormat& F : kFormats)
    for (const auto& [W, H] : Sizes) {
      SCOPED_TRACE(std::string(F.Name) + " " + std::to_string(W) + "x" + std::to_string(H));
      const std::vector<std::uint8_t> Bytes = InterlacedPNGFile(W, H, F.ColorType, F.Depth, F.TRNS, unsigned(W * H));
      ASSERT_FALSE(Bytes.empty());
      const TBitmap Whole = DecodePNG(Bytes);
      const fs::path Name = Dir / "picture.png";
      std::ofstream(Name, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
      const TPictureBytes Sources[] = {TPictureBytes(std::span<const std::uint8_t>(Bytes)),
                                       TPictureBytes(Name.string(), 0, std::int64_t(Bytes.size()))};
      for (const auto& [First, Last] : {std::pair{0, H}, std::pair{1, H - 1}, std::pair{H / 2, H / 2 + 1},
                                        std::pair{H - 1, H}, std::pair{H, H}}) {
          if (First > Last) continue;
          SCOPED_TRACE("rows " + std::to_string(First) + ".." + std::to_string(Last));
          for (const TPictureBytes& Source : Sources) {
            const TRowsOutcome Got = DecodeRowsWith(Source, First, Last, W, false);
            ASSERT_EQ(Got.Failure, "");
            if (First == Last) continue;
            TBitmap Part(W, Last - First);
            for (int Y = First; Y < Last; ++Y) std::copy_n(Whole.ScanLine(Y), W, Part.ScanLine(Y - First));
            ASSERT_EQ(FirstDifference(Got.Rows, Part, true), "");
          }
        }
    }
  fs::remove_all(Dir);
}

// Damage in any pass fails the picture with the whole decode's message, rows wanted or not; a
// pixel that is not opaque, asked for as an opaque picture's rows, ends the decode as
// a reader reading the file in order would: by the first of the two in the file.
TEST(InterlacedPNGRows, DamageAndAlphaEndTheDecodeAsTheFirstOfThemInTheFile) {
  const int W = 40, H = 33;
  // Where each pass has a pixel, well inside the picture.
  const std::pair<int, int> InPass[] = {{16, 16}, {20, 16}, {16, 20}, {18, 16}, {16, 18}, {17, 16}, {16, 17}};
  TBitmap Pixels(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Pixels.Pixel(X, Y) = PixelRGB(std::uint8_t(X * 6), std::uint8_t(Y * 7), std::uint8_t(X * Y));
  for (int Clear = -1; Clear < 7; ++Clear) {
    TBitmap Picture = Pixels;
    if (Clear >= 0) Picture.Pixel(InPass[Clear].first, InPass[Clear].second) &= 0x00FFFFFFu;
    std::vector<std::size_t> Ends;
    const std::vector<std::uint8_t> Clean = InterlacedPNGFileOf(Picture, &Ends);
    ASSERT_EQ(Ends.size(), 8u);
    // Damage in "pass 8" lies after the pixels, in the end chunk.
    for (int Damaged = -1; Damaged < 8; ++Damaged)
      for (const bool Cut : {true, false}) {
        if (Damaged < 0 && !Cut) continue;
        SCOPED_TRACE("clear pixel in pass " + std::to_string(Clear + 1) + ", damage in pass " + std::to_string(Damaged + 1) +
                     " (0: none)" +
                     (Cut ? " (cut off)" : " (a byte changed)"));
        std::vector<std::uint8_t> Bytes = Clean;
        if (Damaged >= 0) {
          const std::size_t Middle = Damaged == 7 ? Ends[7] + 6 : (Ends[std::size_t(Damaged)] + Ends[std::size_t(Damaged) + 1]) / 2;
          if (Cut)
            Bytes.resize(Middle);
          else
            Bytes[Middle] ^= 0x5A;
        }
        std::string WholeFailure;
        try {
          DecodePNG(Bytes);
        } catch (const EInvalidGraphic& E) {
          WholeFailure = std::string("invalid: ") + E.what();
        }
        EXPECT_EQ(WholeFailure.empty(), Damaged < 0);
        const TPictureBytes Source{std::span<const std::uint8_t>(Bytes)};
        const std::string Opaque = DecodeRowsWith(Source, 0, H, W, true).Failure;
        EXPECT_EQ(Opaque.empty(), Clear < 0 && Damaged < 0) << Opaque;
        // (A changed byte may make a pixel that is not opaque before the damage shows.)
        if (Cut && Clear != Damaged) {
          const bool ClearFirst = Clear >= 0 && (Damaged < 0 || Clear < Damaged);
          EXPECT_EQ(Opaque, ClearFirst ? "not opaque: " + std::string(ENotOpaque().what()) : WholeFailure);
        }
        for (const auto& [First, Last] : {std::pair{0, H}, std::pair{0, 0}, std::pair{3, H / 2}, std::pair{H - 1, H}})
          EXPECT_EQ(DecodeRowsWith(Source, First, Last, W, false).Failure, WholeFailure);
      }
  }
}

// Every view of an interlaced picture, of every colour type and depth, with and without
// transparency, smaller and larger than the view, is that of the picture decoded whole.
TEST(InterlacedPNGRows, EveryViewEqualsThePictureDecodedWhole) {
  struct TView {
    int W, H;
    TSizeMode Mode;
  };
  const TView Views[] = {{20, 15, smCentre}, {300, 200, smCentre}, {20, 15, smStretch}, {300, 200, smStretch},
                         {25, 40, smFit},    {300, 90, smFit},     {25, 40, smFill},    {300, 90, smFill}};
  for (const TFormat& F : kFormats)
    for (const auto& [W, H] : {std::pair{61, 47}, std::pair{13, 9}}) {
      SCOPED_TRACE(std::string(F.Name) + " " + std::to_string(W) + "x" + std::to_string(H));
      const std::vector<std::uint8_t> Bytes = InterlacedPNGFile(W, H, F.ColorType, F.Depth, F.TRNS, 5);
      auto Whole = [&] {
        std::shared_ptr<TGraphic> G = TPicture::CreateGraphic("png");
        G->LoadFromStream(Bytes);
        return PictureFileOf(G);
      };
      auto ByRows = [&] { return LoadPictureFile(TPictureBytes(std::span<const std::uint8_t>(Bytes)), "png"); };
      ASSERT_TRUE(ByItsRows(ByRows()));
      for (const TView& V : Views) {
        SCOPED_TRACE(std::to_string(V.W) + "x" + std::to_string(V.H) + " " + SizeModeName(V.Mode));
        const TOutcome Expected = Show(Whole, V.W, V.H, V.Mode), Got = Show(ByRows, V.W, V.H, V.Mode);
        ASSERT_TRUE(Expected.Ok) << Expected.Message;
        ASSERT_TRUE(Got.Ok) << Got.Message;
        EXPECT_EQ(Got.View.At, Expected.View.At);
        EXPECT_EQ(FirstDifference(Got.View.Image, Expected.View.Image, true), "");
        EXPECT_EQ(FirstDifference(Got.Display, Expected.Display, true), "");
      }
    }
}

}  // namespace
