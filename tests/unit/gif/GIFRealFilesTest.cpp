// Real GIF files: the public test suite against its reference frames, and GIFs made here by
// ImageMagick and gifsicle (plus local-palette copies written with giflib) decoded by us and by
// giflib. Over the same corpus the fast decoder must give the bitmap, flag and error of the
// plain one.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GifFixtures.h"
#include "PlainLZW.h"
#include "GifOutcome.h"
#include "gif/GIFImage.h"

namespace fs = std::filesystem;
using fixture::Bytes;

namespace {

Bytes ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// ---- the public test suite -------------------------------------------------------------------

TEST(GifTestSuite, FirstFrameEqualsItsReferenceWhereItCoversTheScreen) {
  const fs::path Dir = fs::path(SS_TESTDATA) / "gif-test-suite" / "gifs";
  if (!fs::exists(Dir)) GTEST_SKIP() << "no " << Dir;
  int Compared = 0;
  for (const auto& Entry : fs::directory_iterator(Dir)) {
    if (Entry.path().extension() != ".gif") continue;
    const std::string Stem = Entry.path().stem().string();
    SCOPED_TRACE(Stem);
    TGIFImage G;
    G.LoadFromStream(ReadFile(Entry.path()));
    ASSERT_FALSE(G.Frames.empty());
    const TGIFFrame& F = *G.Frames[0];
    if (F.ImageLeft != 0 || F.ImageTop != 0 || G.Width() != G.LogicalScreenWidth ||
        G.Height() != G.LogicalScreenHeight)
      continue;
    fs::path Ref = Dir / "frames" / (Stem + "-0.png");
    if (!fs::exists(Ref)) Ref = Dir / "frames" / (Stem + ".png");
    ASSERT_TRUE(fs::exists(Ref));
    int W = 0, H = 0, N = 0;
    stbi_uc* Png = stbi_load(Ref.string().c_str(), &W, &H, &N, 4);
    ASSERT_NE(Png, nullptr);
    ASSERT_EQ(W, G.Width());
    ASSERT_EQ(H, G.Height());
    // The decoded frame equals the reference where that is opaque, and holds the transparent
    // colour where it is not.
    const TBitmap& Decoded = *F.CachedBitmap;
    int WrongDecoded = 0, WrongDrawn = 0;
    // Drawn over unpainted pixels, as the tool shows it: unpainted exactly where the key colour
    // is, the key being white for a two-colour frame (so a two-colour frame whose transparent
    // entry is not white shows that entry opaque, unlike the reference).
    TBitmap Target(W, H, kUnpainted);
    Target.Canvas().Draw(0, 0, G);
    const bool Keyed = F.TransparentColor != clNone;
    const TPixel Key = ColorToPixel(Decoded.Monochrome() ? clWhite : F.TransparentColor);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        const stbi_uc* R = Png + 4 * (Y * W + X);
        const TPixel Got = Decoded.Pixel(X, Y);
        if (R[3] == 0)
          WrongDecoded += !Keyed || !SameColor(Got, ColorToPixel(F.TransparentColor));
        else
          WrongDecoded += Got != PixelRGB(R[0], R[1], R[2]);
        const bool Unpainted = Keyed && SameColor(Got, Key);
        WrongDrawn += Target.Pixel(X, Y) != (Unpainted ? kUnpainted : Got);
      }
    stbi_image_free(Png);
    EXPECT_EQ(WrongDecoded, 0);
    EXPECT_EQ(WrongDrawn, 0);
    ++Compared;
  }
  EXPECT_GE(Compared, 10);
}

// ---- a corpus made by real encoders ----------------------------------------------------------

struct Source {
  std::string Name;
  int Width, Height;
  bool Noise;
};

void WritePPM(const fs::path& Path, const Source& S) {
  std::ofstream Out(Path, std::ios::binary);
  Out << "P6\n" << S.Width << " " << S.Height << "\n255\n";
  unsigned Seed = unsigned(S.Width * 31 + S.Height);
  for (int Y = 0; Y < S.Height; ++Y)
    for (int X = 0; X < S.Width; ++X) {
      Seed = Seed * 1103515245u + 12345u;
      const unsigned N = Seed >> 8;
      unsigned char P[3];
      if (S.Noise) {
        P[0] = static_cast<unsigned char>(N);
        P[1] = static_cast<unsigned char>(N >> 8);
        P[2] = static_cast<unsigned char>(N >> 16);
      } else {  // smooth shapes with a little grain, like a photograph
        P[0] = static_cast<unsigned char>((X * 255 / std::max(S.Width - 1, 1) + (N & 7)) & 255);
        P[1] = static_cast<unsigned char>(((X + Y) * 3 + ((X / 16 + Y / 16) % 2) * 60) & 255);
        P[2] = static_cast<unsigned char>((Y * 255 / std::max(S.Height - 1, 1)) ^ ((X * Y) >> 6));
      }
      Out.write(reinterpret_cast<const char*>(P), 3);
    }
}

// A copy of In whose frame 0 carries its palette as a local table and, when asked, interlaced.
bool WriteLocalPaletteCopy(const fs::path& In, const fs::path& Out, bool Interlace) {
  int Error = 0;
  GifFileType* Src = DGifOpenFileName(In.string().c_str(), &Error);
  if (!Src) return false;
  bool Ok = DGifSlurp(Src) == GIF_OK && Src->ImageCount > 0;
  if (Ok) {
    GifFileType* Dst = EGifOpenFileName(Out.string().c_str(), false, &Error);
    Ok = Dst != nullptr;
    if (Ok) {
      const SavedImage& I = Src->SavedImages[0];
      ColorMapObject* Map = I.ImageDesc.ColorMap ? I.ImageDesc.ColorMap : Src->SColorMap;
      Ok = EGifPutScreenDesc(Dst, Src->SWidth, Src->SHeight, 8, 0, nullptr) == GIF_OK &&
           EGifPutImageDesc(Dst, 0, 0, I.ImageDesc.Width, I.ImageDesc.Height, Interlace, Map) ==
               GIF_OK;
      // Interlaced output is written row by row in pass order.
      const int W = I.ImageDesc.Width, H = I.ImageDesc.Height;
      std::vector<int> Order;
      if (Interlace) {
        for (int Y = 0; Y < H; Y += 8) Order.push_back(Y);
        for (int Y = 4; Y < H; Y += 8) Order.push_back(Y);
        for (int Y = 2; Y < H; Y += 4) Order.push_back(Y);
        for (int Y = 1; Y < H; Y += 2) Order.push_back(Y);
      } else {
        for (int Y = 0; Y < H; ++Y) Order.push_back(Y);
      }
      for (int Y : Order)
        Ok = Ok && EGifPutLine(Dst, I.RasterBits + std::size_t(Y) * std::size_t(W), W) == GIF_OK;
      Ok = EGifCloseFile(Dst, &Error) == GIF_OK && Ok;
    }
  }
  DGifCloseFile(Src, &Error);
  return Ok;
}

class GifCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v gifsicle >/dev/null 2>&1") != 0 ||
        !fs::exists("/usr/bin/convert")) {
      Missing = true;
      return;
    }
    Dir = fs::temp_directory_path() / ("gif_corpus_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    const std::vector<Source> Sources = {
        {"tiny", 1, 1, false},       {"strip", 7, 3, true},    {"odd", 33, 17, false},
        {"wide", 257, 9, true},      {"mid", 257, 129, false}, {"noise", 300, 200, true},
        {"large", 1024, 768, false},
    };
    // Two rounds of independent commands, each round run in parallel: the encoders' start-up
    // is most of the cost.
    std::string Convert = "/usr/bin/convert ", Round1, Round2;
    for (const Source& S : Sources) {
      WritePPM(Dir / (S.Name + ".ppm"), S);
      for (int Colors : {2, 4, 8, 16, 32, 64, 128, 256}) {
        if (S.Name == "large" && Colors != 256 && Colors != 2) continue;
        const std::string Base = S.Name + "_" + std::to_string(Colors), N = std::to_string(Colors);
        Round1 += Convert + S.Name + ".ppm +dither -colors " + N + " im_" + Base + ".gif\n";
        if (Colors == 2 || Colors == 16 || Colors == 256) {
          Round1 += Convert + S.Name + ".ppm -colors " + N + " -interlace GIF im_" + Base +
                    "_interlaced.gif\n";
          Round2 += "gifsicle --colors " + N + " -i im_" + Base + ".gif -o gs_" + Base +
                    "_interlaced.gif\n";
          Round2 += "gifsicle -O3 -t 1 im_" + Base + ".gif -o gs_" + Base + "_transparent.gif\n";
        }
      }
      // Two frames whose palettes differ: the second gets a local table.
      Round1 += Convert + S.Name + ".ppm -colors 8 '(' " + S.Name +
                ".ppm -negate -colors 64 ')' im_" + S.Name + "_anim.gif\n";
    }
    std::ofstream(Dir / "round1.txt") << Round1;
    std::ofstream(Dir / "round2.txt") << Round2;
    const std::string Run =
        "cd '" + Dir.string() + "' && xargs -P 8 -d '\\n' -I{} sh -c '{}' < round1.txt && " +
        "xargs -P 8 -d '\\n' -I{} sh -c '{}' < round2.txt && rm -f *.ppm round*.txt";
    const fs::path ScriptFile = Dir / "make.sh";
    std::ofstream(ScriptFile) << "set -e\n" << Run << "\n";
    if (std::system(("bash '" + ScriptFile.string() + "' >/dev/null 2>&1").c_str()) != 0) {
      Failed = true;
      return;
    }
    fs::remove(ScriptFile);
    for (const auto& Entry : fs::directory_iterator(Dir)) {
      const std::string Stem = Entry.path().stem().string();
      if (Stem.rfind("im_", 0) == 0 &&
          (Stem.find("_16") != std::string::npos || Stem.find("_4") != std::string::npos)) {
        WriteLocalPaletteCopy(Entry.path(), Dir / ("gl_" + Stem + "_local.gif"), false);
        WriteLocalPaletteCopy(Entry.path(), Dir / ("gl_" + Stem + "_local_interlaced.gif"), true);
      }
    }
    WriteOddLzwFiles();
  }
  // LZW streams the encoders above never write but other encoders do: data without a leading
  // clear code, and code sizes below the palette's bits (indices then stay below the clear
  // code).
  static void WriteOddLzwFiles() {
    struct Odd {
      const char* Name;
      int Width, Height, PaletteBits, CodeSize;
      bool LeadingClear, ClearWhenFull;
    };
    const Odd Files[] = {
        {"noclear_2", 33, 17, 1, 2, false, true},      {"noclear_16", 257, 129, 4, 4, false, true},
        {"noclear_256", 300, 200, 8, 8, false, false}, {"small_128_6", 300, 200, 7, 6, true, true},
        {"small_256_4", 257, 129, 8, 4, true, false},  {"small_noclear_64_3", 33, 17, 6, 3, false, true},
        {"small_256_7_large", 1024, 768, 8, 7, false, true},
    };
    for (const Odd& O : Files) {
      const fixture::Bytes Indices =
          fixture::Pattern(std::size_t(O.Width) * std::size_t(O.Height),
                           1u << std::min(O.CodeSize, O.PaletteBits));
      const fixture::Bytes File =
          fixture::Gif(O.Width, O.Height, O.PaletteBits)
              .Descriptor(0, 0, O.Width, O.Height)
              .Raw(fixture::ImageSection(O.CodeSize, fixture::LzwEncode(Indices, O.CodeSize,
                                                                        O.ClearWhenFull, true,
                                                                        O.LeadingClear)))
              .Trailer()
              .Take();
      std::ofstream(Dir / (std::string("lzw_") + O.Name + ".gif"), std::ios::binary)
          .write(reinterpret_cast<const char*>(File.data()), std::streamsize(File.size()));
    }
  }
  static void TearDownTestSuite() {
    if (!Dir.empty()) fs::remove_all(Dir);
  }
  void SetUp() override {
    if (Missing) GTEST_SKIP() << "ImageMagick or gifsicle missing";
    ASSERT_FALSE(Failed) << "making the corpus failed";
  }
  static std::vector<fs::path> Files() {
    std::vector<fs::path> Out;
    for (const auto& Entry : fs::directory_iterator(Dir))
      if (Entry.path().extension() == ".gif") Out.push_back(Entry.path());
    std::sort(Out.begin(), Out.end());
    return Out;
  }

  static inline fs::path Dir;
  static inline bool Missing = false, Failed = false;
};

// Frame 0 is what the program shows; the later frames (local palettes from ImageMagick's
// animations among them) decode through the same code on request.
TEST_F(GifCorpus, EveryFrameEqualsGiflibsRasterThroughThePalette) {
  int Compared = 0, Interlaced = 0, Local = 0, LocalFirst = 0;
  for (const fs::path& Path : Files()) {
    SCOPED_TRACE(Path.filename().string());
    int Error = 0;
    GifFileType* Ref = DGifOpenFileName(Path.string().c_str(), &Error);
    ASSERT_NE(Ref, nullptr);
    ASSERT_EQ(DGifSlurp(Ref), GIF_OK);
    TGIFImage G;
    G.LoadFromStream(ReadFile(Path));
    ASSERT_EQ(G.Frames.size(), std::size_t(Ref->ImageCount));
    ASSERT_TRUE(G.Frames[0]->CachedBitmap);
    for (int K = 0; K < Ref->ImageCount; ++K) {
      SCOPED_TRACE(K);
      const SavedImage& I = Ref->SavedImages[K];
      const ColorMapObject* Map = I.ImageDesc.ColorMap ? I.ImageDesc.ColorMap : Ref->SColorMap;
      ASSERT_NE(Map, nullptr);
      TGIFFrame& F = *G.Frames[std::size_t(K)];
      const TBitmap& B = F.DecodedBitmap();
      EXPECT_FALSE(F.Corrupted);
      EXPECT_EQ(F.Interlaced, bool(I.ImageDesc.Interlace));
      EXPECT_EQ(F.HasLocalPalette, I.ImageDesc.ColorMap != nullptr);
      Interlaced += F.Interlaced;
      Local += F.HasLocalPalette;
      LocalFirst += K == 0 && F.HasLocalPalette;
      ASSERT_EQ(B.Width(), I.ImageDesc.Width);
      ASSERT_EQ(B.Height(), I.ImageDesc.Height);
      int Wrong = 0;
      for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X) {
          const GifColorType C =
              Map->Colors[I.RasterBits[std::size_t(Y) * std::size_t(B.Width()) + std::size_t(X)]];
          Wrong += B.Pixel(X, Y) != PixelRGB(C.Red, C.Green, C.Blue);
        }
      EXPECT_EQ(Wrong, 0);
      ++Compared;
    }
    DGifCloseFile(Ref, &Error);
  }
  EXPECT_GE(Compared, 100);
  EXPECT_GE(Interlaced, 20);
  EXPECT_GE(LocalFirst, 10);
  EXPECT_GT(Local, LocalFirst);
}

TEST_F(GifCorpus, EveryWayMatchesThePlainDecoderOnEveryFrame) {
  for (const fs::path& Path : Files()) {
    SCOPED_TRACE(Path.filename().string());
    const Bytes File = ReadFile(Path);
    TGIFImage G;
    G.LoadGIFData(std::int32_t(File.size()), File, false);
    for (const auto& F : G.Frames) {
      Bytes Stream;
      F->BuildBitmapStream(Stream);
      // The BMP's pixel rows against the plain decoder's.
      const std::size_t Offset = Stream[10] | std::size_t(Stream[11]) << 8 | std::size_t(Stream[12]) << 16;
      TBitmapInfo Info{F->Item->ImageWidth, F->Item->ImageHeight, BitmapPixelBits(F->Item->BitsPerPixel)};
      Bytes Plain(Stream.size() - Offset, 0);
      TGIFCursor Source(*F->Item->ImageData);
      bool Corrupted = false;
      plain::DecodeLZW(Source, Info, F->Interlaced, Corrupted, Plain.data(), F->Item->BitsPerPixel, true);
      ASSERT_TRUE(std::equal(Plain.begin(), Plain.end(), Stream.begin() + long(Offset)));
      // The bitmap made straight from the indices against the BMP loaded by the bitmap class.
      TBitmap ThroughStream;
      ThroughStream.LoadFromStream(Stream);
      F->CachedBitmap.reset();
      const TBitmap& Straight = F->DecodedBitmap();
      ASSERT_EQ(Straight.Width(), ThroughStream.Width());
      ASSERT_EQ(Straight.Height(), ThroughStream.Height());
      EXPECT_EQ(Straight.Monochrome(), ThroughStream.Monochrome());
      EXPECT_TRUE(std::equal(Straight.ScanLine(0),
                             Straight.ScanLine(0) + std::size_t(Straight.Width()) * Straight.Height(),
                             ThroughStream.ScanLine(0)));
    }
  }
}

}  // namespace
