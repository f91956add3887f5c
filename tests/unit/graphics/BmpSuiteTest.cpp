// BMP Suite: every good file matches its reference; no other file crashes or hangs the decoder.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "TestImages.h"
#include "graphics/BmpDecoder.h"
#include "graphics/JPEGImage.h"
#include "rtl/SysUtils.h"

namespace {

std::map<std::string, std::string> ExpectedReferences() {
  std::map<std::string, std::string> Out;
  std::ifstream In(TestData("bmpsuite/expected.tsv"));
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    const auto Tab = Line.find('\t');
    if (Tab != std::string::npos) Out[Line.substr(0, Tab)] = Line.substr(Tab + 1);
  }
  return Out;
}

std::vector<std::string> FilesIn(const std::string& Dir) {
  std::vector<std::string> Out;
  for (const auto& E : std::filesystem::directory_iterator(TestData("bmpsuite/" + Dir)))
    if (E.path().extension() == ".bmp") Out.push_back(Dir + "/" + E.path().filename().string());
  std::sort(Out.begin(), Out.end());
  return Out;
}

std::string Name(const testing::TestParamInfo<std::string>& Info) {
  std::string S = Info.param;
  for (char& C : S)
    if (!isalnum(static_cast<unsigned char>(C))) C = '_';
  return S;
}

class GoodBmp : public testing::TestWithParam<std::string> {};

TEST_P(GoodBmp, MatchesReference) {
  const auto Refs = ExpectedReferences();
  auto It = Refs.find(GetParam());
  ASSERT_NE(It, Refs.end()) << "no reference listed";
  auto Ref = ReadReferenceImage(TestData("bmpsuite/reference/" + It->second));
  ASSERT_TRUE(Ref);
  const TBitmap Got = DecodeBMP(ReadBytes(TestData("bmpsuite/" + GetParam())));
  EXPECT_EQ(FirstDifference(Got, *Ref), "");
  for (int Y = 0; Y < Got.Height(); ++Y)
    for (int X = 0; X < Got.Width(); ++X) ASSERT_EQ(Got.Pixel(X, Y) >> 24, 0xFFu);
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, GoodBmp, testing::ValuesIn(FilesIn("g")), Name);
// Questionable files whose reference is how Windows shows them too: cut and skipping RLE
// (unreached pixels black), OS/2 header variants, odd offsets and table sizes, 2-bit pixels.
INSTANTIATE_TEST_SUITE_P(BmpSuiteQuestionable, GoodBmp,
                         testing::Values("q/pal4rlecut.bmp", "q/pal4rletrns.bmp",
                                         "q/pal8rlecut.bmp", "q/pal8rletrns.bmp",
                                         "q/pal8os2-hs.bmp", "q/pal8os2-sz.bmp",
                                         "q/pal8os2sp.bmp", "q/pal8os2v2.bmp",
                                         "q/pal8os2v2-16.bmp", "q/pal8os2v2-40sz.bmp",
                                         "q/pal8offs.bmp", "q/pal8oversizepal.bmp",
                                         "q/pal2.bmp", "q/pal2color.bmp", "q/rgb16-231.bmp",
                                         "q/rgb32-xbgr.bmp", "x/ba-bm.bmp",
                                         "q/rgb24png.bmp"),
                         Name);

// A BMP holding a JPEG (BI_JPEG) decodes as the JPEG itself does.
TEST(BmpSuiteEmbedded, JpegDecodesAsTheJpegFile) {
  const TBitmap Got = DecodeBMP(ReadBytes(TestData("bmpsuite/q/rgb24jpeg.bmp")));
  EXPECT_EQ(FirstDifference(Got, DecodeJPEG(ReadBytes(TestData("bmpsuite/reference/rgb24.jpg")))),
            "");
}

class OtherBmp : public testing::TestWithParam<std::string> {};

// Each file decodes or fails with a message of ours; the sanitizer builds say "no overread".
TEST_P(OtherBmp, DecodesOrFailsClearly) {
  try {
    const TBitmap Got = DecodeBMP(ReadBytes(TestData("bmpsuite/" + GetParam())));
    EXPECT_FALSE(Got.Empty());
  } catch (const EInvalidGraphic& E) {
    EXPECT_NE(std::string(E.what()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Questionable, OtherBmp, testing::ValuesIn(FilesIn("q")), Name);
INSTANTIATE_TEST_SUITE_P(Bad, OtherBmp, testing::ValuesIn(FilesIn("b")), Name);
INSTANTIATE_TEST_SUITE_P(Extra, OtherBmp, testing::ValuesIn(FilesIn("x")), Name);

}  // namespace
