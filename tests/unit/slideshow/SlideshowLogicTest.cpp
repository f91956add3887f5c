// The rules of the activity watch, the timer interval, the website button and the picture order.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

#include "slideshow/activity.h"
#include "slideshow/pictureorder.h"
#include "slideshow/settings.h"

namespace {

// Packs a position the way a mouse message carries it in LParam: X in the low 16 bits, Y in the
// high 16, so Pos(100, 200) is 0x00C80064. The masks wrap negative values, and the cast before the
// shift keeps a Y of 0x8000 or more out of a signed overflow.
std::intptr_t Pos(int X, int Y) { return std::intptr_t(std::uint32_t(X & 0xFFFF) | std::uint32_t(Y & 0xFFFF) << 16); }

}  // namespace

// The tolerance is 5 px on each axis by itself, not a distance: (105, 195) lies about 7 px from
// (100, 200) and still counts as no movement, while 6 px along one axis ends the saver. Buttons
// count on the press only.
TEST(Activity, MessagesThatEndTheSaver) {
  const TPoint At{100, 200};
  struct Case {
    const char* Name;
    std::uint32_t Message;
    std::uintptr_t WParam;
    std::intptr_t LParam;
    bool Activity;
  } Cases[] = {
      {"no movement", 0x0200, 0, Pos(100, 200), false},
      {"5 px in both axes", 0x0200, 0, Pos(105, 195), false},
      {"6 px right", 0x0200, 0, Pos(106, 200), true},
      {"6 px up", 0x0200, 0, Pos(100, 194), true},
      {"6 px left", 0x0200, 0, Pos(94, 200), true},
      {"far away", 0x0200, 0, Pos(1000, 700), true},
      {"key down", 0x0100, 'A', 0, true},
      {"key up (held at show time)", 0x0101, 'A', 0, true},
      {"system key down", 0x0104, 0x12, 0, true},
      {"system key up", 0x0105, 0x12, 0, true},
      {"activate", 0x0006, 0, 0, true},
      {"non-client activate", 0x0086, 0, 0, true},
      {"application activate", 0x001C, 0, 0, true},
      {"left button down", 0x0201, 0, Pos(100, 200), true},
      {"right button down", 0x0204, 0, Pos(100, 200), true},
      {"middle button down", 0x0207, 0, Pos(100, 200), true},
      {"left button up", 0x0202, 0, Pos(100, 200), false},
      {"double click", 0x0203, 0, Pos(100, 200), false},
      {"wheel", 0x020A, 0x00780000, Pos(100, 200), false},
      {"character", 0x0102, 'a', 0, false},
      {"timer", 0x0113, 1, 0, false},
      {"paint", 0x000F, 0, 0, false},
  };
  for (const auto& C : Cases) EXPECT_EQ(IsActivity(C.Message, C.WParam, C.LParam, At), C.Activity) << C.Name;
}

// Each position is measured against where the pointer stood at the start, not against the one
// before. The steps here are 4 px at most, yet 16 is 6 px from 10 and counts.
TEST(Activity, SmallMovementsAddUp) {
  const TPoint At{10, 10};
  EXPECT_FALSE(IsActivity(0x0200, 0, Pos(12, 10), At));
  EXPECT_FALSE(IsActivity(0x0200, 0, Pos(14, 10), At));
  EXPECT_TRUE(IsActivity(0x0200, 0, Pos(16, 10), At));
}

TEST(Activity, ClientPositionsAreMovedOntoTheScreen) {
  // A window over a monitor left of the primary starts at -1280: client 1290 is screen 10.
  const TPoint At{10, 20}, Origin{-1280, -5};
  // On the screen this is (-1280 + 1295, -5 + 30) = (15, 25), exactly 5 px from At on both axes.
  EXPECT_FALSE(IsActivity(0x0200, 0, Pos(1295, 30), At, Origin));
  // One client pixel further right gives screen X 16, 6 px from At, while Y matches exactly.
  EXPECT_TRUE(IsActivity(0x0200, 0, Pos(1296, 25), At, Origin));
  // The same for Y alone: -5 + 31 = 26 is 6 px from 20.
  EXPECT_TRUE(IsActivity(0x0200, 0, Pos(1290, 31), At, Origin));
  EXPECT_TRUE(IsActivity(0x0200, 0, Pos(10, 20), At, Origin));  // where the origin would be
}

TEST(Activity, PositionsAreTheUnsignedHalvesOfLParam) {
  // A pointer left of a window's client area reports 65535 - n: far from a show position of 0.
  EXPECT_TRUE(IsActivity(0x0200, 0, Pos(-1, 0), TPoint{0, 0}));
  // Read unsigned, 65535 is 3 px from 65532 and within the tolerance; read as a signed half it
  // would be -1 and count as far away.
  EXPECT_FALSE(IsActivity(0x0200, 0, Pos(65535, 0), TPoint{65532, 0}));
}

// Message and key must both match: the release of F1, the next key code and the system variant of
// the key press are all refused.
TEST(Activity, OnlyF1DownOpensTheWebsite) {
  EXPECT_TRUE(IsHelpKey(0x0100, 0x70));
  EXPECT_FALSE(IsHelpKey(0x0101, 0x70));
  EXPECT_FALSE(IsHelpKey(0x0100, 0x71));
  EXPECT_FALSE(IsHelpKey(0x0104, 0x70));
}

// Seconds are clamped before they become milliseconds. The floor is 1 s, also for zero and
// negative values; the ceiling is 2147483 s, because 2147483000 still fits a signed 32-bit integer
// and 2147484000 does not.
TEST(Settings, PictureIntervalStaysUsable) {
  struct Case {
    std::int32_t Seconds;
    std::uint32_t Ms;
  } Cases[] = {{5, 5000}, {1, 1000}, {60, 60000}, {90, 90000}, {0, 1000}, {-3, 1000},
               {2147483, 2147483000u}, {2147484, 2147483000u}, {INT32_MAX, 2147483000u}, {INT32_MIN, 1000}};
  for (const auto& C : Cases) EXPECT_EQ(PictureInterval(C.Seconds), C.Ms) << C.Seconds;
}

TEST(Settings, KeyPathAppendsTheTitleUnchanged) {
  TPackageHeader H;
  const TPackageExtension NoItems;
  SetFieldText(H.Title, "My\\Saver");
  EXPECT_EQ(SettingsKeyPath(H, NoItems), "\\Software\\Veltoramix\\My\\Saver");
  SetFieldText(H.Title, std::string(32, 'T'));
  EXPECT_EQ(SettingsKeyPath(H, NoItems), "\\Software\\Veltoramix\\" + std::string(32, 'T'));
}

// A title the header holds keeps the key of its Windows-1252 text; one in another script (its
// header form full of '?') names its key in Unicode, so that two such titles never share one.
TEST(Settings, KeyOfATitleInAnyScript) {
  struct TCase {
    const char* HeaderTitle;  // Windows-1252
    const char* RecordTitle;  // UTF-8, empty: no item
    const char* Key;          // UTF-8, after "\Software\Veltoramix\"
  } Cases[] = {
      {"Holiday", "", "Holiday"},
      {"K\xF6ln \x80 2024", "", "K\xC3\xB6ln \xE2\x82\xAC 2024"},
      {"???? ???????", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xD0\xBE\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA\xD0\xB0",
       "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xD0\xBE\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA\xD0\xB0"},
      {"??", "\xE5\x86\x99\xE7\x9C\x9F", "\xE5\x86\x99\xE7\x9C\x9F"},
      {"Beach ? 2024", "Beach \xF0\x9F\x8F\x96 2024", "Beach \xF0\x9F\x8F\x96 2024"},
  };
  for (const TCase& C : Cases) {
    TPackageHeader H;
    SetFieldText(H.Title, C.HeaderTitle);
    TPackageExtension E;
    E.Title = C.RecordTitle;
    EXPECT_EQ(SettingsKeyPath(H, E), std::string("\\Software\\Veltoramix\\") + C.Key) << C.Key;
  }
}

// The header's title bytes name the key as the system's ANSI code page reads them, as the ANSI
// registry calls always did: on a Cyrillic system the byte 0xD4 is the Cyrillic Ef, not an O with a circumflex.
// A title from the record is not read through the code page at all.
std::string ReadAsCyrillic(std::string_view Bytes) {
  std::string Text;
  for (const char C : Bytes) Text += C == '\xD4' ? std::string("\xD0\xA4") : std::string(1, C);
  return Text;
}

TEST(Settings, HeaderTitlesAreReadInTheSystemCodePage) {
  TPackageHeader H;
  SetFieldText(H.Title, "\xD4oto");
  EXPECT_EQ(SettingsKeyPath(H, TPackageExtension(), ReadAsCyrillic), "\\Software\\Veltoramix\\\xD0\xA4oto");
  TPackageExtension E;
  E.Title = "\xC3\x94oto \xF0\x9F\x8F\x96";
  EXPECT_EQ(SettingsKeyPath(H, E, ReadAsCyrillic), "\\Software\\Veltoramix\\" + E.Title);
}

TEST(Settings, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* Website;
    const char* Opened;  // nullptr: nothing is opened
  } Cases[] = {
      {"http://example.com/", "http://example.com/"},
      {"HTTPS://Example.com/a?b=c", "HTTPS://Example.com/a?b=c"},
      {"example.com", "http://example.com"},
      {"www.example.com/page", "http://www.example.com/page"},
      {"example.com:8080/x", "http://example.com:8080/x"},
      {"", nullptr},
      {"C:\\Windows\\notepad.exe", nullptr},
      {"c:/windows/notepad.exe", nullptr},
      {"\\\\server\\share\\run.exe", nullptr},
      {"/etc/passwd", nullptr},
      {"..\\x.exe", nullptr},
      {"file:///C:/x.exe", nullptr},
      {"javascript:alert(1)", nullptr},
      {"mailto:someone@example.com", nullptr},
      {"http:example.com", nullptr},
      {"calc.exe -x", nullptr},
      {"http://a b", nullptr},
      {"http://ex\tample.com", nullptr},
  };
  for (const auto& C : Cases) {
    const auto Opened = WebsiteToOpen(C.Website);
    if (C.Opened) {
      // Stops the test here when nothing was returned, since the next check dereferences the
      // optional.
      ASSERT_TRUE(Opened.has_value()) << C.Website;
      EXPECT_EQ(*Opened, C.Opened);
    } else {
      EXPECT_FALSE(Opened.has_value()) << C.Website << " -> " << Opened.value_or("");
    }
  }
}

// Without shuffling the seed has no influence. An order over no pictures still answers 0, so a
// caller can't take the result as proof that a picture exists.
TEST(PictureOrder, InOrderIsTheTablesOrder) {
  TPictureOrder Order(3, false, 1234);
  for (const int Expected : {0, 1, 2, 0, 1, 2, 0}) EXPECT_EQ(Order.Next(), Expected);
  TPictureOrder Empty(0, true, 1);
  EXPECT_EQ(Empty.Next(), 0);
}

// Over many seeds and sizes: every round holds each picture once, no picture follows itself,
// not even where one round meets the next, and the rounds are not all alike.
TEST(PictureOrder, ShuffledRoundsHoldEveryPictureOnceAndNeverRepeatAPicture) {
  for (const int Count : {1, 2, 3, 4, 7, 20}) {
    std::set<std::vector<int>> FirstRounds;
    for (std::uint32_t Seed = 0; Seed < 2000; ++Seed) {
      TPictureOrder Order(Count, true, Seed);
      // Lives outside the round loop so that the first picture of a round is compared with the
      // last of the round before; -1 equals no index.
      int Previous = -1;
      for (int Round = 0; Round < 6; ++Round) {
        std::vector<int> Shown;
        for (int I = 0; I < Count; ++I) {
          const int Index = Order.Next();
          // A single picture can only follow itself.
          if (Count > 1) {
            ASSERT_NE(Index, Previous) << "count " << Count << " seed " << Seed;
          }
          Previous = Index;
          Shown.push_back(Index);
        }
        // Taken before the sort below, which would make all rounds look the same. Later rounds are
        // left out because the one before limits them: with two pictures, 0 1 can only be followed
        // by 0 1.
        if (Round == 0) FirstRounds.insert(Shown);
        std::sort(Shown.begin(), Shown.end());
        std::vector<int> All(std::size_t(Count), 0);
        std::iota(All.begin(), All.end(), 0);
        // A sorted round equal to 0..Count-1 has no gap and no duplicate.
        ASSERT_EQ(Shown, All) << "count " << Count << " seed " << Seed << " round " << Round;
      }
    }
    // Every order of a few pictures turns up; many distinct ones of more.
    const std::size_t Orders[] = {1, 1, 2, 6, 24};
    // The small counts expect every permutation, Count! of them. The condition also keeps the
    // index inside the five entries; from 7 pictures on, 1000 distinct first rounds out of 2000
    // seeds are enough.
    const std::size_t Want = Count < 5 ? Orders[Count] : 1000;
    EXPECT_GE(FirstRounds.size(), Want) << "count " << Count;
  }
}

// Trailing zeros go, and the decimal point with them when no fraction is left: 500 gives 0.5 and
// 1000 gives 1.
TEST(Settings, FadeStepsReadAsSeconds) {
  const std::pair<std::int32_t, const char*> Cases[] = {{250, "0.25 s"}, {500, "0.5 s"}, {1000, "1 s"},
                                                        {2750, "2.75 s"}, {5000, "5 s"}};
  for (const auto& [Ms, Text] : Cases) EXPECT_EQ(FadeStepText(Ms), Text) << Ms;
}
