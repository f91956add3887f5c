// Captions: what they say, how a long one wraps and ends, and where they lie on a view.
#include <gtest/gtest.h>

#include "graphics/Captions.h"
#include "rtl/Unicode.h"

namespace {

// Every character 10 pixels wide: a 200-pixel view's lines hold 16.
class TFixedMeasure : public TTextMeasure {
 public:
  // Counts characters rather than bytes, so a three-byte kanji is as wide as a Latin letter and a
  // break placed by byte count would show up in the cases below.
  int TextWidth(const std::string& Utf8) const override { return 10 * int(Utf8Length(Utf8)); }
};

std::string Repeat(const std::string& S, int N) {
  std::string R;
  for (int I = 0; I < N; ++I) R += S;
  return R;
}

const std::string Kanji = "\xE5\x86\x99";  // one character, three bytes
// One character in three bytes, so it takes 10 pixels of its line like a letter does.
const std::string Ellipsis = "\xE2\x80\xA6";

}  // namespace

TEST(Captions, LongTextsWrapToTwoLinesThenEndWithAnEllipsis) {
  // A line breaks at the last space that fits, or after 16 characters where there is none. The
  // ellipsis counts towards the limit: of 40 kanji the second line keeps 15, plus the ellipsis,
  // which makes 160 pixels again. A carriage return and a line feed each become a space, hence the
  // two spaces before "three".
  const struct {
    const char* Name;
    std::string Text;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"empty", "", {}},
      {"only spaces", "   ", {}},
      {"short", "Short", {"Short"}},
      {"exactly one line", "sixteen chars ok", {"sixteen chars ok"}},
      {"two lines at a space", "the quick brown fox jumps over", {"the quick brown", "fox jumps over"}},
      {"broken right at a space", "abcdefghijklmnop qrst", {"abcdefghijklmnop", "qrst"}},
      {"too long", "the quick brown fox jumps over the lazy dog", {"the quick brown", "fox jumps over" + Ellipsis}},
      {"a word longer than a line", "abcdefghijklmnopqrstu vw", {"abcdefghijklmnop", "qrstu vw"}},
      {"no spaces, two lines", Repeat(Kanji, 20), {Repeat(Kanji, 16), Repeat(Kanji, 4)}},
      {"no spaces, too long", Repeat(Kanji, 40), {Repeat(Kanji, 16), Repeat(Kanji, 15) + Ellipsis}},
      {"line breaks are spaces", "one\ntwo\r\nthree", {"one two  three"}},
  };
  const TFixedMeasure M;
  for (const auto& C : Cases) {
    const TCaptionLayout L = LayoutCaption(C.Text, M, 200, 270, TCaptionPlace::BottomCentre);
    EXPECT_EQ(L.Lines, C.Lines) << C.Name;
    for (const std::string& Line : L.Lines) EXPECT_LE(M.TextWidth(Line), 160) << C.Name;
  }
}

// A 540-pixel view: a 20-pixel font, lines 24 high, 24 from the view's edge; the band 6 beyond
// the text on every side.
TEST(Captions, PlacementBottomLeftCentreRightAndTop) {
  // At the bottom, two lines of 24 above the 24-pixel margin start at 540 - 24 - 48 = 468. The
  // first line is 15 characters, 150 pixels, so its left is (200 - 150) / 2 = 25 when centred and
  // 200 - 24 - 150 = 26 at the right.
  const struct {
    TCaptionPlace Place;
    TRect First, Band;
  } Cases[] = {
      {TCaptionPlace::BottomCentre, Bounds(25, 468, 150, 24), Rect(19, 462, 181, 522)},
      {TCaptionPlace::BottomLeft, Bounds(24, 468, 150, 24), Rect(18, 462, 180, 522)},
      {TCaptionPlace::BottomRight, Bounds(26, 468, 150, 24), Rect(20, 462, 182, 522)},
      {TCaptionPlace::Top, Bounds(25, 24, 150, 24), Rect(19, 18, 181, 78)},
  };
  const TFixedMeasure M;
  for (const auto& C : Cases) {
    const TCaptionLayout L = LayoutCaption("the quick brown fox jumps over", M, 200, 540, C.Place);
    // Stops the test here on a wrong count, since both entries are indexed below.
    ASSERT_EQ(L.LineRects.size(), 2u);
    EXPECT_EQ(L.LineRects[0], C.First) << int(C.Place);
    EXPECT_EQ(L.LineRects[1].Top, C.First.Bottom) << int(C.Place);
    // "fox jumps over" is 14 characters. The band does not shrink to this shorter line but spans
    // the wider first one: 150 + 2 * 6 = 162.
    EXPECT_EQ(L.LineRects[1].Width(), 140) << int(C.Place);
    EXPECT_EQ(L.Band, C.Band) << int(C.Place);
  }
  EXPECT_EQ(CaptionFontHeight(1080), 40);
  EXPECT_EQ(CaptionFontHeight(2160), 80);
  // In proportion to the 1080 case this would be under 6 pixels, so small views get a minimum
  // height.
  EXPECT_EQ(CaptionFontHeight(150), 12);  // the preview's still readable
}

TEST(Captions, WhatTheyShow) {
  // A fixed formatter keeps the expected date independent of the machine's locale.
  const auto Format = [](const TExifDate& D) {
    return std::to_string(D.Day) + "." + std::to_string(D.Month) + "." + std::to_string(D.Year);
  };
  const TExifDate Date{2019, 7, 14, 18, 5, 9};
  // A name loses its folder and only its last extension, so ".v2" stays; a leading dot starts no
  // extension. A missing date gives an empty caption, not a placeholder.
  const struct {
    TCaptionSource Source;
    std::string FileName;
    std::optional<TExifDate> Date;
    std::string Expected;
  } Cases[] = {
      {TCaptionSource::None, "a.jpg", Date, ""},
      {TCaptionSource::Text, "a.jpg", Date, "Given"},
      {TCaptionSource::Name, "Beach at dusk.jpeg", Date, "Beach at dusk"},
      {TCaptionSource::Name, "holiday/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.v2.png", Date, "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.v2"},
      {TCaptionSource::Name, ".hidden", Date, ".hidden"},
      {TCaptionSource::Name, "", Date, ""},
      {TCaptionSource::Date, "a.jpg", Date, "14.7.2019"},
      {TCaptionSource::Date, "a.jpg", std::nullopt, ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(CaptionText(C.Source, "Given", C.FileName, C.Date, Format), C.Expected) << int(C.Source) << C.FileName;
}
