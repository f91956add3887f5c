// The settings panel and the about window at 96 to 240 pixels per inch, on their real windows:
// every caption fits its control in the font the control draws with, no two sibling windows
// overlap, each lies inside its parent, and the inputs keep one column and one height.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "SlideshowTestKit.h"
#include "rtl/Unicode.h"
#include "slideshow/saverabout.h"

namespace {

HWND Hwnd(TWinControl* Control) { return reinterpret_cast<HWND>(Control->Handle()); }

std::string ClassOf(HWND Window) {
  char Class[64] = {};
  ::GetClassNameA(Window, Class, sizeof Class);
  return Class;
}

std::wstring WideTextOf(HWND Window) {
  wchar_t Text[512] = {};
  const int Length = ::GetWindowTextW(Window, Text, int(std::size(Text)));
  return std::wstring(Text, std::size_t(std::max(0, Length)));
}

std::string TextOf(HWND Window) {
  const std::wstring Text = WideTextOf(Window);
  return Utf16ToUtf8(std::u16string(Text.begin(), Text.end()));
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
  const std::string Class = ClassOf(Window);
  const std::wstring Text = WideTextOf(Window);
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
      wchar_t Item[256] = {};
      ::SendMessageW(Window, CB_GETLBTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Item));
      RECT R{0, 0, 0, 0};
      ::DrawTextW(Dc, Item, -1, &R, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      Fit.Width = std::max<int>(Fit.Width, R.right);
    }
    EXPECT_GT(Count, 0);
  } else {
    Format = 0;  // the spin box's number and its arrows carry no caption
  }
  if (Format) {
    RECT R{0, 0, Client.right, 0};
    ::DrawTextW(Dc, Text.c_str(), int(Text.size()), &R, Format);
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

// The inputs of the settings stand in one column, as high as each other, and the captions that
// name an input end with a colon.
void ExpectInputsAligned(TSSWindow& W, int Dpi) {
  const RECT Seconds = RectInParent(Hwnd(W.edSeconds));
  for (TWinControl* Input : std::vector<TWinControl*>{W.cbStretch, W.cbFade}) {
    const RECT R = RectInParent(Hwnd(Input));
    EXPECT_EQ(R.left, Seconds.left) << Input->Name() << " at " << Dpi << " dpi";
    EXPECT_EQ(R.bottom - R.top, Seconds.bottom - Seconds.top) << Input->Name() << " at " << Dpi << " dpi";
  }
  for (TLabel* Label : {W.Label3, W.Label4}) EXPECT_EQ(Label->Caption().back(), ':') << Label->Name();
}

TEST_F(DialogLayout, CaptionsFitAndNothingOverlapsAtEveryDpi) {
  ASSERT_EQ(Screen->PixelsPerInch(), 96);
  for (const int Dpi : {96, 120, 144, 168, 192, 240}) {
    TSSWindow& W = Start("/c");
    TAboutWindow& A = BuildAbout();
    if (Dpi != 96) {
      ChangeDpi(W, Dpi, 96);
      ChangeDpi(A, Dpi, 96);
    }
    SCOPED_TRACE(Dpi);
    ExpectLaidOut(Hwnd(W.CfgBox), Dpi);
    ExpectLaidOut(Hwnd(A.Panel1), Dpi);
    ExpectInputsAligned(W, Dpi);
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

// The dialogs take the system's message font; the about window's title is its face, bold and
// larger than the text below it, at every size.
TEST_F(DialogLayout, TheMessageFontAndABoldTitle) {
  const TFont Message = Screen->MessageFont();
  EXPECT_FALSE(Message.Name.empty());
  EXPECT_LT(Message.Height, 0);
  for (const int Dpi : {96, 168, 240}) {
    TSSWindow& W = Start("/c");
    TAboutWindow& A = BuildAbout();
    if (Dpi != 96) {
      ChangeDpi(W, Dpi, 96);
      ChangeDpi(A, Dpi, 96);
    }
    EXPECT_EQ(W.Label1->Font().Name, Message.Name);
    EXPECT_EQ(A.Title->Font().Name, Message.Name);
    EXPECT_TRUE(A.Title->Font().Style.Bold);
    TEXTMETRICW Title{}, Text{};
    for (auto [Control, Metrics] : {std::pair{static_cast<TWinControl*>(A.Title), &Title},
                                    std::pair{static_cast<TWinControl*>(A.Text), &Text}}) {
      HWND Window = Hwnd(Control);
      HDC Dc = ::GetDC(Window);
      HGDIOBJ Old = ::SelectObject(Dc, reinterpret_cast<HFONT>(::SendMessageW(Window, WM_GETFONT, 0, 0)));
      ::GetTextMetricsW(Dc, Metrics);
      ::SelectObject(Dc, Old);
      ::ReleaseDC(Window, Dc);
    }
    EXPECT_GE(Title.tmWeight, FW_BOLD) << Dpi;
    EXPECT_GT(Title.tmHeight, Text.tmHeight * 5 / 4) << Dpi;
    // An outline face: its size follows the DPI.
    EXPECT_TRUE(Title.tmPitchAndFamily & TMPF_TRUETYPE) << Dpi;
    EXPECT_NEAR(Title.tmAscent + Title.tmDescent - Title.tmInternalLeading, -A.Title->Font().Height, 1) << Dpi;
    About.reset();
    Window.reset();
  }
}

// The about window grows with its texts, at the first layout and after each DPI change: a short
// title and description keep the designed window, a longer title widens it and stays on one line,
// and the longest texts a package holds (64 and 400 characters) wrap within the widest window,
// every line shown, the link and the Close button below them, the window on the screen.
TEST_F(DialogLayout, TheAboutWindowGrowsWithItsTexts) {
  const std::string Long400 =
      "Zwei Wochen am Meer: der Strand von Ahrenshoop am Morgen, die Steilk\xC3\xBCste im Abendlicht, "
      "Boote im Hafen von Wustrow, der Dar\xC3\x9F" "er Urwald nach dem Regen, Kraniche \xC3\xBC" "ber den Wiesen, "
      "Sandburgen der Kinder, das Fischbr\xC3\xB6tchen am Anleger, Sonnenunterg\xC3\xA4nge \xC3\xBC" "ber der Ostsee "
      "und ein Gewitter \xC3\xBC" "ber dem Bodden. Alle Bilder aufgenommen im Juli, nach Tag sortiert, damit man "
      "die Reise noch einmal so erlebt. Viel Spa\xC3\x9F";
  const struct {
    const char* Name;
    std::string Title, Description;
    bool Designed, OneLineTitle, Widest;
  } Cases[] = {
      {"short", "Holiday", "Pictures of the summer", true, true, false},
      {"a title of 34 characters", "Sommerferien an der Ostsee im Juli", "Pictures of the summer", false, true,
       false},
      {"the longest texts", "Sommerferien an der Ostsee mit der ganzen Familie im Juli 2024 !", Long400, false,
       false, true},
  };
  for (const auto& C : Cases) {
    ASSERT_LE(Utf8ToUtf16(C.Title).size(), 64u) << C.Name;
    ASSERT_LE(Utf8ToUtf16(C.Description).size(), 400u) << C.Name;
    for (const int Dpi : {96, 120, 144, 168, 192, 240}) {
      SCOPED_TRACE(std::string(C.Name) + " at " + std::to_string(Dpi) + " dpi");
      PackageExtension.Title = C.Title;
      PackageExtension.Description = C.Description;
      TAboutWindow& A = BuildAbout();
      if (Dpi != 96) ChangeDpi(A, Dpi, 96);
      ExpectLaidOut(Hwnd(A.Panel1), Dpi);
      const auto Scaled = [Dpi](int Design) { return ::MulDiv(Design, Dpi, 96); };
      if (C.Designed) {
        EXPECT_NEAR(A.ClientWidth(), Scaled(293), 1);
        EXPECT_NEAR(A.ClientHeight(), Scaled(151), 1);
      } else {
        EXPECT_GT(A.ClientWidth(), Scaled(293) + 1);
      }
      // The widest window, unless the screen is narrower.
      EXPECT_EQ(A.ClientWidth() >= std::min(Scaled(480), Screen->Width() * 9 / 10) - 1, C.Widest);
      EXPECT_LE(A.Width(), Screen->Width());
      EXPECT_LE(A.Height(), Screen->Height());
      const int OneLine = A.Title->WrappedCaptionHeight(100000);
      EXPECT_EQ(A.Title->Height() == OneLine, C.OneLineTitle);
      // Below the texts, in the window.
      EXPECT_GE(A.Label3->Top(), A.Text->Top() + A.Text->Height());
      EXPECT_GE(A.btnClose->Top(), A.Text->Top() + A.Text->Height());
      EXPECT_LE(A.btnClose->Top() + A.btnClose->Height(), A.ClientHeight());
      EXPECT_LE(A.btnClose->Left() + A.btnClose->Width(), A.ClientWidth());
      About.reset();
    }
  }
}
