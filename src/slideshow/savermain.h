// The slideshow window, the program's main window: in the full-screen and preview modes it shows
// the package's pictures one after another over a gradient or texture background while the sound
// plays; in the configuration mode it shows the panel with the user's four settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
#include "slideshow/pictureworker.h"
#include "slideshow/rotation.h"
#include "slideshow/textureload.h"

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
  // Leaves the settings without saving them; Close, Enter and Escape save.
  TButton* btnCancel = nullptr;
  TGradientBackground* Bg = nullptr;
  std::unique_ptr<IMediaPlayer> MPlay;
  TImage* Picture = nullptr;
  TTimer* Timer = nullptr;
  // Brings an animated picture to its next frame; off while the picture is a still one.
  TTimer* AnimationTimer = nullptr;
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
  void btnCancelClick(TObject* Sender);
  bool ReadGIF(bool ConfigMode);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void MPlayNotify(IMediaPlayer& Sender);
  void TimerTimer(TObject* Sender);
  void AnimationTimerTimer(TObject* Sender);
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
  // Waits until the picture the next tick presents is prepared (tests tick by hand).
  void AwaitNextPicture();

 protected:
  void Design() override;

 private:
  void ApplyUserSettings();
  // Sets the animation timer for the next frame, or stops it when none follows.
  void ScheduleAnimation();
  std::int64_t AnimationElapsedMs() const;
  // One view per monitor the screen saver component covers, the notice on the primary's.
  void LayOutMonitors();
  void ScreenSaverMonitorsChanged(TObject* Sender);
  // Starts decoding the package's texture, as far as the largest area it is tiled over shows
  // it; TakeTexture shows it once decoded (waiting at most Wait). A texture that cannot be
  // loaded leaves the gradient.
  void LoadTexture();
  void TakeTexture(std::chrono::milliseconds Wait);
  TPoint TextureArea() const;
  // What the worker prepared for View; Last when no other view takes this result after it.
  // Nothing is presented for a picture that failed over the display bitmap AskedBefore.
  // The caption of picture Index as the settings say, made once.
  std::string CaptionFor(int Index);
  std::vector<std::optional<std::string>> FCaptions;
  void PresentResult(int View, TViewResult& Result, bool Last, const TDisplayBitmap::TPtr& AskedBefore,
                     std::int64_t Now);
  // Presents the pictures prepared so far for monitors that joined (all of them, when Wait),
  // then asks for the next change.
  void TakeJoiningPictures(bool Wait);
  void RequestNextPictures();
  // Whether the show's settings move its pictures, which then lie over the background.
  bool MovesPictures() const;
  void StopPictures();
  bool FConfigMode = false;
  bool FLeaveUnsaved = false;  // the settings were left with Cancel
  // The pictures one ahead: asked for after each change, presented by the next tick. Views of
  // one size that would show the same picture over the same display bitmap share one request.
  // The one clock of every view's animation; each starts at its own time on it.
  std::chrono::steady_clock::time_point FAnimationStart = std::chrono::steady_clock::now();
  std::unique_ptr<TPictureWorker> FWorker;
  bool FAsked = false;
  bool FStarted = false;
  bool FPicturesStopped = false;
  std::vector<int> FSlotOfView;       // which request each view shows
  int FSlots = 0;                     // requests asked for
  std::vector<TViewResult> FResults;  // their results taken so far, in request order
  // Per view, what its picture is drawn over; not held here, so that an animation's first
  // frame is let go once the worker has drawn over it and its canvas takes the next in place.
  std::vector<std::weak_ptr<const TDisplayBitmap>> FAskedBefore;
  // The order of the show as it starts, handed to each worker that prepares it.
  TPictureRotation FRotation;
  // A tick that found the next pictures not ready yet retries soon, then the interval resumes.
  bool FLate = false;
  std::uint32_t FInterval = 0;
  // Monitors that joined, waiting for their first picture from the worker, in request order,
  // each with the display bitmap it was asked over.
  struct TJoin {
    int View = 0;
    std::weak_ptr<const TDisplayBitmap> Before;
  };
  std::vector<TJoin> FJoins;
  static constexpr std::int64_t JoinPollMs = 15;
  // The picture the primary shows, the others following it; -1 before the first.
  int FShownFirst = -1;
  // The notice's place within its monitor, as designed.
  TPoint FNoticeOffset;
  bool FNoticeOffsetKnown = false;
  // The area the texture was cut to, and whether the picture had more than that to show.
  TPoint FTextureArea;
  bool FTextureCut = false;
  std::unique_ptr<TTextureLoad> FTexture;  // while it decodes
  TTimer* TextureTimer = nullptr;          // looks for it then
};

extern TSSWindow* SSWindow;
