// The builder window on its real windows: what the list shows after pictures are added, dropped
// and deleted, a screen saver read back, and the layout at 96, 144 and 192 dpi (every caption
// fits its control, no two controls overlap).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Builder.h"
#include "BuilderWindow.h"
#include "ProjectFile.h"
#include "tests/TestStub.h"
#include "tests/support/SyntheticBmp.h"

namespace {

HWND Hwnd(TWinControl* Control) { return reinterpret_cast<HWND>(Control->Handle()); }

std::string CellText(TListView* List, int Row, int Column) {
  char Text[512] = {};
  LVITEMA Item{};
  Item.iSubItem = Column;
  Item.pszText = Text;
  Item.cchTextMax = sizeof Text;
  ::SendMessageA(Hwnd(List), LVM_GETITEMTEXTA, WPARAM(Row), reinterpret_cast<LPARAM>(&Item));
  return Text;
}

int RowCount(TListView* List) { return int(::SendMessageA(Hwnd(List), LVM_GETITEMCOUNT, 0, 0)); }

void Select(TListView* List, int Row) {
  LVITEMA Item{};
  Item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  Item.state = 0;
  ::SendMessageA(Hwnd(List), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&Item));
  Item.state = Item.stateMask;
  ::SendMessageA(Hwnd(List), LVM_SETITEMSTATE, WPARAM(Row), reinterpret_cast<LPARAM>(&Item));
}

std::string TextOf(HWND Window) {
  char Text[512] = {};
  ::GetWindowTextA(Window, Text, sizeof Text);
  return Text;
}

std::string ClassOf(HWND Window) {
  char Class[64] = {};
  ::GetClassNameA(Window, Class, sizeof Class);
  return Class;
}

class BuilderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Base[MAX_PATH];
    ::GetTempPathA(MAX_PATH, Base);
    Dir = std::string(Base) + "ssbuilder-" + std::to_string(::GetCurrentProcessId()) + "-" +
          std::to_string(++Serial) + "\\";
    ::CreateDirectoryA(Dir.c_str(), nullptr);
    ::CreateDirectoryA((Dir + "pics").c_str(), nullptr);
    for (const char* Name : {"img10.bmp", "img2.bmp", "img1.bmp"}) Put(std::string("pics\\") + Name, SolidBmp(4, 3, 0, 0, 255));
    Put("pics\\notes.txt", std::vector<std::uint8_t>{'x'});
    Window.reset(Application->CreateForm<TBuilderWindow>());
    Window->Show();
  }
  void TearDown() override {
    Window.reset();
    std::string From = Dir;
    From.pop_back();
    From.push_back('\0');
    SHFILEOPSTRUCTA Op{};
    Op.wFunc = FO_DELETE;
    Op.pFrom = From.c_str();
    Op.fFlags = FOF_NO_UI;
    ::SHFileOperationA(&Op);
  }
  std::string Put(const std::string& Name, const std::vector<std::uint8_t>& Bytes) {
    std::ofstream(Dir + Name, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return Dir + Name;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> Out;
    for (int I = 0; I < RowCount(Window->PictureList); ++I) Out.push_back(CellText(Window->PictureList, I, 0));
    return Out;
  }
  static inline int Serial = 0;
  std::string Dir;
  std::unique_ptr<TBuilderWindow, TFormDeleter> Window;
};

}  // namespace

TEST_F(BuilderWindowTest, AFolderAddsItsPicturesInNaturalOrder) {
  Window->AddPaths({Dir + "pics"}, false);
  EXPECT_EQ(Names(), (std::vector<std::string>{"img1.bmp", "img2.bmp", "img10.bmp"}));
  EXPECT_EQ(CellText(Window->PictureList, 0, 2), "");
  EXPECT_NE(Window->StatusLabel->Caption().find("1 other files passed over"), std::string::npos)
      << Window->StatusLabel->Caption();
  EXPECT_TRUE(Window->Modified());
  EXPECT_EQ(Window->Caption().rfind("*Untitled", 0), 0u) << Window->Caption();
}

TEST_F(BuilderWindowTest, DeleteRemovesTheSelectionAndMovesItOn) {
  Window->AddPaths({Dir + "pics"}, false);
  Select(Window->PictureList, 1);
  ::SendMessageA(Hwnd(Window->PictureList), WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"img1.bmp", "img10.bmp"}));
  EXPECT_EQ(Window->PictureList->Selection(), (std::vector<std::size_t>{1}));
  ASSERT_EQ(Window->Project().Pictures.size(), 2u);
  EXPECT_EQ(Window->Project().Pictures[1].Path, Dir + "pics\\img10.bmp");
}

TEST_F(BuilderWindowTest, DroppedFilesAreAddedAndWhatCannotBeUsedIsMarked) {
  // A drop as Explorer hands it over: the file names after a DROPFILES header, wide.
  const std::wstring Files = L"" + std::wstring(Dir.begin(), Dir.end()) + L"pics\\img2.bmp" + L'\0' +
                             std::wstring(Dir.begin(), Dir.end()) + L"pics\\notes.txt" + L'\0' + L'\0';
  HGLOBAL Memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + Files.size() * sizeof(wchar_t));
  auto* Drop = static_cast<DROPFILES*>(::GlobalLock(Memory));
  Drop->pFiles = sizeof(DROPFILES);
  Drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(Drop) + sizeof(DROPFILES), Files.data(), Files.size() * sizeof(wchar_t));
  ::GlobalUnlock(Memory);
  ::SendMessageA(Hwnd(Window->PictureList), WM_DROPFILES, reinterpret_cast<WPARAM>(Memory), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"img2.bmp", "notes.txt"}));
  EXPECT_EQ(CellText(Window->PictureList, 0, 2), "");
  EXPECT_NE(CellText(Window->PictureList, 1, 2), "");
}

TEST_F(BuilderWindowTest, AScreenSaverOpensForEditing) {
  TShowProject P;
  P.Stub = Put("stub.scr", [] {
    const std::string S = GuiProgramStub(4096);
    return std::vector<std::uint8_t>(S.begin(), S.end());
  }());
  P.Output = Dir + "Holiday.scr";
  P.Title = "Holiday";
  P.Seconds = 12;
  P.Pictures = {TProjectPicture(Dir + "pics\\img2.bmp"), TProjectPicture(Dir + "pics\\img1.bmp")};
  BuildScreenSaver(P);
  Window->OpenFile(P.Output);
  EXPECT_EQ(Names(), (std::vector<std::string>{"img2.bmp", "img1.bmp"}));
  EXPECT_EQ(Window->TitleEdit->Text(), "Holiday");
  EXPECT_EQ(Window->SecondsEdit->Value(), 12);
  EXPECT_TRUE(Window->Modified());
  EXPECT_EQ(::GetFileAttributesA((Dir + "Holiday pictures\\img2.bmp").c_str()) != INVALID_FILE_ATTRIBUTES, true);
}

// Chooses Index in a drop-down list as the mouse does: the selection, then its notice to the form.
void Choose(TComboBox* Combo, int Index) {
  HWND Box = Hwnd(Combo);
  ::SendMessageA(Box, CB_SETCURSEL, WPARAM(Index), 0);
  ::SendMessageA(::GetParent(Box), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(Box), CBN_SELCHANGE), LPARAM(Box));
}

TEST_F(BuilderWindowTest, TheShowsMotionChangesCaptionsAndReductionAreShownAndChosen) {
  TShowProject P;
  P.Pictures = {TProjectPicture(Dir + "pics\\img1.bmp"), TProjectPicture(Dir + "pics\\img2.bmp")};
  P.Pictures[1].Caption = "Harbour";
  P.Motion = TMotion::Lively;
  P.Transition = TTransition::Wipe;
  P.TransitionSide = TSide::Top;
  P.CaptionPlace = TCaptionPlace::Top;
  P.FitWidth = 2560, P.FitHeight = 1440;  // none of the offered sizes: offered too
  P.Notice = false;
  WriteProjectFile(P, Dir + "show.json");
  Window->OpenFile(Dir + "show.json");
  EXPECT_EQ(Window->MotionCombo->ItemIndex(), int(TMotion::Lively));
  EXPECT_EQ(Window->TransitionCombo->ItemIndex(), int(TTransition::Wipe));
  EXPECT_EQ(Window->SideCombo->ItemIndex(), int(TSide::Top));
  EXPECT_TRUE(Window->SideCombo->Enabled());
  // Left open, the captions follow the texts given.
  EXPECT_EQ(Window->CaptionsCombo->ItemIndex(), int(TCaptionSource::Text));
  EXPECT_EQ(Window->CaptionPlaceCombo->ItemIndex(), int(TCaptionPlace::Top));
  EXPECT_EQ(Window->FitCombo->Items().back(), "To 2560 x 1440");
  EXPECT_EQ(Window->FitCombo->ItemIndex(), int(Window->FitCombo->Items().size()) - 1);
  EXPECT_FALSE(Window->NoticeCheck->Checked());
  Window->NoticeCheck->SetChecked(true);  // a click's effect is what reading the settings sees

  Select(Window->PictureList, 1);
  EXPECT_EQ(TextOf(Hwnd(Window->CaptionEdit)), "Harbour");
  ::SetWindowTextA(Hwnd(Window->CaptionEdit), "Harbour at dusk");
  Select(Window->PictureList, 0);
  EXPECT_EQ(TextOf(Hwnd(Window->CaptionEdit)), "");
  ::SetWindowTextA(Hwnd(Window->CaptionEdit), "Quay");
  EXPECT_EQ(Window->Project().Captions, std::nullopt) << "the captions stay open while texts are typed";

  Choose(Window->MotionCombo, int(TMotion::Off));
  Choose(Window->TransitionCombo, int(TTransition::Zoom));
  Choose(Window->CaptionsCombo, int(TCaptionSource::Date));
  Choose(Window->CaptionPlaceCombo, int(TCaptionPlace::BottomLeft));
  Choose(Window->FitCombo, 1);
  const TShowProject& Q = Window->Project();
  EXPECT_EQ(Q.Pictures[0].Caption, "Quay");
  EXPECT_EQ(Q.Pictures[1].Caption, "Harbour at dusk");
  EXPECT_EQ(Q.Motion, TMotion::Off);
  EXPECT_EQ(Q.Transition, TTransition::Zoom);
  EXPECT_FALSE(Window->SideCombo->Enabled()) << "a zoom comes from no side";
  EXPECT_EQ(Q.Captions, TCaptionSource::Date);
  EXPECT_EQ(Q.CaptionPlace, TCaptionPlace::BottomLeft);
  EXPECT_EQ(std::make_pair(Q.FitWidth, Q.FitHeight), std::make_pair(1920, 1080));
  EXPECT_TRUE(Q.Notice);
  EXPECT_TRUE(Window->Modified());
}

TEST_F(BuilderWindowTest, CaptionsFitAndNothingOverlapsAtEveryDpi) {
  Window->AddPaths({Dir + "pics"}, false);
  int From = 96;
  for (const int Dpi : {96, 144, 192}) {
    SCOPED_TRACE(Dpi);
    if (Dpi != From) {
      HWND Form = Hwnd(Window.get());
      RECT R;
      ::GetWindowRect(Form, &R);
      RECT Suggested{R.left, R.top, R.left + ::MulDiv(R.right - R.left, Dpi, From),
                     R.top + ::MulDiv(R.bottom - R.top, Dpi, From)};
      ::SendMessageA(Form, WM_DPICHANGED, MAKEWPARAM(Dpi, Dpi), reinterpret_cast<LPARAM>(&Suggested));
      From = Dpi;
    }
    std::vector<std::pair<HWND, RECT>> Children;
    for (HWND C = ::GetWindow(Hwnd(Window.get()), GW_CHILD); C; C = ::GetWindow(C, GW_HWNDNEXT)) {
      if (!(::GetWindowLongA(C, GWL_STYLE) & WS_VISIBLE)) continue;
      RECT R;
      ::GetWindowRect(C, &R);
      ::MapWindowPoints(nullptr, Hwnd(Window.get()), reinterpret_cast<POINT*>(&R), 2);
      Children.push_back({C, R});
      const std::string Class = ClassOf(C), Text = TextOf(C);
      const bool Static = lstrcmpiA(Class.c_str(), "Static") == 0, Button = lstrcmpiA(Class.c_str(), "Button") == 0;
      if ((!Static && !Button) || Text.empty()) continue;
      RECT Client;
      ::GetClientRect(C, &Client);
      HDC Dc = ::GetDC(C);
      HGDIOBJ Old = ::SelectObject(Dc, reinterpret_cast<HFONT>(::SendMessageA(C, WM_GETFONT, 0, 0)));
      RECT Need{0, 0, 0, 0};
      ::DrawTextA(Dc, Text.c_str(), -1, &Need, DT_CALCRECT | DT_SINGLELINE);
      ::SelectObject(Dc, Old);
      ::ReleaseDC(C, Dc);
      const LONG Type = ::GetWindowLongA(C, GWL_STYLE) & BS_TYPEMASK;
      int Room = Client.right;
      if (Button && Type == BS_AUTOCHECKBOX) Room -= ::MulDiv(13 + 3, Dpi, 96);
      else if (Button) Room -= 2 * ::GetSystemMetrics(SM_CXEDGE);
      EXPECT_LE(Need.right, Room) << Class << " \"" << Text << "\"";
      EXPECT_LE(Need.bottom, Client.bottom) << Class << " \"" << Text << "\"";
    }
    // A spin edit's arrows lie over the right end of its box, as the system draws them.
    std::erase_if(Children, [](const auto& C) { return ClassOf(C.first) == "msctls_updown32"; });
    for (std::size_t I = 0; I < Children.size(); ++I)
      for (std::size_t J = I + 1; J < Children.size(); ++J) {
        RECT Both;
        EXPECT_FALSE(::IntersectRect(&Both, &Children[I].second, &Children[J].second))
            << ClassOf(Children[I].first) << " \"" << TextOf(Children[I].first) << "\" and "
            << ClassOf(Children[J].first) << " \"" << TextOf(Children[J].first) << "\" overlap";
      }
  }
}

TEST_F(BuilderWindowTest, ThumbnailsComeWhileTheListIsUsableAndABrokenPictureIsMarked) {
  Put("pics\\broken.jpg", std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
  Window->AddPaths({Dir + "pics"}, false);
  // Listed at once, before any thumbnail is there.
  ASSERT_EQ(Names(), (std::vector<std::string>{"broken.jpg", "img1.bmp", "img2.bmp", "img10.bmp"}));
  const auto Image = [&](int Row) {
    LVITEMA Item{};
    Item.mask = LVIF_IMAGE;
    Item.iItem = Row;
    ::SendMessageA(Hwnd(Window->PictureList), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&Item));
    return Item.iImage;
  };
  const DWORD Deadline = ::GetTickCount() + 10000;
  while ((CellText(Window->PictureList, 0, 2).empty() || Image(3) < 0) && ::GetTickCount() < Deadline) {
    Application->ProcessMessages();
    ::Sleep(10);
  }
  EXPECT_EQ(CellText(Window->PictureList, 0, 2).rfind("cannot be shown", 0), 0u) << CellText(Window->PictureList, 0, 2);
  EXPECT_LT(Image(0), 0);
  for (int Row = 1; Row < 4; ++Row) EXPECT_GE(Image(Row), 0) << Row;
}

// The preview runs the show as the screen saver does, its pictures prepared on the worker and
// taken by the show's timer (ticked here by hand, the fades on a clock of the test's own).
class BuilderPreviewTest : public BuilderWindowTest {
 protected:
  void SetUp() override {
    BuilderWindowTest::SetUp();
    TImage::FadeClock = [this] { return Now; };
    ::CreateDirectoryA((Dir + "show").c_str(), nullptr);
    Put("show\\a-red.bmp", SolidBmp(4, 3, 255, 0, 0));
    Put("show\\b-green.bmp", SolidBmp(4, 3, 0, 255, 0));
    Put("show\\c-blue.bmp", SolidBmp(2, 6, 0, 0, 255));  // tall: fit leaves the sides to the background
    Put("show\\d-white.bmp", SolidBmp(4, 3, 255, 255, 255));
    Window->AddPaths({Dir + "show"}, false);
  }
  void TearDown() override {
    BuilderWindowTest::TearDown();
    TImage::FadeClock = nullptr;
  }
  // The next picture, once the worker has it, as the timer's tick presents it.
  int Next() {
    Window->Preview().AwaitNextPicture();
    Window->Preview().Tick();
    return Window->Preview().ShownIndex();
  }
  TPixel At(double X, double Y) {
    const TBitmap& Shown = Window->PreviewPicture->Shown();
    return Shown.Empty() ? TPixel(0) : Shown.ScanLine(int(Y * (Shown.Height() - 1)))[int(X * (Shown.Width() - 1))] & 0xFFFFFF;
  }
  std::uint64_t Now = 1000;
};

TEST_F(BuilderPreviewTest, TheShowRunsInOrderAndFadesFromPictureToPicture) {
  EXPECT_EQ(Next(), 0);
  EXPECT_EQ(At(0.5, 0.5), PixelRGB(255, 0, 0) & 0xFFFFFF) << "the first picture comes at once";
  EXPECT_EQ(Window->Preview().Timer->Interval(), 5000u) << "each picture stays its seconds";
  EXPECT_EQ(Next(), 1);
  Now += 500;  // half the fade
  const TPixel Half = At(0.5, 0.5);
  EXPECT_NE(Half, PixelRGB(255, 0, 0) & 0xFFFFFF);
  EXPECT_NE(Half, PixelRGB(0, 255, 0) & 0xFFFFFF);
  Now += 600;
  EXPECT_EQ(At(0.5, 0.5), PixelRGB(0, 255, 0) & 0xFFFFFF);
  EXPECT_EQ(Next(), 2);
  EXPECT_EQ(Next(), 3);
  EXPECT_EQ(Next(), 0) << "round again";
}

TEST_F(BuilderPreviewTest, ChangesAndTheSelectionReachTheRunningShow) {
  EXPECT_EQ(Next(), 0);
  // A picture selected: the show starts again from it, at once, without a fade.
  Select(Window->PictureList, 2);
  EXPECT_EQ(Next(), 2);
  EXPECT_EQ(At(0.5, 0.5), PixelRGB(0, 0, 255) & 0xFFFFFF);
  EXPECT_NE(At(0.02, 0.5), PixelRGB(0, 0, 255) & 0xFFFFFF) << "fitted whole, the background beside it";
  // Filling the view: from the picture shown, and the sides are the picture too.
  Choose(Window->SizeCombo, int(smFill));
  EXPECT_EQ(Next(), 2);
  EXPECT_EQ(At(0.02, 0.5), PixelRGB(0, 0, 255) & 0xFFFFFF);
  // The seconds: the next interval.
  ::SetWindowTextA(Hwnd(Window->SecondsEdit), "8");
  EXPECT_EQ(Next(), 2);
  EXPECT_EQ(Window->Preview().Timer->Interval(), 8000u);
  // A title is nothing the preview shows: the show goes on where it is.
  ::SetWindowTextA(Hwnd(Window->TitleEdit), "Holiday");
  EXPECT_EQ(Next(), 3);
  // Nothing left: the background alone.
  LVITEMA All{};
  All.stateMask = All.state = LVIS_SELECTED;
  ::SendMessageA(Hwnd(Window->PictureList), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&All));
  ::SendMessageA(Hwnd(Window->PictureList), WM_KEYDOWN, VK_DELETE, 0);
  ASSERT_TRUE(Window->Project().Pictures.empty());
  EXPECT_EQ(Window->Preview().ShownIndex(), -1);
  EXPECT_NE(At(0.5, 0.5), PixelRGB(255, 0, 0) & 0xFFFFFF);
}

TEST_F(BuilderPreviewTest, ANewSizeShowsThePictureScaledAtOnceThenPreparedAgain) {
  EXPECT_EQ(Next(), 0);
  const int W = Window->PreviewFrame->Width() * 3 / 2, H = Window->PreviewFrame->Height() * 3 / 2;
  Window->PreviewFrame->SetBounds(Window->PreviewFrame->Left(), Window->PreviewFrame->Top(), W, H);
  const TRect View = Window->PreviewPicture->ViewRect(0);
  EXPECT_GT(View.Width(), W * 9 / 10);
  // Before the worker has it at this size, what showed, scaled: the view is never empty.
  EXPECT_EQ(Window->PreviewPicture->Shown().Width(), View.Width());
  EXPECT_EQ(At(0.5, 0.5), PixelRGB(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(Next(), 0) << "the same picture, prepared for the new size";
  EXPECT_TRUE(Window->PreviewPicture->View().ViewImage().Fits(View.Width(), View.Height(), smFit));
  EXPECT_EQ(At(0.5, 0.5), PixelRGB(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(Next(), 1) << "on in the list's order from there";
}

TEST_F(BuilderPreviewTest, ACaptionTypedShowsOnItsPicture) {
  // Whether the lower part of the picture, where the caption goes, is all the picture's colour.
  const auto Plain = [this] {
    for (double Y = 0.7; Y < 0.95; Y += 0.01)
      for (double X = 0.3; X < 0.7; X += 0.01)
        if (At(X, Y) != (PixelRGB(0, 255, 0) & 0xFFFFFF)) return false;
    return true;
  };
  EXPECT_EQ(Next(), 0);
  Select(Window->PictureList, 1);
  EXPECT_EQ(Next(), 1);
  EXPECT_TRUE(Plain());
  ::SetWindowTextA(Hwnd(Window->CaptionEdit), "Harbour at dusk");
  EXPECT_EQ(Next(), 1) << "the picture whose caption was typed, again";
  EXPECT_FALSE(Plain()) << "no caption drawn";
}
