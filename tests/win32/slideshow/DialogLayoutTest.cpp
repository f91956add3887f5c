// The settings panel and the about window at 96, 144 and 192 pixels per inch, on their real
// windows: every caption fits its control in the font the control draws with, no two sibling
// windows overlap, and each lies inside its parent.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "SlideshowTestKit.h"
#include "slideshow/saverabout.h"

namespace {

HWND Hwnd(TWinControl* Control) { return reinterpret_cast<HWND>(Control->Handle()); }

std::string ClassOf(HWND Window) {
  char Class[64] = {};
  ::GetClassNameA(Window, Class, sizeof Class);
  return Class;
}

std::string TextOf(HWND Window) {
  char Text[512] = {};
  ::GetWindowTextA(Window, Text, sizeof Text);
  return Text;
}

std::vector<HWND> ChildrenOf(HWND Window) {
  std::vector<HWND> Children;
  for (HWND Child = ::GetWindow(Window, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT))
    if (::GetWindowLongA(Child, GWL_STYLE) & WS_VISIBLE) Children.push_back(Child);
  return Children;
}

RECT RectInParent(HWND Window) {
  RECT R;
  ::GetWindowRect(Window, &R);
  ::MapWindowPoints(nullptr, ::GetParent(Window), reinterpret_cast<POINT*>(&R), 2);
  return R;
}

// What of Window's client area its caption may use, and what the caption needs there, in the font
// the window draws with.
struct TCaptionFit {
  int Room = 0, Width = 0, RoomHeight = 0, Height = 0;
};

TCaptionFit Measure(HWND Window, int Dpi) {
  const std::string Class = ClassOf(Window), Text = TextOf(Window);
  const LONG Style = ::GetWindowLongA(Window, GWL_STYLE);
  RECT Client;
  ::GetClientRect(Window, &Client);
  HDC Dc = ::GetDC(Window);
  HGDIOBJ Old = ::SelectObject(Dc, reinterpret_cast<HFONT>(::SendMessageA(Window, WM_GETFONT, 0, 0)));
  TCaptionFit Fit;
  Fit.Room = Client.right;
  Fit.RoomHeight = Client.bottom;
  UINT Format = DT_CALCRECT | DT_SINGLELINE;
  if (lstrcmpiA(Class.c_str(), "Static") == 0) {
    Format = DT_CALCRECT | DT_NOPREFIX | ((Style & SS_TYPEMASK) == SS_LEFT ? DT_WORDBREAK : 0);
  } else if (lstrcmpiA(Class.c_str(), "Button") == 0) {
    switch (Style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        Fit.Room -= ::MulDiv(13 + 3, Dpi, 96);  // the box and the gap before the caption
        break;
      case BS_GROUPBOX:
        Fit.Room -= ::MulDiv(2 * 8, Dpi, 96);  // the caption sits in the frame's top line
        Fit.RoomHeight = Client.bottom;
        break;
      default:
        Fit.Room -= 2 * ::GetSystemMetrics(SM_CXEDGE);
        break;
    }
  } else if (lstrcmpiA(Class.c_str(), "ComboBox") == 0) {
    // The longest item, beside the arrow and within the borders.
    Format = 0;
    Fit.Room -= ::MulDiv(::GetSystemMetrics(SM_CXVSCROLL) + 2 * ::GetSystemMetrics(SM_CXEDGE), Dpi, 96);
    const int Count = int(::SendMessageA(Window, CB_GETCOUNT, 0, 0));
    for (int I = 0; I < Count; ++I) {
      char Item[256] = {};
      ::SendMessageA(Window, CB_GETLBTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Item));
      RECT R{0, 0, 0, 0};
      ::DrawTextA(Dc, Item, -1, &R, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      Fit.Width = std::max<int>(Fit.Width, R.right);
    }
    EXPECT_GT(Count, 0);
  } else {
    Format = 0;  // the spin box's number and its arrows carry no caption
  }
  if (Format) {
    RECT R{0, 0, Client.right, 0};
    ::DrawTextA(Dc, Text.c_str(), int(Text.size()), &R, Format);
    Fit.Width = R.right - R.left;
    Fit.Height = R.bottom - R.top;
  }
  ::SelectObject(Dc, Old);
  ::ReleaseDC(Window, Dc);
  return Fit;
}

// A spin box's arrows cover its border, as the system places them.
bool IsBuddyPair(HWND A, HWND B) {
  for (HWND Arrows : {A, B})
    if (ClassOf(Arrows) == UPDOWN_CLASSA) {
      const HWND Buddy = reinterpret_cast<HWND>(::SendMessageA(Arrows, UDM_GETBUDDY, 0, 0));
      if (Buddy == A || Buddy == B) return true;
    }
  return false;
}

// Every caption below Root fits, and the children of each window neither overlap nor leave it.
void ExpectLaidOut(HWND Root, int Dpi) {
  const std::vector<HWND> Children = ChildrenOf(Root);
  RECT Client;
  ::GetClientRect(Root, &Client);
  for (std::size_t I = 0; I < Children.size(); ++I) {
    const std::string Name = ClassOf(Children[I]) + " \"" + TextOf(Children[I]) + "\"";
    const TCaptionFit Fit = Measure(Children[I], Dpi);
    EXPECT_LE(Fit.Width, Fit.Room) << Name << " at " << Dpi << " dpi";
    EXPECT_LE(Fit.Height, Fit.RoomHeight) << Name << " at " << Dpi << " dpi";
    const RECT A = RectInParent(Children[I]);
    EXPECT_TRUE(A.left >= 0 && A.top >= 0 && A.right <= Client.right && A.bottom <= Client.bottom)
        << Name << " leaves its parent at " << Dpi << " dpi";
    for (std::size_t J = I + 1; J < Children.size(); ++J) {
      if (IsBuddyPair(Children[I], Children[J])) continue;
      const RECT B = RectInParent(Children[J]);
      RECT Both;
      EXPECT_FALSE(::IntersectRect(&Both, &A, &B))
          << Name << " and " << ClassOf(Children[J]) << " \"" << TextOf(Children[J]) << "\" overlap at " << Dpi
          << " dpi";
    }
    ExpectLaidOut(Children[I], Dpi);
  }
}

// The form moved to a monitor of another DPI, with the size the system would suggest.
void ChangeDpi(TForm& Form, int Dpi, int From) {
  HWND Window = Hwnd(&Form);
  RECT R;
  ::GetWindowRect(Window, &R);
  RECT Suggested{R.left, R.top, R.left + ::MulDiv(R.right - R.left, Dpi, From),
                 R.top + ::MulDiv(R.bottom - R.top, Dpi, From)};
  ::SendMessageA(Window, WM_DPICHANGED, MAKEWPARAM(Dpi, Dpi), reinterpret_cast<LPARAM>(&Suggested));
}

std::vector<std::array<LONG, 4>> LayoutOf(HWND Root) {
  std::vector<std::array<LONG, 4>> Rects;
  for (HWND Child : ChildrenOf(Root)) {
    const RECT R = RectInParent(Child);
    Rects.push_back({R.left, R.top, R.right, R.bottom});
    for (const auto& Inner : LayoutOf(Child)) Rects.push_back(Inner);
  }
  return Rects;
}

class DialogLayout : public TSlideshowTest {
 protected:
  void SetUp() override {
    TSlideshowTest::SetUp();
    Package({Put("blue.bmp", SolidBmp(4, 4, 0, 0, 255))}, [](TShowProject& O) {
      O.Website = "example.com";
      O.Description = "Pictures of the summer by the sea, with a description long enough to wrap";
    });
  }
  void TearDown() override {
    About.reset();
    TSlideshowTest::TearDown();
  }
  TAboutWindow& BuildAbout() {
    About.reset(Application->CreateForm<TAboutWindow>());
    return *About;
  }
  std::unique_ptr<TAboutWindow, TFormDeleter> About;
};

}  // namespace

TEST_F(DialogLayout, CaptionsFitAndNothingOverlapsAtEveryDpi) {
  ASSERT_EQ(Screen->PixelsPerInch(), 96);
  for (const int Dpi : {96, 144, 192}) {
    TSSWindow& W = Start("/c");
    TAboutWindow& A = BuildAbout();
    if (Dpi != 96) {
      ChangeDpi(W, Dpi, 96);
      ChangeDpi(A, Dpi, 96);
    }
    SCOPED_TRACE(Dpi);
    ExpectLaidOut(Hwnd(W.CfgBox), Dpi);
    ExpectLaidOut(Hwnd(A.Panel1), Dpi);
    About.reset();
    Window.reset();
  }
}

TEST_F(DialogLayout, ABackAndForthDpiChangeEndsInTheFreshLayout) {
  TSSWindow& W = Start("/c");
  TAboutWindow& A = BuildAbout();
  const auto Settings = LayoutOf(Hwnd(W.CfgBox)), AboutPanel = LayoutOf(Hwnd(A.Panel1));
  ChangeDpi(W, 192, 96);
  ChangeDpi(A, 192, 96);
  ChangeDpi(W, 144, 192);
  ChangeDpi(A, 144, 192);
  ChangeDpi(W, 96, 144);
  ChangeDpi(A, 96, 144);
  EXPECT_EQ(LayoutOf(Hwnd(W.CfgBox)), Settings);
  EXPECT_EQ(LayoutOf(Hwnd(A.Panel1)), AboutPanel);
}

// The dialogs are measured in the fonts they ask for, as on Windows: not in a stand-in.
TEST_F(DialogLayout, TheDialogFontsAreThere) {
  TSSWindow& W = Start("/c");
  TAboutWindow& A = BuildAbout();
  for (TWinControl* Control : std::vector<TWinControl*>{W.Label1, W.cbStretch, A.Title}) {
    HWND Window = Hwnd(Control);
    HDC Dc = ::GetDC(Window);
    HGDIOBJ Old = ::SelectObject(Dc, reinterpret_cast<HFONT>(::SendMessageA(Window, WM_GETFONT, 0, 0)));
    char Face[LF_FACESIZE] = {};
    ::GetTextFaceA(Dc, sizeof Face, Face);
    ::SelectObject(Dc, Old);
    ::ReleaseDC(Window, Dc);
    EXPECT_EQ(std::string(Face), Control->Font().Name) << Control->Name();
  }
}
