// The layout of the full-screen show over the monitors: the stable order, the views in the
// window's client pixels, the pictures per view and the monitor list sspack render takes.
#include <gtest/gtest.h>

#include "graphics/MonitorLayout.h"
#include "rtl/SysUtils.h"

namespace {

// Checks how reported monitors become views, which picture each view gets and how a textual
// monitor list is read. Lists of monitors and views are compared whole, so order counts as well as
// coordinates. Monitors are built from left, top, width and height, while expected rectangles give
// their edges: Mon(1920, 0, 1280, 1024) covers Rect(1920, 0, 3200, 1024).
TMonitor Mon(int X, int Y, int W, int H, bool Primary = false, int Dpi = 96) {
  return {Bounds(X, Y, W, H), Primary, Dpi};
}

}  // namespace

TEST(MonitorLayout, ViewsFollowThePrimaryThenLeftToRight) {
  struct TCase {
    const char* Name;
    std::vector<TMonitor> Reported;
    TRect Virtual;
    std::vector<TMonitorView> Views;
  };
  // Views are relative to the virtual screen's top-left corner. With a monitor at -1280 the
  // virtual screen starts there, so the primary at 0 moves to 1280 and ends at 1280 + 800 = 2080.
  const std::vector<TCase> Cases = {
      {"one", {Mon(0, 0, 1024, 768, true)}, Rect(0, 0, 1024, 768), {{Rect(0, 0, 1024, 768), 96}}},
      {"second on the right",
       {Mon(0, 0, 1920, 1080, true), Mon(1920, 0, 1280, 1024, false, 120)},
       Rect(0, 0, 3200, 1080),
       {{Rect(0, 0, 1920, 1080), 96}, {Rect(1920, 0, 3200, 1024), 120}}},
      {"reported after the others, left of the primary",
       {Mon(-1280, 0, 1280, 1024), Mon(0, 0, 800, 600, true)},
       Rect(-1280, 0, 800, 1024),
       {{Rect(1280, 0, 2080, 600), 96}, {Rect(0, 0, 1280, 1024), 96}}},
      {"above and right, reported right first",
       {Mon(800, 0, 640, 480), Mon(0, -600, 800, 600), Mon(0, 0, 800, 600, true)},
       Rect(0, -600, 1440, 600),
       {{Rect(0, 600, 800, 1200), 96}, {Rect(0, 0, 800, 600), 96}, {Rect(800, 600, 1440, 1080), 96}}},
      {"a column: same left, by top",
       {Mon(0, 0, 100, 100, true), Mon(0, 200, 100, 100), Mon(0, 100, 100, 100)},
       Rect(0, 0, 100, 300),
       {{Rect(0, 0, 100, 100), 96}, {Rect(0, 100, 100, 200), 96}, {Rect(0, 200, 100, 300), 96}}},
      {"no primary reported: the first; empty ones dropped",
       {Mon(10, 10, 0, 50), Mon(100, 0, 50, 50), Mon(0, 0, 50, 50)},
       Rect(0, 0, 150, 50),
       {{Rect(100, 0, 150, 50), 96}, {Rect(0, 0, 50, 50), 96}}},
  };
  for (const TCase& C : Cases) {
    const TScreenLayout L = LayoutMonitors(C.Reported);
    EXPECT_EQ(L.VirtualScreen, C.Virtual) << C.Name;
    EXPECT_EQ(L.Views, C.Views) << C.Name;
    // View 0 is the primary's, or that of the first non-empty monitor reported when none is
    // primary.
    EXPECT_EQ(L.NoticeView, 0) << C.Name;
  }
  EXPECT_TRUE(LayoutMonitors({}).Views.empty());
  EXPECT_TRUE(LayoutMonitors({Mon(0, 0, 0, 0, true)}).Views.empty());
}

TEST(MonitorLayout, EachViewStartsFurtherOnAndRepeatsWithFewPictures) {
  struct TCase {
    int First, Count;
    std::vector<int> Pictures;  // for views 0, 1, 2
  };
  const std::vector<TCase> Cases = {
      {0, 5, {0, 1, 2}}, {3, 5, {3, 4, 0}}, {0, 2, {0, 1, 0}}, {1, 2, {1, 0, 1}}, {0, 1, {0, 0, 0}},
  };
  // The expected picture is (First + View) % Count: from 3 with 5 pictures, view 2 gets 5 % 5 = 0.
  for (const TCase& C : Cases)
    for (int View = 0; View < 3; ++View)
      EXPECT_EQ(PictureForView(C.First, View, C.Count), C.Pictures[std::size_t(View)])
          << C.First << "/" << C.Count << " view " << View;
  // With no pictures there is no remainder to take; index 0 is expected.
  EXPECT_EQ(PictureForView(0, 2, 0), 0);
}

TEST(MonitorLayout, ParsesMonitorListsAndNamesWhatItRefuses) {
  EXPECT_EQ(ParseMonitors("1920x1080+0+0,1280x1024+1920+0"),
            (std::vector<TMonitor>{Mon(0, 0, 1920, 1080, true), Mon(1920, 0, 1280, 1024)}));
  // The monitor at 0,0 is primary wherever it stands in the list; with none there, as in the next
  // case, the first is.
  EXPECT_EQ(ParseMonitors("640x480-640+0,800X600+0+0"),
            (std::vector<TMonitor>{Mon(-640, 0, 640, 480), Mon(0, 0, 800, 600, true)}));
  EXPECT_EQ(ParseMonitors("100x50+10+10"), (std::vector<TMonitor>{Mon(10, 10, 100, 50, true)}));
  // A minus takes the place of the plus, so -640 is accepted above while +-1 is refused.
  for (const char* Bad : {"", "1920x1080", "1920x1080+0", "0x10+0+0", "10x10+0+0,", "10x10+0+0x",
                          "10x10 +0+0", "99999x10+0+0", "10x10+0+-1"}) {
    try {
      ParseMonitors(Bad);
      ADD_FAILURE() << "accepted \"" << Bad << "\"";
    } catch (const Exception& E) {
      EXPECT_NE(std::string(E.what()).find("WIDTHxHEIGHT+X+Y"), std::string::npos) << Bad;
    }
  }
}
