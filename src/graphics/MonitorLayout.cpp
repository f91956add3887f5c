/*
 * Turns a list of monitors into views in window coordinates, and reads such a list from text. The
 * layout orders the monitors, takes the rectangle around them and shifts each one by its top-left
 * corner. Because ordering puts the primary first, the notice belongs to view 0. The functions
 * share no state.
 */
#include "graphics/MonitorLayout.h"

#include <algorithm>
#include <climits>

#include "rtl/SysUtils.h"

std::vector<TMonitor> OrderMonitors(std::vector<TMonitor> Monitors) {
  std::erase_if(Monitors, [](const TMonitor& M) { return M.Bounds.Width() <= 0 || M.Bounds.Height() <= 0; });
  if (Monitors.empty()) return Monitors;
  auto Primary = std::find_if(Monitors.begin(), Monitors.end(), [](const TMonitor& M) { return M.Primary; });
  if (Primary == Monitors.end()) Primary = Monitors.begin();
  // Moves only the primary and keeps the rest in sequence: A, B, P, C becomes P, A, B, C.
  std::rotate(Monitors.begin(), Primary, Primary + 1);
  for (std::size_t I = 0; I < Monitors.size(); ++I) Monitors[I].Primary = I == 0;
  // The system's own order of the others may change from one run to the next; positions do not.
  std::stable_sort(Monitors.begin() + 1, Monitors.end(), [](const TMonitor& A, const TMonitor& B) {
    if (A.Bounds.Left != B.Bounds.Left) return A.Bounds.Left < B.Bounds.Left;
    return A.Bounds.Top < B.Bounds.Top;
  });
  return Monitors;
}

TScreenLayout LayoutMonitors(const std::vector<TMonitor>& Monitors) {
  TScreenLayout Layout;
  const std::vector<TMonitor> Ordered = OrderMonitors(Monitors);
  if (Ordered.empty()) return Layout;
  // Starts inside out, so the first monitor replaces all four edges; the list is known not to be
  // empty here.
  TRect Around{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (const TMonitor& M : Ordered) {
    Around.Left = std::min(Around.Left, M.Bounds.Left);
    Around.Top = std::min(Around.Top, M.Bounds.Top);
    Around.Right = std::max(Around.Right, M.Bounds.Right);
    Around.Bottom = std::max(Around.Bottom, M.Bounds.Bottom);
  }
  Layout.VirtualScreen = Around;
  // With monitors at left -1280 and 0, Around.Left is -1280, so the primary's view starts at 1280.
  for (const TMonitor& M : Ordered)
    Layout.Views.push_back({Rect(M.Bounds.Left - Around.Left, M.Bounds.Top - Around.Top,
                                 M.Bounds.Right - Around.Left, M.Bounds.Bottom - Around.Top),
                            M.Dpi});
  Layout.NoticeView = 0;
  return Layout;
}

int PictureForView(int First, int View, int Count) {
  if (Count <= 0) return 0;
  // Added in 64 bits, so the sum cannot overflow. First 4, View 2 and Count 5 give 1.
  return int((static_cast<long long>(First) + View) % Count);
}

namespace {

// A decimal number with an optional sign where Signed; false on anything else or beyond 65535.
bool ReadNumber(const std::string& Text, std::size_t& At, bool Signed, int& Value) {
  bool Negative = false;
  if (Signed) {
    if (At >= Text.size() || (Text[At] != '+' && Text[At] != '-')) return false;
    Negative = Text[At++] == '-';
  }
  const std::size_t Start = At;
  long long V = 0;
  while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') {
    V = V * 10 + (Text[At++] - '0');
    // Checked after each digit, so a long run of digits fails before V can overflow.
    if (V > 65535) return false;
  }
  if (At == Start) return false;
  Value = int(Negative ? -V : V);
  return true;
}

}  // namespace

std::vector<TMonitor> ParseMonitors(const std::string& Text) {
  std::vector<TMonitor> Monitors;
  std::size_t Begin = 0;
  while (true) {
    // Without a further comma, find gives npos and min makes it the text's size, which marks the
    // last item.
    const std::size_t End = std::min(Text.find(',', Begin), Text.size());
    const std::string Item = Text.substr(Begin, End - Begin);
    std::size_t At = 0;
    int W = 0, H = 0, X = 0, Y = 0;
    // Each step moves At on, so the order matters: in "1280x1024-1280+0" the height stops at the
    // minus, which then signs X.
    const bool Ok = ReadNumber(Item, At, false, W) && At < Item.size() &&
                    (Item[At] == 'x' || Item[At] == 'X') && ReadNumber(Item, ++At, false, H) &&
                    ReadNumber(Item, At, true, X) && ReadNumber(Item, At, true, Y) &&
                    At == Item.size() && W > 0 && H > 0;
    if (!Ok) throw Exception("a monitor is WIDTHxHEIGHT+X+Y, such as 1920x1080+0+0, not \"" + Item + "\"");
    Monitors.push_back({Bounds(X, Y, W, H), X == 0 && Y == 0, 96});
    if (End == Text.size()) break;
    // After a trailing comma the next item is empty, and so throws.
    Begin = End + 1;
  }
  // One primary: the first at the origin, or the first listed.
  bool Seen = false;
  for (TMonitor& M : Monitors) {
    M.Primary = M.Primary && !Seen;
    Seen = Seen || M.Primary;
  }
  if (!Seen) Monitors.front().Primary = true;
  return Monitors;
}
