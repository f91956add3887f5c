/*
 * Runs the main window of a builder that turns a list of pictures, settings and an optional sound
 * into a screen saver file. FProject holds the show being edited; ShowSettings and ShowPictures
 * copy it to the controls, and Changed copies the controls back through ReadSettings, refreshes
 * the preview and marks the show unsaved. FShowing keeps those two directions from feeding each
 * other. Thumbnails and builds run on other threads: thumbnails report by a posted message, a
 * build through the flags of TBuildJob, which a timer polls. Design makes the controls, and
 * placing them waits until OnCreate sets FLaidOut.
 */
#include "BuilderWindow.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <utility>

#include "Commands.h"
#include "Paths.h"
#include "PictureInputs.h"
#include "ProjectEditing.h"
#include "ProjectFile.h"
#include "SaverInstall.h"
#include "Shell.h"
#include "Texts.h"
#include "graphics/Exif.h"
#include "graphics/JPEGImage.h"
#include "graphics/SizeMode.h"
#include "platform/FileDialogs.h"
#include "platform/Registry.h"

namespace fs = std::filesystem;

// Set at the end of Design, when the controls it leads to have been made.
TBuilderWindow* BuilderWindow = nullptr;

namespace {

constexpr const char* ProgramName = "Screen Saver Builder";
// Holds both the remembered folders (Remember, Remembered) and the window's place (SavePlace,
// LoadPlace), so the value names must stay distinct among them.
constexpr const char* SettingsKey = "\\Software\\Veltoramix\\Screen Saver Builder";
// Milliseconds, in the order of FadeCombo's items: ReadSettings uses the combo's index directly as
// an index here. Design builds the item texts from this table, so a length added here appears in
// the combo by itself.
const int FadeChoices[] = {0, 250, 500, 750, 1000, 1500, 2000, 3000, 4000, 5000};
// The client area as designed, and the smallest one every control still fits in, at 96 dpi. The
// smallest leaves a window that fits a 1024 x 768 screen with its taskbar.
constexpr int DesignedClientWidth = 1100, DesignedClientHeight = 660;
constexpr int MinClientWidth96 = 980, MinClientHeight96 = 540;
// Key codes the list reacts to.
constexpr std::uintptr_t KeyDelete = 0x2E, KeyUp = 0x26, KeyDown = 0x28;
// The message the thumbnails' workers post when some are done (the application's first own one).
constexpr std::uint32_t ThumbnailsReadyMessage = 0x8000;

// A length at 96 dpi at Dpi, rounded to the nearest pixel.
int MulDiv96(int Value, int Dpi) { return int((std::int64_t(Value) * Dpi + (Value >= 0 ? 48 : -48)) / 96); }

// System colours have no fixed red, green and blue to print, so they are named as a group. The
// buffer takes exactly the # sign, six hex digits and the closing zero.
std::string HexColor(TColor C) {
  if (IsSystemColor(C)) return "system colour";
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%02X%02X%02X", RedOf(C), GreenOf(C), BlueOf(C));
  return Text;
}

// Goes through a path and back in UTF-8, the encoding in which this window keeps its file names,
// so that letters outside ASCII survive.
std::string FolderOf(const std::string& Path) { return Utf8FromPath(PathFromUtf8(Path).parent_path()); }

// Units are steps of 1024: 2048 bytes read as "2 KB" and 1572864 bytes as "1.5 MB". Below 1024 the
// exact count is given.
std::string SizeText(std::uintmax_t Bytes) {
  char Text[32];
  if (Bytes < 1024) return CountText(std::size_t(Bytes), "byte");
  if (Bytes >= 1024 * 1024)
    std::snprintf(Text, sizeof Text, "%.1f MB", double(Bytes) / (1024.0 * 1024.0));
  else
    std::snprintf(Text, sizeof Text, "%.0f KB", double(Bytes) / 1024.0);
  return Text;
}

// Joins the extensions into one dialog filter; .jpg and .png, for example, give "*.jpg;*.png". The
// semicolon is put before each item but the first, so none trails.
std::string PicturePatterns() {
  std::string Patterns;
  for (const auto& Ext : PictureExtensions()) Patterns += (Patterns.empty() ? "*" : ";*") + Ext;
  return Patterns;
}

}  // namespace

// One build in progress, shared by the window's thread and the worker. The window holds it in
// FBuild, and a non-null FBuild is what "a build is running" means throughout. The worker uses a
// plain pointer to it, so it must not be freed before the thread is joined.
struct TBuilderWindow::TBuildJob {
  std::thread Thread;
  // Cancel goes from the window to the worker, Done comes back. Done is the worker's last write,
  // which makes the plain fields below complete and visible to a thread that has seen it set.
  std::atomic<bool> Cancel{false}, Done{false};
  // Written by the worker while the timer reads them, hence atomic. The two are separate values,
  // so a tick may see a new count with an old number done; that affects the progress shown and
  // nothing else.
  std::atomic<std::size_t> PicturesDone{0}, PictureCount{0};
  // Read by the window's thread only once Done is set.
  std::vector<std::string> Problems;
  // Tells a cancelled build from a failed one: cancelling leaves Problems empty, as success does,
  // so BuildFinished has to look at this flag as well.
  bool Cancelled = false;
  TBuildSummary Summary;
  std::string Output;
};

TBuilderWindow::TBuilderWindow(TComponent* AOwner) : TForm(AOwner) {}

TBuilderWindow::~TBuilderWindow() {
  // The preview draws into controls of this window and the thumbnailer's callback reads
  // FThumbnailsTo through it, so both are released while the window's members still exist.
  FPreview.reset();
  FThumbnails.reset();
  // A std::thread destroyed while joinable ends the program, and the worker still writes to the
  // job. So the build is asked to stop and then waited for.
  if (FBuild && FBuild->Thread.joinable()) {
    FBuild->Cancel = true;
    FBuild->Thread.join();
  }
}

// Creates the controls and connects their events, without placing them or filling them in. The
// order of creation matters twice: Order numbers the tab stops as they are made, and Mnemonic
// takes a label to name the next tab stop created after it. A new field therefore goes directly
// after its label.
void TBuilderWindow::Design() {
  SetName("BuilderWindow");
  SetCaption(ProgramName);
  SetBorderStyle(bsSizeable);
  SetClientWidth(DesignedClientWidth);
  SetClientHeight(DesignedClientHeight);
  SetMinClientSize(MinClientWidth96, MinClientHeight96);
  SetVisible(false);
  OnClose = [this](TObject*, TCloseAction& Action) { FormClose(Action); };
  OnResize = [this](TObject*) { Layout(); };
  OnCreate = [this](TObject*) {
    // The decoders the preview and the build's check use, registered once.
    (void)PictureChecker();
    // Must exist before ShowPictures below, which requests thumbnails only when there is a
    // thumbnailer. The callback does no more than post a message, so the list and the maps are
    // touched by the window's thread alone. While FThumbnailsTo is still zero there is no window
    // to post to, and it does nothing.
    FThumbnails = std::make_unique<TThumbnailer>(96, 72, [this] {
      if (const std::uintptr_t To = FThumbnailsTo.load()) PostToWindow(To, ThumbnailsReadyMessage);
    });
    // Opens the gate in Layout, which returns at once before this. Resizing during Design, when
    // some control pointers are not yet set, therefore places nothing.
    FLaidOut = true;
    Layout();
    LoadPlace();
    ShowSettings();
    ShowPictures({});
    ShowCaption();
  };

  // Where each control goes is Layout's work; here they are made in tab order.
  int Order = 0;
  // The pointer is taken by reference, so the member itself is filled in. The inner handler copies
  // Click, because the parameter is gone by the time the button is pressed.
  const auto MakeButton = [&](TButton*& B, const char* Name, const char* Caption, std::function<void()> Click) {
    B = new TButton(this);
    B->SetName(Name);
    B->SetParent(this);
    B->SetCaption(Caption);
    B->SetTabOrder(Order++);
    B->OnClick = [Click](TObject*) { Click(); };
  };
  // Labels take the width of their column, so that a caption measured a pixel short at some
  // scale is never cut.
  const auto MakeLabel = [&](TLabel*& L, const char* Name, const char* Caption) {
    L = new TLabel(this);
    L->SetName(Name);
    L->SetParent(this);
    L->SetAutoSize(false);
    L->ShowAccelChar = true;
    L->SetCaption(Caption);
  };
  // Edits made here report to Changed; a field that is not one of the project's settings has to
  // replace OnChange afterwards, as CaptionEdit does.
  const auto MakeEdit = [&](TEdit*& E, const char* Name) {
    E = new TEdit(this);
    E->SetName(Name);
    E->SetParent(this);
    E->SetTabOrder(Order++);
    E->OnChange = [this](TObject*) { Changed(); };
  };
  // Leaves OnClick unset. The check boxes that are part of the project get Changed below;
  // SubfoldersCheck gets none, since it is read just when a folder is added and is not saved with
  // the show.
  const auto MakeCheck = [&](TCheckBox*& C, const char* Name, const char* Caption) {
    C = new TCheckBox(this);
    C->SetName(Name);
    C->SetParent(this);
    C->SetCaption(Caption);
    C->SetTabOrder(Order++);
  };

  MakeButton(NewButton, "NewButton", "&New", [this] { NewClick(); });
  MakeButton(OpenButton, "OpenButton", "&Open...", [this] { OpenClick(); });
  MakeButton(SaveButton, "SaveButton", "&Save", [this] { SaveClick(false); });
  MakeButton(SaveAsButton, "SaveAsButton", "Save &As...", [this] { SaveClick(true); });

  MakeLabel(PicturesLabel, "PicturesLabel", "P&ictures (drop files or folders here):");
  PictureList = new TListView(this);
  PictureList->SetName("PictureList");
  PictureList->SetParent(this);
  PictureList->SetTabOrder(Order++);
  PictureList->Columns = {{"Name", 180}, {"Folder", 150}, {"Problem", 100}};
  PictureList->AcceptFiles = true;
  PictureList->ImageWidth = 48;
  PictureList->ImageHeight = 36;
  // The list keeps no texts or pictures of its own for the rows: it asks for them by row number,
  // and the answers come from FProject and the maps beside it. After the project's pictures
  // change, ShowPictures has to tell it the new row count.
  PictureList->RowText = [this](std::size_t Row, std::size_t Column) { return PictureText(Row, Column); };
  PictureList->RowImage = [this](std::size_t Row) { return PictureImage(Row); };
  PictureList->OnSelectionChange = [this](TObject*) {
    ShowSelectedInfo();
    ShowPreview();
  };
  // Dropped folders are searched with their subfolders, whatever SubfoldersCheck says; that box
  // governs the Add folder button.
  PictureList->OnDropFiles = [this](const std::vector<std::string>& Paths) { AddPaths(Paths, true); };
  // MovePicturesBefore reorders the project first, and its result is the selection for the new
  // order. The old row numbers would point at other pictures.
  PictureList->OnMoveSelected = [this](std::size_t Before) {
    ShowPictures(MovePicturesBefore(FProject, PictureList->Selection(), Before));
    Changed();
  };
  // The result tells whether the key was used up. Up and Down without Control give false, so they
  // are left to the list for moving its own selection.
  PictureList->OnKey = [this](std::uintptr_t Key, bool Control) {
    if (Key == KeyDelete) RemoveSelection();
    else if (Control && (Key == KeyUp || Key == KeyDown)) MoveSelection(Key == KeyUp ? -1 : 1);
    else return false;
    return true;
  };
  MakeLabel(CaptionLabel, "CaptionLabel", "Caption:");
  // With ShowAccelChar off, an & is drawn as it stands. That matters most for PictureInfo and
  // StatusLabel, which show file paths that may contain one.
  CaptionLabel->ShowAccelChar = false;
  MakeEdit(CaptionEdit, "CaptionEdit");
  // Replaces the handler MakeEdit gave it: this text belongs to the selected picture, which
  // ReadSettings does not write, so it needs its own path into the project.
  CaptionEdit->OnChange = [this](TObject*) { PictureCaptionEdited(); };
  MakeLabel(PictureInfo, "PictureInfo", "");
  PictureInfo->ShowAccelChar = false;

  MakeButton(AddPicturesButton, "AddPicturesButton", "Add &pictures...", [this] { AddPicturesClick(); });
  MakeButton(AddFolderButton, "AddFolderButton", "Add &folder...", [this] { AddFolderClick(); });
  MakeCheck(SubfoldersCheck, "SubfoldersCheck", "wit&h subfolders");
  MakeButton(RemoveButton, "RemoveButton", "&Remove", [this] { RemoveSelection(); });
  MakeButton(UpButton, "UpButton", "Move &up", [this] { MoveSelection(-1); });
  MakeButton(DownButton, "DownButton", "Move &down", [this] { MoveSelection(1); });
  MakeButton(SortNameButton, "SortNameButton", "Sort by na&me", [this] { Sort(false); });
  MakeButton(SortDateButton, "SortDateButton", "Sort b&y date", [this] { Sort(true); });

  MakeLabel(TitleLabel, "TitleLabel", "&Title:");
  MakeEdit(TitleEdit, "TitleEdit");
  MakeLabel(DescriptionLabel, "DescriptionLabel", "D&escription:");
  DescriptionEdit = nullptr;
  {
    TEdit* E = new TEdit(this);
    E->SetName("DescriptionEdit");
    E->MultiLine = true;
    E->SetParent(this);
    E->SetTabOrder(Order++);
    E->OnChange = [this](TObject*) { Changed(); };
    DescriptionEdit = E;
  }
  MakeLabel(WebsiteLabel, "WebsiteLabel", "&Website:");
  MakeEdit(WebsiteEdit, "WebsiteEdit");

  MakeLabel(SecondsLabel, "SecondsLabel", "Se&conds each:");
  SecondsEdit = new TSpinEdit(this);
  SecondsEdit->SetName("SecondsEdit");
  SecondsEdit->SetParent(this);
  SecondsEdit->MinValue = 1;
  SecondsEdit->MaxValue = 60;
  SecondsEdit->SetTabOrder(Order++);
  SecondsEdit->OnChange = [this](TObject*) { Changed(); };

  MakeLabel(SizeLabel, "SizeLabel", "Picture si&ze:");
  SizeCombo = new TComboBox(this);
  SizeCombo->SetName("SizeCombo");
  SizeCombo->SetParent(this);
  SizeCombo->SetItems({"Centred", "Stretched", "Fitted whole", "Filling the screen"});
  SizeCombo->SetTabOrder(Order++);
  SizeCombo->OnChange = [this](TObject*) { Changed(); };

  MakeLabel(FadeLabel, "FadeLabel", "Cross-fade len&gth:");
  FadeCombo = new TComboBox(this);
  FadeCombo->SetName("FadeCombo");
  FadeCombo->SetParent(this);
  std::vector<std::string> Fades;
  for (int Ms : FadeChoices) {
    char Text[32];
    // %g drops needless zeros: 250 ms reads "0.25 s", 1000 ms "1 s". Zero reads "None" instead,
    // for no cross-fade at all.
    std::snprintf(Text, sizeof Text, "%g s", Ms / 1000.0);
    Fades.push_back(Ms == 0 ? std::string("None") : std::string(Text));
  }
  FadeCombo->SetItems(Fades);
  FadeCombo->SetTabOrder(Order++);
  FadeCombo->OnChange = [this](TObject*) { Changed(); };

  MakeCheck(ShuffleCheck, "ShuffleCheck", "Shuff&le the pictures");
  ShuffleCheck->OnClick = [this](TObject*) { Changed(); };

  MakeLabel(ColorsLabel, "ColorsLabel", "Background:");
  ColorsLabel->ShowAccelChar = false;
  MakeButton(TopColorButton, "TopColorButton", "Top colour...", [this] { ChooseColor(true); });
  MakeButton(BottomColorButton, "BottomColorButton", "Bottom colour...", [this] { ChooseColor(false); });

  MakeLabel(TextureLabel, "TextureLabel", "Te&xture (a picture tiled behind):");
  MakeEdit(TextureEdit, "TextureEdit");
  MakeButton(TextureButton, "TextureButton", "Browse...", [this] { ChooseTexture(); });
  MakeLabel(SoundLabel, "SoundLabel", "Sound (MIDI, MP3, WA&V):");
  MakeEdit(SoundEdit, "SoundEdit");
  MakeButton(SoundButton, "SoundButton", "Browse...", [this] { ChooseSound(); });
  MakeCheck(LoopCheck, "LoopCheck", "Loop the sound");
  LoopCheck->OnClick = [this](TObject*) { Changed(); };
  MakeCheck(MuteCheck, "MuteCheck", "Start muted");
  MuteCheck->OnClick = [this](TObject*) { Changed(); };

  Progress = new TProgressBar(this);
  Progress->SetName("Progress");
  Progress->SetParent(this);
  StatusLabel = nullptr;
  MakeLabel(StatusLabel, "StatusLabel", "");
  StatusLabel->ShowAccelChar = false;
  MakeButton(BuildButton, "BuildButton", "&Build...", [this] { BuildClick(true); });
  BuildButton->SetDefault(true);
  // Just raises the flag. The worker notices it in its own time, and the window returns to normal
  // in BuildFinished, so the other buttons stay disabled until then.
  MakeButton(CancelButton, "CancelButton", "Cancel", [this] {
    if (FBuild) FBuild->Cancel = true;
  });
  CancelButton->SetEnabled(false);

  BuildTimer = new TTimer(this);
  BuildTimer->SetName("BuildTimer");
  BuildTimer->SetEnabled(false);
  // Ten looks a second at the running build. The worker never touches a control; the timer brings
  // its progress to the window's thread.
  BuildTimer->SetInterval(100);
  BuildTimer->OnTimer = [this](TObject*) { BuildTick(); };

  MakeLabel(PreviewLabel, "PreviewLabel", "Preview:");
  PreviewLabel->ShowAccelChar = false;
  PreviewFrame = new TPanel(this);
  PreviewFrame->SetName("PreviewFrame");
  PreviewFrame->SetParent(this);
  PreviewFrame->SetBorderStyle(pbSingle);
  // The preview makes its own controls inside the frame. The two pointers taken from it below are
  // further names for them, not owners, and are of no use once FPreview is gone.
  FPreview = std::make_unique<TShowPreview>(this, PreviewFrame);
  PreviewBackground = FPreview->Background;
  PreviewPicture = FPreview->Picture;
  MakeButton(TestButton, "TestButton", "Test full-screen (F5)", [this] { TestClick(); });

  // The show's motion, changes and captions, and what a build does to large photos: a column
  // of its own under the preview.
  const auto MakeCombo = [&](TLabel*& L, const char* LabelName, const char* Caption, TComboBox*& C, const char* Name,
                             const std::vector<std::string>& Items) {
    MakeLabel(L, LabelName, Caption);
    L->ShowAccelChar = false;
    C = new TComboBox(this);
    C->SetName(Name);
    C->SetParent(this);
    C->SetItems(Items);
    C->SetTabOrder(Order++);
    C->OnChange = [this](TObject*) { Changed(); };
  };
  MakeCombo(MotionLabel, "MotionLabel", "Motion:", MotionCombo, "MotionCombo", {"Still", "Gentle", "Lively"});
  MakeCombo(TransitionLabel, "TransitionLabel", "Change:", TransitionCombo, "TransitionCombo",
            {"Fade", "Push", "Slide", "Wipe", "Zoom", "Any of these"});
  MakeCombo(SideLabel, "SideLabel", "From the:", SideCombo, "SideCombo", {"Right", "Left", "Top", "Bottom"});
  MakeCombo(CaptionsLabel, "CaptionsLabel", "Captions:", CaptionsCombo, "CaptionsCombo",
            {"None", "The texts given", "File names", "Dates taken"});
  MakeCombo(CaptionPlaceLabel, "CaptionPlaceLabel", "Caption place:", CaptionPlaceCombo, "CaptionPlaceCombo",
            {"Bottom centre", "Bottom left", "Bottom right", "Top"});
  // Left empty because its items depend on the project: ShowSettings fills it, together with
  // FFitChoices.
  MakeCombo(FitLabel, "FitLabel", "Reduce photos:", FitCombo, "FitCombo", {});
  MakeCheck(NoticeCheck, "NoticeCheck", "Show the \"Created with\" notice");
  NoticeCheck->OnClick = [this](TObject*) { Changed(); };

  BuilderWindow = this;
}

void TBuilderWindow::Layout() {
  if (!FLaidOut) return;
  // Showing or hiding a scroll bar resizes the client area while the controls are placed: the
  // placing is done again for the new size.
  if (FLayingOut) {
    FLayoutAgain = true;
    return;
  }
  FLayingOut = true;
  // Stops as soon as a round ran without being asked for another. The limit of three ends the case
  // where a scroll bar appearing and vanishing would each ask for one more round.
  for (int Round = 0; Round < 3; ++Round) {
    FLayoutAgain = false;
    PlaceControls();
    if (!FLayoutAgain) break;
  }
  FLayingOut = false;
}

// Lays out the whole window from the client size. Lengths are written at 96 dpi and scaled by S,
// so they must not be mixed with pixel values unless those went through S as well. The columns
// follow from left to right, each starting from the right edge of the one before.
void TBuilderWindow::PlaceControls() {
  const int Dpi = LayoutDpi();
  const auto S = [Dpi](int Value) { return MulDiv96(Value, Dpi); };
  // Smaller than its smallest size (on a screen too small for it at a high DPI) the window
  // scrolls the layout of its smallest size.
  const int W = std::max(ClientWidth(), S(MinClientWidth96)), H = std::max(ClientHeight(), S(MinClientHeight96));
  SetContentSize(W, H);
  // Positions below are those in the unscrolled layout. Taking off the scroll offset turns them
  // into client positions, so that a layout done while scrolled does not shift the controls.
  const int DX = ScrollLeft(), DY = ScrollTop();
  const auto Place = [DX, DY](TControl* C, int X, int Y, int Width, int Height) {
    C->SetDesignBounds(X - DX, Y - DY, Width, Height);
  };

  // Three columns: the pictures, the settings (of a fixed width), the preview. Room beyond the
  // minimum goes to the list and the preview in equal parts, the preview as far as the height
  // leaves it room for the choices under it; the rest to the list.
  const int Margin = S(8), SettingsWidth = S(284), PreviewMin = S(216);
  // At 96 dpi and the designed 1100 x 660, Extra is 120, the preview gets 216 + 60 = 276 and the
  // list 496. At the smallest 980 x 540 the preview has 216 and the list 436.
  const int Extra = W - S(MinClientWidth96);
  const int FrameTop = S(62);
  // Under the preview: the Test button, six choices and the notice, above the status line.
  const int FrameHeightRoom = H - S(363);
  // The width at which a 4:3 frame just fills the height left. The outer max keeps it from falling
  // below PreviewMin, which std::clamp needs: its upper bound must not be less than its lower.
  const int PreviewRoom = std::max(PreviewMin, (FrameHeightRoom - S(2)) * 4 / 3);
  const int PreviewWidth = std::clamp(PreviewMin + Extra / 2, PreviewMin, PreviewRoom);
  const int ListWidth = W - 2 * Margin - S(16) - SettingsWidth - S(12) - PreviewWidth;

  const int LX = Margin;
  Place(NewButton, LX, S(8), S(75), S(25));
  Place(OpenButton, LX + S(80), S(8), S(75), S(25));
  Place(SaveButton, LX + S(160), S(8), S(75), S(25));
  Place(SaveAsButton, LX + S(240), S(8), S(75), S(25));

  // The list takes the height the rows under it leave.
  const int ListBottom = H - S(172);
  Place(PicturesLabel, LX, S(44), ListWidth, S(15));
  Place(PictureList, LX, S(62), ListWidth, ListBottom - S(62));
  // The folder column takes the list's width beyond the others', leaving room for the borders
  // and a scroll bar, so that the list needs no scrolling sideways.
  PictureList->SetColumnWidth(1, std::max(100, ListWidth * 96 / Dpi - 180 - 100 - 24));
  Place(CaptionLabel, LX, ListBottom + S(10), S(60), S(15));
  Place(CaptionEdit, LX + S(64), ListBottom + S(6), ListWidth - S(64), S(23));
  Place(PictureInfo, LX, ListBottom + S(38), ListWidth, S(15));
  const int Row1 = ListBottom + S(58), Row2 = ListBottom + S(88), ListRight = LX + ListWidth;
  Place(AddPicturesButton, LX, Row1, S(110), S(25));
  Place(AddFolderButton, LX + S(114), Row1, S(110), S(25));
  // Runs from the Add folder button to 8 short of Remove, so the box's caption cannot reach under
  // that button when the list is narrow.
  Place(SubfoldersCheck, LX + S(230), Row1 + S(3), ListRight - S(75 + 8) - (LX + S(230)), S(19));
  Place(RemoveButton, ListRight - S(75), Row1, S(75), S(25));
  Place(UpButton, LX, Row2, S(90), S(25));
  Place(DownButton, LX + S(94), Row2, S(90), S(25));
  Place(SortNameButton, ListRight - S(207), Row2, S(103), S(25));
  Place(SortDateButton, ListRight - S(103), Row2, S(103), S(25));
  Place(StatusLabel, LX, H - S(51), ListWidth, S(15));
  Place(Progress, LX, H - S(32), ListWidth, S(20));

  const int X = ListRight + S(16), Field = X + S(116);
  Place(TitleLabel, X, S(44), SettingsWidth, S(15));
  Place(TitleEdit, X, S(62), SettingsWidth, S(23));
  Place(DescriptionLabel, X, S(92), SettingsWidth, S(15));
  Place(DescriptionEdit, X, S(110), SettingsWidth, S(52));
  Place(WebsiteLabel, X, S(168), SettingsWidth, S(15));
  Place(WebsiteEdit, X, S(186), SettingsWidth, S(23));
  Place(SecondsLabel, X, S(222), S(112), S(15));
  Place(SecondsEdit, Field, S(218), S(70), S(23));
  Place(SizeLabel, X, S(252), S(112), S(15));
  Place(SizeCombo, Field, S(248), S(140), S(23));
  Place(FadeLabel, X, S(282), S(112), S(15));
  Place(FadeCombo, Field, S(278), S(140), S(23));
  Place(ShuffleCheck, X, S(310), SettingsWidth, S(19));
  Place(ColorsLabel, X, S(342), SettingsWidth, S(15));
  Place(TopColorButton, X, S(360), S(138), S(25));
  Place(BottomColorButton, X + S(146), S(360), S(138), S(25));
  Place(TextureLabel, X, S(394), SettingsWidth, S(15));
  Place(TextureEdit, X, S(412), SettingsWidth - S(82), S(23));
  Place(TextureButton, X + SettingsWidth - S(76), S(411), S(76), S(25));
  Place(SoundLabel, X, S(442), SettingsWidth, S(15));
  Place(SoundEdit, X, S(460), SettingsWidth - S(82), S(23));
  Place(SoundButton, X + SettingsWidth - S(76), S(459), S(76), S(25));
  Place(LoopCheck, X, S(490), S(138), S(19));
  Place(MuteCheck, X + S(146), S(490), S(138), S(19));

  const int PX = X + SettingsWidth + S(12);
  // The same 3:4 ratio and 2 extra as in PreviewRoom, taken the other way: 276 wide gives 209
  // high. The two have to change together, or the choices run into the status line.
  const int FrameHeight = PreviewWidth * 3 / 4 + S(2);
  Place(PreviewLabel, PX, S(44), PreviewWidth, S(15));
  Place(PreviewFrame, PX, FrameTop, PreviewWidth, FrameHeight);
  const int TestTop = FrameTop + FrameHeight + S(8);
  Place(TestButton, PX, TestTop, PreviewWidth, S(25));
  // The choices keep a width that reads as one column, however wide the preview grows.
  const int ChoiceX = PX + S(96), ChoiceWidth = std::min(PreviewWidth - S(96), S(200));
  int Y = TestTop + S(35);
  const std::pair<TLabel*, TComboBox*> Choices[] = {{MotionLabel, MotionCombo},         {TransitionLabel, TransitionCombo},
                                                    {SideLabel, SideCombo},             {CaptionsLabel, CaptionsCombo},
                                                    {CaptionPlaceLabel, CaptionPlaceCombo}, {FitLabel, FitCombo}};
  for (const auto& [L, C] : Choices) {
    Place(L, PX, Y + S(4), S(92), S(15));
    Place(C, ChoiceX, Y, ChoiceWidth, S(23));
    Y += S(30);
  }
  Place(NoticeCheck, PX, Y + S(2), PreviewWidth, S(19));

  Place(BuildButton, W - Margin - S(160), H - S(35), S(76), S(25));
  Place(CancelButton, W - Margin - S(76), H - S(35), S(76), S(25));
  FitCaptions();
}

// PlaceControls asks for LayoutDpi anew each time, so running the layout again is all a change of
// scale needs here.
void TBuilderWindow::DpiChanged() { Layout(); }

// With several pictures selected the first one is shown. With none, the preview is given no
// picture number and makes its own choice.
void TBuilderWindow::ShowPreview() {
  const auto Selected = PictureList->Selection();
  FPreview->Show(FProject, Selected.empty() ? std::nullopt : std::optional<std::size_t>(Selected.front()));
}

// Builds the show as it stands, saved or not, under one fixed name in the temporary folder, and
// lets BuildFinished start it. StartBuild sets the output on its own copy, so the project's output
// stays the user's.
void TBuilderWindow::TestClick() {
  if (FBuild) return;
  ReadSettings();
  FTestAfterBuild = true;
  // The flag has to be set before this call, since BuildFinished uses it to tell a test from a
  // build to keep.
  StartBuild(Utf8FromPath(fs::temp_directory_path() / "Screen Saver Builder test.scr"));
}

// --- The pictures -----------------------------------------------------------------------------

void TBuilderWindow::ShowPictures(const std::vector<std::size_t>& Selected) {
  std::vector<std::string> Problem(FProject.Pictures.size());
  for (const TProjectProblem& P : ValidateProject(FProject))
    if (P.Picture >= 0 && std::size_t(P.Picture) < Problem.size() && Problem[std::size_t(P.Picture)].empty()) {
      // The message names the file; the list already does.
      std::string M = P.Message;
      const auto Colon = M.rfind(": ");
      Problem[std::size_t(P.Picture)] = Colon == std::string::npos ? M : M.substr(Colon + 2);
    }
  for (std::size_t I = 0; I < FProject.Pictures.size(); ++I) {
    const TProjectPicture& P = FProject.Pictures[I];
    // FThumbnailAsked makes sure a path is requested once, even if it is in the list twice or the
    // list is shown again. Pictures with a problem are not entered there, so they are requested
    // later, once validation passes them.
    if (FThumbnails && Problem[I].empty() && FThumbnailAsked.insert(P.Path).second) {
      // Stored before the first request, because the workers' callback drops its message while
      // this is zero.
      if (!FThumbnailsTo.load()) FThumbnailsTo = Handle();
      FThumbnails->Request(P.Path);
    }
  }
  // Must be in place before SetRows, after which the list may ask PictureText for the new rows.
  FValidated = std::move(Problem);
  PictureList->SetRows(FProject.Pictures.size(), Selected);
  ShowPreview();
  char Count[64];
  std::snprintf(Count, sizeof Count, "P&ictures: %zu (drop files or folders here)", FProject.Pictures.size());
  PicturesLabel->SetCaption(Count);
  ShowSelectedInfo();
}

std::string TBuilderWindow::PictureText(std::size_t Row, std::size_t Column) const {
  // The pictures change before ShowPictures tells the list, so for a moment it may ask for a row
  // that is gone. Empty text answers that.
  if (Row >= FProject.Pictures.size()) return {};
  const TProjectPicture& P = FProject.Pictures[Row];
  switch (Column) {
    case 0: return PictureShownName(P);
    case 1: return FolderOf(P.Path);
    case 2: return ProblemOf(P.Path, Row < FValidated.size() ? FValidated[Row] : std::string());
    default: return {};
  }
}

// An index into the images added to the list, or -1 while the thumbnail has not arrived or could
// not be made.
int TBuilderWindow::PictureImage(std::size_t Row) const {
  if (Row >= FProject.Pictures.size()) return -1;
  const auto Known = FThumbnailIndex.find(FProject.Pictures[Row].Path);
  return Known == FThumbnailIndex.end() ? -1 : Known->second;
}

// Validation's message goes first; what the thumbnailer found when decoding fills in for files
// that passed validation but could not be decoded.
std::string TBuilderWindow::ProblemOf(const std::string& Path, const std::string& Validated) const {
  if (!Validated.empty()) return Validated;
  const auto Known = FCannotShow.find(Path);
  return Known == FCannotShow.end() ? std::string() : "cannot be shown: " + Known->second;
}

// The thumbnailer's message is dealt with here and goes no further; all others go on to the form.
void TBuilderWindow::WndProc(TMessage& Message) {
  if (Message.Msg == ThumbnailsReadyMessage) {
    ThumbnailTick();
    return;
  }
  TForm::WndProc(Message);
}

void TBuilderWindow::ThumbnailTick() {
  if (!FThumbnails) return;
  // A batch within a few milliseconds, the rest after the messages waiting meanwhile: a click or
  // a key never waits for a thousand thumbnails.
  const auto Start = std::chrono::steady_clock::now();
  // An empty first batch ends the tick before the map below is built, which costs a pass over all
  // the pictures.
  std::vector<TThumbnailer::TResult> Done = FThumbnails->TakeDone(8);
  if (Done.empty()) return;
  // A picture listed twice has one thumbnail but two rows, so a path leads to a list of rows. The
  // map is built once per tick and serves all its batches, since the pictures do not change in
  // between.
  std::map<std::string, std::vector<std::size_t>> RowsOf;
  for (std::size_t I = 0; I < FProject.Pictures.size(); ++I) RowsOf[FProject.Pictures[I].Path].push_back(I);
  for (; !Done.empty(); Done = FThumbnails->TakeDone(8)) {
    ThumbnailBatch(Done, RowsOf);
    if (std::chrono::steady_clock::now() - Start > std::chrono::milliseconds(8)) {
      // The rest with the next message, behind those waiting now.
      PostToWindow(Handle(), ThumbnailsReadyMessage);
      return;
    }
  }
}

void TBuilderWindow::ThumbnailBatch(const std::vector<TThumbnailer::TResult>& Done,
                                    const std::map<std::string, std::vector<std::size_t>>& RowsOf) {
  // A result is stored even when its picture has left the list meanwhile. The path stays in
  // FThumbnailAsked and would not be requested again, so a result thrown away here would be
  // missing if the picture came back.
  for (const auto& R : Done) {
    if (R.Picture.Empty())
      FCannotShow[R.Path] = R.Error;
    else
      FThumbnailIndex[R.Path] = PictureList->AddImage(R.Picture);
    const auto Rows = RowsOf.find(R.Path);
    if (Rows == RowsOf.end()) continue;
    // Redraws just the rows that show this picture, not the whole list.
    for (std::size_t Row : Rows->second) PictureList->RowsChanged(Row, Row);
  }
}

void TBuilderWindow::ShowSelectedInfo() {
  const auto Selected = PictureList->Selection();
  const bool One = Selected.size() == 1 && Selected.front() < FProject.Pictures.size();
  // Setting the text may run PictureCaptionEdited, which would take it for the user's typing. The
  // old value is put back rather than false, so that a caller which is itself filling in controls
  // stays protected.
  const bool WasShowing = FShowing;
  FShowing = true;
  CaptionEdit->SetText(One ? FProject.Pictures[Selected.front()].Caption : std::string());
  FShowing = WasShowing;
  CaptionEdit->SetEnabled(One);
  if (!One) {
    PictureInfo->SetCaption(Selected.empty() ? "" : CountText(Selected.size(), "picture") + " selected");
    return;
  }
  const TProjectPicture& P = FProject.Pictures[Selected.front()];
  std::error_code Error;
  // Given an error code, file_size reports a missing or locked file through it instead of
  // throwing; Size means nothing then, so Error is looked at first.
  const auto Size = fs::file_size(PathFromUtf8(P.Path), Error);
  std::string Ext = LowerExtension(P.Path);
  for (char& C : Ext) C = char(std::toupper(static_cast<unsigned char>(C)));
  // Gives, for example, "JPG, 2 KB: " and the path; substr drops the extension's leading dot.
  PictureInfo->SetCaption((Ext.empty() ? std::string("?") : Ext.substr(1)) + ", " +
                          (Error ? std::string("cannot be read") : SizeText(Size)) + ": " + P.Path);
}

// Shared by dropping files, Add pictures and Add folder. What CollectPictures passed over or could
// not read goes to the status line and does not stop the rest.
void TBuilderWindow::AddPaths(const std::vector<std::string>& Paths, bool Recursive) {
  const TCollectedPictures Found = CollectPictures(Paths, Recursive, TPictureOrder::Name);
  const auto Selected = PictureList->Selection();
  // New pictures go after the last selected one, or to the end when none is selected: with rows 2
  // and 5 selected, they start at row 6.
  const std::size_t At = Selected.empty() ? FProject.Pictures.size() : Selected.back() + 1;
  ShowPictures(InsertPictures(FProject, At, Found.Pictures));
  std::string Status = CountText(Found.Pictures.size(), "picture") + " added";
  if (!Found.Skipped.empty()) Status += ", " + CountText(Found.Skipped.size(), "other file") + " passed over";
  if (!Found.Problems.empty()) Status += "; " + Found.Problems.front();
  StatusLabel->SetCaption(Status);
  // A drop that brought no pictures leaves the show as it was, so it is not marked unsaved.
  if (!Found.Pictures.empty()) Changed();
}

// Delta is -1 for up and 1 for down. ShiftPictures moves the pictures in the project and returns
// where the selected ones ended up, so repeated presses keep moving the same ones.
void TBuilderWindow::MoveSelection(int Delta) {
  const auto Selected = PictureList->Selection();
  if (Selected.empty()) return;
  ShowPictures(ShiftPictures(FProject, Selected, Delta));
  Changed();
}

void TBuilderWindow::RemoveSelection() {
  const auto Selected = PictureList->Selection();
  if (Selected.empty()) return;
  RemovePictures(FProject, Selected);
  // The picture after the removed ones takes the selection, so that Delete can go on.
  const std::size_t Next = std::min(Selected.front(), FProject.Pictures.empty() ? 0 : FProject.Pictures.size() - 1);
  ShowPictures(FProject.Pictures.empty() ? std::vector<std::size_t>{} : std::vector<std::size_t>{Next});
  Changed();
}

void TBuilderWindow::Sort(bool ByDate) {
  SortPictures(FProject, ByDate ? TPictureOrder::Date : TPictureOrder::Name);
  // The old row numbers mean other pictures after sorting, so the selection is dropped.
  ShowPictures({});
  Changed();
}

void TBuilderWindow::AddPicturesClick() {
  TFileDialogOptions Options;
  Options.Title = "Add pictures";
  Options.Filters = {{"Pictures", PicturePatterns()}, {"All files", "*.*"}};
  Options.Folder = Remembered("PicturesFolder");
  std::vector<std::string> Files;
  if (!ChooseFilesToOpen(this, Options, true, Files) || Files.empty()) return;
  Remember("PicturesFolder", FolderOf(Files.front()));
  // Natural order puts "2" before "10", which plain text order would not.
  std::sort(Files.begin(), Files.end(), NaturalLess);
  AddPaths(Files, false);
}

void TBuilderWindow::AddFolderClick() {
  std::string Folder;
  if (!ChooseFolder(this, "Add the pictures of a folder", Folder)) return;
  Remember("PicturesFolder", Folder);
  AddPaths({Folder}, SubfoldersCheck->Checked());
}

// --- The settings -----------------------------------------------------------------------------

void TBuilderWindow::ShowSettings() {
  FShowing = true;
  TitleEdit->SetText(FProject.Title);
  DescriptionEdit->SetText(FProject.Description);
  WebsiteEdit->SetText(FProject.Website);
  SecondsEdit->SetValue(FProject.Seconds);
  // The combo has four items, 0 to 3; a value beyond them is shown as item 1.
  SizeCombo->SetItemIndex(FProject.Stretch <= 3 ? FProject.Stretch : 1);
  // Finds the nearest length offered. 1200 ms shows as 1 s, being 200 away from it and 300 from
  // 1.5 s; on a tie, as with 1250, the shorter one stays because the test is strict.
  int Fade = 0;
  for (int I = 0; I < int(std::size(FadeChoices)); ++I)
    if (std::abs(FadeChoices[I] - FProject.FadeMs) < std::abs(FadeChoices[Fade] - FProject.FadeMs)) Fade = I;
  FadeCombo->SetItemIndex(Fade);
  ShuffleCheck->SetChecked(FProject.Shuffle);
  TextureEdit->SetText(FProject.Texture);
  SoundEdit->SetText(FProject.Sound);
  LoopCheck->SetChecked(FProject.Loop);
  MuteCheck->SetChecked(FProject.Mute);
  ColorsLabel->SetCaption("Background: from " + HexColor(FProject.ColorStart) + " at the top to " +
                          HexColor(FProject.ColorStop));
  MotionCombo->SetItemIndex(int(FProject.Motion));
  TransitionCombo->SetItemIndex(int(FProject.Transition));
  SideCombo->SetItemIndex(int(FProject.TransitionSide));
  // A fade or a zoom comes from no side, so the choice of side is off for them. ReadSettings has
  // the same test for when the user changes the transition.
  SideCombo->SetEnabled(FProject.Transition != TTransition::Fade && FProject.Transition != TTransition::Zoom);
  // Captions may be unset, meaning nobody has chosen; what is shown then is what follows from the
  // pictures' texts.
  CaptionsCombo->SetItemIndex(int(FProject.Captions.value_or(ImpliedCaptions())));
  CaptionPlaceCombo->SetItemIndex(int(FProject.CaptionPlace));
  // The usual screens' sizes, and the project's own when it is another.
  FFitChoices = {{0, 0}, {1920, 1080}, {3840, 2160}};
  const std::pair<int, int> Fit{FProject.FitWidth, FProject.FitHeight};
  if (std::find(FFitChoices.begin(), FFitChoices.end(), Fit) == FFitChoices.end()) FFitChoices.push_back(Fit);
  std::vector<std::string> Fits{"No"};
  for (std::size_t I = 1; I < FFitChoices.size(); ++I)
    Fits.push_back("To " + std::to_string(FFitChoices[I].first) + " x " + std::to_string(FFitChoices[I].second));
  FitCombo->SetItems(Fits);
  FitCombo->SetItemIndex(int(std::find(FFitChoices.begin(), FFitChoices.end(), Fit) - FFitChoices.begin()));
  NoticeCheck->SetChecked(FProject.Notice);
  FShowing = false;
}

// One picture with a text is enough to turn captions on; with none there would be nothing to show.
TCaptionSource TBuilderWindow::ImpliedCaptions() const {
  const bool AnyText = std::any_of(FProject.Pictures.begin(), FProject.Pictures.end(),
                                   [](const TProjectPicture& P) { return !P.Caption.empty(); });
  return AnyText ? TCaptionSource::Text : TCaptionSource::None;
}

// Copies the controls to the project; the pictures, the colours and the output are not touched,
// being set where they are edited. A combo with nothing chosen has a negative index and leaves its
// field as it was.
void TBuilderWindow::ReadSettings() {
  FProject.Title = TitleEdit->Text();
  FProject.Description = DescriptionEdit->Text();
  FProject.Website = WebsiteEdit->Text();
  FProject.Seconds = SecondsEdit->Value();
  if (SizeCombo->ItemIndex() >= 0) FProject.Stretch = std::uint8_t(SizeCombo->ItemIndex());
  if (FadeCombo->ItemIndex() >= 0) FProject.FadeMs = FadeChoices[FadeCombo->ItemIndex()];
  FProject.Shuffle = ShuffleCheck->Checked();
  FProject.Texture = TextureEdit->Text();
  FProject.Sound = SoundEdit->Text();
  FProject.Loop = LoopCheck->Checked();
  FProject.Mute = MuteCheck->Checked();
  if (MotionCombo->ItemIndex() >= 0) FProject.Motion = TMotion(MotionCombo->ItemIndex());
  if (TransitionCombo->ItemIndex() >= 0) FProject.Transition = TTransition(TransitionCombo->ItemIndex());
  SideCombo->SetEnabled(FProject.Transition != TTransition::Fade && FProject.Transition != TTransition::Zoom);
  if (SideCombo->ItemIndex() >= 0) FProject.TransitionSide = TSide(SideCombo->ItemIndex());
  // Left open, the captions follow the texts given, as sspack does; a choice other than that
  // is kept.
  if (const int C = CaptionsCombo->ItemIndex(); C >= 0 && (FProject.Captions || TCaptionSource(C) != ImpliedCaptions()))
    FProject.Captions = TCaptionSource(C);
  if (CaptionPlaceCombo->ItemIndex() >= 0) FProject.CaptionPlace = TCaptionPlace(CaptionPlaceCombo->ItemIndex());
  if (const int F = FitCombo->ItemIndex(); F >= 0 && std::size_t(F) < FFitChoices.size())
    std::tie(FProject.FitWidth, FProject.FitHeight) = FFitChoices[std::size_t(F)];
  FProject.Notice = NoticeCheck->Checked();
}

void TBuilderWindow::PictureCaptionEdited() {
  if (FShowing) return;
  const auto Selected = PictureList->Selection();
  // A caption belongs to one picture, so with none or several selected there is nowhere to put it.
  if (Selected.size() != 1 || Selected.front() >= FProject.Pictures.size()) return;
  FProject.Pictures[Selected.front()].Caption = CaptionEdit->Text();
  // Typing the first text changes what is implied from None to Text. The combo has to follow
  // before Changed runs: ReadSettings would otherwise see None differ from the implied Text and
  // store it as the user's choice.
  if (!FProject.Captions) {
    FShowing = true;
    CaptionsCombo->SetItemIndex(int(ImpliedCaptions()));
    FShowing = false;
  }
  Changed();
}

// The way every edit of the show takes: read the controls, redraw the preview, mark the show
// unsaved. It does nothing while the window itself is filling in controls. The window's caption
// needs redrawing just for the first change after a save.
void TBuilderWindow::Changed() {
  if (FShowing) return;
  ReadSettings();
  ShowPreview();
  if (!FModified) {
    FModified = true;
    ShowCaption();
  }
}

void TBuilderWindow::ShowCaption() {
  const std::string Name = FProjectFile.empty() ? std::string("Untitled") : Utf8FromPath(PathFromUtf8(FProjectFile).filename());
  SetCaption((FModified ? "*" : "") + Name + " - " + ProgramName);
}

void TBuilderWindow::ChooseColor(bool Top) {
  TColor& Color = Top ? FProject.ColorStart : FProject.ColorStop;
  // The dialog works on a copy, so the project's colour stays as it was if the user cancels.
  TColor Chosen = Color;
  if (!ChooseColorDialog(this, Chosen)) return;
  Color = Chosen;
  // The colours have no control that holds them, just the text of ColorsLabel, and this writes it
  // anew.
  ShowSettings();
  Changed();
}

void TBuilderWindow::ChooseTexture() {
  TFileDialogOptions Options;
  Options.Title = "Choose a texture";
  Options.Filters = {{"Pictures", PicturePatterns()}};
  Options.Folder = Remembered("PicturesFolder");
  std::vector<std::string> Files;
  if (!ChooseFilesToOpen(this, Options, false, Files) || Files.empty()) return;
  TextureEdit->SetText(Files.front());
  // Called here directly, so that the choice counts without relying on SetText to run the edit's
  // handler.
  Changed();
}

void TBuilderWindow::ChooseSound() {
  TFileDialogOptions Options;
  Options.Title = "Choose a sound";
  std::string Patterns;
  for (const auto& Ext : SoundExtensions()) Patterns += (Patterns.empty() ? "*" : ";*") + Ext;
  Options.Filters = {{"Sounds", Patterns}};
  Options.Folder = Remembered("SoundFolder");
  std::vector<std::string> Files;
  if (!ChooseFilesToOpen(this, Options, false, Files) || Files.empty()) return;
  Remember("SoundFolder", FolderOf(Files.front()));
  SoundEdit->SetText(Files.front());
  Changed();
}

// --- Projects ---------------------------------------------------------------------------------

bool TBuilderWindow::ConfirmDiscard() {
  if (!FModified) return true;
  switch (AskYesNoCancel(this, "Save the changes to " + (FProjectFile.empty() ? std::string("this show") : FProjectFile) + "?",
                         ProgramName)) {
    case TAnswer::Yes:
      return SaveClick(false);
    case TAnswer::No:
      return true;
    default:
      return false;
  }
}

void TBuilderWindow::NewClick() {
  if (!ConfirmDiscard()) return;
  // A fresh project brings its default settings; clearing the file name makes the next save ask
  // for one.
  FProject = TShowProject{};
  FProjectFile.clear();
  FModified = false;
  ShowSettings();
  ShowPictures({});
  ShowCaption();
}

void TBuilderWindow::OpenClick() {
  if (!ConfirmDiscard()) return;
  TFileDialogOptions Options;
  Options.Title = "Open a show or a screen saver";
  Options.Filters = {{"Shows and screen savers", "*.json;*.scr"}, {"Shows", "*.json"}, {"Screen savers", "*.scr"}};
  Options.Folder = Remembered("ProjectFolder");
  std::vector<std::string> Files;
  if (!ChooseFilesToOpen(this, Options, false, Files) || Files.empty()) return;
  OpenFile(Files.front());
}

void TBuilderWindow::OpenFile(const std::string& FileName) {
  try {
    if (LowerExtension(FileName) == ".scr") {
      // Its pieces go into a folder beside it, where the project can name them.
      const fs::path Scr = PathFromUtf8(FileName);
      fs::path Folder = Scr.parent_path() / (Scr.stem().u8string() + u8" pictures");
      // Never unpacks into a folder that is there already: for Trip.scr it tries "Trip pictures",
      // then "Trip pictures (2)", "Trip pictures (3)" and so on. The digits are plain ASCII, the
      // same bytes in UTF-8, so the cast is enough.
      for (int N = 2; fs::exists(Folder); ++N)
        Folder = Scr.parent_path() / (Scr.stem().u8string() + u8" pictures (" +
                                      std::u8string(reinterpret_cast<const char8_t*>(std::to_string(N).c_str())) + u8")");
      // The project is replaced when reading has succeeded; an exception leaves the show that was
      // open, and the return below leaves the window showing it.
      FProject = ProjectFromScreenSaver(FileName, Utf8FromPath(Folder));
      FProjectFile.clear();
      // What was read back has no project file yet. With the name cleared and this set, closing
      // asks to save and saving asks for a name.
      FModified = true;
      StatusLabel->SetCaption("Read back from " + FileName + "; its pictures are in " + Utf8FromPath(Folder));
    } else {
      FProject = ReadProjectFile(FileName);
      FProjectFile = FileName;
      FModified = false;
      StatusLabel->SetCaption("");
    }
    Remember("ProjectFolder", FolderOf(FileName));
  } catch (const std::exception& E) {
    ShowNote(this, FileName + ": " + E.what(), ProgramName, true);
    return;
  }
  ShowSettings();
  ShowPictures({});
  ShowCaption();
}

// Returns true once the file is written. The name goes into a local first, so a cancelled dialog
// or a failed write leaves the project tied to its old file and still marked unsaved.
bool TBuilderWindow::SaveClick(bool AskName) {
  ReadSettings();
  std::string File = FProjectFile;
  if (AskName || File.empty()) {
    TFileDialogOptions Options;
    Options.Title = "Save the show";
    Options.Filters = {{"Shows", "*.json"}};
    Options.Folder = Remembered("ProjectFolder");
    Options.FileName = (FProject.Title.empty() ? std::string("show") : FProject.Title) + ".json";
    Options.DefaultExt = "json";
    if (!ChooseFileToSave(this, Options, File)) return false;
  }
  try {
    WriteProjectFile(FProject, File);
  } catch (const std::exception& E) {
    ShowNote(this, File + ": " + E.what(), ProgramName, true);
    return false;
  }
  FProjectFile = File;
  FModified = false;
  Remember("ProjectFolder", FolderOf(File));
  ShowCaption();
  return true;
}

// --- The build --------------------------------------------------------------------------------

void TBuilderWindow::BuildClick(bool Ask) {
  if (FBuild) return;
  ReadSettings();
  if (!Ask && !FProject.Output.empty()) {
    StartBuild(FProject.Output);
    return;
  }
  TFileDialogOptions Options;
  Options.Title = "Build the screen saver";
  Options.Filters = {{"Screen savers", "*.scr"}};
  Options.Folder = Remembered("BuildFolder");
  if (!FProject.Output.empty()) {
    Options.Folder = FolderOf(FProject.Output);
    Options.FileName = Utf8FromPath(PathFromUtf8(FProject.Output).filename());
  } else {
    Options.FileName = (FProject.Title.empty() ? std::string("Screen saver") : FProject.Title) + ".scr";
  }
  Options.DefaultExt = "scr";
  std::string Output;
  if (!ChooseFileToSave(this, Options, Output)) return;
  Remember("BuildFolder", FolderOf(Output));
  // The output is part of the project and is saved with it, so a new one counts as a change.
  if (FProject.Output != Output) {
    FProject.Output = Output;
    Changed();
  }
  StartBuild(Output);
}

// Callers must have checked that FBuild is empty: replacing a running job would destroy its
// joinable thread, which ends the program. The settings must have been read into FProject too, as
// it is copied here.
void TBuilderWindow::StartBuild(const std::string& Output) {
  TShowProject Project = FProject;
  Project.Output = Output;
  if (Project.Stub.empty()) {
    // The zip keeps the bare program in stub/; the build tree has it beside this one.
    const auto Folder = PathFromUtf8(ProgramFolder());
    std::error_code Error;
    const auto InStub = Folder / "stub" / "saver.scr";
    Project.Stub = Utf8FromPath(std::filesystem::is_regular_file(InStub, Error) ? InStub : Folder / "saver.scr");
  }
  FBuild = std::make_unique<TBuildJob>();
  FBuild->Output = Output;
  FBuild->PictureCount = Project.Pictures.size();
  // The worker is given the job's own address, not FBuild, which is the window's and is moved from
  // in BuildFinished. The job does not move when its owner does.
  TBuildJob* Job = FBuild.get();
  // Project is captured by value, so the user can go on editing while the build works on the show
  // as it was at the start.
  Job->Thread = std::thread([Job, Project] {
    TBuildControl Control;
    Control.CheckPicture = PictureChecker();
    Control.Cancel = &Job->Cancel;
    Control.Progress = [Job](const TBuildProgress& P) {
      Job->PictureCount = P.Count;
      Job->PicturesDone = P.Done;
    };
    try {
      Job->Summary = BuildScreenSaver(Project, Control);
    } catch (const EBuildFailed& E) {
      Job->Problems = E.Problems();
    } catch (const EBuildCancelled&) {
      Job->Cancelled = true;
    } catch (const std::exception& E) {
      Job->Problems = {E.what()};
    }
    // Comes after all the results: once the window sees it, the worker writes nothing more to the
    // job.
    Job->Done = true;
  });
  // At least 1, so that a show without pictures does not give the bar an empty range.
  Progress->SetMax(int(std::max<std::size_t>(1, Project.Pictures.size())));
  Progress->SetPosition(0);
  StatusLabel->SetCaption("Building " + Output + "...");
  BuildButton->SetEnabled(false);
  TestButton->SetEnabled(false);
  CancelButton->SetEnabled(true);
  BuildTimer->SetEnabled(true);
}

void TBuilderWindow::BuildTick() {
  // A tick that comes after the job was taken away finds nothing to do.
  if (!FBuild) return;
  Progress->SetMax(int(std::max<std::size_t>(1, FBuild->PictureCount)));
  Progress->SetPosition(int(FBuild->PicturesDone));
  StatusLabel->SetCaption("Building: " + std::to_string(FBuild->PicturesDone) + " of " +
                          CountText(FBuild->PictureCount, "picture"));
  if (FBuild->Done) BuildFinished();
}

// Runs on the window's thread once Done is set, so the join has next to nothing to wait for. It
// restores the buttons, then takes one of four ways: cancelled, failed, a test to start, or a
// finished file to offer for installing.
void TBuilderWindow::BuildFinished() {
  BuildTimer->SetEnabled(false);
  FBuild->Thread.join();
  // Leaves FBuild empty before any question is shown, so the window counts as having no build from
  // here on. The local keeps the results alive until the function returns.
  const std::unique_ptr<TBuildJob> Job = std::move(FBuild);
  BuildButton->SetEnabled(true);
  TestButton->SetEnabled(true);
  CancelButton->SetEnabled(false);
  // Otherwise the mark left by a test that failed would make the next ordinary build start as a
  // test.
  if (Job->Cancelled || !Job->Problems.empty()) FTestAfterBuild = false;
  if (Job->Cancelled) {
    Progress->SetPosition(0);
    StatusLabel->SetCaption("The build was cancelled; nothing was written.");
    return;
  }
  if (!Job->Problems.empty()) {
    Progress->SetPosition(0);
    StatusLabel->SetCaption("The build failed: " + CountText(Job->Problems.size(), "problem"));
    std::string Text = "The screen saver was not built:\n";
    // Keeps the message box to a size that fits the screen: 20 problems give 15 lines and "... and
    // 5 more".
    const std::size_t Shown = std::min<std::size_t>(Job->Problems.size(), 15);
    for (std::size_t I = 0; I < Shown; ++I) Text += "\n" + Job->Problems[I];
    if (Shown < Job->Problems.size()) Text += "\n... and " + std::to_string(Job->Problems.size() - Shown) + " more";
    // Validates the pictures again, so that the list's Problem column reflects the files as they
    // are now; the selection is kept.
    ShowPictures(PictureList->Selection());
    ShowNote(this, Text, ProgramName, true);
    return;
  }
 if (FTestAfterBuild) {
    FTestAfterBuild = false;
    Progress->SetPosition(0);
    StatusLabel->SetCaption("Testing: a key or the mouse ends the show.");
    // /s is the switch with which Windows tells a screen saver to run its show full-screen.
    if (!StartProgram(Job->Output, {"/s"})) ShowNote(this, "Could not start " + Job->Output + ".", ProgramName, true);
    return;
  }
  StatusLabel->SetCaption("Built " + Job->Output + ": " + CountText(Job->Summary.Pictures, "picture") + ", " +
                          SizeText(std::uintmax_t(Job->Summary.Size)));
  switch (AskYesNoCancel(this,
                         "The screen saver is built:\n" + Job->Output +
                             "\n\nYes: install it as your screen saver.\nNo: show it in its folder.",
                         ProgramName)) {
    case TAnswer::Yes: {
      try {
        const std::string Installed = InstallAsScreenSaver(Job->Output);
        StatusLabel->SetCaption("Installed " + Installed + " as your screen saver.");
      } catch (const std::exception& E) {
        ShowNote(this, std::string("The screen saver was not installed: ") + E.what(), ProgramName, true);
      }
      break;
    }
    case TAnswer::No:
      ShowInFolder(Job->Output);
      break;
    // Cancel leaves the built file where it is and does nothing more.
    default:
      break;
  }
}

// --- The window ------------------------------------------------------------------------------

namespace {

// The letter a caption marks with &, upper-cased; 0 when none.
char MarkedLetter(const std::string& Caption) {
  // "Save &As..." gives A. A doubled && stands for a plain ampersand and is skipped as a pair, so
  // "R&&D &x" gives X. The bound leaves out an & at the very end, which has no letter after it.
  for (std::size_t I = 0; I + 1 < Caption.size(); ++I) {
    if (Caption[I] != '&') continue;
    if (Caption[I + 1] == '&') {
      ++I;
      continue;
    }
    return char(std::toupper(static_cast<unsigned char>(Caption[I + 1])));
  }
  return 0;
}

}  // namespace

// Letter has to be upper case, as MarkedLetter returns it. Returns false when no control that is
// visible and enabled carries the letter, so the caller can treat the key otherwise.
bool TBuilderWindow::Mnemonic(char Letter) {
  std::vector<TWinControl*> Stops;
  CollectTabStops(Stops);
  std::vector<TWinControl*> Matches;
  for (int I = 0; I < ControlCount(); ++I) {
    auto* C = dynamic_cast<TWinControl*>(Controls(I));
    if (!C || !C->Visible() || !C->Enabled() || MarkedLetter(C->Caption()) != Letter) continue;
    if (dynamic_cast<TLabel*>(C)) {
      // The label names the control made after it.
      for (int J = I + 1; J < ControlCount(); ++J)
        if (auto* Next = dynamic_cast<TWinControl*>(Controls(J)); Next && Next->TabStop() && Next->Visible()) {
          Matches.push_back(Next);
          break;
        }
    } else {
      Matches.push_back(C);
    }
  }
  if (Matches.empty()) return false;
  // With several controls on one letter, none is pressed; the focus goes round them instead. Of
  // three with the last focused, Next is 3 and 3 % 3 leads back to the first. With none focused it
  // starts at the first.
  if (Matches.size() > 1) {
    std::size_t Next = 0;
    for (std::size_t I = 0; I < Matches.size(); ++I)
      if (Matches[I]->Focused()) Next = I + 1;
    Matches[Next % Matches.size()]->SetFocus();
    ScrollInView(Matches[Next % Matches.size()]);
    return true;
  }
  TWinControl* Target = Matches.front();
  Target->SetFocus();
  ScrollInView(Target);
  if (auto* Button = dynamic_cast<TButton*>(Target)) {
    Button->Click();
  } else if (auto* Check = dynamic_cast<TCheckBox*>(Target); Check && MarkedLetter(Check->Caption()) == Letter) {
    Check->SetChecked(!Check->Checked());
    if (Check->OnClick) Check->OnClick(Check);
  }
  return true;
}

void TBuilderWindow::FormClose(TCloseAction& Action) {
  if (FBuild) {
    // Anything but Yes, including closing the question, keeps the window open and the build
    // running.
    if (AskYesNoCancel(this, "A build is running. Stop it and close?", ProgramName) != TAnswer::Yes) {
      Action = caNone;
      return;
    }
    FBuild->Cancel = true;
    FBuild->Thread.join();
    FBuild.reset();
  }
  // Comes before SavePlace, so the place is stored when the window really is about to close.
  if (!ConfirmDiscard()) {
    Action = caNone;
    return;
  }
  SavePlace();
}

// A missing key, a missing value and a registry error all give empty text, which the file dialogs
// then get as their starting folder.
std::string TBuilderWindow::Remembered(const std::string& Name) {
  TRegistry Registry;
  try {
    if (Registry.OpenKey(SettingsKey, false) && Registry.ValueExists(Name)) return Registry.ReadString(Name);
  } catch (const ERegistryException&) {
  }
  return {};
}

void TBuilderWindow::Remember(const std::string& Name, const std::string& Value) {
  TRegistry Registry;
  try {
    if (Registry.OpenKey(SettingsKey, true)) Registry.WriteString(Name, Value);
  } catch (const ERegistryException&) {
    // Not remembering a folder is no reason to stop the user.
  }
}

// Fits a window into a screen's work area, shrinking it to the area but not below the given
// minimum. On an area 1920 wide, a window 1100 wide wanted at 1800 is moved left to 820. If the
// minimum is wider than the area, the window starts at the area's left edge and runs over on the
// right.
TRect PlaceOnWorkArea(const TRect& Wanted, const TRect& Area, int MinWidth, int MinHeight) {
  const int W = std::max(std::min(Wanted.Width(), Area.Width()), MinWidth);
  const int H = std::max(std::min(Wanted.Height(), Area.Height()), MinHeight);
  // Moved in from the right and the bottom first, so that a window larger than the area keeps
  // its caption and its top-left corner on it.
  const int L = std::max(std::min(Wanted.Left, Area.Right - W), Area.Left);
  const int T = std::max(std::min(Wanted.Top, Area.Bottom - H), Area.Top);
  return Bounds(L, T, W, H);
}

void TBuilderWindow::LoadPlace() {
  // The designed size, centred; or the place the window had when it was last closed (its size
  // kept at 96 dpi, so that it means the same after the DPI changed).
  const int Dpi = LayoutDpi();
  TRect Wanted = Bounds(0, 0, Width(), Height());
  bool Known = false;
  TRegistry Registry;
  try {
    if (Registry.OpenKey(SettingsKey, false) && Registry.ValueExists("Left") && Registry.ValueExists("Top")) {
      int W = Width(), H = Height();
      // Left and Top are pixels and are used as stored; width and height go from 96 dpi to the
      // present scale. Without a stored size the present one is used at the stored place.
      if (Registry.ValueExists("Width") && Registry.ValueExists("Height")) {
        W = MulDiv96(Registry.ReadInteger("Width"), Dpi);
        H = MulDiv96(Registry.ReadInteger("Height"), Dpi);
      }
      Wanted = Bounds(Registry.ReadInteger("Left"), Registry.ReadInteger("Top"), W, H);
      // A size of zero or less cannot be a real window's, so the stored place is then ignored and
      // the window is centred.
      Known = W > 0 && H > 0;
    }
  } catch (const ERegistryException&) {
  }
  // An exception half-way or a useless size ends up here, with the designed size as a fresh start.
  if (!Known) Wanted = Bounds(0, 0, Width(), Height());
  // Looks up the area for the wanted place, so a window last closed on a second screen returns
  // there.
  const TRect Area = Screen->WorkAreaFor(Wanted);
  if (!Known)
    Wanted = Bounds(Area.Left + (Area.Width() - Width()) / 2, Area.Top + (Area.Height() - Height()) / 2, Width(), Height());
  // The frame around the client area counts towards the smallest size too; an area smaller than
  // that takes the window whole, which then scrolls.
  const TRect Placed = PlaceOnWorkArea(Wanted, Area, std::min(MinClientWidth() + Width() - ClientWidth(), Area.Width()),
                                       std::min(MinClientHeight() + Height() - ClientHeight(), Area.Height()));
  // Set before the bounds, so that the place worked out here is used rather than one the form
  // would choose when shown.
  SetPosition(poDesigned);
  SetBounds(Placed.Left, Placed.Top, Placed.Width(), Placed.Height());
}

void TBuilderWindow::SavePlace() {
  const TRect Place = NormalBounds();
  const int Dpi = LayoutDpi();
  TRegistry Registry;
  try {
    if (Registry.OpenKey(SettingsKey, true)) {
      Registry.WriteInteger("Left", Place.Left);
      Registry.WriteInteger("Top", Place.Top);
      // The reverse of LoadPlace: 1200 pixels at 144 dpi are stored as 800, which comes back as
      // 1200 at 144 dpi and as 800 at 96.
      Registry.WriteInteger("Width", Place.Width() * 96 / Dpi);
      Registry.WriteInteger("Height", Place.Height() * 96 / Dpi);
    }
  } catch (const ERegistryException&) {
  }
}
