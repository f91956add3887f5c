// How the full-screen show is laid out over the monitors of the virtual screen: one view per
// monitor, in a stable order with the primary first; which picture each view shows; and which
// view carries the notice. Portable: the saver feeds it the monitors the system reports, sspack
// render the ones given on its command line, so both lay out alike.
#pragma once

#include <string>
#include <vector>

#include "graphics/Graphics.h"

struct TMonitor {
  TRect Bounds;  // in screen pixels; the primary's top-left is the origin
  bool Primary = false;
  int Dpi = 96;
  bool operator==(const TMonitor&) const = default;
};

// One monitor's part of the full-screen window.
struct TMonitorView {
  TRect Rect;  // in the window's client pixels: the monitor less the virtual screen's origin
  int Dpi = 96;
  bool operator==(const TMonitorView&) const = default;
};

struct TScreenLayout {
  TRect VirtualScreen;               // the rectangle around all monitors, in screen pixels
  std::vector<TMonitorView> Views;  // view k is monitor k of the stable order
  int NoticeView = 0;                // the primary's view
};

// The monitors with empty rectangles dropped, the primary first (the first reported one when
// none or several say so), the others from left to right, then from top to bottom.
std::vector<TMonitor> OrderMonitors(std::vector<TMonitor> Monitors);
// Views for the ordered monitors; an empty set gives an empty layout (the caller keeps one
// view over its whole window then).
TScreenLayout LayoutMonitors(const std::vector<TMonitor>& Monitors);

// The picture view k shows when the first view shows First: k pictures further on, so that
// neighbours differ while there are enough pictures, repeating when there are fewer.
int PictureForView(int First, int View, int Count);

// "WxH+X+Y,WxH+X+Y,...": X and Y may be negative ("1280x1024-1280+0"). The monitor at the
// origin is the primary (the first one listed when none is). Throws Exception with the
// offending item on anything else.
std::vector<TMonitor> ParseMonitors(const std::string& Text);
