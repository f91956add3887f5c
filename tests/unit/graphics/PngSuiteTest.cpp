// PngSuite: every file not named x... decodes to Pillow's RGBA pixels exactly (references made
// by pngsuite_reference.py at build time); every x... file fails with a message.
#include <filesystem>

#include <gtest/gtest.h>

#include "TestImages.h"
#include "graphics/Graphics.h"
#include "graphics/PNGImage.h"
#include "rtl/SysUtils.h"

namespace {

// Runs one test per suite file, the leading x of the name deciding whether it must decode or must
// fail. The lists are built while the tests are registered, and sorted because directory iteration
// has no fixed order.
std::vector<std::string> SuiteFiles(bool Broken) {
  std::vector<std::string> Out;
  for (const auto& E : std::filesystem::directory_iterator(TestData("pngsuite"))) {
    const std::string Name = E.path().filename().string();
    if (E.path().extension() == ".png" && (Name[0] == 'x') == Broken) Out.push_back(Name);
  }
  std::sort(Out.begin(), Out.end());
  return Out;
}

// Drops the four characters of .png, since googletest takes no dots in parameter names:
// basn2c08.png becomes basn2c08.
std::string Name(const testing::TestParamInfo<std::string>& Info) {
  return Info.param.substr(0, Info.param.size() - 4);
}

class GoodPng : public testing::TestWithParam<std::string> {};

TEST_P(GoodPng, MatchesPillow) {
  const auto Ref = ReadReferenceImage(std::string(SS_PNGSUITE_REFERENCE) + "/" + GetParam());
  // Ends the test when the reference is missing, because *Ref is read below.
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
    // Reached only if loading threw nothing; an exception of another type passes the handler and
    // fails the test too.
    ADD_FAILURE() << "decoded";
  } catch (const EInvalidGraphic& E) {
    EXPECT_NE(std::string(E.what()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(PngSuite, BrokenPng, testing::ValuesIn(SuiteFiles(true)), Name);

}  // namespace
