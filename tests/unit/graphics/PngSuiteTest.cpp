// PngSuite: every file not named x... decodes to Pillow's RGBA pixels exactly (references made
// by pngsuite_reference.py at build time); every x... file fails with a message.
#include <filesystem>

#include <zlib.h>

#include <gtest/gtest.h>

#include "TestImages.h"
#include "graphics/Graphics.h"
#include "graphics/PNGImage.h"
#include "rtl/SysUtils.h"

namespace {

std::vector<std::string> SuiteFiles(bool Broken) {
  std::vector<std::string> Out;
  for (const auto& E : std::filesystem::directory_iterator(TestData("pngsuite"))) {
    const std::string Name = E.path().filename().string();
    if (E.path().extension() == ".png" && (Name[0] == 'x') == Broken) Out.push_back(Name);
  }
  std::sort(Out.begin(), Out.end());
  return Out;
}

std::string Name(const testing::TestParamInfo<std::string>& Info) {
  return Info.param.substr(0, Info.param.size() - 4);
}

class GoodPng : public testing::TestWithParam<std::string> {};

TEST_P(GoodPng, MatchesPillow) {
  const auto Ref = ReadReferenceImage(std::string(SS_PNGSUITE_REFERENCE) + "/" + GetParam());
  ASSERT_TRUE(Ref) << "no reference: run pngsuite_reference.py";
  const TBitmap Got = DecodePNG(ReadBytes(TestData("pngsuite/" + GetParam())));
  EXPECT_EQ(FirstDifference(Got, *Ref, true), "");
}

INSTANTIATE_TEST_SUITE_P(PngSuite, GoodPng, testing::ValuesIn(SuiteFiles(false)), Name);

class BrokenPng : public testing::TestWithParam<std::string> {};

TEST_P(BrokenPng, FailsWithLibpngsMessage) {
  TPicture Picture;
  try {
    Picture.LoadFromFile(TestData("pngsuite/" + GetParam()));
    ADD_FAILURE() << "decoded";
  } catch (const EInvalidGraphic& E) {
    EXPECT_NE(std::string(E.what()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(PngSuite, BrokenPng, testing::ValuesIn(SuiteFiles(true)), Name);

void PutChunk(std::vector<std::uint8_t>& Out, const std::vector<std::uint8_t>& TypeAndData) {
  const std::uint32_t Length = std::uint32_t(TypeAndData.size() - 4);
  const std::uint32_t Crc = std::uint32_t(
      crc32(crc32(0, nullptr, 0), TypeAndData.data(), uInt(TypeAndData.size())));
  for (int S = 24; S >= 0; S -= 8) Out.push_back(std::uint8_t(Length >> S));
  for (std::uint8_t B : TypeAndData) Out.push_back(B);
  for (int S = 24; S >= 0; S -= 8) Out.push_back(std::uint8_t(Crc >> S));
}

// An IHDR claiming Width x Height, 8-bit RGBA, then an empty IDAT and IEND.
std::vector<std::uint8_t> PngHeader(std::uint32_t Width, std::uint32_t Height) {
  std::vector<std::uint8_t> Out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> Ihdr = {'I', 'H', 'D', 'R'};
  for (std::uint32_t V : {Width, Height})
    for (int S = 24; S >= 0; S -= 8) Ihdr.push_back(std::uint8_t(V >> S));
  for (std::uint8_t B : {8, 6, 0, 0, 0}) Ihdr.push_back(B);
  PutChunk(Out, Ihdr);
  PutChunk(Out, {'I', 'D', 'A', 'T'});
  PutChunk(Out, {'I', 'E', 'N', 'D'});
  return Out;
}

// The same limit and message as every other format, before any pixel is allocated.
TEST(Png, TooLargeIsRefusedWithTheCommonMessage) {
  const std::pair<std::uint32_t, std::uint32_t> Sizes[] = {{70000, 1}, {1, 70000}, {10000, 10000}};
  for (const auto& [W, H] : Sizes) {
    try {
      DecodePNG(PngHeader(W, H));
      ADD_FAILURE() << W << "x" << H;
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(std::string(E.what()),
                "Picture too large (" + std::to_string(W) + "x" + std::to_string(H) + ")");
    }
  }
  // Within the limit, the missing image data is libpng's to report.
  try {
    DecodePNG(PngHeader(100, 100));
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(std::string(E.what()).find("Picture too large"), std::string::npos) << E.what();
  }
}

}  // namespace
