// The builder window: a show project edited with the mouse and the keyboard (the pictures in a
// list, the show's settings beside it), saved as a project file, built into a screen saver on a
// worker thread while the window stays responsive, and installed.
#pragma once

#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Builder.h"
#include "ShowPreview.h"
#include "ShowProject.h"
#include "Thumbnails.h"
#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"

// Where a window of the bounds Wanted (in screen pixels) is shown whole on a monitor's work area
// Area: moved onto it, and shrunk to it where it is larger, though never below MinWidth x
// MinHeight (a window larger than the area then keeps its top-left corner on it).
TRect PlaceOnWorkArea(const TRect& Wanted, const TRect& Area, int MinWidth, int MinHeight);

class TBuilderWindow : public TForm {
 public:
  explicit TBuilderWindow(TComponent* AOwner);
  ~TBuilderWindow() override;

  // Opens a project file or a screen saver (what a double-click on one gives).
  void OpenFile(const std::string& FileName);
  // Adds files and folders (folders with their subfolders) after the selected pictures.
  void AddPaths(const std::vector<std::string>& Paths, bool Recursive);

  // Alt with a letter: the control whose caption marks it with & is used (a label gives the
  // focus to the control after it); several with one letter take the focus in turn.
  bool Mnemonic(char Letter);
  // F7: the screen saver built again where the project says, without asking.
  void Rebuild() { BuildClick(false); }
  // F5: the show built aside and run full-screen, as the screen saver runs.
  void Test() { TestClick(); }

  void WndProc(TMessage& Message) override;

  const TShowProject& Project() const { return FProject; }
  TShowPreview& Preview() { return *FPreview; }
  bool Modified() const { return FModified; }

  TButton *NewButton = nullptr, *OpenButton = nullptr, *SaveButton = nullptr, *SaveAsButton = nullptr;
  TLabel* PicturesLabel = nullptr;
  TListView* PictureList = nullptr;
  TLabel* PictureInfo = nullptr;
  TLabel* CaptionLabel = nullptr;
  TEdit* CaptionEdit = nullptr;  // the selected picture's caption
  TButton *AddPicturesButton = nullptr, *AddFolderButton = nullptr, *RemoveButton = nullptr;
  TCheckBox* SubfoldersCheck = nullptr;
  TButton *UpButton = nullptr, *DownButton = nullptr, *SortNameButton = nullptr, *SortDateButton = nullptr;
  TLabel *TitleLabel = nullptr, *DescriptionLabel = nullptr, *WebsiteLabel = nullptr;
  TEdit *TitleEdit = nullptr, *DescriptionEdit = nullptr, *WebsiteEdit = nullptr;
  TLabel *SecondsLabel = nullptr, *SizeLabel = nullptr, *FadeLabel = nullptr;
  TSpinEdit* SecondsEdit = nullptr;
  TComboBox *SizeCombo = nullptr, *FadeCombo = nullptr;
  TCheckBox* ShuffleCheck = nullptr;
  TLabel* ColorsLabel = nullptr;
  TButton *TopColorButton = nullptr, *BottomColorButton = nullptr;
  TLabel *TextureLabel = nullptr, *SoundLabel = nullptr;
  TEdit *TextureEdit = nullptr, *SoundEdit = nullptr;
  TButton *TextureButton = nullptr, *SoundButton = nullptr;
  TCheckBox *LoopCheck = nullptr, *MuteCheck = nullptr;
  TProgressBar* Progress = nullptr;
  TLabel* StatusLabel = nullptr;
  TButton *BuildButton = nullptr, *CancelButton = nullptr;
  TTimer* BuildTimer = nullptr;
  TLabel* PreviewLabel = nullptr;
  TPanel* PreviewFrame = nullptr;
  TGradientBackground* PreviewBackground = nullptr;
  TImage* PreviewPicture = nullptr;
  TButton* TestButton = nullptr;
  TLabel *MotionLabel = nullptr, *TransitionLabel = nullptr, *SideLabel = nullptr, *CaptionsLabel = nullptr,
         *CaptionPlaceLabel = nullptr, *FitLabel = nullptr;
  TComboBox *MotionCombo = nullptr, *TransitionCombo = nullptr, *SideCombo = nullptr, *CaptionsCombo = nullptr,
            *CaptionPlaceCombo = nullptr, *FitCombo = nullptr;
  TCheckBox* NoticeCheck = nullptr;

 protected:
  void Design() override;
  void DpiChanged() override;

 private:
  struct TBuildJob;
  // Places every control for the client area's size at the window's DPI: the list and the
  // preview take what the window has beyond its smallest size.
  void Layout();
  void PlaceControls();
  // The list from the project, with Selected chosen; each picture's problem beside it.
  void ShowPictures(const std::vector<std::size_t>& Selected);
  void ShowSettings();
  void ReadSettings();
  void Changed();
  void ShowCaption();
  void ShowSelectedInfo();
  void PictureCaptionEdited();
  // What the show's captions come from when the project leaves it open.
  TCaptionSource ImpliedCaptions() const;
  void MoveSelection(int Delta);
  void RemoveSelection();
  void Sort(bool ByDate);
  void AddPicturesClick();
  void AddFolderClick();
  void ChooseColor(bool Top);
  void ChooseTexture();
  void ChooseSound();
  void NewClick();
  void OpenClick();
  bool SaveClick(bool AskName);
  // False when the user chose to keep the changes in the window.
  bool ConfirmDiscard();
  // Asks where to build; without Ask, builds to the project's output when it names one.
  void BuildClick(bool Ask);
  void StartBuild(const std::string& Output);
  void BuildTick();
  // The preview follows the project: the show runs there as the screen saver runs it, from the
  // selected picture when the selection moved.
  void ShowPreview();
  // Takes the thumbnails made so far into the list, a batch at a time.
  void ThumbnailTick();
  void ThumbnailBatch(const std::vector<TThumbnailer::TResult>& Done,
                      const std::map<std::string, std::vector<std::size_t>>& RowsOf);
  // What the list shows of a picture, asked as its row comes into sight.
  std::string PictureText(std::size_t Row, std::size_t Column) const;
  int PictureImage(std::size_t Row) const;
  std::string ProblemOf(const std::string& Path, const std::string& Validated) const;
  void TestClick();
  void BuildFinished();
  void FormClose(TCloseAction& Action);
  void LoadPlace();
  void SavePlace();
  std::string Remembered(const std::string& Name);
  void Remember(const std::string& Name, const std::string& Value);

  TShowProject FProject;
  std::string FProjectFile;
  bool FModified = false, FShowing = false, FTestAfterBuild = false;
  bool FLaidOut = false;  // the controls exist and take their places on every resize
  bool FLayingOut = false, FLayoutAgain = false;
  std::unique_ptr<TShowPreview> FPreview;
  std::unique_ptr<TBuildJob> FBuild;
  std::unique_ptr<TThumbnailer> FThumbnails;
  std::atomic<std::uintptr_t> FThumbnailsTo{0};  // the window the thumbnails' message goes to
  std::map<std::string, int> FThumbnailIndex;      // path: its image in the list
  std::map<std::string, std::string> FCannotShow;  // path: why it cannot be shown
  std::set<std::string> FThumbnailAsked;
  std::vector<std::string> FValidated;             // each row's problem as the last check found it
  std::vector<std::pair<int, int>> FFitChoices;    // the sizes FitCombo offers, 0 x 0 first
};

extern TBuilderWindow* BuilderWindow;
