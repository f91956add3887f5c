// The slideshow window, the program's main window: in the full-screen and preview modes it shows
// the package's pictures one after another over a gradient or texture background while the sound
// plays; in the configuration mode it shows the panel with the user's four settings.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/ScreenSaver.h"
#include "package/common.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"
#include "platform/media/MediaPlayer.h"
#include "slideshow/activity.h"
#include "slideshow/rotation.h"

// The image table of the package and the index of the next picture, filled by the start-up.
extern std::vector<TImageEntry> ImageTable;
extern std::int32_t CurrentImage;
// The pointer position when the window was last shown.
extern TPoint ShowCursorPos;

class TSSWindow : public TForm {
 public:
  using TForm::TForm;
  ~TSSWindow() override;

  TScreenSaver* ScreenSaver = nullptr;
  TPanel* CfgBox = nullptr;
  TButton* btnClose = nullptr;
  TGradientBackground* Bg = nullptr;
  std::unique_ptr<IMediaPlayer> MPlay;
  TImage* Picture = nullptr;
  TTimer* Timer = nullptr;
  TButton* Button1 = nullptr;
  TButton* btnWebsite = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TCheckBox* cbMute = nullptr;
  TCheckBox* cbLoop = nullptr;
  TGroupBox* GroupBox2 = nullptr;
  TLabel* Label1 = nullptr;
  TSpinEdit* edSeconds = nullptr;
  TLabel* Label2 = nullptr;
  TComboBox* cbStretch = nullptr;  // "Picture size": the TSizeMode values in their order
  TLabel* adLabel = nullptr;
  TLabel* Label4 = nullptr;
  TComboBox* cbFade = nullptr;
  TCheckBox* cbShuffle = nullptr;
  TLabel* Label3 = nullptr;

  void FormShow(TObject* Sender);
  void FormHide(TObject* Sender);
  void DeactivateScrSaver(TMsg& Msg, bool& Handled);
  void ScreenSaverMainSaverActive(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  bool ReadGIF(bool ConfigMode);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void MPlayNotify(IMediaPlayer& Sender);
  // Shows picture Index on the primary monitor and the pictures after it on the others.
  void LoadImage(int Index);
  void TimerTimer(TObject* Sender);
  void Button1Click(TObject* Sender);
  void ScreenSaverConfigBoxActive(TObject* Sender);
  void btnWebsiteClick(TObject* Sender);
  void ScreenSaverPreviewActive(TObject* Sender);

  // The file the package is read from: the program's own unless set (tests read packages of
  // their own making).
  static std::string PackageFileName;
  // Makes the media player; the real one unless set.
  static std::function<std::unique_ptr<IMediaPlayer>()> MakeMediaPlayer;

  // The start-up found no package (any mode) or could not read it (full-screen and preview),
  // and ended the program.
  bool StartFailed = false;

  // Which picture the timer tries next, and which have failed.
  TPictureRotation Rotation;

 protected:
  void Design() override;

 private:
  void ApplyUserSettings();
  // One view per monitor the screen saver component covers, the notice on the primary's.
  void LayOutMonitors();
  void ScreenSaverMonitorsChanged(TObject* Sender);
  bool FConfigMode = false;
  // The picture the primary shows, the others following it; -1 before the first.
  int FShownFirst = -1;
  // The notice's place within its monitor, as designed.
  TPoint FNoticeOffset;
  bool FNoticeOffsetKnown = false;
};

extern TSSWindow* SSWindow;
