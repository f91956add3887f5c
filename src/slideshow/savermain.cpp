#include "slideshow/savermain.h"

#include <algorithm>

#include "gif/GIFAnimator.h"
#include "gif/GIFImage.h"
#include "graphics/Graphics.h"
#include "graphics/Metafile.h"
#include "package/PackageReader.h"
#include "package/SystemFiles.h"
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
  TFont WindowFont;
  WindowFont.Name = "Tahoma";
  WindowFont.Height = -11;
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

  CfgBox = Make<TPanel>(this, this, "CfgBox", 8, 144, 393, 177);
  CfgBox->SetBorderStyle(pbSingle);
  CfgBox->SetVisible(false);

  GroupBox2 = Make<TGroupBox>(this, CfgBox, "GroupBox2", 12, 8, 281, 89);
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
  Label3->SetCaption("Picture size");
  cbStretch = Make<TComboBox>(this, GroupBox2, "cbStretch", 136, 56, 129, 21);
  cbStretch->SetItems({"Centred", "Stretched", "Fit to screen", "Fill the screen"});
  cbStretch->SetItemIndex(smCentre);
  cbStretch->SetTabOrder(1);

  GroupBox1 = Make<TGroupBox>(this, CfgBox, "GroupBox1", 12, 104, 281, 57);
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
  btnClose = Make<TButton>(this, CfgBox, "btnClose", 304, 136, 75, 25);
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

  Timer = new TTimer(this);
  Timer->SetName("Timer");
  Timer->SetEnabled(false);
  Timer->SetInterval(5000);
  Timer->OnTimer = [this](TObject* Sender) { TimerTimer(Sender); };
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
    LoadUserSettings(PackageHeader);
    ApplyUserSettings();
    Application->SetTitle(FieldText(PackageHeader.Title));
    SetCaption(FieldText(PackageHeader.Title));
    btnWebsite->SetVisible(!FieldText(PackageHeader.Website).empty());
    if (!ConfigMode) {
      SetColor(PackageHeader.ColorStart);
      Bg->SetGradientColorStart(PackageHeader.ColorStart);
      Bg->SetGradientColorStop(PackageHeader.ColorStop);
      Picture->SetSizeMode(SizeModeFromStored(PackageHeader.Stretch));
      ImageTable = Reader.ReadTable(PackageHeader);
      CurrentImage = 0;
      if (PackageHeader.TextureSize != 0) {
        // A texture that cannot be loaded leaves the gradient: it is no reason to show nothing.
        try {
          const TTempFile Texture(Reader.ExtractPiece(TextureRange(PackageHeader, Reader.FileSize()),
                                                      TextureStem, FieldText(PackageHeader.TextureExt)));
          TPicture Loaded;
          Loaded.LoadFromFile(Texture.FileName());
          Bg->SetTexture(*Loaded.Graphic());
          Bg->SetShowTexture(true);
        } catch (const std::exception&) {
        }
      }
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

void TSSWindow::ApplyUserSettings() {
  edSeconds->SetValue(PackageHeader.Seconds);
  // The stored seconds as they are (a stored 90 still shows each picture 90 seconds), but never
  // a timer that stops the show or overflows.
  Timer->SetInterval(PictureInterval(PackageHeader.Seconds));
  cbStretch->SetItemIndex(SizeModeFromStored(PackageHeader.Stretch));
  cbLoop->SetChecked(PackageHeader.Loop != 0);
  cbMute->SetChecked(PackageHeader.Mute != 0);
}

void TSSWindow::ScreenSaverMainSaverActive(TObject* Sender) {
  if (!ReadGIF(false)) {
    StartFailed = true;
    Application->Terminate();
    return;
  }
  TimerTimer(Sender);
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
  const bool First = !FWorker;
  if (First) {
    // No picture is shown larger than the screen, so a metafile need not be drawn larger
    // either. Set before the worker starts, which reads it.
    SetMetafileShownSize(Screen->Width(), Screen->Height());
    FWorker = std::make_unique<TPictureWorker>(ProgramFile(), ImageTable);
  }
  if (!FAsked) RequestNextPicture();
  // Only the first picture, before the window shows, is waited for; a tick never waits, so
  // input never waits for a decode.
  if (!FNext) FNext = First ? FWorker->Wait() : FWorker->Take();
  if (!FNext) {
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
  TViewResult Result = std::move(*FNext);
  FNext.reset();
  FAsked = false;
  CurrentImage = Result.Next;
  if (Result.Animation) {
    Picture->PresentAnimation(std::move(Result.Animation), std::move(Result.Canvas));
    FAnimationStart = std::chrono::steady_clock::now();
  } else if (Result.Shown || Result.Prepared.Display != FAskedBefore) {
    // (Not the view's display itself: an animation changes that with every frame.)
    Picture->Present(std::move(Result.Prepared));
  }
  ScheduleAnimation();
  RequestNextPicture();
}

void TSSWindow::RequestNextPicture() {
  TViewRequest Request;
  Request.Index = CurrentImage;
  Request.ViewW = Picture->Width();
  Request.ViewH = Picture->Height();
  Request.Mode = Picture->SizeMode();
  Request.Before = FAskedBefore = Picture->View().Display();
  FWorker->Request(std::move(Request));
  FAsked = true;
}

void TSSWindow::AwaitNextPicture() {
  if (FWorker && FAsked && !FNext) FNext = FWorker->Wait();
}

void TSSWindow::StopPictures() {
  FPicturesStopped = true;
  if (FWorker) FWorker->Stop();
}

void TSSWindow::LoadImage(int Index) {
  // Read from the package into memory: no picture passes through a temporary file.
  const TImageEntry& Entry = ImageTable.at(std::size_t(Index));
  // No picture is shown larger than the screen, so a metafile need not be drawn larger either.
  SetMetafileShownSize(Screen->Width(), Screen->Height());
  const TPackageReader Reader(ProgramFile());
  TPictureBytes Bytes(std::make_shared<const std::vector<std::uint8_t>>(Reader.ReadPiece(PictureRange(Entry))));
  const std::string Ext = TPicture::ExtensionOf(FieldText(Entry.Ext));
  std::unique_ptr<TGraphic> Gif = TPicture::CreateGraphic(Ext);
  if (dynamic_cast<TGIFImage*>(Gif.get())) {
    Gif->LoadFromStream(Bytes.ReadAll());
    if (auto Animation = TakeAnimation(Gif)) {
      Picture->ShowAnimation(std::move(Animation));
      FAnimationStart = std::chrono::steady_clock::now();
      ScheduleAnimation();
      return;
    }
  }
  TDisplayBitmap::TPtr Failed;
  try {
    Picture->Present(PrepareView(Picture->View().Display(), LoadPictureFile(std::move(Bytes), Ext),
                                 Picture->Width(), Picture->Height(), Picture->SizeMode(), &Failed));
  } catch (...) {
    if (Failed) Picture->Present(TPreparedView{Failed, TViewImage()});
    ScheduleAnimation();
    throw;
  }
  ScheduleAnimation();
}

std::int64_t TSSWindow::AnimationElapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               FAnimationStart)
      .count();
}

void TSSWindow::ScheduleAnimation() {
  AnimationTimer->SetEnabled(false);
  const std::int64_t Due = Picture->View().NextFrameDueMs();
  if (Due < 0) return;
  const std::int64_t Wait = std::clamp<std::int64_t>(Due - AnimationElapsedMs(), 1, 0x7FFFFFFF);
  AnimationTimer->SetInterval(std::uint32_t(Wait));
  AnimationTimer->SetEnabled(true);
}

void TSSWindow::AnimationTimerTimer(TObject*) {
  Picture->Animate(AnimationElapsedMs());
  ScheduleAnimation();
}

// --- Activity and closing ---------------------------------------------------------------------------

void TSSWindow::FormShow(TObject*) { SystemCalls().GetCursorPos(ShowCursorPos.X, ShowCursorPos.Y); }

void TSSWindow::FormHide(TObject*) { Application->OnMessage = nullptr; }

void TSSWindow::DeactivateScrSaver(TMsg& Msg, bool&) {
  if (IsHelpKey(Msg.Message, Msg.WParam))
    SystemCalls().ShellExecuteA(0, "", BuilderWebsite, "", "", WinApi::SwShowNormal);
  if (IsActivity(Msg.Message, Msg.WParam, Msg.LParam, ShowCursorPos)) Close();
}

void TSSWindow::FormClose(TObject*, TCloseAction&) {
  // The decode that runs stops within a strip of rows, so the close is not held up by it.
  StopPictures();
  // The player lets go of the file first, so that the file really goes.
  StopSound(*MPlay);
  try {
    DeleteTempFile(SoundFileName(PackageHeader));
  } catch (const std::exception&) {
  }
  try {
    const int SizeMode = cbStretch->ItemIndex();
    SaveUserSettings(PackageHeader, TUserSettings{edSeconds->Value(),
                                                  std::uint8_t(SizeMode < 0 ? smCentre : SizeMode),
                                                  cbLoop->Checked(), cbMute->Checked()});
  } catch (const std::exception& E) {
    // The close goes on; only someone at the settings panel is told.
    if (FConfigMode) MessageDlg(WithFullStop(std::string("The settings could not be saved: ") + E.what()), mtError, mbOK, 0);
  }
}

void TSSWindow::btnCloseClick(TObject*) { Close(); }

void TSSWindow::MPlayNotify(IMediaPlayer& Sender) { ::MPlayNotify(Sender); }

// --- Configuration panel ------------------------------------------------------------------------------

void TSSWindow::Button1Click(TObject*) {
  if (AboutWindow) AboutWindow->ShowModal();
}

void TSSWindow::btnWebsiteClick(TObject*) {
  if (const auto Address = WebsiteToOpen(FieldText(PackageHeader.Website)))
    SystemCalls().ShellExecuteA(Handle(), "", *Address, "", "", WinApi::SwShowNormal);
}
