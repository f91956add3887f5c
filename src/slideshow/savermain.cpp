#include "slideshow/savermain.h"

#include <algorithm>

#include "gif/GIFAnimator.h"
#include "gif/GIFImage.h"
#include "graphics/Compositor.h"
#include "graphics/CaptionImage.h"
#include "graphics/Exif.h"
#include "graphics/Graphics.h"
#include "graphics/Metafile.h"
#include "graphics/Transitions.h"
#include "package/PackageReader.h"
#include "package/SystemFiles.h"
#include "graphics/MonitorLayout.h"
#include "platform/Dialogs.h"
#include "platform/SystemCalls.h"
#include "slideshow/saverabout.h"
#include "slideshow/settings.h"
#include "slideshow/sound.h"
#include "slideshow/usersettings.h"

std::vector<TImageEntry> ImageTable;
std::int32_t CurrentImage = 0;
TPoint ShowCursorPos;
TSSWindow* SSWindow = nullptr;

std::string TSSWindow::PackageFileName;
std::function<std::unique_ptr<IMediaPlayer>()> TSSWindow::MakeMediaPlayer;

namespace {

const char* const CorruptMessage = "The screen saver can not run. The file is corrupted.";

template <class T>
T* Make(TSSWindow* Owner, TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height) {
  auto* Control = new T(Owner);
  Control->SetName(Name);
  Control->SetParent(Parent);
  Control->SetBounds(Left, Top, Width, Height);
  return Control;
}

std::string ProgramFile() {
  return TSSWindow::PackageFileName.empty() ? ProgramFileName() : TSSWindow::PackageFileName;
}

// Where the client area of one of our windows starts on the screen; the origin for a window
// that is not ours. Borderless windows only (the full-screen form and its controls).
TPoint ClientOriginOf(TWindowHandle Window) {
  TPoint Origin;
  for (TControl* C = TWinControl::FromHandle(Window); C; C = C->Parent()) {
    Origin.X += C->Left();
    Origin.Y += C->Top();
  }
  return Origin;
}

}  // namespace

TSSWindow::~TSSWindow() {
  StopPictures();
  if (SSWindow == this) SSWindow = nullptr;
}

void TSSWindow::Design() {
  // Every picture kind the package may carry, the GIF reader's among them.
  RegisterGraphicFormats();
  RegisterGIFImage();

  SetName("SSWindow");
  SetCaption("Screen Saver");
  SetColor(clBtnFace);
  // The system's dialog font, which carries the scripts of the system's language and falls back
  // for the others.
  const TFont WindowFont = Screen->MessageFont();
  SetFont(WindowFont);
  SetBounds(195, 110, 495, 357);
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnHide = [this](TObject* Sender) { FormHide(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };

  // Children from bottom to top.
  Bg = Make<TGradientBackground>(this, this, "Bg", 0, 0, 487, 323);
  Bg->SetAlign(alClient);
  Bg->SetGradientColorStart(clBtnFace);
  Bg->SetGradientColorStop(clBtnFace);

  Picture = Make<TImage>(this, this, "Picture", 0, 0, 487, 323);
  Picture->SetAlign(alClient);
  Picture->Center = true;
  Picture->SetStretch(false);
  Picture->Underneath = Bg;

  adLabel = Make<TLabel>(this, this, "adLabel", 16, 16, 0, 0);
  adLabel->SetColor(clBlack);
  TFont Notice = WindowFont;
  Notice.Color = clWhite;
  Notice.Style.Bold = true;
  adLabel->SetFont(Notice);
  adLabel->SetCaption("Created with Veltoramix\r\nPress F1 to find out how to create your own screensavers.");

  CfgBox = Make<TPanel>(this, this, "CfgBox", 8, 144, 393, 233);
  CfgBox->SetBorderStyle(pbSingle);
  CfgBox->SetVisible(false);

  GroupBox2 = Make<TGroupBox>(this, CfgBox, "GroupBox2", 12, 8, 281, 145);
  GroupBox2->SetCaption("Images");
  GroupBox2->SetTabOrder(0);
  Label1 = Make<TLabel>(this, GroupBox2, "Label1", 16, 28, 108, 13);
  Label1->SetCaption("Display each image for");
  edSeconds = Make<TSpinEdit>(this, GroupBox2, "edSeconds", 136, 24, 65, 21);
  edSeconds->MinValue = 1;
  edSeconds->MaxValue = 60;
  edSeconds->Increment = 1;
  edSeconds->SetValue(5);
  edSeconds->SetTabOrder(0);
  Label2 = Make<TLabel>(this, GroupBox2, "Label2", 216, 28, 39, 13);
  Label2->SetCaption("seconds");
  Label3 = Make<TLabel>(this, GroupBox2, "Label3", 16, 60, 59, 13);
  Label3->SetCaption("Picture size:");
  cbStretch = Make<TComboBox>(this, GroupBox2, "cbStretch", 136, 56, 129, 21);
  cbStretch->SetItems({"Centred", "Stretched", "Fit to screen", "Fill the screen"});
  cbStretch->SetItemIndex(smCentre);
  cbStretch->SetTabOrder(1);
  Label4 = Make<TLabel>(this, GroupBox2, "Label4", 16, 92, 59, 13);
  Label4->SetCaption("Cross-fade:");
  cbFade = Make<TComboBox>(this, GroupBox2, "cbFade", 136, 88, 65, 21);
  std::vector<std::string> Steps = {"Off"};
  for (int Ms = FadeStepMs; Ms <= MaxFadeMs; Ms += FadeStepMs) Steps.push_back(FadeStepText(Ms));
  cbFade->SetItems(Steps);
  cbFade->SetItemIndex(0);
  cbFade->SetTabOrder(2);
  cbShuffle = Make<TCheckBox>(this, GroupBox2, "cbShuffle", 16, 120, 153, 17);
  cbShuffle->SetCaption("Shuffle pictures");
  cbShuffle->SetTabOrder(3);

  GroupBox1 = Make<TGroupBox>(this, CfgBox, "GroupBox1", 12, 160, 281, 57);
  GroupBox1->SetCaption("Sound Effects");
  GroupBox1->SetTabOrder(1);
  cbMute = Make<TCheckBox>(this, GroupBox1, "cbMute", 16, 24, 81, 17);
  cbMute->SetCaption("Mute sound");
  cbMute->SetTabOrder(0);
  cbLoop = Make<TCheckBox>(this, GroupBox1, "cbLoop", 136, 24, 89, 17);
  cbLoop->SetCaption("Loop sound");
  cbLoop->SetChecked(true);
  cbLoop->SetTabOrder(1);

  Button1 = Make<TButton>(this, CfgBox, "Button1", 304, 14, 75, 25);
  Button1->SetCaption("About...");
  Button1->SetTabOrder(2);
  Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
  btnWebsite = Make<TButton>(this, CfgBox, "btnWebsite", 304, 46, 75, 25);
  btnWebsite->SetCaption("Website...");
  btnWebsite->SetTabOrder(3);
  btnWebsite->OnClick = [this](TObject* Sender) { btnWebsiteClick(Sender); };
  btnCancel = Make<TButton>(this, CfgBox, "btnCancel", 304, 160, 75, 25);
  btnCancel->SetCaption("Cancel");
  btnCancel->SetTabOrder(5);
  btnCancel->OnClick = [this](TObject* Sender) { btnCancelClick(Sender); };
  btnClose = Make<TButton>(this, CfgBox, "btnClose", 304, 192, 75, 25);
  btnClose->SetCaption("Close");
  btnClose->SetDefault(true);
  btnClose->SetCancel(true);
  btnClose->ModalResult = mrCancel;
  btnClose->SetTabOrder(4);
  btnClose->OnClick = [this](TObject* Sender) { btnCloseClick(Sender); };

  MPlay = MakeMediaPlayer ? MakeMediaPlayer() : std::make_unique<TMediaPlayer>();
  MPlay->SetOnNotify([this](IMediaPlayer& Sender) { MPlayNotify(Sender); });

  // Loaded after the controls and the player, before the timer: the mode runs in its Loaded.
  ScreenSaver = new TScreenSaver(this);
  ScreenSaver->SetName("ScreenSaver");
  ScreenSaver->ConfigurationBoxStyle = cbsPanel;
  ScreenSaver->ConfigurationBoxPanel = CfgBox;
  ScreenSaver->ConfigurationBoxMessage = DefaultConfigurationBoxMessage;
  ScreenSaver->OnMainSaverActive = [this](TObject* Sender) { ScreenSaverMainSaverActive(Sender); };
  ScreenSaver->OnPreviewActive = [this](TObject* Sender) { ScreenSaverPreviewActive(Sender); };
  ScreenSaver->OnConfigBoxActive = [this](TObject* Sender) { ScreenSaverConfigBoxActive(Sender); };
  ScreenSaver->OnMonitorsChanged = [this](TObject* Sender) { ScreenSaverMonitorsChanged(Sender); };

  Timer = new TTimer(this);
  Timer->SetName("Timer");
  Timer->SetEnabled(false);
  Timer->SetInterval(5000);
  Timer->OnTimer = [this](TObject* Sender) { TimerTimer(Sender); };
  TextureTimer = new TTimer(this);
  TextureTimer->SetName("TextureTimer");
  TextureTimer->SetEnabled(false);
  TextureTimer->SetInterval(50);
  TextureTimer->OnTimer = [this](TObject*) { TakeTexture(std::chrono::milliseconds(0)); };
  AnimationTimer = new TTimer(this);
  AnimationTimer->SetName("AnimationTimer");
  AnimationTimer->SetEnabled(false);
  AnimationTimer->SetInterval(100);
  AnimationTimer->OnTimer = [this](TObject* Sender) { AnimationTimerTimer(Sender); };

  SSWindow = this;
}

// --- Start-up -----------------------------------------------------------------------------------

bool TSSWindow::ReadGIF(bool ConfigMode) {
  bool Result = true;
  bool Corrupt = false;
  try {
    const TPackageReader Reader(ProgramFile());
    if (!Reader.ReadTrailer(PackageHeader)) {
      Corrupt = true;
      throw EReadError();
    }
    PackageExtension = Reader.ReadExtension(PackageHeader).value_or(TPackageExtension{});
    LoadUserSettings(PackageHeader, PackageExtension);
    ApplyUserSettings();
    Application->SetTitle(PackageTitle(PackageHeader, PackageExtension));
    SetCaption(PackageTitle(PackageHeader, PackageExtension));
    btnWebsite->SetVisible(!PackageWebsite(PackageHeader, PackageExtension).empty());
    if (!ConfigMode) {
      SetColor(PackageHeader.ColorStart);
      Bg->SetGradientColorStart(PackageHeader.ColorStart);
      Bg->SetGradientColorStop(PackageHeader.ColorStop);
      Picture->SetSizeMode(SizeModeFromStored(PackageHeader.Stretch));
      ImageTable = Reader.ReadTable(PackageHeader);
      // The order the pictures come in (the table's, or shuffled anew at each start); the worker
      // that prepares them follows it.
      FRotation = TPictureRotation(int(ImageTable.size()), TPictureOrder(int(ImageTable.size()),
                                                                         PackageExtension.Shuffle != 0, StartSeed()));
      CurrentImage = FRotation.Next().value_or(0);
      LoadTexture();
      StartSound(PackageHeader, Reader, *MPlay);
    }
  } catch (const std::exception&) {
    Result = false;
  }
  if (Corrupt) {
    StartFailed = true;
    SystemCalls().MessageBoxA(Application->Handle(), CorruptMessage, Application->Title(),
                              WinApi::MbOk | WinApi::MbIconError);
    Application->Terminate();
  }
  return Result;
}

TPoint TSSWindow::TextureArea() const {
  TPoint Area{std::max(Screen->Width(), Bg->Width()), std::max(Screen->Height(), Bg->Height())};
  for (const TMonitorView& View : ScreenSaver->Monitors().Views) {
    Area.X = std::max(Area.X, View.Rect.Width());
    Area.Y = std::max(Area.Y, View.Rect.Height());
  }
  return Area;
}

void TSSWindow::LoadTexture() {
  if (PackageHeader.TextureSize == 0) return;
  // Read from the package as the pictures are: another instance starting beside this one
  // never meets it on a file. Each monitor's tiling starts at its top-left corner, so no more
  // of the texture than the largest monitor shows is ever seen.
  try {
    const std::string Ext = FieldText(PackageHeader.TextureExt);
    if (!IsPlainExtension(Ext)) throw EReadError();
    const std::string File = ProgramFile();
    const std::int64_t FileSize = TReadFile(File).Size();
    const TPieceRange Range = TextureRange(PackageHeader, FileSize);
    if (!RangeInPackage(Range, FileSize)) throw EReadError();
    FTextureArea = TextureArea();
    FTexture.reset();
    FTexture = std::make_unique<TTextureLoad>(File, Range.Offset, Range.Size, TPicture::ExtensionOf(Ext),
                                              FTextureArea.X, FTextureArea.Y);
  } catch (const std::exception&) {
  }
}

void TSSWindow::TakeTexture(std::chrono::milliseconds Wait) {
  if (!FTexture) return;
  const TTextureLoad::TState State = FTexture->Wait(Wait);
  TextureTimer->SetEnabled(State == TTextureLoad::TState::Decoding);
  if (State == TTextureLoad::TState::Decoding) return;
  if (State == TTextureLoad::TState::Ready) {
    FTextureCut = FTexture->Cut();
    Bg->SetTexture(FTexture->TakeTile());
    Bg->SetShowTexture(true);
  }
  FTexture.reset();
}

void TSSWindow::ApplyUserSettings() {
  edSeconds->SetValue(PackageHeader.Seconds);
  // The stored seconds as they are (a stored 90 still shows each picture 90 seconds), but never
  // a timer that stops the show or overflows.
  Timer->SetInterval(PictureInterval(PackageHeader.Seconds));
  cbStretch->SetItemIndex(SizeModeFromStored(PackageHeader.Stretch));
  cbLoop->SetChecked(PackageHeader.Loop != 0);
  cbMute->SetChecked(PackageHeader.Mute != 0);
  Picture->SetFadeMs(FadeDuration(PackageExtension.FadeMs));
  Picture->SetShow(PackageExtension.Transition, PackageExtension.TransitionSide, PackageExtension.Motion,
                   int(std::min<std::uint32_t>(PictureInterval(PackageHeader.Seconds), 1u << 30)) +
                       FadeDuration(PackageExtension.FadeMs),
                   PackageExtension.CaptionPlace);
  FCaptions.clear();
  cbFade->SetItemIndex((FadeDuration(PackageExtension.FadeMs) + FadeStepMs / 2) / FadeStepMs);
  cbShuffle->SetChecked(PackageExtension.Shuffle != 0);
}

void TSSWindow::ScreenSaverMainSaverActive(TObject* Sender) {
  if (!ReadGIF(false)) {
    StartFailed = true;
    Application->Terminate();
    return;
  }
  // A package may leave the notice out, and with it what F1 does.
  if (!PackageExtension.Notice) adLabel->Hide();
  LayOutMonitors();
  TimerTimer(Sender);
  // A texture that decodes in about the time a picture takes shows with the first window; a
  // slower one keeps the gradient until it is ready, not the window from showing.
  TakeTexture(std::chrono::milliseconds(100));
  Timer->SetEnabled(true);
  Application->OnMessage = [this](TMsg& Msg, bool& Handled) { DeactivateScrSaver(Msg, Handled); };
}

void TSSWindow::ScreenSaverPreviewActive(TObject* Sender) {
  ScreenSaverMainSaverActive(Sender);
  // The small preview scales every picture; fit and fill are shown as chosen.
  if (Picture->SizeMode() != smFit && Picture->SizeMode() != smFill) Picture->SetSizeMode(smStretch);
  adLabel->Hide();
}

void TSSWindow::ScreenSaverConfigBoxActive(TObject*) {
  FConfigMode = true;
  ReadGIF(true);
}

// --- Pictures -------------------------------------------------------------------------------------

void TSSWindow::TimerTimer(TObject*) {
  // A picture that cannot be shown is passed over and not tried again (the worker keeps the
  // rotation); with none that loads the background stays alone. Nothing is reported over a
  // running saver.
  if (ImageTable.empty() || FPicturesStopped) return;
  const bool First = !FStarted;
  if (!FWorker) {
    // No picture is shown larger than the largest monitor, so a metafile need not be drawn
    // larger either. Set before the worker starts, which reads it.
    int W = Screen->Width(), H = Screen->Height();
    for (int View = 0; View < Picture->ViewCount(); ++View) {
      W = std::max(W, Picture->ViewRect(View).Width());
      H = std::max(H, Picture->ViewRect(View).Height());
    }
    SetMetafileShownSize(W, H);
    FWorker = std::make_unique<TPictureWorker>(ProgramFile(), ImageTable, FRotation);
  }
  // The pictures of monitors that joined come first: the next ones are asked for over them.
  TakeJoiningPictures(false);
  if (FJoins.empty() && !FAsked) RequestNextPictures();
  // Only the first pictures, before the window shows, are waited for; a tick never waits, so
  // input never waits for a decode.
  while (FJoins.empty() && int(FResults.size()) < FSlots) {
    std::optional<TViewResult> Result = First ? std::optional<TViewResult>(FWorker->Wait()) : FWorker->Take();
    if (!Result) break;
    FResults.push_back(std::move(*Result));
  }
  if (!FJoins.empty() || int(FResults.size()) < FSlots) {
    if (!FLate) {
      FLate = true;
      FInterval = Timer->Interval();
      Timer->SetInterval(15);
    }
    return;
  }
  if (FLate) {
    FLate = false;
    Timer->SetInterval(FInterval);
  }
  std::vector<TViewResult> Results = std::move(FResults);
  FResults.clear();
  FAsked = false;
  FStarted = true;
  CurrentImage = Results.front().Next;
  if (Results.front().Shown) FShownFirst = Results.front().Index;
  // All monitors change together; a request that serves several is copied for all but its last.
  std::vector<int> Uses(Results.size(), 0);
  for (int Slot : FSlotOfView) ++Uses[std::size_t(Slot)];
  const std::int64_t Now = AnimationElapsedMs();
  for (int View = 0; View < int(FSlotOfView.size()) && View < Picture->ViewCount(); ++View) {
    const std::size_t Slot = std::size_t(FSlotOfView[std::size_t(View)]);
    PresentResult(View, Results[Slot], --Uses[Slot] == 0,
                  View < int(FAskedBefore.size()) ? FAskedBefore[std::size_t(View)].lock() : nullptr, Now);
  }
  ScheduleAnimation();
  RequestNextPictures();
}

std::string TSSWindow::CaptionFor(int Index) {
  const TPackageExtension& E = PackageExtension;
  if (E.Captions == TCaptionSource::None || Index < 0 || Index >= int(ImageTable.size())) return {};
  if (FCaptions.size() != ImageTable.size()) FCaptions.assign(ImageTable.size(), std::nullopt);
  std::optional<std::string>& Caption = FCaptions[std::size_t(Index)];
  if (Caption) return *Caption;
  const std::size_t I = std::size_t(Index);
  std::optional<TExifDate> Date;
  const TImageEntry& Entry = ImageTable[I];
  const std::string Ext = FieldText(Entry.Ext);
  if (E.Captions == TCaptionSource::Date && (Ext == ".jpg" || Ext == ".jpeg")) {
    try {
      // The Exif block lies in the first segment, within 64 KiB of the start.
      constexpr std::int32_t Head = 70000;
      Date = ExifDateTaken(TPackageReader(ProgramFile()).ReadPiece({Entry.Offset, std::min(Entry.Size, Head)}));
    } catch (const std::exception&) {
      // No date where the picture cannot be read: no caption, as for a photo without one.
    }
  }
  Caption = CaptionText(E.Captions, I < E.CaptionTexts.size() ? E.CaptionTexts[I] : std::string(),
                        I < E.PictureNames.size() ? E.PictureNames[I] : std::string(), Date, FormatDateTaken);
  return *Caption;
}

void TSSWindow::PresentResult(int View, TViewResult& Result, bool Last, const TDisplayBitmap::TPtr& AskedBefore,
                              std::int64_t Now) {
  Picture->SetPictureNumber(View, Result.Index, CaptionFor(Result.Index));
  if (Result.Animation) {
    // Each view of the request plays an animation of its own, all started by the worker over
    // the one display bitmap: nothing is decoded here.
    std::unique_ptr<TAnimation> Animation;
    if (Last) {
      Animation = std::move(Result.Animation);
    } else if (!Result.MoreAnimations.empty()) {
      Animation = std::move(Result.MoreAnimations.back());
      Result.MoreAnimations.pop_back();
    } else {
      Animation = Result.Animation->Clone();
    }
    Picture->PresentAnimation(View, std::move(Animation), Last ? std::move(Result.Prepared) : Result.Prepared,
                              Now);
    return;
  }
  // Nothing new over what was asked for. (Not the view's display itself: an animation changes
  // that with every frame.)
  if (!Result.Shown && Result.Prepared.Display == AskedBefore) return;
  if (Last)
    Picture->Present(View, std::move(Result.Prepared));
  else
    Picture->Present(View, Result.Prepared);
}

void TSSWindow::TakeJoiningPictures(bool Wait) {
  if (FJoins.empty()) return;
  while (!FJoins.empty()) {
    std::optional<TViewResult> Result = Wait ? std::optional<TViewResult>(FWorker->Wait()) : FWorker->Take();
    if (!Result) return;
    const TJoin Join = FJoins.front();
    FJoins.erase(FJoins.begin());
    // A failure passes over to the next picture there; with none, the view stays empty.
    if (Join.View < Picture->ViewCount())
      PresentResult(Join.View, *Result, true, Join.Before.lock(), AnimationElapsedMs());
  }
  ScheduleAnimation();
  // The next change is drawn over what the new monitors show now.
  if (FStarted) RequestNextPictures();
}

void TSSWindow::RequestNextPictures() {
  const int Count = int(ImageTable.size());
  std::vector<TViewRequest> Requests;
  FAskedBefore.clear();
  for (int View = 0; View < Picture->ViewCount(); ++View) {
    const TRect Rect = Picture->ViewRect(View);
    FAskedBefore.push_back(Picture->View(View).Display());
    Requests.push_back(TViewRequest{PictureForView(CurrentImage, View, Count), Rect.Width(),
                                    Rect.Height(), Picture->SizeMode(), Picture->View(View).Display(),
                                    View == 0});
    Requests.back().Moving = MovesPictures();
  }
  FSlotOfView = ShareRequests(Requests);
  FSlots = int(Requests.size());
  FResults.clear();
  for (TViewRequest& Request : Requests) FWorker->Request(std::move(Request));
  FAsked = true;
}

bool TSSWindow::MovesPictures() const {
  return ShowMovesPictures(PackageExtension.Motion, PackageExtension.Transition, FadeDuration(PackageExtension.FadeMs));
}

void TSSWindow::AwaitNextPicture() {
  if (!FWorker) return;
  TakeJoiningPictures(true);
  if (!FAsked) return;
  while (int(FResults.size()) < FSlots) FResults.push_back(FWorker->Wait());
}

void TSSWindow::StopPictures() {
  FPicturesStopped = true;
  if (FWorker) FWorker->Stop();
}

std::int64_t TSSWindow::AnimationElapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               FAnimationStart)
      .count();
}

void TSSWindow::ScheduleAnimation() {
  AnimationTimer->SetEnabled(false);
  const std::int64_t Due = Picture->NextFrameDueMs();
  if (Due < 0 && FJoins.empty()) return;
  // A view that fades holds its animation's first frame until the fade ends: no busy wait.
  std::int64_t Wait = Due < 0 ? JoinPollMs
                              : std::clamp<std::int64_t>(Due - AnimationElapsedMs(), Picture->Fading() ? 15 : 1,
                                                         0x7FFFFFFF);
  // The pictures of monitors that joined are looked for soon, whatever moves.
  if (!FJoins.empty()) Wait = std::min(Wait, JoinPollMs);
  AnimationTimer->SetInterval(std::uint32_t(Wait));
  AnimationTimer->SetEnabled(true);
}

void TSSWindow::AnimationTimerTimer(TObject*) {
  TakeJoiningPictures(false);
  Picture->Animate(AnimationElapsedMs());
  ScheduleAnimation();
}

void TSSWindow::LayOutMonitors() {
  const TScreenLayout& Layout = ScreenSaver->Monitors();
  std::vector<TRect> Rects;
  for (const TMonitorView& View : Layout.Views) Rects.push_back(View.Rect);
  Bg->SetViewRects(Rects);
  Picture->SetViewRects(Rects);
  if (!FNoticeOffsetKnown) {
    FNoticeOffset = TPoint{adLabel->Left(), adLabel->Top()};
    FNoticeOffsetKnown = true;
  }
  const TRect Primary = Rects.empty() ? TRect{} : Rects[std::size_t(Layout.NoticeView)];
  adLabel->SetLeft(Primary.Left + FNoticeOffset.X);
  adLabel->SetTop(Primary.Top + FNoticeOffset.Y);
}

void TSSWindow::ScreenSaverMonitorsChanged(TObject*) {
  // What was asked for ahead was for the monitors as they were.
  FWorker.reset();
  FAsked = false;
  FResults.clear();
  FSlots = 0;
  FJoins.clear();
  if (FLate) {
    FLate = false;
    Timer->SetInterval(FInterval);
  }
  LayOutMonitors();
  if (FTextureCut || FTexture) {
    const TPoint Area = TextureArea();
    if (Area.X > FTextureArea.X || Area.Y > FTextureArea.Y) {
      LoadTexture();
      TakeTexture(std::chrono::milliseconds(0));
    }
  }
  const int Count = int(ImageTable.size());
  if (!FStarted || Count == 0) return;
  FWorker = std::make_unique<TPictureWorker>(ProgramFile(), ImageTable, FRotation);
  // The monitors that stay keep their pictures, scaled to their new size; new ones join where
  // the show is, their pictures prepared by the worker as every other is, so that nothing is
  // decoded on this thread.
  if (FShownFirst >= 0)
    for (int View = 0; View < Picture->ViewCount(); ++View)
      if (Picture->View(View).Empty()) {
        const TRect Rect = Picture->ViewRect(View);
        TDisplayBitmap::TPtr Before = Picture->View(View).Display();
        FJoins.push_back(TJoin{View, Before});
        TViewRequest Join{PictureForView(FShownFirst, View, Count), Rect.Width(), Rect.Height(),
                          Picture->SizeMode(), std::move(Before), false};
        Join.Moving = MovesPictures();
        FWorker->Request(std::move(Join));
      }
  if (FJoins.empty())
    RequestNextPictures();
  else
    ScheduleAnimation();
}

// --- Activity and closing ---------------------------------------------------------------------------

void TSSWindow::FormShow(TObject*) { SystemCalls().GetCursorPos(ShowCursorPos.X, ShowCursorPos.Y); }

void TSSWindow::FormHide(TObject*) { Application->OnMessage = nullptr; }

void TSSWindow::DeactivateScrSaver(TMsg& Msg, bool&) {
  if (PackageExtension.Notice && IsHelpKey(Msg.Message, Msg.WParam))
    SystemCalls().ShellExecuteA(0, "", BuilderWebsite, "", "", WinApi::SwShowNormal);
  if (IsActivity(Msg.Message, Msg.WParam, Msg.LParam, ShowCursorPos, ClientOriginOf(Msg.Hwnd))) Close();
}

void TSSWindow::FormClose(TObject*, TCloseAction&) {
  // The decode that runs stops within a strip of rows, so the close is not held up by it.
  StopPictures();
  // Nothing more is drawn once the saver is to end, not even the rest of a fade.
  Picture->StopFade();
  // The player lets go of the file first, so that the file really goes.
  StopSound(*MPlay);
  try {
    DeleteTempFile(SoundFileName(PackageHeader));
  } catch (const std::exception&) {
  }
  if (FLeaveUnsaved) return;
  try {
    const int SizeMode = cbStretch->ItemIndex();
    SaveUserSettings(PackageHeader, PackageExtension, TUserSettings{edSeconds->Value(),
                                                  std::uint8_t(SizeMode < 0 ? smCentre : SizeMode),
                                                  cbLoop->Checked(), cbMute->Checked(),
                                                  std::max(0, cbFade->ItemIndex()) * FadeStepMs,
                                                  cbShuffle->Checked()});
  } catch (const std::exception& E) {
    // The close goes on; only someone at the settings panel is told.
    if (FConfigMode) MessageDlg(WithFullStop(std::string("The settings could not be saved: ") + E.what()), mtError, mbOK, 0);
  }
}

void TSSWindow::btnCloseClick(TObject*) { Close(); }

void TSSWindow::btnCancelClick(TObject*) {
  FLeaveUnsaved = true;
  Close();
}

void TSSWindow::MPlayNotify(IMediaPlayer& Sender) { ::MPlayNotify(Sender); }

// --- Configuration panel ------------------------------------------------------------------------------

void TSSWindow::Button1Click(TObject*) {
  if (AboutWindow) AboutWindow->ShowModal();
}

void TSSWindow::btnWebsiteClick(TObject*) {
  if (const auto Address = WebsiteToOpen(PackageWebsite(PackageHeader, PackageExtension)))
    SystemCalls().ShellExecuteA(Handle(), "", *Address, "", "", WinApi::SwShowNormal);
}
