// The builder window on its real windows: what the list shows after pictures are added, dropped
// and deleted, a screen saver read back, the layout at 96, 144 and 192 dpi at its smallest, its
// designed and a large size (every caption fits its control, no two controls overlap, all lie
// inside the window), and where it first opens on the screen.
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

// Gives the Windows handle under a control, so the tests can send it the raw messages a user's
// mouse and keyboard would cause and read back what the system holds.
HWND Hwnd(TWinControl* Control) { return reinterpret_cast<HWND>(Control->Handle()); }

// Asks the list view itself, not the project behind it, so a test sees the text the user sees. The
// row travels in WPARAM and the column in iSubItem. The buffer starts zeroed, so a cell that
// yields nothing reads as "", and a text over 511 characters comes back cut.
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

// Leaves Row as the one selected and focused row. stateMask names the bits a call may change and
// state gives their new values, so the same two bits are first cleared and then set.
void Select(TListView* List, int Row) {
  LVITEMA Item{};
  Item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Row -1 addresses every item. Without this pass the rows selected earlier would stay selected
  // beside the new one.
  Item.state = 0;
  ::SendMessageA(Hwnd(List), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&Item));
  Item.state = Item.stateMask;
  ::SendMessageA(Hwnd(List), LVM_SETITEMSTATE, WPARAM(Row), reinterpret_cast<LPARAM>(&Item));
}

// Reads a window's or control's text from Windows, cut at 511 characters; a window without text
// gives "".
std::string TextOf(HWND Window) {
  char Text[512] = {};
  ::GetWindowTextA(Window, Text, sizeof Text);
  return Text;
}

// The window class name is how the layout check tells labels, buttons and spin arrows apart.
std::string ClassOf(HWND Window) {
  char Class[64] = {};
  ::GetClassNameA(Window, Class, sizeof Class);
  return Class;
}

// Gives each test a shown builder window and a folder of its own under the temporary directory.
// The name joins the process id and Serial: in process 1234 the first test gets ssbuilder-1234-1.
// Serial is static because the framework constructs a new fixture object for every test; a plain
// member would start again at 0 each time.
class BuilderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Base[MAX_PATH];
    ::GetTempPathA(MAX_PATH, Base);
    Dir = std::string(Base) + "ssbuilder-" + std::to_string(::GetCurrentProcessId()) + "-" +
          std::to_string(++Serial) + "\\";
    ::CreateDirectoryA(Dir.c_str(), nullptr);
    ::CreateDirectoryA((Dir + "pics").c_str(), nullptr);
    // Written in the reverse of the expected order. Sorting by plain text would give img1, img10,
    // img2, so neither the order of writing nor a plain sort can pass for the natural one.
    for (const char* Name : {"img10.bmp", "img2.bmp", "img1.bmp"}) Put(std::string("pics\\") + Name, SolidBmp(4, 3, 0, 0, 255));
    Put("pics\\notes.txt", std::vector<std::uint8_t>{'x'});
    Window.reset(Application->CreateForm<TBuilderWindow>());
    Window->Show();
  }
  // The window goes first, then the folder with its pictures. The shell wants a list of paths
  // ended by two nulls and no trailing backslash: pop_back drops the backslash, push_back adds one
  // null, and c_str supplies the second.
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
  // Writes a file under Dir and returns its full path. The stream is a temporary, closed at the
  // end of its statement, so the file is complete when the path is handed on. A subfolder in Name
  // has to exist already, since opening a stream creates no directories.
  std::string Put(const std::string& Name, const std::vector<std::uint8_t>& Bytes) {
    std::ofstream(Dir + Name, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return Dir + Name;
  }
  // The first column from top to bottom, read afresh from the control on every call.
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
  // The folder also holds notes.txt, which must not turn up among the names: a folder's other
  // files are passed over without a row.
  Window->AddPaths({Dir + "pics"}, false);
  EXPECT_EQ(Names(), (std::vector<std::string>{"img1.bmp", "img2.bmp", "img10.bmp"}));
  // Column 2 is where a file that cannot be used is marked, so it stays empty for a good picture.
  EXPECT_EQ(CellText(Window->PictureList, 0, 2), "");
  EXPECT_TRUE(Window->Modified());
  // Searching backwards from position 0 can match nowhere but at the start, which makes this a
  // test for a prefix; whatever follows in the caption is left open.
  EXPECT_EQ(Window->Caption().rfind("*Untitled", 0), 0u) << Window->Caption();
}

// Singular and plural are chosen separately for the two counts, zero takes the plural, and the
// second half is dropped when no file was passed over.
TEST_F(BuilderWindowTest, TheStatusLineCountsInTheRightNumber) {
  struct {
    std::vector<std::string> Files;
    const char* Status;
  } Cases[] = {
      {{"a.bmp", "notes.txt"}, "1 picture added, 1 other file passed over"},
      {{"a.bmp", "b.bmp", "notes.txt", "list.doc"}, "2 pictures added, 2 other files passed over"},
      {{"notes.txt"}, "0 pictures added, 1 other file passed over"},
      {{"a.bmp"}, "1 picture added"},
  };
  int Folder = 0;
  for (const auto& C : Cases) {
    // Each case gets a new folder, count1 to count4, so its numbers come from its own files alone.
    // The window is not emptied in between, so the list grows while the status speaks of the
    // latest addition.
    const std::string Name = "count" + std::to_string(++Folder);
    ::CreateDirectoryA((Dir + Name).c_str(), nullptr);
    for (const std::string& File : C.Files)
      Put(Name + "\\" + File, File.ends_with(".bmp") ? SolidBmp(4, 3, 0, 0, 255) : std::vector<std::uint8_t>{'x'});
    Window->AddPaths({Dir + Name}, false);
    EXPECT_EQ(Window->StatusLabel->Caption().rfind(C.Status, 0), 0u) << Window->StatusLabel->Caption();
  }
  // A picture smaller than a kilobyte is counted in bytes, not as "0 KB".
  Select(Window->PictureList, 0);
  // Every picture added above has the same bytes, so the expected size holds whichever of them
  // stands in row 0.
  const std::string Info = TextOf(Hwnd(Window->PictureInfo));
  EXPECT_EQ(Info.rfind("BMP, " + std::to_string(SolidBmp(4, 3, 0, 0, 255).size()) + " bytes: ", 0), 0u) << Info;
}

TEST_F(BuilderWindowTest, DeleteRemovesTheSelectionAndMovesItOn) {
  Window->AddPaths({Dir + "pics"}, false);
  // Rows are img1, img2, img10. With row 1 deleted, img10 moves up into it and must be the
  // selected row, so that pressing Delete again would go on down the list.
  Select(Window->PictureList, 1);
  ::SendMessageA(Hwnd(Window->PictureList), WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"img1.bmp", "img10.bmp"}));
  EXPECT_EQ(Window->PictureList->Selection(), (std::vector<std::size_t>{1}));
  // The list and the project are separate records of the pictures; a deletion has to reach both,
  // or the rows would point at the wrong entries.
  ASSERT_EQ(Window->Project().Pictures.size(), 2u);
  EXPECT_EQ(Window->Project().Pictures[1].Path, Dir + "pics\\img10.bmp");
}

TEST_F(BuilderWindowTest, TheWindowFollowsTheListsSelectionAndTypingANameFindsIt) {
  // Adds the one name that begins with a letter other than i, so that typing P further down has a
  // single row to find.
  Put("pics\\photo.bmp", SolidBmp(4, 3, 0, 255, 0));
  Window->AddPaths({Dir + "pics"}, false);
  ASSERT_EQ(Names(), (std::vector<std::string>{"img1.bmp", "img2.bmp", "img10.bmp", "photo.bmp"}));
  // Every row at once, then none, then one: what the window shows follows each.
  LVITEMA Item{};
  Item.stateMask = Item.state = LVIS_SELECTED;
  ::SendMessageA(Hwnd(Window->PictureList), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&Item));
  EXPECT_EQ(Window->PictureList->Selection(), (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(TextOf(Hwnd(Window->PictureInfo)), "4 pictures selected");
  // A click on one of them: the others let go, row by row, and the window hears of it after.
  RECT Row{};
  // LVM_GETITEMRECT takes its question in the same structure it answers in: left says which
  // rectangle is wanted, here that of the whole row, and is then overwritten with the result.
  Row.left = LVIR_BOUNDS;
  ::SendMessageA(Hwnd(Window->PictureList), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&Row));
  // The middle of row 1 in the list's client coordinates. The button's release is posted before
  // the press is sent because a list view, on WM_LBUTTONDOWN, follows the mouse in a loop of its
  // own until it meets the release; with none in the queue the call could wait on.
  const LPARAM At = MAKELPARAM((Row.left + Row.right) / 2, (Row.top + Row.bottom) / 2);
  ::PostMessageA(Hwnd(Window->PictureList), WM_LBUTTONUP, 0, At);
  ::SendMessageA(Hwnd(Window->PictureList), WM_LBUTTONDOWN, MK_LBUTTON, At);
  // Works off what the click left in the queue, so that the window has caught up with the list
  // before its texts are checked.
  Application->ProcessMessages();
  EXPECT_EQ(Window->PictureList->Selection(), (std::vector<std::size_t>{1}));
  EXPECT_NE(TextOf(Hwnd(Window->PictureInfo)).find("img2.bmp"), std::string::npos) << TextOf(Hwnd(Window->PictureInfo));
  Select(Window->PictureList, 0);
  EXPECT_EQ(Window->PictureList->Selection(), (std::vector<std::size_t>{0}));
  // The first letter of a name, in either case, moves the selection to it.
  ::SendMessageA(Hwnd(Window->PictureList), WM_CHAR, 'P', 1);
  // The letter was sent as a capital while the file name is in lower case, so this also shows that
  // case does not matter.
  EXPECT_EQ(Window->PictureList->Selection(), (std::vector<std::size_t>{3}));
  EXPECT_NE(TextOf(Hwnd(Window->PictureInfo)).find("photo.bmp"), std::string::npos) << TextOf(Hwnd(Window->PictureInfo));
}

TEST_F(BuilderWindowTest, DroppedFilesAreAddedAndWhatCannotBeUsedIsMarked) {
  // A drop as Explorer hands it over: the file names after a DROPFILES header, wide.
  const std::wstring Files = L"" + std::wstring(Dir.begin(), Dir.end()) + L"pics\\img2.bmp" + L'\0' +
                             std::wstring(Dir.begin(), Dir.end()) + L"pics\\notes.txt" + L'\0' + L'\0';
  // GHND gives a movable block filled with zeros, so the header fields not set below are zero. By
  // the convention of WM_DROPFILES the receiver releases the block with DragFinish, which is why
  // the test does not free it.
  HGLOBAL Memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + Files.size() * sizeof(wchar_t));
  auto* Drop = static_cast<DROPFILES*>(::GlobalLock(Memory));
  // The offset from the start of the block to the first name, which here follows the header
  // directly.
  Drop->pFiles = sizeof(DROPFILES);
  // Marks the names as UTF-16. Read as single bytes, the first name would end after one letter, at
  // the zero upper half of that character.
  Drop->fWide = TRUE;
  // The size counts the nulls between the names and the two at the end, so the whole list is
  // copied and not just its first name.
  std::memcpy(reinterpret_cast<char*>(Drop) + sizeof(DROPFILES), Files.data(), Files.size() * sizeof(wchar_t));
  ::GlobalUnlock(Memory);
  ::SendMessageA(Hwnd(Window->PictureList), WM_DROPFILES, reinterpret_cast<WPARAM>(Memory), 0);
  // Unlike a folder's contents, a file dropped by name keeps its row even when it is no picture,
  // and column 2 then says so.
  EXPECT_EQ(Names(), (std::vector<std::string>{"img2.bmp", "notes.txt"}));
  EXPECT_EQ(CellText(Window->PictureList, 0, 2), "");
  EXPECT_NE(CellText(Window->PictureList, 1, 2), "");
}

TEST_F(BuilderWindowTest, AScreenSaverOpensForEditing) {
  TShowProject P;
  // The stub has to lie on disk before the build. The lambda turns the string it comes in into the
  // bytes Put writes.
  P.Stub = Put("stub.scr", [] {
    const std::string S = GuiProgramStub(4096);
    return std::vector<std::uint8_t>(S.begin(), S.end());
  }());
  P.Output = Dir + "Holiday.scr";
  P.Title = "Holiday";
  P.Seconds = 12;
  // Not in natural order on purpose: after reading back, img2 must still come first, so the show's
  // own order is kept and not sorted again.
  P.Pictures = {TProjectPicture(Dir + "pics\\img2.bmp"), TProjectPicture(Dir + "pics\\img1.bmp")};
  BuildScreenSaver(P);
  Window->OpenFile(P.Output);
  EXPECT_EQ(Names(), (std::vector<std::string>{"img2.bmp", "img1.bmp"}));
  EXPECT_EQ(Window->TitleEdit->Text(), "Holiday");
  EXPECT_EQ(Window->SecondsEdit->Value(), 12);
  // Though just opened, the project counts as changed: what was opened is a finished screen saver,
  // not a saved project.
  EXPECT_TRUE(Window->Modified());
  // The pictures were taken out of the screen saver into a folder beside it, named after it:
  // Holiday.scr gives "Holiday pictures".
  EXPECT_EQ(::GetFileAttributesA((Dir + "Holiday pictures\\img2.bmp").c_str()) != INVALID_FILE_ATTRIBUTES, true);
}

// Chooses Index in a drop-down list as the mouse does: the selection, then its notice to the form.
void Choose(TComboBox* Combo, int Index) {
  // CB_SETCURSEL changes the box without telling anyone, so the notice is sent by hand: control id
  // in the low word, CBN_SELCHANGE in the high word, and the box's handle as the second parameter.
  // Without it the form would not learn of the choice.
  HWND Box = Hwnd(Combo);
  ::SendMessageA(Box, CB_SETCURSEL, WPARAM(Index), 0);
  ::SendMessageA(::GetParent(Box), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(Box), CBN_SELCHANGE), LPARAM(Box));
}

TEST_F(BuilderWindowTest, TheShowsMotionChangesCaptionsAndReductionAreShownAndChosen) {
  TShowProject P;
  P.Pictures = {TProjectPicture(Dir + "pics\\img1.bmp"), TProjectPicture(Dir + "pics\\img2.bmp")};
  // One picture with a text and one without, while the source of the captions is left unset. The
  // project then holds no choice, and the box shows the one that follows from the texts.
  P.Pictures[1].Caption = "Harbour";
  P.Motion = TMotion::Lively;
  P.Transition = TTransition::Wipe;
  P.TransitionSide = TSide::Top;
  P.CaptionPlace = TCaptionPlace::Top;
  P.FitWidth = 2560, P.FitHeight = 1440;  // none of the offered sizes: offered too
  P.Notice = false;
  // Goes through a real project file, so the settings must survive writing and reading as well as
  // being shown.
  WriteProjectFile(P, Dir + "show.json");
  Window->OpenFile(Dir + "show.json");
  // The entries of these boxes stand in the order of their enums, so an enum's number serves as
  // the index. A value inserted in one of them needs its entry at the same place.
  EXPECT_EQ(Window->MotionCombo->ItemIndex(), int(TMotion::Lively));
  EXPECT_EQ(Window->TransitionCombo->ItemIndex(), int(TTransition::Wipe));
  EXPECT_EQ(Window->SideCombo->ItemIndex(), int(TSide::Top));
  EXPECT_TRUE(Window->SideCombo->Enabled());
  // Left open, the captions follow the texts given.
  EXPECT_EQ(Window->CaptionsCombo->ItemIndex(), int(TCaptionSource::Text));
  EXPECT_EQ(Window->CaptionPlaceCombo->ItemIndex(), int(TCaptionPlace::Top));
  // A size the box does not offer is added as its last entry; otherwise the project's own size
  // could not be shown as chosen.
  EXPECT_EQ(Window->FitCombo->Items().back(), "To 2560 x 1440");
  EXPECT_EQ(Window->FitCombo->ItemIndex(), int(Window->FitCombo->Items().size()) - 1);
  EXPECT_FALSE(Window->NoticeCheck->Checked());
  Window->NoticeCheck->SetChecked(true);  // a click's effect is what reading the settings sees

  Select(Window->PictureList, 1);
  EXPECT_EQ(TextOf(Hwnd(Window->CaptionEdit)), "Harbour");
  ::SetWindowTextA(Hwnd(Window->CaptionEdit), "Harbour at dusk");
  // Moving to another picture must leave the typed text with row 1 and show row 0's own, still
  // empty. Both texts are checked in the project further down.
  Select(Window->PictureList, 0);
  EXPECT_EQ(TextOf(Hwnd(Window->CaptionEdit)), "");
  ::SetWindowTextA(Hwnd(Window->CaptionEdit), "Quay");
  EXPECT_EQ(Window->Project().Captions, std::nullopt) << "the captions stay open while texts are typed";

  Choose(Window->MotionCombo, int(TMotion::Off));
  Choose(Window->TransitionCombo, int(TTransition::Zoom));
  Choose(Window->CaptionsCombo, int(TCaptionSource::Date));
  Choose(Window->CaptionPlaceCombo, int(TCaptionPlace::BottomLeft));
  // Entry 1 stands for 1920 x 1080, as the check below expects, and replaces the project's 2560 x
  // 1440.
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

// Every visible control inside the client area (or the area its scroll bars reach), its caption
// fitting it, no two overlapping.
void ExpectTidyLayout(HWND Form, int Dpi) {
  // Starts as the visible client area and is widened below to the whole scrolled area where the
  // form has scroll bars.
  RECT Client;
  ::GetClientRect(Form, &Client);
  const LONG Style = ::GetWindowLongA(Form, GWL_STYLE);
  int ScrolledX = 0, ScrolledY = 0;
  for (const int Bar : {SB_HORZ, SB_VERT}) {
    SCROLLINFO Info{};
    Info.cbSize = sizeof Info;
    Info.fMask = SIF_ALL;
    // A bar that shows stands for content larger than the view. Its range counts from 0 to nMax
    // inclusive, so nMax 979 means 980 pixels, and its position is kept to undo the scrolling for
    // each control.
    if (!(Style & (Bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) || !::GetScrollInfo(Form, Bar, &Info)) continue;
    (Bar == SB_HORZ ? Client.right : Client.bottom) = Info.nMax + 1;
    (Bar == SB_HORZ ? ScrolledX : ScrolledY) = Info.nPos;
  }
  std::vector<std::pair<HWND, RECT>> Children;
  for (HWND C = ::GetWindow(Form, GW_CHILD); C; C = ::GetWindow(C, GW_HWNDNEXT)) {
    if (!(::GetWindowLongA(C, GWL_STYLE) & WS_VISIBLE)) continue;
    // From screen to form coordinates, then back by the scrolled distance: a control laid out at
    // 700 on a form scrolled by 300 shows at 400, and adding 300 gives 700 again. So the same
    // checks hold at any scroll position.
    RECT R;
    ::GetWindowRect(C, &R);
    ::MapWindowPoints(nullptr, Form, reinterpret_cast<POINT*>(&R), 2);
    ::OffsetRect(&R, ScrolledX, ScrolledY);
    const std::string Class = ClassOf(C), Text = TextOf(C);
    EXPECT_TRUE(R.left >= 0 && R.top >= 0 && R.right <= Client.right && R.bottom <= Client.bottom)
        << Class << " \"" << Text << "\" at " << R.left << "," << R.top << "-" << R.right << "," << R.bottom
        << " is not inside the client area " << Client.right << " x " << Client.bottom;
    Children.push_back({C, R});
    const bool Static = lstrcmpiA(Class.c_str(), "Static") == 0, Button = lstrcmpiA(Class.c_str(), "Button") == 0;
    // Only labels and buttons with a text have their caption measured; other controls have been
    // checked for their place and still take part in the overlap test.
    if ((!Static && !Button) || Text.empty()) continue;
    RECT Own;
    ::GetClientRect(C, &Own);
    HDC Dc = ::GetDC(C);
    // A fresh device context carries the system font, so the control's own is selected before
    // measuring. The old one is put back before the context is released.
    HGDIOBJ Old = ::SelectObject(Dc, reinterpret_cast<HFONT>(::SendMessageA(C, WM_GETFONT, 0, 0)));
    // DT_CALCRECT draws nothing and enlarges this rectangle to what the text needs on one line. An
    // ampersand marking a shortcut key is not counted as a character.
    RECT Need{0, 0, 0, 0};
    ::DrawTextA(Dc, Text.c_str(), -1, &Need, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(Dc, Old);
    ::ReleaseDC(C, Dc);
    const LONG Type = ::GetWindowLongA(C, GWL_STYLE) & BS_TYPEMASK;
    int Room = Own.right;
    // The box and its gap take 16 pixels at 96 dpi, 24 at 144 and 32 at 192 from the room for the
    // text; other buttons lose an edge on either side.
    if (Button && Type == BS_AUTOCHECKBOX) Room -= ::MulDiv(13 + 3, Dpi, 96);
    else if (Button) Room -= 2 * ::GetSystemMetrics(SM_CXEDGE);
    EXPECT_LE(Need.right, Room) << Class << " \"" << Text << "\"";
    EXPECT_LE(Need.bottom, Own.bottom) << Class << " \"" << Text << "\"";
  }
  // A spin edit's arrows lie over the right end of its box, as the system draws them.
  std::erase_if(Children, [](const auto& C) { return ClassOf(C.first) == "msctls_updown32"; });
  // Compares each pair once. Right and bottom edges are exclusive, so controls that merely touch,
  // one ending at 100 and the next starting there, have an empty intersection and pass.
  for (std::size_t I = 0; I < Children.size(); ++I)
    for (std::size_t J = I + 1; J < Children.size(); ++J) {
      RECT Both;
      EXPECT_FALSE(::IntersectRect(&Both, &Children[I].second, &Children[J].second))
          << ClassOf(Children[I].first) << " \"" << TextOf(Children[I].first) << "\" and "
          << ClassOf(Children[J].first) << " \"" << TextOf(Children[J].first) << "\" overlap";
    }
}

TEST_F(BuilderWindowTest, CaptionsFitAndNothingOverlapsAtEveryDpiAndSize) {
  Window->AddPaths({Dir + "pics"}, false);
  HWND Form = Hwnd(Window.get());
  // The dpi the window was last laid out for. Each step scales from it and not from 96: 1000
  // pixels become 1500 at 144, and those 1500 become 2000 at 192.
  int From = 96;
  for (const int Dpi : {96, 144, 192}) {
    SCOPED_TRACE(Dpi);
    if (Dpi != From) {
      RECT R;
      ::GetWindowRect(Form, &R);
      // Stands in for the message Windows sends when a window moves to a monitor of another dpi:
      // the new dpi in both words and the suggested rectangle beside it. Sent by hand, it needs no
      // such monitor.
      RECT Suggested{R.left, R.top, R.left + ::MulDiv(R.right - R.left, Dpi, From),
                     R.top + ::MulDiv(R.bottom - R.top, Dpi, From)};
      ::SendMessageA(Form, WM_DPICHANGED, MAKEWPARAM(Dpi, Dpi), reinterpret_cast<LPARAM>(&Suggested));
      From = Dpi;
    }
    {
      SCOPED_TRACE("as the system suggests");
      ExpectTidyLayout(Form, Dpi);
    }
    // Sized down as far as it goes: the smallest size lets every control fit; where the screen
    // is smaller than that, the window fits the screen and scrolls.
    ::SetWindowPos(Form, nullptr, 0, 0, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
    // Asked for 200 x 150, the window stops at its own smallest size; these rectangles show where
    // it stopped.
    RECT Client, Outer;
    ::GetClientRect(Form, &Client);
    ::GetWindowRect(Form, &Outer);
    const TRect Area = Screen->WorkAreaFor(Rect(Outer.left, Outer.top, Outer.right, Outer.bottom));
    // All of the window that is not client area: borders, title bar and any scroll bar showing.
    const int FrameWidth = (Outer.right - Outer.left) - Client.right, FrameHeight = (Outer.bottom - Outer.top) - Client.bottom;
    // The smallest client area is 980 x 540 at 96 dpi, which makes 1470 x 810 at 144 and 1960 x
    // 1080 at 192. On a work area 1920 wide the last cannot fit, so the window's width is expected
    // to be 1920.
    const int MinWidth = ::MulDiv(980, Dpi, 96), MinHeight = ::MulDiv(540, Dpi, 96);
    EXPECT_EQ(Outer.right - Outer.left, std::min(MinWidth + FrameWidth, Area.Width()));
    EXPECT_EQ(Outer.bottom - Outer.top, std::min(MinHeight + FrameHeight, Area.Height()));
    {
      SCOPED_TRACE("at the smallest size");
      ExpectTidyLayout(Form, Dpi);
    }
    const LONG Style = ::GetWindowLongA(Form, GWL_STYLE);
    // A bar must show exactly when the client area is smaller than the layout needs in that
    // direction; a missing one would leave controls out of reach, a needless one would take room.
    EXPECT_EQ((Style & WS_HSCROLL) != 0, Client.right < MinWidth);
    EXPECT_EQ((Style & WS_VSCROLL) != 0, Client.bottom < MinHeight);
    // Runs where the screen is too small for the smallest layout, which depends on the machine and
    // the dpi of this round.
    if (Style & (WS_HSCROLL | WS_VSCROLL)) {
      // Scrolled to the far corner, the Build button shows; Alt+T brings the title back.
      ::SendMessageA(Form, WM_HSCROLL, SB_BOTTOM, 0);
      ::SendMessageA(Form, WM_VSCROLL, SB_BOTTOM, 0);
      RECT Build, Title;
      ::GetWindowRect(Hwnd(Window->BuildButton), &Build);
      ::MapWindowPoints(nullptr, Form, reinterpret_cast<POINT*>(&Build), 2);
      ::GetClientRect(Form, &Client);
      EXPECT_TRUE(Build.left >= 0 && Build.top >= 0 && Build.right <= Client.right && Build.bottom <= Client.bottom);
      {
        SCOPED_TRACE("scrolled");
        ExpectTidyLayout(Form, Dpi);
      }
      // The shortcut goes to a control that is scrolled out of view, so the form has to scroll
      // back until the whole title box shows.
      EXPECT_TRUE(Window->Mnemonic('T'));
      ::GetWindowRect(Hwnd(Window->TitleEdit), &Title);
      ::MapWindowPoints(nullptr, Form, reinterpret_cast<POINT*>(&Title), 2);
      EXPECT_TRUE(Title.left >= 0 && Title.top >= 0 && Title.right <= Client.right && Title.bottom <= Client.bottom)
          << Title.left << "," << Title.top << "-" << Title.right << "," << Title.bottom;
      ::SendMessageA(Form, WM_HSCROLL, SB_TOP, 0);
      ::SendMessageA(Form, WM_VSCROLL, SB_TOP, 0);
    }
    // Taken at the smallest size, as the measure for the growth checked after the window is
    // enlarged.
    const int ListWidth = Window->PictureList->Width(), ListHeight = Window->PictureList->Height();
    const int PreviewWidth = Window->PreviewFrame->Width(), SettingsWidth = Window->TitleEdit->Width();
    // Larger (as far as the screen lets it grow): the list and the preview take the room, the
    // settings keep their width.
    ::SetWindowPos(Form, nullptr, 0, 0, ::MulDiv(1500, Dpi, 96), ::MulDiv(900, Dpi, 96), SWP_NOZORDER | SWP_NOACTIVATE);
    {
      SCOPED_TRACE("large");
      ExpectTidyLayout(Form, Dpi);
    }
    ::GetClientRect(Form, &Client);
    // On a small screen the window could hardly grow. With less than 40 pixels gained (at 96 dpi)
    // in either direction the comparisons below would prove nothing, so this dpi ends here.
    if (Client.right <= ::MulDiv(980 + 40, Dpi, 96) || Client.bottom <= ::MulDiv(540 + 40, Dpi, 96)) continue;
    EXPECT_GT(Window->PictureList->Width(), ListWidth);
    EXPECT_GT(Window->PictureList->Height(), ListHeight);
    EXPECT_GT(Window->PreviewFrame->Width(), PreviewWidth);
    EXPECT_EQ(Window->TitleEdit->Width(), SettingsWidth);
  }
}

TEST(BuilderPlacement, TheWindowIsShownWholeOnTheWorkArea) {
  // A 1024 x 768 screen with a taskbar at the bottom; the smallest window 996 x 619.
  const TRect Area = Rect(0, 0, 1024, 728);
  // Rect takes edges, Bounds takes a corner and a size. The case off the right and the bottom
  // shows the sum: 1024 - 1000 = 24 and 728 - 650 = 78, the furthest corner at which the window is
  // still whole.
  struct {
    const char* Name;
    TRect Wanted;
    int MinWidth, MinHeight;
    TRect Placed;
  } Cases[] = {
      {"fits: kept", Bounds(10, 50, 1000, 650), 996, 619, Bounds(10, 50, 1000, 650)},
      {"as designed, wider than the area: shrunk to it", Bounds(-46, 14, 1116, 699), 996, 619, Bounds(0, 14, 1024, 699)},
      {"larger than the area both ways", Bounds(0, 0, 1300, 900), 996, 619, Bounds(0, 0, 1024, 728)},
      {"off the left and the top", Bounds(-2000, -500, 1000, 650), 996, 619, Bounds(0, 0, 1000, 650)},
      {"off the right and the bottom", Bounds(3000, 2000, 1000, 650), 996, 619, Bounds(24, 78, 1000, 650)},
      {"smaller than the smallest: grown to it", Bounds(10, 10, 300, 200), 996, 619, Bounds(10, 10, 996, 619)},
      {"the smallest larger than the area: top-left kept on it", Bounds(500, 500, 2000, 1200), 1960, 1160,
       Bounds(0, 0, 1960, 1160)},
  };
  for (const auto& C : Cases) {
    // The smallest size outweighs the area: in the last case 2000 x 1200 comes down to 1960 x 1160
    // and no further, although the area is 1024 x 728. What then cannot fit is placed at the
    // area's top-left corner.
    const TRect Placed = PlaceOnWorkArea(C.Wanted, Area, C.MinWidth, C.MinHeight);
    EXPECT_EQ(Placed, C.Placed) << C.Name << ": " << Placed.Left << "," << Placed.Top << " " << Placed.Width() << " x "
                                << Placed.Height();
  }
}

TEST_F(BuilderWindowTest, ItOpensOnTheWorkAreaWhereverItWasLeft) {
  // Closed last on a monitor that is gone, larger than this screen: it opens whole on this one.
  const char* Key = "Software\\Veltoramix\\Screen Saver Builder";
  HKEY Settings = nullptr;
  ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Settings, nullptr), ERROR_SUCCESS);
  // Puts in place the position a window reads when it is created. An int has the four bytes a
  // REG_DWORD needs, so it can be passed as it is.
  for (const auto& [Name, Value] : {std::pair<const char*, int>{"Left", -3000}, {"Top", 5000}, {"Width", 4000}, {"Height", 3000}})
    ::RegSetValueExA(Settings, Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value), sizeof Value);
  std::unique_ptr<TBuilderWindow, TFormDeleter> Reopened(Application->CreateForm<TBuilderWindow>());
  // The window has read the values while being created, so they can go now and do not steer the
  // windows of later tests.
  for (const char* Name : {"Left", "Top", "Width", "Height"}) ::RegDeleteValueA(Settings, Name);
  ::RegCloseKey(Settings);
  Reopened->Show();
  // The fixture's window, opened before these values were written, must meet the same rules as the
  // one with the impossible position.
  for (TBuilderWindow* W : {Window.get(), Reopened.get()}) {
    RECT R;
    ::GetWindowRect(Hwnd(W), &R);
    const TRect Area = Screen->WorkAreaFor(Rect(R.left, R.top, R.right, R.bottom));
    SCOPED_TRACE(std::to_string(R.left) + "," + std::to_string(R.top) + "-" + std::to_string(R.right) + "," +
                 std::to_string(R.bottom) + " on " + std::to_string(Area.Width()) + " x " + std::to_string(Area.Height()));
    RECT Client;
    ::GetClientRect(Hwnd(W), &Client);
    const int FrameWidth = (R.right - R.left) - Client.right;
    // On the area whole: shrunk to it when it was larger (a window too large at its smallest
    // size scrolls then).
    EXPECT_TRUE(R.left >= Area.Left && R.top >= Area.Top && R.right <= Area.Right && R.bottom <= Area.Bottom);
    // The designed width is 1100 at 96 dpi and 1650 at 144. Where that and the frame exceed the
    // work area, the window must fill the area's width exactly and not merely fit inside it.
    if (::MulDiv(1100, W->LayoutDpi(), 96) + FrameWidth > Area.Width()) {
      EXPECT_EQ(R.right - R.left, Area.Width());
    }
    ExpectTidyLayout(Hwnd(W), W->LayoutDpi());
  }
}

TEST_F(BuilderWindowTest, ThumbnailsComeWhileTheListIsUsableAndABrokenPictureIsMarked) {
  // Seven bytes under a picture's name: the folder scan lists the file, and that it cannot be
  // shown comes out when its thumbnail is attempted.
  Put("pics\\broken.jpg", std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
  Window->AddPaths({Dir + "pics"}, false);
  // Listed at once, before any thumbnail is there.
  ASSERT_EQ(Names(), (std::vector<std::string>{"broken.jpg", "img1.bmp", "img2.bmp", "img10.bmp"}));
  // The image index the list holds for a row, negative as long as the row has no thumbnail.
  const auto Image = [&](int Row) {
    LVITEMA Item{};
    Item.mask = LVIF_IMAGE;
    Item.iItem = Row;
    ::SendMessageA(Hwnd(Window->PictureList), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&Item));
    return Item.iImage;
  };
  // Ten seconds at most, so a thumbnail that never comes fails the checks below instead of holding
  // up the whole run.
  const DWORD Deadline = ::GetTickCount() + 10000;
  while ((CellText(Window->PictureList, 0, 2).empty() || Image(3) < 0) && ::GetTickCount() < Deadline) {
    // The test runs on the window's own thread; without handling messages here the window could
    // not act on anything while the test waits.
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
    // The clock is shared by all images and reads this fixture's Now. It is set back after the
    // base class has destroyed the window, so no image is left asking a fixture that is gone.
    TImage::FadeClock = [this] { return Now; };
    ::CreateDirectoryA((Dir + "show").c_str(), nullptr);
    // The letters in front fix the order in the list, and each picture is one plain colour, so a
    // single pixel tells which one is showing.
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
    // Waits for the worker, then ticks by hand. The order matters: a tick before the picture is
    // ready would have nothing new to present, and the index returned would depend on timing.
    Window->Preview().AwaitNextPicture();
    Window->Preview().Tick();
    return Window->Preview().ShownIndex();
  }
  // X and Y are fractions of the shown bitmap, from 0 at the left or top to 1 at the last pixel:
  // 0.5 in a width of 401 is pixel 200. The top byte is masked off so that colours alone are
  // compared; with nothing shown the result is 0.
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
  // 500 was half the fade, so 1100 in all lies past its end and the new picture must stand there
  // unmixed.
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
  // Now has not moved since the selection, so a fade would still show the old red here; pure blue
  // proves the change was immediate.
  EXPECT_EQ(At(0.5, 0.5), PixelRGB(0, 0, 255) & 0xFFFFFF);
  EXPECT_NE(At(0.02, 0.5), PixelRGB(0, 0, 255) & 0xFFFFFF) << "fitted whole, the background beside it";
  // Filling the view: from the picture shown, and the sides are the picture too.
  Choose(Window->SizeCombo, int(smFill));
  // The same index again: a changed setting starts the show anew from the picture on view, not
  // from the top of the list and not from the next one.
  EXPECT_EQ(Next(), 2);
  EXPECT_EQ(At(0.02, 0.5), PixelRGB(0, 0, 255) & 0xFFFFFF);
  // The seconds: the next interval.
  ::SetWindowTextA(Hwnd(Window->SecondsEdit), "8");
  EXPECT_EQ(Next(), 2);
  EXPECT_EQ(Window->Preview().Timer->Interval(), 8000u);
  // A title is nothing the preview shows: the show goes on where it is.
  ::SetWindowTextA(Hwnd(Window->TitleEdit), "Holiday");
  // Index 3 shows that typing the title did not restart the show; a restart would have brought 2
  // once more.
  EXPECT_EQ(Next(), 3);
  // Nothing left: the background alone.
  LVITEMA All{};
  All.stateMask = All.state = LVIS_SELECTED;
  ::SendMessageA(Hwnd(Window->PictureList), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&All));
  ::SendMessageA(Hwnd(Window->PictureList), WM_KEYDOWN, VK_DELETE, 0);
  ASSERT_TRUE(Window->Project().Pictures.empty());
  // -1 stands for no picture shown. Next is not called here, since with an empty list there is no
  // picture to wait for.
  EXPECT_EQ(Window->Preview().ShownIndex(), -1);
  EXPECT_NE(At(0.5, 0.5), PixelRGB(255, 0, 0) & 0xFFFFFF);
}

TEST_F(BuilderPreviewTest, ANewSizeShowsThePictureScaledAtOnceThenPreparedAgain) {
  EXPECT_EQ(Next(), 0);
  // One and a half times the size, set on the frame directly, so the preview is resized whatever
  // the window's size or the screen allows.
  const int W = Window->PreviewFrame->Width() * 3 / 2, H = Window->PreviewFrame->Height() * 3 / 2;
  Window->PreviewFrame->SetBounds(Window->PreviewFrame->Left(), Window->PreviewFrame->Top(), W, H);
  const TRect View = Window->PreviewPicture->ViewRect(0);
  EXPECT_GT(View.Width(), W * 9 / 10);
  // Before the worker has it at this size, what showed, scaled: the view is never empty.
  EXPECT_EQ(Window->PreviewPicture->Shown().Width(), View.Width());
  EXPECT_EQ(At(0.5, 0.5), PixelRGB(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(Next(), 0) << "the same picture, prepared for the new size";
  // Now the picture itself is prepared for this view, no longer an enlarged copy of the smaller
  // one.
  EXPECT_TRUE(Window->PreviewPicture->View().ViewImage().Fits(View.Width(), View.Height(), smFit));
  EXPECT_EQ(At(0.5, 0.5), PixelRGB(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(Next(), 1) << "on in the list's order from there";
}

TEST_F(BuilderPreviewTest, ACaptionTypedShowsOnItsPicture) {
  // Whether the lower part of the picture, where the caption goes, is all the picture's colour.
  const auto Plain = [this] {
    // Some thousand points in a grid over the middle of the lower part; a single one of another
    // colour is enough to show that something is drawn there.
    for (double Y = 0.7; Y < 0.95; Y += 0.01)
      for (double X = 0.3; X < 0.7; X += 0.01)
        if (At(X, Y) != (PixelRGB(0, 255, 0) & 0xFFFFFF)) return false;
    return true;
  };
  EXPECT_EQ(Next(), 0);
  // Row 1 is the green picture, the colour Plain compares with.
  Select(Window->PictureList, 1);
  EXPECT_EQ(Next(), 1);
  // Checked before anything is typed, so a difference found afterwards comes from the caption and
  // not from the background or the picture.
  EXPECT_TRUE(Plain());
  ::SetWindowTextA(Hwnd(Window->CaptionEdit), "Harbour at dusk");
  EXPECT_EQ(Next(), 1) << "the picture whose caption was typed, again";
  EXPECT_FALSE(Plain()) << "no caption drawn";
}
