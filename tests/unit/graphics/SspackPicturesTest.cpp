// sspack decode and render, and the picture check of sspack build, through the real tool.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../gif/GifFixtures.h"
#include "TestImages.h"
#include "graphics/BmpDecoder.h"
#include "graphics/Compositor.h"
#include "graphics/Metafile.h"
#include "graphics/Motion.h"
#include "package/PackageReader.h"
#include "package/common.h"
#include "tests/TestStub.h"
#include "tests/support/Bytes.h"
#include "tests/support/SyntheticBmp.h"
#include "tests/support/SyntheticJpeg.h"

namespace fs = std::filesystem;

namespace {

// Outcome of one run through the shell: Code is the exit status, or -1 if the shell did not end by
// a normal exit, and Err is the whole of standard error.
struct TResult {
  int Code;
  std::string Err;
};

// A 2 x 2 icon, 24-bit green, whose AND mask leaves out the top-right pixel.
std::string MaskedIcon() {
  std::string Dib;
  Put32(Dib, 40);
  Put32(Dib, 2);
  // An icon's bitmap header gives twice the picture height, here 4 for 2 rows, because it counts
  // the colour rows and the mask rows together.
  Put32(Dib, 4);
  Put16(Dib, 1);
  Put16(Dib, 24);
  // The fields so far take 16 bytes; these six zeros bring the header to the 40 bytes it declares.
  for (int I = 0; I < 6; ++I) Put32(Dib, 0);
  // One row is two blue-green-red pixels of 3 bytes plus 2 bytes of padding to a multiple of four.
  // The explicit length 8 is needed because the literal holds zero bytes.
  for (int Row = 0; Row < 2; ++Row) Dib += std::string("\0\xFF\0\0\xFF\0\0\0", 8);
  // Mask rows are also padded to 4 bytes and stored bottom row first. The highest bit is the
  // leftmost pixel, so 0x40 in the second stored row marks x = 1 of the top row.
  Dib += std::string("\0\0\0\0\x40\0\0\0", 8);  // bottom row painted, top right left out
  std::string B;
  Put16(B, 0);
  Put16(B, 1);
  Put16(B, 1);
  B += std::string("\x02\x02\0\0", 4);
  Put16(B, 1);
  Put16(B, 24);
  Put32(B, std::uint32_t(Dib.size()));
  // Offset of the bitmap in the file: 6 bytes of directory header plus one 16-byte entry make 22.
  Put32(B, 22);
  return B + Dib;
}

// PAM output as a bitmap, alpha kept.
TBitmap ReadPam(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  std::string Line;
  int W = 0, H = 0;
  // Reading stops right after the ENDHDR line, which leaves the stream on the first raw pixel
  // byte. Only the width and height are taken from the header; the pixels are read as four 8-bit
  // channels. If the file cannot be opened, both sizes stay 0 and no pixel is read.
  while (std::getline(In, Line) && Line != "ENDHDR") {
    std::istringstream L(Line);
    std::string Key;
    L >> Key;
    if (Key == "WIDTH") L >> W;
    if (Key == "HEIGHT") L >> H;
  }
  TBitmap Out(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      unsigned char P[4];
      In.read(reinterpret_cast<char*>(P), 4);
      // The file holds red, green, blue, alpha; a TPixel holds alpha in the top byte, then red,
      // green and blue.
      Out.Pixel(X, Y) = TPixel(P[3]) << 24 | TPixel(P[0]) << 16 | TPixel(P[1]) << 8 | P[2];
    }
  return Out;
}

class SspackPictures : public testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("sspack-pictures-" + std::to_string(::getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so whatever an earlier run left under the same name is
    // cleared first.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Stub = Put("stub.scr", GuiProgramStub(4096));
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string Put(const std::string& Name, const std::string& Content) {
    std::ofstream(Dir / Name, std::ios::binary) << Content;
    return (Dir / Name).string();
  }
  std::string Put(const std::string& Name, const std::vector<std::uint8_t>& Content) {
    return Put(Name, std::string(Content.begin(), Content.end()));
  }
  std::string Path(const std::string& Name) { return (Dir / Name).string(); }
  // What sspack info prints for a screen saver, as text or with --json.
  std::string Info(const std::string& Scr, bool Json = false) {
    const std::string Out = Path("info.out");
    const std::string Cmd = std::string(SSPACK) + " info " + (Json ? "--json '" : "'") + Scr + "' >'" + Out + "'";
    EXPECT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
    std::ifstream In(Out);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  // A copy of Scr whose record no longer holds what the build kept of each picture's header:
  // that item's tag turned into one no reader knows, as in a package of an older or another tool.
  std::string WithoutKeptFacts(const std::string& Scr) {
    const std::string Copy = Path("no-facts.scr");
    fs::copy_file(Scr, Copy, fs::copy_options::overwrite_existing);
    const TPackageReader Reader(Scr);
    TPackageHeader Header;
    EXPECT_TRUE(Reader.ReadTrailer(Header));
    const auto Record = Reader.FindExtension(Header);
    if (!Record) {
      ADD_FAILURE() << "no record in " << Scr;
      return Copy;
    }
    const std::vector<std::uint8_t> R = Reader.ReadPiece(*Record);
    std::fstream F(Copy, std::ios::in | std::ios::out | std::ios::binary);
    for (std::size_t I = ExtensionFixedSize; I + ExtensionItemHeaderSize <= R.size() - ExtensionTailSize;) {
      const unsigned Tag = unsigned(R[I] | R[I + 1] << 8);
      const std::size_t Length = std::size_t(R[I + 2] | R[I + 3] << 8 | R[I + 4] << 16 | std::uint32_t(R[I + 5]) << 24);
      if (Tag == ExtensionTag::PictureFacts) {
        F.seekp(std::streamoff(Record->Offset) + std::streamoff(I));
        F.write("\xFF\x7F", 2);
        return Copy;
      }
      I += ExtensionItemHeaderSize + Length;
    }
    ADD_FAILURE() << "the record of " << Scr << " keeps no picture facts";
    return Copy;
  }
  TResult Run(const std::vector<std::string>& Args) {
    std::string Cmd = SSPACK;
    for (const auto& A : Args) Cmd += " '" + A + "'";
    Cmd += " >/dev/null 2>'" + Path("err.txt") + "'";
    const int Status = std::system(Cmd.c_str());
    std::ifstream In(Dir / "err.txt");
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1,
            std::string(std::istreambuf_iterator<char>(In), {})};
  }
  // Builds a screen saver of the given pictures and options (centred unless they say
  // otherwise), then renders it on a screen of Size ("WxH") or over the monitors Size lists
  // ("WxH+X+Y,...").
  TBitmap Render(std::vector<std::string> BuildArgs, const std::string& Size, int Index,
                 std::vector<std::string> RenderArgs = {}) {
    std::vector<std::string> Args = {"build", "-o", Path("s.scr"), "--stub", Stub, "--size", "centre"};
    Args.insert(Args.end(), BuildArgs.begin(), BuildArgs.end());
    EXPECT_EQ(Run(Args).Code, 0);
    const char* Option = Size.find('+') != std::string::npos || Size.find('-') != std::string::npos
                             ? "--monitors" : "--size";
    std::vector<std::string> Render = {"render", Path("s.scr"), Option, Size, "--index",
                                       std::to_string(Index), "-o", Path("frame.pam")};
    Render.insert(Render.end(), RenderArgs.begin(), RenderArgs.end());
    const TResult R = Run(Render);
    EXPECT_EQ(R.Code, 0) << R.Err;
    return ReadPam(Dir / "frame.pam");
  }

  fs::path Dir;
  std::string Stub;
};

TEST_F(SspackPictures, DecodeWritesThePictureWithUnpaintedPixelsTransparent) {
  ASSERT_EQ(Run({"decode", Put("i.ico", MaskedIcon()), "-o", Path("i.pam")}).Code, 0);
  const TBitmap Icon = ReadPam(Dir / "i.pam");
  ASSERT_EQ(Icon.Width(), 2);
  EXPECT_EQ(Icon.Pixel(0, 0), 0xFF00FF00u);
  // A pixel the mask leaves out must be zero in its colour channels too, not only in alpha.
  EXPECT_EQ(Icon.Pixel(1, 0), 0x00000000u);
  EXPECT_EQ(Icon.Pixel(1, 1), 0xFF00FF00u);

  const std::string Pal8 = TestData("bmpsuite/g/pal8.bmp");
  // The upper-case extension must be accepted for the output as well. The result is read back with
  // the reference reader and compared, alpha included, with what DecodeBMP gives for the same
  // file.
  ASSERT_EQ(Run({"decode", Pal8, "-o", Path("p.PNG")}).Code, 0);
  const auto Png = ReadReferenceImage(Path("p.PNG"));
  ASSERT_TRUE(Png);
  EXPECT_EQ(FirstDifference(*Png, DecodeBMP(ReadBytes(Pal8)), true), "");
}

// Exit code 1 stands for a picture that cannot be read or decoded, 2 for a command line that is
// refused, here an unsupported output extension or no output at all.
TEST_F(SspackPictures, DecodeFailuresAreOneLine) {
  const std::string Bmp = Put("a.bmp", SolidBmp(2, 2, 255, 0, 0));
  struct {
    std::vector<std::string> Args;
    int Code;
    // When empty, the wording is left open and only the exit code and the single line are checked.
    std::string Err;
  } Cases[] = {
      {{"decode", Put("a.xyz", "x"), "-o", Path("o.png")}, 1,
       "sspack: Unknown picture file extension (.xyz)\n"},
      {{"decode", Put("b.bmp", "BMxx"), "-o", Path("o.png")}, 1,
       "sspack: Bitmap image is not valid (the file is cut off)\n"},
      {{"decode", Path("missing.bmp"), "-o", Path("o.png")}, 1, ""},
      {{"decode", Bmp, "-o", Path("o.gif")}, 2, ""},
      {{"decode", Bmp}, 2, ""},
  };
  for (const auto& C : Cases) {
    const TResult R = Run(C.Args);
    EXPECT_EQ(R.Code, C.Code) << R.Err;
    // Exactly one newline: a silent failure is as wrong as a message over several lines.
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    if (!C.Err.empty()) {
      EXPECT_EQ(R.Err, C.Err);
    }
  }
  // The failing decodes aimed at o.png must not leave a file behind.
  EXPECT_FALSE(fs::exists(Dir / "o.png"));
}

TEST_F(SspackPictures, RenderShowsTheDisplayBitmapCentredOverTheGradient) {
  const std::string Large = Put("l.bmp", SolidBmp(8, 6, 255, 0, 0));
  const std::string Small = Put("s.bmp", SolidBmp(2, 2, 0, 0, 255));
  const std::vector<std::string> Args = {"--color-start", "#000000", "--color-stop", "#00FF00",
                                         Large, Small};
  for (int Index : {0, 1}) {
    const TBitmap F = Render(Args, "20x11", Index);
    ASSERT_EQ(F.Width(), 20);
    ASSERT_EQ(F.Height(), 11);
    // Centring rounds down: 8 x 6 on 20 x 11 lies at (12 / 2, 5 / 2) = (6, 2), and 2 x 2 at (18 /
    // 2, 9 / 2) = (9, 4).
    const TRect Box = Index == 0 ? Bounds(6, 2, 8, 6) : Bounds(9, 4, 2, 2);
    for (int Y = 0; Y < 11; ++Y)
      for (int X = 0; X < 20; ++X) {
        // Right and Bottom lie one past the last pixel, so the 8 x 6 box covers columns 6 to 13
        // and rows 2 to 7.
        const bool Inside = X >= Box.Left && X < Box.Right && Y >= Box.Top && Y < Box.Bottom;
        const TPixel Expected = Inside ? (Index == 0 ? 0xFFFF0000u : 0xFF0000FFu)
                                       : GradientRowColor(0, ColorFromRGB(0, 255, 0), Y, 11);
        ASSERT_EQ(F.Pixel(X, Y), Expected) << Index << ": " << X << "," << Y;
      }
  }
  // Stretched, the picture covers the whole screen.
  std::vector<std::string> Stretched = Args;
  // Options go before the pictures, hence the insertion at the front.
  Stretched.insert(Stretched.begin(), "--stretch");
  EXPECT_EQ(FirstDifference(Render(Stretched, "20x11", 1), TBitmap(20, 11, 0xFF0000FFu)), "");
}

// The icon's left-out pixel shows the picture before it, not the background; on a first
// picture it shows white.
TEST_F(SspackPictures, RenderKeepsThePreviousPictureUnderTransparentPixels) {
  const std::string Red = Put("r.bmp", SolidBmp(2, 2, 255, 0, 0));
  const std::string Icon = Put("i.ico", MaskedIcon());
  const std::vector<std::string> Colours = {"--color-start", "#000000", "--color-stop", "#000000"};
  std::vector<std::string> Args = Colours;
  Args.insert(Args.end(), {Red, Icon});
  // A 2 x 2 picture on a 4 x 4 screen starts at (1, 1), so the icon's left-out pixel (1, 0) lands
  // on (2, 1), where the red picture must show through.
  TBitmap F = Render(Args, "4x4", 1);
  EXPECT_EQ(F.Pixel(1, 1), 0xFF00FF00u);
  EXPECT_EQ(F.Pixel(2, 1), 0xFFFF0000u);
  EXPECT_EQ(F.Pixel(0, 0), 0xFF000000u);

  Args = Colours;
  Args.push_back(Icon);
  F = Render(Args, "4x4", 0);
  // The background is black here, so white at this place cannot come from the gradient.
  EXPECT_EQ(F.Pixel(2, 1), 0xFFFFFFFFu);
}

// A moment of the fade from picture 0 to picture 1: the package's two-second fade, halfway.
TEST_F(SspackPictures, RenderAtAMomentOfTheFade) {
  // The time counts from the start of the change to the picture of Index. At 1500 of 2000 ms a
  // quarter of red is left, 255 / 4 rounded to 0x40, and three quarters of blue have come, 0xBF.
  // From 2000 ms on the new picture stands alone, and picture 0, with none before it, shows its
  // own colour at 1000 ms.
  const std::vector<std::string> Args = {"--color-start", "#000000", "--color-stop", "#000000", "--fade", "2",
                                         Put("r.bmp", SolidBmp(2, 2, 255, 0, 0)), Put("b.bmp", SolidBmp(2, 2, 0, 0, 255))};
  const struct {
    int Index;
    std::string AtMs;
    TPixel Centre;
  } Cases[] = {{1, "0", 0xFFFF0000u},    {1, "1000", 0xFF800080u}, {1, "1500", 0xFF4000BFu},
               {1, "2000", 0xFF0000FFu}, {1, "9999", 0xFF0000FFu}, {0, "1000", 0xFFFF0000u}};
  for (const auto& C : Cases)
    EXPECT_EQ(Render(Args, "4x4", C.Index, {"--at-ms", C.AtMs}).Pixel(1, 1), C.Centre) << C.Index << "@" << C.AtMs;
  // A negative time is refused as a command line error, although s.scr from the loop above is a
  // valid saver.
  EXPECT_EQ(Run({"render", Path("s.scr"), "--size", "4x4", "--at-ms", "-5", "-o", Path("f.png")}).Code, 2);
}

// Each transition at a quarter and half way of the package's two seconds, over a 40x20 screen:
// push, slide and wipe move 6 and 20 columns (3 and 10 rows) of the new picture in, zoom grows
// it from the middle.
TEST_F(SspackPictures, RenderAtAMomentOfEachTransition) {
  const std::string Red = Put("r.bmp", SolidBmp(40, 20, 255, 0, 0)), Blue = Put("b.bmp", SolidBmp(40, 20, 0, 0, 255));
  const TPixel R = 0xFFFF0000u, B = 0xFF0000FFu;
  const struct {
    std::vector<std::string> Show;
    const char* AtMs;
    std::vector<std::pair<int, int>> Blue, Red;
  } Cases[] = {
      {{"--transition", "push"}, "500", {{34, 0}, {39, 19}}, {{33, 0}, {0, 19}}},
      {{"--transition", "slide", "--transition-side", "left"}, "1000", {{0, 0}, {19, 19}}, {{20, 0}, {39, 19}}},
      {{"--transition", "wipe", "--transition-side", "bottom"}, "500", {{0, 17}, {39, 19}}, {{0, 16}, {39, 0}}},
      {{"--transition", "zoom"}, "1000", {{10, 5}, {29, 14}}, {{9, 5}, {30, 14}, {10, 4}}},
      {{"--transition", "push"}, "2000", {{0, 0}, {39, 19}}, {}},
      {{"--transition", "wipe"}, "0", {}, {{39, 0}, {0, 19}}},
  };
  for (const auto& C : Cases) {
    std::vector<std::string> Args = C.Show;
    Args.insert(Args.end(), {"--fade", "2", Red, Blue});
    const TBitmap F = Render(Args, "40x20", 1, {"--at-ms", C.AtMs});
    const std::string Name = testing::PrintToString(C.Show) + "@" + C.AtMs;
    for (const auto& [X, Y] : C.Blue) EXPECT_EQ(F.Pixel(X, Y), B) << Name << " " << X << "," << Y;
    for (const auto& [X, Y] : C.Red) EXPECT_EQ(F.Pixel(X, Y), R) << Name << " " << X << "," << Y;
  }
}

bool Same(const TBitmap& A, const TBitmap& B) { return FirstDifference(A, B).empty(); }

// Pan and zoom in a render is the picture's own way over its seconds and both transitions; off,
// every moment is the still frame.
TEST_F(SspackPictures, RenderAtAMomentOfPanAndZoom) {
  const std::string File = Put("p.bmp", Bmp24(64, 32, [](int X, int Y, std::uint8_t* Bgr) {
    Bgr[0] = 90, Bgr[1] = std::uint8_t(Y * 8), Bgr[2] = std::uint8_t(X * 4);
  }));
  const TBitmap Still = Render({"--seconds", "3", "--fade", "1", File}, "64x32", 0);
  EXPECT_TRUE(Same(Render({"--seconds", "3", "--fade", "1", File}, "64x32", 0, {"--at-ms", "2000"}), Still));
  for (const char* AtMs : {"0", "1000", "2000", "4000"}) {
    const TBitmap Moving = Render({"--seconds", "3", "--fade", "1", "--motion", "lively", File}, "64x32", 0,
                                  {"--at-ms", AtMs});
    TBitmap Expected;
    DrawMotionFrame(Still, MotionSourceRect(MotionPathFor(TMotion::Lively, 0), 64, 32, std::stod(AtMs) / 4000), Expected);
    EXPECT_TRUE(Same(Moving, Expected)) << AtMs;
    // The whole frame where the zoom is 1: at the start of a zoom in, at the end of one out.
    const TMotionPath Path = MotionPathFor(TMotion::Lively, 0);
    const bool Whole = (Path.StartZoom == 1 && std::string(AtMs) == "0") || (Path.EndZoom == 1 && std::string(AtMs) == "4000");
    EXPECT_EQ(Same(Moving, Still), Whole) << AtMs;
  }
}

// Captions over a mid-grey picture, against the same picture without one, on each view: the
// band darkens its box and nothing else (its size from the view's height, its place from the
// setting), the text is white inside its lines, and a caption too long for two lines ends with
// an ellipsis, whose dots alone sit low in the line.
TEST_F(SspackPictures, RenderDrawsCaptionsInTheirBandsOnEachView) {
  const std::string Grey = Put("g.bmp", SolidBmp(960, 540, 128, 128, 128));
  const std::string Words = "HARBOUR AT DAWN WITH THE FISHING BOATS COMING HOME";
  const struct {
    const char* Name;
    std::string Text;
    const char* Place;
    const char* Screen;
    std::vector<TRect> Views;
    int Lines;
    bool Ellipsis;
  } Cases[] = {
      {"short", "HARBOUR AT DAWN", "bottom", "960x540", {Bounds(0, 0, 960, 540)}, 1, false},
      {"wraps", Words + " " + Words, "bottom-left", "960x540", {Bounds(0, 0, 960, 540)}, 2, false},
      {"too long", Words + " " + Words + " " + Words + " " + Words, "bottom-right", "960x540",
       {Bounds(0, 0, 960, 540)}, 2, true},
      {"other scripts", "\xD0\xA4\xD0\x9E\xD0\xA2\xD0\x9E \xCE\x91\xCE\x98\xCE\x89\xCE\x9D\xCE\x91 \xE6\x9D\xB1\xE4\xBA\xAC",
       "top", "960x540", {Bounds(0, 0, 960, 540)}, 1, false},
      {"a caption per monitor", "HARBOUR AT DAWN", "bottom", "640x360+0+0,960x540+640+0",
       {Bounds(0, 0, 640, 360), Bounds(640, 0, 960, 540)}, 1, false},
  };
  const auto IsText = [](TPixel P) { return (P >> 16 & 0xFF) >= 200 && (P >> 8 & 0xFF) >= 200 && (P & 0xFF) >= 200; };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TBitmap Plain = Render({"--captions", "none", Grey}, C.Screen, 0);
    const TBitmap F = Render({"--caption", "g.bmp=" + C.Text, "--caption-place", C.Place, Grey}, C.Screen, 0);
    ASSERT_EQ(F.Width(), Plain.Width());
    std::vector<TRect> Bands;
    for (const TRect& V : C.Views) {
      const int Font = std::max(12, V.Height() / 27), Line = Font + Font / 5, Pad = Font / 3;
      const int Top = std::string(C.Place) == "top" ? V.Top + Line - Pad : V.Bottom - Line * (1 + C.Lines) - Pad;
      const int Bottom = Top + Line * C.Lines + 2 * Pad;
      // The band: the box of what the caption changed in this view.
      TRect Box{V.Right, V.Bottom, V.Left, V.Top};
      for (int Y = V.Top; Y < V.Bottom; ++Y)
        for (int X = V.Left; X < V.Right; ++X)
          if (F.Pixel(X, Y) != Plain.Pixel(X, Y))
            Box = Rect(std::min(Box.Left, X), std::min(Box.Top, Y), std::max(Box.Right, X + 1), std::max(Box.Bottom, Y + 1));
      EXPECT_EQ(Box.Top, Top);
      EXPECT_EQ(Box.Bottom, Bottom);
      EXPECT_LE(Box.Width(), V.Width() * 4 / 5 + 2 * Pad);
      EXPECT_GT(Box.Width(), 4 * Font);
      const std::string Place = C.Place;
      if (Place == "bottom-left") EXPECT_EQ(Box.Left, V.Left + Line - Pad);
      else if (Place == "bottom-right") EXPECT_EQ(Box.Right, V.Right - Line + Pad);
      else EXPECT_LE(std::abs(Box.Left + Box.Right - V.Left - V.Right), 1);
      Bands.push_back(Box);
      // White text only inside the lines, in every line; where the last one ends, its ink.
      bool EveryLine = true;
      for (int L = 0; L < C.Lines; ++L) {
        const int LineTop = Top + Pad + L * Line;
        int Last = -1;
        for (int Y = LineTop; Y < LineTop + Line; ++Y)
          for (int X = Box.Left; X < Box.Right; ++X)
            if (IsText(F.Pixel(X, Y))) Last = std::max(Last, X);
        EveryLine = EveryLine && Last >= 0;
        if (L + 1 < C.Lines || Last < 0) continue;
        bool High = false;
        for (int Y = LineTop; Y < LineTop + Line / 2; ++Y)
          for (int X = Last - 3; X <= Last; ++X) High = High || IsText(F.Pixel(X, Y));
        EXPECT_EQ(!High, C.Ellipsis);
      }
      EXPECT_TRUE(EveryLine);
      for (int Y = Box.Top; Y < Box.Bottom; ++Y)
        for (int X = Box.Left; X < Box.Right; ++X)
          if (IsText(F.Pixel(X, Y))) {
            ASSERT_TRUE(Y >= Top + Pad - 1 && Y <= Bottom - Pad && X >= Box.Left + Pad - 2 && X < Box.Right - Pad + 2)
                << X << "," << Y;
          }
    }
    // Nothing changed outside the bands.
    for (int Y = 0; Y < F.Height(); ++Y)
      for (int X = 0; X < F.Width(); ++X) {
        bool InBand = false;
        for (const TRect& B : Bands) InBand = InBand || (X >= B.Left && X < B.Right && Y >= B.Top && Y < B.Bottom);
        if (!InBand) {
          ASSERT_EQ(F.Pixel(X, Y), Plain.Pixel(X, Y)) << X << "," << Y;
        }
      }
  }
}

// A character the first face lacks is drawn in a face that has it: characters in another order
// give another picture, where every one drawn as the same missing-glyph box would give the same.
// Right-to-left letters are seen from right to left: as the same letters reversed and forced
// left to right (between U+202D and U+202C, which are not drawn).
TEST_F(SspackPictures, RenderDrawsCharactersInFacesThatHaveThemInReadingOrder) {
  const std::string Grey = Put("g.bmp", SolidBmp(320, 180, 128, 128, 128));
  const std::string Alef = "\xD7\x90", Bet = "\xD7\x91", Gimel = "\xD7\x92";
  const struct {
    std::string A, B;
    bool Same;
  } Cases[] = {
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE4\xBA\xAC\xE6\x9D\xB1", false},                  // CJK
      {"\xF0\x9F\x8C\x8A\xF0\x9F\x8C\x85", "\xF0\x9F\x8C\x85\xF0\x9F\x8C\x8A", false},  // emoji
      {Alef + Bet + Gimel, "\xE2\x80\xAD" + Gimel + Bet + Alef + "\xE2\x80\xAC", true},
      {Alef + Bet + Gimel, Gimel + Bet + Alef, false},
  };
  const TBitmap Plain = Render({"--captions", "none", Grey}, "320x180", 0);
  for (const auto& C : Cases) {
    const TBitmap First = Render({"--caption", "g.bmp=" + C.A, Grey}, "320x180", 0);
    const TBitmap Second = Render({"--caption", "g.bmp=" + C.B, Grey}, "320x180", 0);
    EXPECT_FALSE(Same(First, Plain)) << C.A;
    EXPECT_EQ(Same(First, Second), C.Same) << C.A << " " << C.B;
  }
}

// Where fontconfig finds no font, the frame is drawn without its captions, and that is said once.
TEST_F(SspackPictures, RenderWithoutFontsLeavesCaptionsOutAndSaysSo) {
  const std::string Grey = Put("g.bmp", SolidBmp(320, 180, 128, 128, 128));
  const TBitmap Plain = Render({"--captions", "none", Grey}, "320x180+0+0,320x180+320+0", 0);
  Put("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + Path("cache") + "</cachedir></fontconfig>\n");
  ::setenv("FONTCONFIG_FILE", Path("fonts.conf").c_str(), 1);
  const TBitmap F = Render({"--caption", "g.bmp=HARBOUR", Grey}, "320x180+0+0,320x180+320+0", 0);
  const std::string Err = Run({"render", Path("s.scr"), "--monitors", "320x180+0+0,320x180+320+0", "-o", Path("f.pam")}).Err;
  ::unsetenv("FONTCONFIG_FILE");
  EXPECT_TRUE(Same(F, Plain));
  EXPECT_EQ(Err, "sspack: warning: no fonts found; the captions are left out\n");
}

TEST_F(SspackPictures, RenderTilesTheTextureFromTheTopLeft) {
  fs::copy_file(TestData("bmpsuite/g/pal4.bmp"), Path("tex.bmp"));
  const TBitmap Tile = DecodeBMP(ReadBytes(Path("tex.bmp")));
  const TBitmap F = Render({"--texture", Path("tex.bmp"), Put("p.bmp", SolidBmp(1, 1, 0, 0, 0))},
                           "300x150", 0);
  for (int Y : {0, 70, 149})
    for (int X : {0, 130, 299})
      if (X != 150 || Y != 75) {
        // Taking the screen position modulo the tile size holds only if the first tile starts at
        // (0, 0) and the tiles follow without gaps. The sampled points include the screen's
        // corners, where a tile may be cut off.
        EXPECT_EQ(F.Pixel(X, Y), Tile.Pixel(X % Tile.Width(), Y % Tile.Height())) << X << "," << Y;
      }
}

TEST_F(SspackPictures, RenderOverADamagedTextureShowsTheGradientAsTheSaverDoes) {
  fs::copy_file(TestData("bmpsuite/g/pal4.bmp"), Path("tex.bmp"));
  // Called for the s.scr it builds; the frame is not looked at. Both gradient colours are red, so
  // any background pixel can tell the gradient from the texture.
  Render({"--texture", Path("tex.bmp"), "--color-start", "#ff0000", "--color-stop", "#ff0000",
          Put("p.bmp", SolidBmp(1, 1, 0, 0, 0))}, "30x20", 0);
  // The texture lies right before the trailer; its first bytes are no bitmap any more.
  const auto Size = fs::file_size(Path("s.scr"));
  {
    // Opening for both reading and writing keeps the file's content, where an output stream alone
    // would truncate it. The block closes the stream, so the change is on disk before the tool
    // reads it.
    std::fstream F(Path("s.scr"), std::ios::in | std::ios::out | std::ios::binary);
    // Counting back from the end of the file, 394 bytes follow the texture; going back by the
    // texture's own length as well reaches its first byte.
    F.seekp(std::streamoff(Size - 394 - fs::file_size(Path("tex.bmp"))));
    F.write("XX", 2);
  }
  // Render would build a new, undamaged s.scr, so the tool is run directly. A damaged texture must
  // still give exit code 0, with a message on standard error.
  const TResult R = Run({"render", Path("s.scr"), "--size", "30x20", "-o", Path("frame.pam")});
  EXPECT_EQ(R.Code, 0) << R.Err;
  EXPECT_NE(R.Err.find("the gradient is shown instead"), std::string::npos) << R.Err;
  EXPECT_EQ(ReadPam(Dir / "frame.pam").Pixel(0, 0), 0xFFFF0000u);
}

TEST_F(SspackPictures, RenderLaysOutEachMonitorOnItsOwn) {
  // Red, green, blue 2x2 pictures over a gradient black to white; the second monitor (left of
  // the primary, 4x6) starts one picture further on, the third (4x3, on the right) two.
  const std::vector<std::string> Args = {
      "--color-start", "#000000", "--color-stop", "#FFFFFF",
      Put("r.bmp", SolidBmp(2, 2, 255, 0, 0)), Put("g.bmp", SolidBmp(2, 2, 0, 255, 0)),
      Put("b.bmp", SolidBmp(2, 2, 0, 0, 255))};
  for (int Index : {0, 2}) {
    // The monitors span x from -4 to 10 and y from 0 to 6, so the frame is 14 x 6 and each
    // monitor's x is shifted right by 4.
    const TBitmap F = Render(Args, "6x4+0+0,4x6-4+0,4x3+6+0", Index);
    ASSERT_EQ(F.Width(), 14);
    ASSERT_EQ(F.Height(), 6);
    const TPixel Colors[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    // The picture number wraps at the end of the list: with Index 2 the primary shows blue, the
    // second monitor red and the third green.
    auto Shown = [&](int Monitor) { return Colors[(Index + Monitor) % 3]; };
    EXPECT_EQ(F.Pixel(4 + 2, 1), Shown(0)) << Index;  // primary 6x4 at 4: picture at 2,1
    EXPECT_EQ(F.Pixel(1, 2), Shown(1)) << Index;      // 4x6 at 0: picture at 1,2
    EXPECT_EQ(F.Pixel(10 + 1, 0), Shown(2)) << Index; // 4x3 at 10: picture at 1,0
    // Each monitor's gradient runs over its own height: black on its top row, white on its last.
    EXPECT_EQ(F.Pixel(4, 0), 0xFF000000u);
    EXPECT_EQ(F.Pixel(4, 3), 0xFFFFFFFFu);
    EXPECT_EQ(F.Pixel(0, 5), 0xFFFFFFFFu);
    EXPECT_EQ(F.Pixel(10, 2), 0xFFFFFFFFu);
    EXPECT_EQ(F.Pixel(12, 5), 0xFF000000u);  // on no monitor
  }
  // One monitor given as a list is the same as --size.
  EXPECT_EQ(FirstDifference(Render(Args, "6x4+0+0", 1), Render(Args, "6x4", 1)), "");
  // Refused as command line errors: a monitor without a position, neither a size nor monitors, and
  // both at once.
  EXPECT_EQ(Run({"render", Path("s.scr"), "--monitors", "6x4", "-o", Path("f.png")}).Code, 2);
  EXPECT_EQ(Run({"render", Path("s.scr"), "-o", Path("f.png")}).Code, 2);
  EXPECT_EQ(Run({"render", Path("s.scr"), "--size", "6x4", "--monitors", "6x4+0+0", "-o", Path("f.png")}).Code, 2);
}

// Fit and fill follow the placement rules over the gradient; a PNG's partial alpha is blended
// over the picture before it, and its alpha comes out of decode as stored.
TEST_F(SspackPictures, RenderFitsFillsAndBlendsPngAlpha) {
  const std::string Wide = Put("w.bmp", SolidBmp(8, 2, 255, 0, 0));
  const std::vector<std::string> Black = {"--color-start", "#000000", "--color-stop", "#000000"};
  // The first list is taken by value, so Black can be used again for the next call.
  auto With = [&](std::vector<std::string> A, const std::vector<std::string>& More) {
    A.insert(A.end(), More.begin(), More.end());
    return A;
  };
  // 8 x 2 in 8 x 8: fit gives 8 x 2 at (0, 3); fill crops the middle 2 x 2 up to 8 x 8.
  TBitmap F = Render(With(Black, {"--size", "fit", Wide}), "8x8", 0);
  for (int Y = 0; Y < 8; ++Y)
    EXPECT_EQ(F.Pixel(4, Y), Y == 3 || Y == 4 ? 0xFFFF0000u : 0xFF000000u) << Y;
  F = Render(With(Black, {"--size", "fill", Wide}), "8x8", 0);
  // The picture is one plain red, so a filled screen must be red up to its edges, with no row of
  // the gradient left.
  EXPECT_EQ(FirstDifference(F, TBitmap(8, 8, 0xFFFF0000u)), "");

  const std::string Alpha = TestData("pngsuite/basn6a08.png");  // 32 x 32, alpha 0 to 255
  const auto Straight = ReadReferenceImage(Alpha);
  ASSERT_TRUE(Straight);
  ASSERT_EQ(Run({"decode", Alpha, "-o", Path("a.pam")}).Code, 0);
  TBitmap Decoded = *Straight;  // what alpha 0 leaves is unpainted, all zero
  for (int Y = 0; Y < 32; ++Y)
    for (int X = 0; X < 32; ++X)
      if ((Decoded.Pixel(X, Y) >> 24) == 0) Decoded.Pixel(X, Y) = kUnpainted;
  EXPECT_EQ(FirstDifference(ReadPam(Dir / "a.pam"), Decoded, true), "");
  // Over a blue picture of the same size, centred on a 32 x 32 screen.
  const std::string Blue = Put("b.bmp", SolidBmp(32, 32, 0, 0, 255));
  F = Render(With(Black, {Blue, Alpha}), "32x32", 1);
  for (int Y = 0; Y < 32; Y += 5)
    for (int X = 0; X < 32; X += 3) {
      const TPixel S = Straight->Pixel(X, Y);
      const std::uint32_t A = S >> 24;
      // One channel of the picture laid over Under, weighted by alpha; adding 127 before the
      // division rounds to the nearest value. With alpha 128, a channel of 0 over 255 gives (0 +
      // 255 * 127 + 127) / 255 = 127.
      auto Mix = [&](int Shift, std::uint32_t Under) {
        return ((S >> Shift & 0xFF) * A + Under * (255 - A) + 127) / 255;
      };
      // The picture below is pure blue, so red and green mix with 0 and blue mixes with 255. The
      // result is opaque whatever the alpha of the PNG was.
      const TPixel Expected = kOpaque | Mix(16, 0) << 16 | Mix(8, 0) << 8 | Mix(0, 255);
      ASSERT_EQ(F.Pixel(X, Y), Expected) << X << "," << Y;
    }
}

// Centred and stretched, a PNG's partial alpha shows the picture before only while nothing
// moves: where pan and zoom or the transition (push, slide, zoom, or random, which picks them)
// moves it, it lies over the background, as in fit and fill; a fade or a wipe leaves it in place.
TEST_F(SspackPictures, RenderLaysAMovingTransparentPictureOverTheBackground) {
  const std::string Alpha = TestData("pngsuite/basn6a08.png");  // 32 x 32, alpha 0 to 255
  const auto Straight = ReadReferenceImage(Alpha);
  ASSERT_TRUE(Straight);
  const std::string Blue = Put("b.bmp", SolidBmp(32, 32, 0, 0, 255));
  const struct {
    const char* Mode;
    std::vector<std::string> Show;
    const char* AtMs;
    bool OverBackground;
  } Cases[] = {
      {"centre", {}, "9999", false},
      {"stretch", {"--fade", "2"}, "9999", false},
      {"centre", {"--fade", "2", "--transition", "wipe"}, "9999", false},
      {"centre", {"--fade", "0", "--transition", "push"}, "9999", false},
      {"centre", {"--fade", "2", "--transition", "push"}, "9999", true},
      {"stretch", {"--fade", "2", "--transition", "slide"}, "9999", true},
      {"stretch", {"--fade", "2", "--transition", "zoom"}, "9999", true},
      {"centre", {"--fade", "2", "--transition", "random"}, "9999", true},
      {"stretch", {"--fade", "0", "--motion", "lively"}, "0", true},
      {"fit", {}, "9999", true},
  };
  for (const auto& C : Cases) {
    std::vector<std::string> Args = {"--color-start", "#000000", "--color-stop", "#000000", "--size", C.Mode};
    Args.insert(Args.end(), C.Show.begin(), C.Show.end());
    Args.insert(Args.end(), {Blue, Alpha});
    const TBitmap F = Render(Args, "32x32", 1, {"--at-ms", C.AtMs});
    TBitmap Still(32, 32);
    const std::uint32_t Under = C.OverBackground ? 0 : 255;
    for (int Y = 0; Y < 32; ++Y)
      for (int X = 0; X < 32; ++X) {
        const TPixel S = Straight->Pixel(X, Y);
        const std::uint32_t A = S >> 24;
        auto Mix = [&](int Shift, std::uint32_t Below) {
          return ((S >> Shift & 0xFF) * A + Below * (255 - A) + 127) / 255;
        };
        Still.Pixel(X, Y) = kOpaque | Mix(16, 0) << 16 | Mix(8, 0) << 8 | Mix(0, Under);
      }
    TBitmap Expected = Still;
    if (std::find(C.Show.begin(), C.Show.end(), "--motion") != C.Show.end())
      DrawMotionFrame(Still, MotionSourceRect(MotionPathFor(TMotion::Lively, 1), 32, 32, 0), Expected);
    EXPECT_EQ(FirstDifference(F, Expected), "") << C.Mode << " " << testing::PrintToString(C.Show);
  }
}

// JPEGs carrying each Exif orientation (written by exiftool) decode to what Pillow's
// exif_transpose shows, and info reports their upright size.
TEST_F(SspackPictures, ExifOrientationMatchesPillow) {
  if (std::system("command -v exiftool >/dev/null && test -x /usr/bin/python3") != 0)
    GTEST_SKIP() << "needs exiftool and Debian's python3 with Pillow";
  const std::string Source = TestData("bmpsuite/reference/rgb24.jpg");  // 127 x 64
  for (int O = 1; O <= 8; ++O) {
    const std::string Jpeg = Path("o" + std::to_string(O) + ".jpg");
    fs::copy_file(Source, Jpeg, fs::copy_options::overwrite_existing);
    ASSERT_EQ(std::system(("exiftool -q -n -Orientation=" + std::to_string(O) +
                           " -overwrite_original '" + Jpeg + "'").c_str()), 0);
    ASSERT_EQ(Run({"decode", Jpeg, "-o", Path("mine.png")}).Code, 0);
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import sys; from PIL import Image, ImageOps; "
                           "ImageOps.exif_transpose(Image.open(sys.argv[1])).convert('RGBA')"
                           ".save(sys.argv[2])\" '" + Jpeg + "' '" + Path("pillow.png") + "'").c_str()),
              0);
    const auto Mine = ReadReferenceImage(Path("mine.png")), Pillow = ReadReferenceImage(Path("pillow.png"));
    ASSERT_TRUE(Mine && Pillow);
    EXPECT_EQ(FirstDifference(*Mine, *Pillow), "") << "orientation " << O;
  }
  ASSERT_EQ(Run({"build", "-o", Path("e.scr"), "--stub", Stub, Path("o6.jpg"), Path("o1.jpg")}).Code, 0);
  const std::string Info = Path("info.txt");
  ASSERT_EQ(std::system((std::string(SSPACK) + " info '" + Path("e.scr") + "' >'" + Info + "'").c_str()), 0);
  std::ifstream In(Info);
  const std::string Text((std::istreambuf_iterator<char>(In)), {});
  EXPECT_NE(Text.find("size mode:      fit\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find(".jpg, JPEG 64x127\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find(".jpg, JPEG 127x64\n"), std::string::npos) << Text;
}

// An Exif APP1 segment whose first IFD lies IfdAt bytes into its TIFF block and holds Filler
// other entries before the orientation; Claimed, when not 0, is the entry count it states.
std::string ExifSegment(int Orientation, std::size_t IfdAt = 8, int Filler = 0, int Claimed = 0) {
  std::string T = "II*";
  T += '\0';
  const auto U16 = [&](unsigned V) { T += char(V & 0xFF), T += char(V >> 8); };
  const auto U32 = [&](std::uint32_t V) { U16(V & 0xFFFF), U16(V >> 16); };
  U32(std::uint32_t(IfdAt));
  T.resize(IfdAt, '\0');
  U16(Claimed ? unsigned(Claimed) : unsigned(Filler + 1));
  for (int I = 0; I < Filler; ++I) U16(0x010F), U16(2), U32(4), U32(0);  // Make, an ASCII entry
  U16(0x0112), U16(3), U32(1), U32(std::uint32_t(Orientation));
  U32(0);
  const std::string Body = std::string("Exif\0\0", 6) + T;
  const std::size_t Length = Body.size() + 2;
  return std::string("\xFF\xE1", 2) + char(Length >> 8) + char(Length & 0xFF) + Body;
}

// info reads only a JPEG's header, in small reads; whatever lies where in it, the size it
// reports is the one the decoder shows (Exif orientation applied).
TEST_F(SspackPictures, InfoReadsTheJpegHeaderAsTheDecoderDoes) {
  const std::vector<std::uint8_t> Made = SyntheticJpeg(24, 8, [](int, std::uint8_t* Row) {
    for (int X = 0; X < 24 * 3; ++X) Row[X] = std::uint8_t(X * 3);
  });
  const std::string Base(Made.begin(), Made.end());
  const std::size_t Frame = Base.find("\xFF\xC0");
  ASSERT_NE(Frame, std::string::npos);
  const std::size_t AfterFrame = Frame + 2 + std::size_t(std::uint8_t(Base[Frame + 2]) << 8 | std::uint8_t(Base[Frame + 3]));
  const auto AfterSoi = [&](const std::string& Segments) { return Base.substr(0, 2) + Segments + Base.substr(2); };
  const std::string Icc = std::string("\xFF\xE2\x13\x88", 4) + std::string(4998, 'i');  // 5000 bytes
  const struct {
    const char* Name;
    std::string File;
    bool Turned;  // shown 8 x 24
  } Cases[] = {
      {"no Exif", Base, false},
      {"orientation 6 after SOI", AfterSoi(ExifSegment(6)), true},
      {"its IFD far into the block", AfterSoi(ExifSegment(6, 3000)), true},
      {"its IFD past the first read", AfterSoi(ExifSegment(6, 8, 60)), true},
      {"its IFD claiming more than the block", AfterSoi(ExifSegment(6, 8, 0, 500)), false},
      {"behind a large segment", AfterSoi(Icc + ExifSegment(8)), true},
      {"behind fill bytes", AfterSoi(std::string("\xFF\xFF", 2) + ExifSegment(5)), true},
      {"the second of two", AfterSoi(ExifSegment(1) + ExifSegment(6)), false},
      {"after the frame", Base.substr(0, AfterFrame) + ExifSegment(7) + Base.substr(AfterFrame), true},
  };
  std::vector<std::string> Args = {"build", "-o", Path("h.scr"), "--stub", Stub};
  for (std::size_t I = 0; I < std::size(Cases); ++I) Args.push_back(Put("c" + std::to_string(I) + ".jpg", Cases[I].File));
  const TResult Built = Run(Args);
  ASSERT_EQ(Built.Code, 0) << Built.Err;
  // What info reads from the headers, and what the build kept of them: one text.
  const std::string Info = this->Info(WithoutKeptFacts(Path("h.scr")));
  EXPECT_EQ(this->Info(Path("h.scr")), Info);
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    ASSERT_EQ(Run({"decode", Path("c" + std::to_string(I) + ".jpg"), "-o", Path("c.pam")}).Code, 0) << Cases[I].Name;
    const TBitmap Shown = ReadPam(Dir / "c.pam");
    EXPECT_EQ(Shown.Width(), Cases[I].Turned ? 8 : 24) << Cases[I].Name;
    const std::string Line = "  " + std::to_string(I) + ": c" + std::to_string(I) + ".jpg, ";
    const std::size_t At = Info.find(Line);
    ASSERT_NE(At, std::string::npos) << Cases[I].Name << "\n" << Info;
    const std::string Size = ", JPEG " + std::to_string(Shown.Width()) + "x" + std::to_string(Shown.Height()) + "\n";
    EXPECT_EQ(Info.substr(Info.find(", JPEG ", At), Size.size()), Size) << Cases[I].Name;
  }
}

TEST_F(SspackPictures, RenderAndBuildRefuseWhatTheyCannotUse) {
  const std::string Good = Put("g.bmp", SolidBmp(2, 2, 0, 0, 0));
  ASSERT_EQ(Run({"build", "-o", Path("s.scr"), "--stub", Stub, Good}).Code, 0);
  EXPECT_EQ(Run({"render", Path("s.scr"), "--size", "10x10", "--index", "1", "-o", Path("f.png")}).Code, 1);
  EXPECT_EQ(Run({"render", Path("s.scr"), "--size", "10", "-o", Path("f.png")}).Code, 2);
  EXPECT_EQ(Run({"render", Stub, "--size", "10x10", "-o", Path("f.png")}).Code, 1);

  fs::copy_file(TestData("bmpsuite/b/shortfile.bmp"), Path("short.bmp"));
  const TResult Bad = Run({"build", "-o", Path("b.scr"), "--stub", Stub, Good, Path("short.bmp")});
  EXPECT_EQ(Bad.Code, 1);
  EXPECT_EQ(Bad.Err, "sspack: picture " + Path("short.bmp") +
                         ": Bitmap image is not valid (the file ends inside the pixel data)\n");
  EXPECT_FALSE(fs::exists(Dir / "b.scr"));
  // Names in any script reach the decoders: the same damaged bytes are refused under each.
  for (const char* Name : {"kaputt_a.jpg", "text_\xC3\xB6.jpg", "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg",
                           "\xCE\xB5\xCE\xB9\xCE\xBA\xCF\x8C\xCE\xBD\xCE\xB1.jpg",
                           "\xE5\x86\x99\xE7\x9C\x9F.jpg", "\xF0\x9F\x8F\x96.jpg"}) {
    const std::string Text = Put(Name, "this is text, not a picture\n");
    const TResult R = Run({"build", "-o", Path("b.scr"), "--stub", Stub, Good, Text});
    EXPECT_EQ(R.Code, 1) << Name;
    EXPECT_EQ(R.Err.rfind("sspack: picture " + Text + ": ", 0), 0u) << R.Err;
    EXPECT_EQ(R.Err.find("warning"), std::string::npos) << R.Err;
    EXPECT_FALSE(fs::exists(Dir / "b.scr"));
  }
  const TResult BadTexture = Run({"build", "-o", Path("b.scr"), "--stub", Stub, "--texture",
                                  Put("t.jpg", "\xFF\xD8\xFF"), Good});
  EXPECT_EQ(BadTexture.Code, 1);
  EXPECT_NE(BadTexture.Err.find("texture " + Path("t.jpg") + ": "), std::string::npos);

  // Metafiles cannot be played here: accepted, with one warning line, when their records hold
  // together (a placeable header for 10 x 5 at 96 per inch, the plain header, the end record).
  std::string Wmf;
  Put32(Wmf, 0x9AC6CDD7u);
  Wmf += std::string("\0\0\0\0\0\0\x0A\0\x05\0\x60\0\0\0\0\0\0\0", 18);
  Wmf += std::string("\x01\0\x09\0\0\x03\x0C\0\0\0\0\0\x03\0\0\0\0\0", 18);
  Wmf += std::string("\x03\0\0\0\0\0", 6);
  const TResult Broken = Run({"build", "-o", Path("m.scr"), "--stub", Stub, Put("b.wmf", Wmf.substr(0, 22 + 18 + 4))});
  EXPECT_EQ(Broken.Code, 1);
  EXPECT_EQ(Broken.Err, "sspack: picture " + Path("b.wmf") + ": Metafile is not valid\n");
  const TResult Meta = Run({"build", "-o", Path("m.scr"), "--stub", Stub, Put("m.wmf", Wmf)});
  EXPECT_EQ(Meta.Code, 0);
  EXPECT_EQ(Meta.Err, "sspack: warning: " + Path("m.wmf") +
                          ": not checked: this build of sspack cannot play metafiles\n");
}

// info lists a package the same from what the build kept of each picture's header as from
// reading the pictures, for every kind the screen saver shows.
TEST_F(SspackPictures, InfoSaysTheSameFromTheKeptFactsAsFromThePictures) {
  const auto Text = [](const std::vector<std::uint8_t>& B) { return std::string(B.begin(), B.end()); };
  const std::string Jpeg = Text(SyntheticJpeg(24, 8, [](int, std::uint8_t* Row) { std::fill(Row, Row + 72, 40); }));
  fixture::Gif Gif(2, 1, 2);
  Gif.Image(2, 1, {1, 0});
  const fixture::Bytes GifBytes = Gif.Trailer().Take();
  std::string Wmf;  // placeable, 10 x 5 at 96 per inch
  Put32(Wmf, 0x9AC6CDD7u);
  Wmf += std::string("\0\0\0\0\0\0\x0A\0\x05\0\x60\0\0\0\0\0\0\0", 18);
  Wmf += std::string("\x01\0\x09\0\0\x03\x0C\0\0\0\0\0\x03\0\0\0\0\0", 18);
  Wmf += std::string("\x03\0\0\0\0\0", 6);
  std::string Emf;  // a header for 10 x 5 device pixels, the end record
  for (const std::uint32_t V : {1u, 88u, 0u, 0u, 9u, 4u, 0u, 0u, 264u, 132u, 0x464D4520u, 0x10000u, 108u, 2u, 1u, 0u,
                                0u, 0u, 1024u, 768u, 320u, 240u, 14u, 20u, 0u, 16u, 20u})
    Put32(Emf, V);
  const struct {
    const char* Name;
    std::string File;
    std::string Shown;  // what info says of it
  } Cases[] = {
      {"plain.jpg", Jpeg, "JPEG 24x8"},
      {"turned.jpg", Jpeg.substr(0, 2) + ExifSegment(6) + Jpeg.substr(2), "JPEG 8x24"},
      {"p.png", [] {
         std::ifstream In(TestData("pngsuite/basn2c08.png"), std::ios::binary);
         return std::string(std::istreambuf_iterator<char>(In), {});
       }(), "PNG 32x32"},
      {"g.gif", Text(GifBytes), "GIF 2x1"},
      {"b.bmp", Text(SolidBmp(3, 2, 1, 2, 3)), "BMP 3x2"},
      {"i.ico", MaskedIcon(), "ICO 2x2"},
      {"m.wmf", Wmf, CanPlayMetafiles() ? "WMF 10x5" : "cannot be shown"},
      {"e.emf", Emf, CanPlayMetafiles() ? "EMF 10x5" : "cannot be shown"},
  };
  std::vector<std::string> Args = {"build", "-o", Path("k.scr"), "--stub", Stub};
  for (const auto& C : Cases) Args.push_back(Put(C.Name, C.File));
  const TResult Built = Run(Args);
  ASSERT_EQ(Built.Code, 0) << Built.Err;
  const std::string Read = WithoutKeptFacts(Path("k.scr"));
  const std::string Listed = Info(Read);
  EXPECT_EQ(Info(Path("k.scr")), Listed);
  EXPECT_EQ(Info(Path("k.scr"), true), Info(Read, true));
  for (const auto& C : Cases) {
    const std::size_t At = Listed.find(std::string(C.Name) + ", ");
    ASSERT_NE(At, std::string::npos) << C.Name << "\n" << Listed;
    EXPECT_NE(Listed.substr(At, Listed.find('\n', At) - At).find(C.Shown), std::string::npos) << C.Name << "\n" << Listed;
  }
}


TEST_F(SspackPictures, RenderShowsAnAnimatedGifAsItIsAtTheGivenTime) {
  // Frames of 100 and 300 ms, looping forever; decode shows frame 0 only.
  fixture::Gif Anim(2, 1, 2);
  // Delays are in hundredths of a second, so 10 and 30 give 100 and 300 ms. The second image is
  // one pixel wide and changes only the right pixel; the left one keeps colour 1 throughout.
  Anim.Loop(0).Control(-1, 10).Image(2, 1, {1, 1}).Control(-1, 30).Image(1, 1, {2}, 0, false, 1);
  const fixture::Bytes Bytes = Anim.Trailer().Take();
  const std::string Gif = Put("a.gif", std::string(Bytes.begin(), Bytes.end()));
  // The palette is a flat list of three bytes per colour, so colour 2 sits at positions 6, 7 and
  // 8.
  const auto Color = [&](int I) {
    const fixture::Bytes& P = Anim.GlobalPalette;
    return PixelRGB(P[std::size_t(3 * I)], P[std::size_t(3 * I + 1)], P[std::size_t(3 * I + 2)]);
  };
  ASSERT_EQ(Run({"build", "-o", Path("s.scr"), "--stub", Stub, Gif}).Code, 0);
  // One round lasts 400 ms. The times lie on both sides of each change: 99 is still frame 0 and
  // 100 already frame 1, and 400 starts again. 800100 is 2000 full rounds plus 100 ms, so frame 1
  // shows.
  const std::vector<std::pair<const char*, int>> Times = {
      {"0", 1}, {"99", 1}, {"100", 2}, {"399", 2}, {"400", 1}, {"800100", 2}};
  for (const auto& [Ms, Right] : Times) {
    SCOPED_TRACE(Ms);
    const TResult R = Run({"render", Path("s.scr"), "--size", "2x1", "--at-ms", Ms, "-o",
                           Path("f.pam")});
    ASSERT_EQ(R.Code, 0) << R.Err;
    const TBitmap F = ReadPam(Dir / "f.pam");
    EXPECT_EQ(F.Pixel(0, 0), Color(1));
    EXPECT_EQ(F.Pixel(1, 0), Color(Right));
  }
  EXPECT_EQ(Run({"render", Path("s.scr"), "--size", "2x1", "--at-ms", "-5", "-o", Path("f.pam")})
                .Code,
            2);
  ASSERT_EQ(Run({"decode", Gif, "-o", Path("d.pam")}).Code, 0);
  const TBitmap D = ReadPam(Dir / "d.pam");
  EXPECT_EQ(D.Pixel(1, 0), Color(1));
}

}  // namespace

namespace {

TEST_F(SspackPictures, AHugePictureIsCheckedWithoutHoldingItInMemory) {
  // 1.9 GB, sparse, with a damaged bitmap header; the build may use 300 MB of its own memory.
  const std::string Huge = Put("huge.bmp", "BM" + std::string(100, '\xFF'));
  // Growing the file adds zeros without writing them, so a file system with sparse files spends
  // hardly any disk space on it.
  fs::resize_file(Huge, std::uintmax_t(1900) << 20);
  // The limit is set in a bash of its own, so it binds the tool but not the test program. The
  // whole command goes inside double quotes below, which leaves the single quotes around the paths
  // intact.
  std::string Cmd = "ulimit -d 300000; " + std::string(SSPACK) + " build -o '" + Path("h.scr") + "' --stub '" + Stub +
                    "' '" + Huge + "' 2>'" + Path("err.txt") + "'";
  const int Status = std::system(("bash -c \"" + Cmd + "\"").c_str());
  std::ifstream In(Dir / "err.txt");
  const std::string Err(std::istreambuf_iterator<char>(In), {});
  EXPECT_EQ(WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, 1);
  // Searching backwards from position 0 can only match at the start, so this checks the beginning
  // of the message and leaves the reason in brackets open. A build that failed for lack of memory
  // would not give this text.
  EXPECT_EQ(Err.rfind("sspack: picture " + Huge + ": Bitmap image is not valid", 0), 0u) << Err;
}

}  // namespace
