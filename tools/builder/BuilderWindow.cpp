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
#include "graphics/Exif.h"
#include "graphics/JPEGImage.h"
#include "graphics/SizeMode.h"
#include "platform/FileDialogs.h"
#include "platform/Registry.h"

namespace fs = std::filesystem;

TBuilderWindow* BuilderWindow = nullptr;

namespace {

constexpr const char* ProgramName = "Screen Saver Builder";
constexpr const char* SettingsKey = "\\Software\\Veltoramix\\Screen Saver Builder";
const int FadeChoices[] = {0, 250, 500, 750, 1000, 1500, 2000, 3000, 4000, 5000};
// Key codes the list reacts to.
constexpr std::uintptr_t KeyDelete = 0x2E, KeyUp = 0x26, KeyDown = 0x28;
// The message the thumbnails' workers post when some are done (the application's first own one).
constexpr std::uint32_t ThumbnailsReadyMessage = 0x8000;

std::string HexColor(TColor C) {
  if (IsSystemColor(C)) return "system colour";
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%02X%02X%02X", RedOf(C), GreenOf(C), BlueOf(C));
  return Text;
}

std::string FolderOf(const std::string& Path) { return Utf8FromPath(PathFromUtf8(Path).parent_path()); }

std::string SizeText(std::uintmax_t Bytes) {
  char Text[32];
  if (Bytes >= 1024 * 1024)
    std::snprintf(Text, sizeof Text, "%.1f MB", double(Bytes) / (1024.0 * 1024.0));
  else
    std::snprintf(Text, sizeof Text, "%.0f KB", double(Bytes) / 1024.0);
  return Text;
}

std::string PicturePatterns() {
  std::string Patterns;
  for (const auto& Ext : PictureExtensions()) Patterns += (Patterns.empty() ? "*" : ";*") + Ext;
  return Patterns;
}

}  // namespace

struct TBuilderWindow::TBuildJob {
  std::thread Thread;
  std::atomic<bool> Cancel{false}, Done{false};
  std::atomic<std::size_t> PicturesDone{0}, PictureCount{0};
  // Read by the window's thread only once Done is set.
  std::vector<std::string> Problems;
  bool Cancelled = false;
  TBuildSummary Summary;
  std::string Output;
};

TBuilderWindow::TBuilderWindow(TComponent* AOwner) : TForm(AOwner) {}

TBuilderWindow::~TBuilderWindow() {
  FPreview.reset();
  FThumbnails.reset();
  if (FBuild && FBuild->Thread.joinable()) {
    FBuild->Cancel = true;
    FBuild->Thread.join();
  }
}

void TBuilderWindow::Design() {
  SetName("BuilderWindow");
  SetCaption(ProgramName);
  SetBorderStyle(bsSingle);
  SetPosition(poScreenCenter);
  SetClientWidth(1040);
  SetClientHeight(580);
  SetVisible(false);
  OnClose = [this](TObject*, TCloseAction& Action) { FormClose(Action); };
  OnCreate = [this](TObject*) {
    // The decoders the preview and the build's check use, registered once.
    (void)PictureChecker();
    FThumbnails = std::make_unique<TThumbnailer>(96, 72, [this] {
      if (const std::uintptr_t To = FThumbnailsTo.load()) PostToWindow(To, ThumbnailsReadyMessage);
    });
    LoadPlace();
    ShowSettings();
    ShowPictures({});
    ShowCaption();
  };

  int Order = 0;
  const auto MakeButton = [&](TButton*& B, const char* Name, const char* Caption, int X, int Y, int W,
                              std::function<void()> Click) {
    B = new TButton(this);
    B->SetName(Name);
    B->SetParent(this);
    B->SetBounds(X, Y, W, 25);
    B->SetCaption(Caption);
    B->SetTabOrder(Order++);
    B->OnClick = [Click](TObject*) { Click(); };
  };
  // Labels take the width of their column, so that a caption measured a pixel short at some
  // scale is never cut.
  const auto MakeLabel = [&](TLabel*& L, const char* Name, const char* Caption, int X, int Y, int W = 284) {
    L = new TLabel(this);
    L->SetName(Name);
    L->SetParent(this);
    L->SetAutoSize(false);
    L->SetBounds(X, Y, W, 15);
    L->ShowAccelChar = true;
    L->SetCaption(Caption);
  };
  const auto MakeEdit = [&](TEdit*& E, const char* Name, int X, int Y, int W, int H) {
    E = new TEdit(this);
    E->SetName(Name);
    E->SetParent(this);
    E->SetBounds(X, Y, W, H);
    E->SetTabOrder(Order++);
    E->OnChange = [this](TObject*) { Changed(); };
  };
  const auto MakeCheck = [&](TCheckBox*& C, const char* Name, const char* Caption, int X, int Y, int W) {
    C = new TCheckBox(this);
    C->SetName(Name);
    C->SetParent(this);
    C->SetBounds(X, Y, W, 19);
    C->SetCaption(Caption);
    C->SetTabOrder(Order++);
  };

  MakeButton(NewButton, "NewButton", "&New", 8, 8, 75, [this] { NewClick(); });
  MakeButton(OpenButton, "OpenButton", "&Open...", 88, 8, 75, [this] { OpenClick(); });
  MakeButton(SaveButton, "SaveButton", "&Save", 168, 8, 75, [this] { SaveClick(false); });
  MakeButton(SaveAsButton, "SaveAsButton", "Save &As...", 248, 8, 75, [this] { SaveClick(true); });

  MakeLabel(PicturesLabel, "PicturesLabel", "P&ictures (drop files or folders here):", 8, 44, 480);
  PictureList = new TListView(this);
  PictureList->SetName("PictureList");
  PictureList->SetParent(this);
  PictureList->SetBounds(8, 62, 480, 346);
  PictureList->SetTabOrder(Order++);
  PictureList->Columns = {{"Name", 190}, {"Folder", 170}, {"Problem", 115}};
  PictureList->AcceptFiles = true;
  PictureList->ImageWidth = 48;
  PictureList->ImageHeight = 36;
  PictureList->OnSelectionChange = [this](TObject*) {
    ShowSelectedInfo();
    ShowPreview();
  };
  PictureList->OnDropFiles = [this](const std::vector<std::string>& Paths) { AddPaths(Paths, true); };
  PictureList->OnMoveSelected = [this](std::size_t Before) {
    ShowPictures(MovePicturesBefore(FProject, PictureList->Selection(), Before));
    Changed();
  };
  PictureList->OnKey = [this](std::uintptr_t Key, bool Control) {
    if (Key == KeyDelete) RemoveSelection();
    else if (Control && (Key == KeyUp || Key == KeyDown)) MoveSelection(Key == KeyUp ? -1 : 1);
    else return false;
    return true;
  };
  MakeLabel(CaptionLabel, "CaptionLabel", "Caption:", 8, 418, 60);
  CaptionLabel->ShowAccelChar = false;
  MakeEdit(CaptionEdit, "CaptionEdit", 72, 414, 416, 23);
  CaptionEdit->OnChange = [this](TObject*) { PictureCaptionEdited(); };
  MakeLabel(PictureInfo, "PictureInfo", "", 8, 446, 480);
  PictureInfo->ShowAccelChar = false;

  MakeButton(AddPicturesButton, "AddPicturesButton", "Add &pictures...", 8, 466, 110, [this] { AddPicturesClick(); });
  MakeButton(AddFolderButton, "AddFolderButton", "Add &folder...", 122, 466, 110, [this] { AddFolderClick(); });
  MakeCheck(SubfoldersCheck, "SubfoldersCheck", "wit&h subfolders", 238, 469, 160);
  MakeButton(RemoveButton, "RemoveButton", "&Remove", 413, 466, 75, [this] { RemoveSelection(); });
  MakeButton(UpButton, "UpButton", "Move &up", 8, 496, 90, [this] { MoveSelection(-1); });
  MakeButton(DownButton, "DownButton", "Move &down", 102, 496, 90, [this] { MoveSelection(1); });
  MakeButton(SortNameButton, "SortNameButton", "Sort by na&me", 278, 496, 103, [this] { Sort(false); });
  MakeButton(SortDateButton, "SortDateButton", "Sort b&y date", 385, 496, 103, [this] { Sort(true); });

  const int X = 508, W = 284, Field = 624;
  MakeLabel(TitleLabel, "TitleLabel", "&Title:", X, 44);
  MakeEdit(TitleEdit, "TitleEdit", X, 62, W, 23);
  MakeLabel(DescriptionLabel, "DescriptionLabel", "D&escription:", X, 92);
  DescriptionEdit = nullptr;
  {
    TEdit* E = new TEdit(this);
    E->SetName("DescriptionEdit");
    E->MultiLine = true;
    E->SetParent(this);
    E->SetBounds(X, 110, W, 52);
    E->SetTabOrder(Order++);
    E->OnChange = [this](TObject*) { Changed(); };
    DescriptionEdit = E;
  }
  MakeLabel(WebsiteLabel, "WebsiteLabel", "&Website:", X, 168);
  MakeEdit(WebsiteEdit, "WebsiteEdit", X, 186, W, 23);

  MakeLabel(SecondsLabel, "SecondsLabel", "Se&conds each:", X, 222, 112);
  SecondsEdit = new TSpinEdit(this);
  SecondsEdit->SetName("SecondsEdit");
  SecondsEdit->SetParent(this);
  SecondsEdit->SetBounds(Field, 218, 70, 23);
  SecondsEdit->MinValue = 1;
  SecondsEdit->MaxValue = 60;
  SecondsEdit->SetTabOrder(Order++);
  SecondsEdit->OnChange = [this](TObject*) { Changed(); };

  MakeLabel(SizeLabel, "SizeLabel", "Picture si&ze:", X, 252, 112);
  SizeCombo = new TComboBox(this);
  SizeCombo->SetName("SizeCombo");
  SizeCombo->SetParent(this);
  SizeCombo->SetBounds(Field, 248, 140, 23);
  SizeCombo->SetItems({"Centred", "Stretched", "Fitted whole", "Filling the screen"});
  SizeCombo->SetTabOrder(Order++);
  SizeCombo->OnChange = [this](TObject*) { Changed(); };

  MakeLabel(FadeLabel, "FadeLabel", "Cross-fade len&gth:", X, 282, 112);
  FadeCombo = new TComboBox(this);
  FadeCombo->SetName("FadeCombo");
  FadeCombo->SetParent(this);
  FadeCombo->SetBounds(Field, 278, 140, 23);
  std::vector<std::string> Fades;
  for (int Ms : FadeChoices) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%g s", Ms / 1000.0);
    Fades.push_back(Ms == 0 ? std::string("None") : std::string(Text));
  }
  FadeCombo->SetItems(Fades);
  FadeCombo->SetTabOrder(Order++);
  FadeCombo->OnChange = [this](TObject*) { Changed(); };

  MakeCheck(ShuffleCheck, "ShuffleCheck", "Shuff&le the pictures", X, 310, W);
  ShuffleCheck->OnClick = [this](TObject*) { Changed(); };

  MakeLabel(ColorsLabel, "ColorsLabel", "Background:", X, 342);
  ColorsLabel->ShowAccelChar = false;
  MakeButton(TopColorButton, "TopColorButton", "Top colour...", X, 360, 138, [this] { ChooseColor(true); });
  MakeButton(BottomColorButton, "BottomColorButton", "Bottom colour...", X + 146, 360, 138, [this] { ChooseColor(false); });

  MakeLabel(TextureLabel, "TextureLabel", "Te&xture (a picture tiled behind):", X, 394);
  MakeEdit(TextureEdit, "TextureEdit", X, 412, W - 82, 23);
  MakeButton(TextureButton, "TextureButton", "Browse...", X + W - 76, 411, 76, [this] { ChooseTexture(); });
  MakeLabel(SoundLabel, "SoundLabel", "Sound (MIDI, MP3, WA&V):", X, 442);
  MakeEdit(SoundEdit, "SoundEdit", X, 460, W - 82, 23);
  MakeButton(SoundButton, "SoundButton", "Browse...", X + W - 76, 459, 76, [this] { ChooseSound(); });
  MakeCheck(LoopCheck, "LoopCheck", "Loop the sound", X, 490, 138);
  LoopCheck->OnClick = [this](TObject*) { Changed(); };
  MakeCheck(MuteCheck, "MuteCheck", "Start muted", X + 146, 490, 138);
  MuteCheck->OnClick = [this](TObject*) { Changed(); };

  Progress = new TProgressBar(this);
  Progress->SetName("Progress");
  Progress->SetParent(this);
  Progress->SetBounds(8, 548, 480, 20);
  StatusLabel = nullptr;
  MakeLabel(StatusLabel, "StatusLabel", "", 8, 529, 480);
  StatusLabel->ShowAccelChar = false;
  MakeButton(BuildButton, "BuildButton", "&Build...", 1040 - 8 - 160, 545, 76, [this] { BuildClick(true); });
  BuildButton->SetDefault(true);
  MakeButton(CancelButton, "CancelButton", "Cancel", 1040 - 8 - 76, 545, 76, [this] {
    if (FBuild) FBuild->Cancel = true;
  });
  CancelButton->SetEnabled(false);

  BuildTimer = new TTimer(this);
  BuildTimer->SetName("BuildTimer");
  BuildTimer->SetEnabled(false);
  BuildTimer->SetInterval(100);
  BuildTimer->OnTimer = [this](TObject*) { BuildTick(); };

  const int PX = 804, PW = 228;
  MakeLabel(PreviewLabel, "PreviewLabel", "Preview:", PX, 44, PW);
  PreviewLabel->ShowAccelChar = false;
  PreviewFrame = new TPanel(this);
  PreviewFrame->SetName("PreviewFrame");
  PreviewFrame->SetParent(this);
  PreviewFrame->SetBorderStyle(pbSingle);
  PreviewFrame->SetBounds(PX, 62, PW, PW * 3 / 4 + 2);
  FPreview = std::make_unique<TShowPreview>(this, PreviewFrame);
  PreviewBackground = FPreview->Background;
  PreviewPicture = FPreview->Picture;
  MakeButton(TestButton, "TestButton", "Test full-screen (F5)", PX, 62 + PW * 3 / 4 + 10, PW, [this] { TestClick(); });

  // The show's motion, changes and captions, and what a build does to large photos: a column
  // of its own under the preview.
  const int SX = PX + 96, SW = PW - 96;
  const auto MakeCombo = [&](TLabel*& L, const char* LabelName, const char* Caption, TComboBox*& C, const char* Name,
                             int Y, const std::vector<std::string>& Items) {
    MakeLabel(L, LabelName, Caption, PX, Y + 4, 92);
    L->ShowAccelChar = false;
    C = new TComboBox(this);
    C->SetName(Name);
    C->SetParent(this);
    C->SetBounds(SX, Y, SW, 23);
    C->SetItems(Items);
    C->SetTabOrder(Order++);
    C->OnChange = [this](TObject*) { Changed(); };
  };
  MakeCombo(MotionLabel, "MotionLabel", "Motion:", MotionCombo, "MotionCombo", 288, {"Still", "Gentle", "Lively"});
  MakeCombo(TransitionLabel, "TransitionLabel", "Change:", TransitionCombo, "TransitionCombo", 318,
            {"Fade", "Push", "Slide", "Wipe", "Zoom", "Any of these"});
  MakeCombo(SideLabel, "SideLabel", "From the:", SideCombo, "SideCombo", 348, {"Right", "Left", "Top", "Bottom"});
  MakeCombo(CaptionsLabel, "CaptionsLabel", "Captions:", CaptionsCombo, "CaptionsCombo", 378,
            {"None", "The texts given", "File names", "Dates taken"});
  MakeCombo(CaptionPlaceLabel, "CaptionPlaceLabel", "Caption place:", CaptionPlaceCombo, "CaptionPlaceCombo", 408,
            {"Bottom centre", "Bottom left", "Bottom right", "Top"});
  MakeCombo(FitLabel, "FitLabel", "Reduce photos:", FitCombo, "FitCombo", 438, {});
  MakeCheck(NoticeCheck, "NoticeCheck", "Show the \"Created with\" notice", PX, 470, PW);
  NoticeCheck->OnClick = [this](TObject*) { Changed(); };

  BuilderWindow = this;
}

void TBuilderWindow::ShowPreview() {
  const auto Selected = PictureList->Selection();
  FPreview->Show(FProject, Selected.empty() ? std::nullopt : std::optional<std::size_t>(Selected.front()));
}

void TBuilderWindow::TestClick() {
  if (FBuild) return;
  ReadSettings();
  FTestAfterBuild = true;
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
  std::vector<std::vector<std::string>> Rows;
  std::vector<int> Images;
  Rows.reserve(FProject.Pictures.size());
  for (std::size_t I = 0; I < FProject.Pictures.size(); ++I) {
    const TProjectPicture& P = FProject.Pictures[I];
    Rows.push_back({PictureShownName(P), FolderOf(P.Path), ProblemOf(P.Path, Problem[I])});
    const auto Known = FThumbnailIndex.find(P.Path);
    Images.push_back(Known == FThumbnailIndex.end() ? -1 : Known->second);
    if (FThumbnails && Problem[I].empty() && FThumbnailAsked.insert(P.Path).second) {
      if (!FThumbnailsTo.load()) FThumbnailsTo = Handle();
      FThumbnails->Request(P.Path);
    }
  }
  FValidated = std::move(Problem);
  PictureList->SetRows(Rows, Selected, Images);
  ShowPreview();
  char Count[64];
  std::snprintf(Count, sizeof Count, "P&ictures: %zu (drop files or folders here)", FProject.Pictures.size());
  PicturesLabel->SetCaption(Count);
  ShowSelectedInfo();
}

std::string TBuilderWindow::ProblemOf(const std::string& Path, const std::string& Validated) const {
  if (!Validated.empty()) return Validated;
  const auto Known = FCannotShow.find(Path);
  return Known == FCannotShow.end() ? std::string() : "cannot be shown: " + Known->second;
}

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
  std::vector<TThumbnailer::TResult> Done = FThumbnails->TakeDone(8);
  if (Done.empty()) return;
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
  for (const auto& R : Done) {
    if (R.Picture.Empty())
      FCannotShow[R.Path] = R.Error;
    else
      FThumbnailIndex[R.Path] = PictureList->AddImage(R.Picture);
    const auto Rows = RowsOf.find(R.Path);
    if (Rows == RowsOf.end()) continue;
    for (std::size_t Row : Rows->second) {
      if (R.Picture.Empty())
        PictureList->SetCell(Row, 2, ProblemOf(R.Path, Row < FValidated.size() ? FValidated[Row] : std::string()));
      else
        PictureList->SetRowImage(Row, FThumbnailIndex[R.Path]);
    }
  }
}

void TBuilderWindow::ShowSelectedInfo() {
  const auto Selected = PictureList->Selection();
  const bool One = Selected.size() == 1 && Selected.front() < FProject.Pictures.size();
  const bool WasShowing = FShowing;
  FShowing = true;
  CaptionEdit->SetText(One ? FProject.Pictures[Selected.front()].Caption : std::string());
  FShowing = WasShowing;
  CaptionEdit->SetEnabled(One);
  if (!One) {
    PictureInfo->SetCaption(Selected.empty() ? "" : std::to_string(Selected.size()) + " pictures selected");
    return;
  }
  const TProjectPicture& P = FProject.Pictures[Selected.front()];
  std::error_code Error;
  const auto Size = fs::file_size(PathFromUtf8(P.Path), Error);
  std::string Ext = LowerExtension(P.Path);
  for (char& C : Ext) C = char(std::toupper(static_cast<unsigned char>(C)));
  PictureInfo->SetCaption((Ext.empty() ? std::string("?") : Ext.substr(1)) + ", " +
                          (Error ? std::string("cannot be read") : SizeText(Size)) + ": " + P.Path);
}

void TBuilderWindow::AddPaths(const std::vector<std::string>& Paths, bool Recursive) {
  const TCollectedPictures Found = CollectPictures(Paths, Recursive, TPictureOrder::Name);
  const auto Selected = PictureList->Selection();
  const std::size_t At = Selected.empty() ? FProject.Pictures.size() : Selected.back() + 1;
  ShowPictures(InsertPictures(FProject, At, Found.Pictures));
  std::string Status = std::to_string(Found.Pictures.size()) + " pictures added";
  if (!Found.Skipped.empty()) Status += ", " + std::to_string(Found.Skipped.size()) + " other files passed over";
  if (!Found.Problems.empty()) Status += "; " + Found.Problems.front();
  StatusLabel->SetCaption(Status);
  if (!Found.Pictures.empty()) Changed();
}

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
  SizeCombo->SetItemIndex(FProject.Stretch <= 3 ? FProject.Stretch : 1);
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
  SideCombo->SetEnabled(FProject.Transition != TTransition::Fade && FProject.Transition != TTransition::Zoom);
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

TCaptionSource TBuilderWindow::ImpliedCaptions() const {
  const bool AnyText = std::any_of(FProject.Pictures.begin(), FProject.Pictures.end(),
                                   [](const TProjectPicture& P) { return !P.Caption.empty(); });
  return AnyText ? TCaptionSource::Text : TCaptionSource::None;
}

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
  if (Selected.size() != 1 || Selected.front() >= FProject.Pictures.size()) return;
  FProject.Pictures[Selected.front()].Caption = CaptionEdit->Text();
  if (!FProject.Captions) {
    FShowing = true;
    CaptionsCombo->SetItemIndex(int(ImpliedCaptions()));
    FShowing = false;
  }
  Changed();
}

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
  TColor Chosen = Color;
  if (!ChooseColorDialog(this, Chosen)) return;
  Color = Chosen;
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
      for (int N = 2; fs::exists(Folder); ++N)
        Folder = Scr.parent_path() / (Scr.stem().u8string() + u8" pictures (" +
                                      std::u8string(reinterpret_cast<const char8_t*>(std::to_string(N).c_str())) + u8")");
      FProject = ProjectFromScreenSaver(FileName, Utf8FromPath(Folder));
      FProjectFile.clear();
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
  if (FProject.Output != Output) {
    FProject.Output = Output;
    Changed();
  }
  StartBuild(Output);
}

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
  TBuildJob* Job = FBuild.get();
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
    Job->Done = true;
  });
  Progress->SetMax(int(std::max<std::size_t>(1, Project.Pictures.size())));
  Progress->SetPosition(0);
  StatusLabel->SetCaption("Building " + Output + "...");
  BuildButton->SetEnabled(false);
  TestButton->SetEnabled(false);
  CancelButton->SetEnabled(true);
  BuildTimer->SetEnabled(true);
}

void TBuilderWindow::BuildTick() {
  if (!FBuild) return;
  Progress->SetMax(int(std::max<std::size_t>(1, FBuild->PictureCount)));
  Progress->SetPosition(int(FBuild->PicturesDone));
  StatusLabel->SetCaption("Building: " + std::to_string(FBuild->PicturesDone) + " of " +
                          std::to_string(FBuild->PictureCount) + " pictures");
  if (FBuild->Done) BuildFinished();
}

void TBuilderWindow::BuildFinished() {
  BuildTimer->SetEnabled(false);
  FBuild->Thread.join();
  const std::unique_ptr<TBuildJob> Job = std::move(FBuild);
  BuildButton->SetEnabled(true);
  TestButton->SetEnabled(true);
  CancelButton->SetEnabled(false);
  if (Job->Cancelled || !Job->Problems.empty()) FTestAfterBuild = false;
  if (Job->Cancelled) {
    Progress->SetPosition(0);
    StatusLabel->SetCaption("The build was cancelled; nothing was written.");
    return;
  }
  if (!Job->Problems.empty()) {
    Progress->SetPosition(0);
    StatusLabel->SetCaption("The build failed: " + std::to_string(Job->Problems.size()) + " problems");
    std::string Text = "The screen saver was not built:\n";
    const std::size_t Shown = std::min<std::size_t>(Job->Problems.size(), 15);
    for (std::size_t I = 0; I < Shown; ++I) Text += "\n" + Job->Problems[I];
    if (Shown < Job->Problems.size()) Text += "\n... and " + std::to_string(Job->Problems.size() - Shown) + " more";
    ShowPictures(PictureList->Selection());
    ShowNote(this, Text, ProgramName, true);
    return;
  }
 if (FTestAfterBuild) {
    FTestAfterBuild = false;
    Progress->SetPosition(0);
    StatusLabel->SetCaption("Testing: a key or the mouse ends the show.");
    if (!StartProgram(Job->Output, {"/s"})) ShowNote(this, "Could not start " + Job->Output + ".", ProgramName, true);
    return;
  }
  StatusLabel->SetCaption("Built " + Job->Output + ": " + std::to_string(Job->Summary.Pictures) + " pictures, " +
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
    default:
      break;
  }
}

// --- The window ------------------------------------------------------------------------------

namespace {

// The letter a caption marks with &, upper-cased; 0 when none.
char MarkedLetter(const std::string& Caption) {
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
  if (Matches.size() > 1) {
    std::size_t Next = 0;
    for (std::size_t I = 0; I < Matches.size(); ++I)
      if (Matches[I]->Focused()) Next = I + 1;
    Matches[Next % Matches.size()]->SetFocus();
    return true;
  }
  TWinControl* Target = Matches.front();
  Target->SetFocus();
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
    if (AskYesNoCancel(this, "A build is running. Stop it and close?", ProgramName) != TAnswer::Yes) {
      Action = caNone;
      return;
    }
    FBuild->Cancel = true;
    FBuild->Thread.join();
    FBuild.reset();
  }
  if (!ConfirmDiscard()) {
    Action = caNone;
    return;
  }
  SavePlace();
}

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

void TBuilderWindow::LoadPlace() {
  TRegistry Registry;
  try {
    if (Registry.OpenKey(SettingsKey, false) && Registry.ValueExists("Left") && Registry.ValueExists("Top")) {
      const int L = Registry.ReadInteger("Left"), T = Registry.ReadInteger("Top");
      // Only a place where the window's top-left corner can be seen.
      if (L > -Width() / 2 && T >= 0 && L < Screen->Width() - 40 && T < Screen->Height() - 40) {
        SetPosition(poDesigned);
        SetBounds(L, T, Width(), Height());
      }
    }
  } catch (const ERegistryException&) {
  }
}

void TBuilderWindow::SavePlace() {
  TRegistry Registry;
  try {
    if (Registry.OpenKey(SettingsKey, true)) {
      Registry.WriteInteger("Left", Left());
      Registry.WriteInteger("Top", Top());
    }
  } catch (const ERegistryException&) {
  }
}
