/*
 * Runs a form as a Windows screen saver. Once the component is loaded, the second character of the
 * first command-line argument picks the full-screen show, a preview inside another window, a
 * password change or, for anything else, the settings. Each mode raises one event before its work
 * and one after, and reads its enabling flag after the first, so a handler can still change it.
 * The full-screen mode also replaces the form's window procedure, which the destructor puts back
 * along with the other system changes.
 */
#include "host/ScreenSaver.h"

#include <limits>

#include "platform/Dialogs.h"

using namespace WinApi;

const char* const DefaultConfigurationBoxMessage =
    "Screen saver support: full-screen, preview, settings and password modes.";

namespace {

// The form the mode set-ups and the window hook act on: the owner of the last component made.
TForm* OwnerForm = nullptr;

constexpr const char* DisplayPropertiesTitle = "Display Properties";
constexpr std::int32_t PreviewWidth = 152, PreviewHeight = 112;

// NUL is no separator: it ends the command line, and the loops below test for it on their own.
bool IsSeparator(unsigned char C) { return C >= 1 && C <= 32; }

std::string UpperCaseAscii(std::string Text) {
  // ASCII letters alone change, whatever the locale; bytes from 128 up stay as they are.
  for (char& C : Text)
    if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
  return Text;
}

// Sign-extends the 32-bit value to pointer width, which is how 64-bit Windows widens a handle
// passed as 32 bits.
TWindowHandle WindowHandleOf(std::int32_t Value) {
  return TWindowHandle(std::intptr_t(Value));
}

// Releases a library loaded for one call.
class TLoadedLibrary {
 public:
  explicit TLoadedLibrary(TModuleHandle Module) : FModule(Module) {}
  ~TLoadedLibrary() {
    if (FModule) SystemCalls().FreeLibrary(FModule);
  }
  // Not copyable, since two owners would free the module twice.
  TLoadedLibrary(const TLoadedLibrary&) = delete;
  TLoadedLibrary& operator=(const TLoadedLibrary&) = delete;
  TModuleHandle Get() const { return FModule; }

 private:
  TModuleHandle FModule;
};

// Does nothing when no window bears the title.
void EnableDisplayProperties(bool Enable) {
  if (TWindowHandle Dialog = SystemCalls().FindWindowA(DisplayPropertiesTitle))
    SystemCalls().EnableWindow(Dialog, Enable);
}

void ForegroundDisplayProperties() {
  if (TWindowHandle Dialog = SystemCalls().FindWindowA(DisplayPropertiesTitle))
    SystemCalls().SetForegroundWindow(Dialog);
}

}  // namespace

// --- The command line -------------------------------------------------------------------------

std::vector<std::string> CommandLineArguments(const std::string& CommandLine) {
  // Splits at runs of bytes 1 to 32. Quotes may open anywhere in an argument and are dropped: /a"b
  // c"d gives /ab cd, "" gives an empty argument, and an unclosed quote runs to the end of the
  // line.
  std::vector<std::string> Arguments;
  std::size_t I = 0;
  const std::size_t N = CommandLine.size();
  bool First = true;
  while (true) {
    while (I < N && IsSeparator(static_cast<unsigned char>(CommandLine[I]))) ++I;
    if (I >= N || CommandLine[I] == '\0') break;
    std::string Argument;
    while (I < N && CommandLine[I] != '\0' && !IsSeparator(static_cast<unsigned char>(CommandLine[I]))) {
      if (CommandLine[I] == '"') {
        ++I;
        while (I < N && CommandLine[I] != '\0' && CommandLine[I] != '"') Argument += CommandLine[I++];
        if (I < N && CommandLine[I] == '"') ++I;
      } else {
        Argument += CommandLine[I++];
      }
    }
    if (First)
      First = false;  // the program's name
    else
      Arguments.push_back(Argument);
  }
  return Arguments;
}

// Index counts from 1, after the program's name; 0, negative and too large values give an empty
// string, just as an empty argument does.
std::string ParamStr(const std::string& CommandLine, int Index) {
  const std::vector<std::string> Arguments = CommandLineArguments(CommandLine);
  if (Index < 1 || std::size_t(Index) > Arguments.size()) return std::string();
  return Arguments[std::size_t(Index) - 1];
}

// The first character is skipped unchecked: "/p" and "-p" both give "P", and "/c:1234" gives "C".
// A single character gives an empty string, which SelectMode treats as settings.
std::string ModeLetter(const std::string& CommandLine) {
  const std::string First = UpperCaseAscii(ParamStr(CommandLine, 1));
  if (First.size() < 2) return std::string();
  return First.substr(1, 1);
}

// Accepts leading spaces, a sign, then decimal digits or hexadecimal ones after $ or 0x. Any other
// character, a trailing space included, makes it fail rather than give a partial number.
std::optional<std::int32_t> HandleFromText(const std::string& Text) {
  std::size_t I = 0;
  while (I < Text.size() && Text[I] == ' ') ++I;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) Negative = Text[I++] == '-';
  bool Hex = false;
  if (I < Text.size() && Text[I] == '$') {
    Hex = true;
    ++I;
  } else if (I + 1 < Text.size() && Text[I] == '0' && (Text[I + 1] == 'x' || Text[I + 1] == 'X')) {
    Hex = true;
    I += 2;
  }
  // Catches an empty text, a lone sign and a bare prefix such as "0x".
  if (I == Text.size()) return std::nullopt;
  // Hexadecimal covers all 32 bits (so $FFFFFFFF is -1); decimal stays within the signed range.
  const std::uint64_t Limit = Hex ? 0xFFFFFFFFull : (Negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t Value = 0;
  for (; I < Text.size(); ++I) {
    const char C = Text[I];
    int Digit;
    if (C >= '0' && C <= '9') Digit = C - '0';
    else if (Hex && C >= 'a' && C <= 'f') Digit = C - 'a' + 10;
    else if (Hex && C >= 'A' && C <= 'F') Digit = C - 'A' + 10;
    else return std::nullopt;
    Value = Value * (Hex ? 16 : 10) + std::uint64_t(Digit);
    // Checked at each digit, so Value is within 32 bits before the next multiplication and the
    // 64-bit variable cannot overflow.
    if (Value > Limit) return std::nullopt;
  }
  std::uint32_t Bits = std::uint32_t(Value);
  // Negated as unsigned, because 2147483648 has no place in 32 signed bits although -2147483648
  // has.
  if (Negative) Bits = 0u - Bits;
  const auto Result = static_cast<std::int32_t>(Bits);
  // Refused however it is written, as -1 or as $FFFFFFFF; 0 is passed on as a value.
  if (Result == -1) return std::nullopt;
  return Result;
}

// --- TScreenSaver -----------------------------------------------------------------------------

TScreenSaver::TScreenSaver(TComponent* AOwner) : TComponent(AOwner) {
  // Null when the owner is not a form: Loaded then runs no mode, and at design time the
  // constructor throws.
  OwnerForm = dynamic_cast<TForm*>(AOwner);
  if (AOwner && AOwner->IsDesigning()) {
    SetDesigning(true);
    if (!OwnerForm) throw TFormNotOwner();
    // The base constructor has already added this component to its owner, so the count includes it
    // and a second one makes 2.
    int Count = 0;
    for (int I = 0; I < AOwner->ComponentCount(); ++I)
      if (dynamic_cast<TScreenSaver*>(AOwner->Components(I))) ++Count;
    if (Count > 1) throw TDuplicateComponent();
  }
}

TScreenSaver::~TScreenSaver() {
  // At design time no mode ran, so there is nothing to put back.
  if (IsDesigning()) return;
  UnhookOwnerWindow();
  // The panel style leaves Display Properties disabled while the form is up; this is where it is
  // enabled again.
  if (ModeLetter(SystemCalls().CommandLine()) == "C") EnableDisplayProperties(true);
  if (SystemKeysDisabled) SystemCalls().SystemParametersInfoA(SpiSetScreenSaverRunning, 0, 0);
  if (AutoMouseHide) SystemCalls().ShowCursor(true);
}

void TScreenSaver::Loaded() {
  TComponent::Loaded();
  int Count = 0;
  // Looks for the panel among the form's components by address alone, so the pointer is not
  // followed until it has been found there. SelectMode comes last, when panel and style are
  // settled.
  if (OwnerForm)
    for (int I = 0; I < OwnerForm->ComponentCount(); ++I) {
      TComponent* Component = OwnerForm->Components(I);
      if (dynamic_cast<TPanel*>(Component) && Component == ConfigurationBoxPanel) ++Count;
    }
  if (Count == 0) {
    // A panel that is not one of the form's own cannot be shown, so the settings fall back to the
    // message box.
    ConfigurationBoxStyle = cbsMessageDlg;
    ConfigurationBoxPanel = nullptr;
  } else if (AutoPanelHide) {
    ConfigurationBoxPanel->Hide();
  }
  // Without a form to work on no mode can run.
  if (!IsDesigning() && AutoEnable && OwnerForm) SelectMode();
}

void TScreenSaver::Raise(const TNotifyEvent& Event) {
  if (Event) Event(this);
}

void TScreenSaver::SelectMode() {
  // For example "/p 1234" starts the preview, while no argument, "/c" or an unknown letter opens
  // the settings.
  const std::string Letter = ModeLetter(SystemCalls().CommandLine());
  if (Letter == "P")
    DoPreview();
  else if (Letter == "S")
    DoMainSaver();
  else if (Letter == "A")
    DoPasswordSet();
  else
    DoConfigBox();
}

void TScreenSaver::HideApplicationWindow() {
  // The first window with the title may be another program's (another screen saver's among
  // them); only this application's own is hidden.
  const TWindowHandle Window = SystemCalls().FindWindowA(Application->Title());
  if (Window && Window == Application->Handle()) SystemCalls().ShowWindow(Window, SwHide);
}

void TScreenSaver::DoMainSaver() {
  Raise(OnBeforeMainSaverActive);
  if (MainScreenSaver) {
    HideApplicationWindow();
    if (SystemKeysDisabled) SystemCalls().SystemParametersInfoA(SpiSetScreenSaverRunning, 1, 0);
    // Windows keeps a display count for the cursor, so the destructor's ShowCursor(true) has to
    // match this call.
    if (AutoMouseHide) SystemCalls().ShowCursor(false);
    if (AutoMaximize) {
      OwnerForm->SetWindowState(wsMaximized);
      CoverMonitors();
    }
    if (AutoBorderLess) OwnerForm->SetBorderStyle(bsNone);
    if (AutoOnTop) OwnerForm->SetFormStyle(fsStayOnTop);
  }
  // Hooked once the styles are set, since the hook belongs to one window handle. It is made even
  // when MainScreenSaver is off.
  HookOwnerWindow();
  Raise(OnMainSaverActive);
}

// Used at the start and again on WmDisplayChange, so the layout is read anew and FMonitors follows
// it.
void TScreenSaver::CoverMonitors() {
  // A screen saver that leaves a monitor showing what was on it has not done its job: the
  // maximised form spans the whole virtual screen, whatever its arrangement.
  FMonitors = LayoutMonitors(SystemCalls().EnumDisplayMonitors());
  OwnerForm->SetMaximizedBounds(FMonitors.VirtualScreen);
}

// Must not run twice without UnhookOwnerWindow in between: the second call would save the hook
// itself as OldWindowProc, and passing a message on would then call it without end.
void TScreenSaver::HookOwnerWindow() {
  if (!Owner() || !OwnerForm) return;
  const TWindowHandle Window = OwnerForm->Handle();
  // Saved before it is replaced below. The step through uint32_t stops an address with its top bit
  // set from being sign-extended.
  OldWindowProc = TProcAddress(std::uint32_t(SystemCalls().GetWindowLongA(Window, GwlWndProc)));
  // The callback captures this, so it must be gone before the component is; the destructor unhooks
  // first for that reason.
  HookInstance = SystemCalls().MakeObjectInstance([this](TMessage& Message) { OwnerWindowProc(Message); });
  SystemCalls().SetWindowLongA(Window, GwlWndProc, std::int32_t(std::uint32_t(HookInstance)));
}

void TScreenSaver::UnhookOwnerWindow() {
  // Never makes a window: a form whose window is gone has nothing to restore.
  if (Owner() && OldWindowProc && OwnerForm && OwnerForm->HandleAllocated())
    SystemCalls().SetWindowLongA(OwnerForm->Handle(), GwlWndProc,
                                 std::int32_t(std::uint32_t(OldWindowProc)));
  // Freed after the old procedure is back, as a message arriving in between would otherwise reach
  // a freed callback.
  if (HookInstance) SystemCalls().FreeObjectInstance(HookInstance);
  // Cleared so that a second call finds nothing to undo.
  HookInstance = 0;
  OldWindowProc = 0;
}

void TScreenSaver::OwnerWindowProc(TMessage& Message) {
  if (!Owner() || !OwnerForm || !OwnerForm->HandleAllocated()) {
    Message.Result = 0;
    return;
  }
  // The low four bits of a system command are the system's own.
  if (Message.Msg == WmSysCommand && (Message.WParam & 0xFFF0) == ScScreenSave) {
    // Swallowed, so that Windows does not start a screen saver over the running one. The mask
    // makes 0xF142 count as 0xF140.
    Message.Result = 0;
    return;
  }
  // The form's own procedure goes first, so that it has dealt with a display change before the
  // monitors are covered again.
  Message.Result = SystemCalls().CallWindowProcA(OldWindowProc, OwnerForm->Handle(), Message.Msg,
                                                 Message.WParam, Message.LParam);
  // A monitor added, removed or resized: covered again at once, the show goes on.
  if (Message.Msg == WmDisplayChange && MainScreenSaver && AutoMaximize) {
    CoverMonitors();
    Raise(OnMonitorsChanged);
  }
}

void TScreenSaver::DoPreview() {
  Raise(OnBeforePreviewActive);
  if (PreviewWindow) {
    HideApplicationWindow();
    // A tool window has no taskbar button. The extended style is replaced whole, after the window
    // has been hidden.
    SystemCalls().SetWindowLongA(Application->Handle(), GwlExStyle, WsExToolWindow | WsExTopmost);
    // The second argument is the parent window's handle, as in "/p 1234". Without a usable one the
    // form stays a window of its own and is not resized.
    const std::optional<std::int32_t> Preview =
        HandleFromText(ParamStr(SystemCalls().CommandLine(), 2));
    // A window's DPI awareness is fixed when it is made, and a child must share its parent's.
    if (Preview && !OwnerForm->HandleAllocated())
      SystemCalls().AdoptDpiAwarenessOf(WindowHandleOf(*Preview));
    const TWindowHandle FormWindow = OwnerForm->Handle();
    if (Preview) {
      const TWindowHandle Parent = WindowHandleOf(*Preview);
      // WsChild is set before SetParent, which does not add it by itself; WsDisabled keeps mouse
      // and keyboard input from the preview.
      SystemCalls().SetWindowLongA(FormWindow, GwlStyle,
                                   SystemCalls().GetWindowLongA(Parent, GwlStyle) | WsChild | WsDisabled);
      SystemCalls().SetWindowLongA(FormWindow, GwlExStyle,
                                   SystemCalls().GetWindowLongA(Parent, GwlExStyle));
      SystemCalls().SetParent(FormWindow, Parent);
      // The preview lives inside the dialog's window and has no reason to outlive it, not even
      // while a message box of the start-up waits for an answer nobody can give.
      SystemCalls().EndWithWindow(Parent);
      OwnerForm->SetPosition(poDesigned);
      // Takes the screen's size first, so that scaling shrinks from what the full show would have:
      // on a screen 1920 wide, ScaleBy(152, 1920) turns a control 480 wide into one of 38.
      if (AutoMaximize) {
        OwnerForm->SetWidth(Screen->Width());
        OwnerForm->SetHeight(Screen->Height());
      }
      if (OwnerForm->Width() > 0) OwnerForm->ScaleBy(PreviewWidth, OwnerForm->Width());
      // Set again after scaling, since the width's ratio alone can miss the height: 1080 would
      // become about 86, not 112.
      OwnerForm->SetWidth(PreviewWidth);
      OwnerForm->SetHeight(PreviewHeight);
      OwnerForm->SetTop(0);
      OwnerForm->SetLeft(0);
    }
  }
  Raise(OnPreviewActive);
}

void TScreenSaver::DoConfigBox() {
  Raise(OnBeforeConfigBoxActive);
  const bool FromDisplayProperties = ModeLetter(SystemCalls().CommandLine()) == "C";
  if (ConfigurationBox) {
    // The panel style turns the form itself into the dialog and keeps the program running; the
    // other style shows a message and ends it.
    if (ConfigurationBoxStyle == cbsPanel && ConfigurationBoxPanel) {
      for (int I = 0; I < OwnerForm->ComponentCount(); ++I)
        if (auto* Panel = dynamic_cast<TPanel*>(OwnerForm->Components(I));
            Panel && Panel->Name() != ConfigurationBoxPanel->Name())
          Panel->Hide();
      ConfigurationBoxPanel->Show();
      ConfigurationBoxPanel->SetLeft(0);
      ConfigurationBoxPanel->SetTop(0);
      ConfigurationBoxPanel->BringToFront();
      OwnerForm->SetWindowState(wsNormal);
      OwnerForm->SetBorderStyle(bsDialog);
      // The client size, not the outer one, follows the panel, so the frame lies around it and
      // cuts nothing off.
      OwnerForm->SetClientWidth(ConfigurationBoxPanel->Width());
      OwnerForm->SetClientHeight(ConfigurationBoxPanel->Height());
      OwnerForm->SetPosition(poScreenCenter);
      if (FromDisplayProperties) {
        EnableDisplayProperties(false);
        ForegroundDisplayProperties();
      }
    } else {
      if (FromDisplayProperties) EnableDisplayProperties(false);
      if (OwnerForm->WindowState() != wsNormal) OwnerForm->SetWindowState(wsNormal);
      // Moves the form out of sight to the left: a width of 400 gives Left = -500 and a right edge
      // at -100.
      OwnerForm->SetLeft(-OwnerForm->Width() - 100);
      // Blocks until answered, so Display Properties can be enabled again right after it.
      MessageDlg(ConfigurationBoxMessage, mtInformation, mbOK, 0);
      if (FromDisplayProperties) {
        EnableDisplayProperties(true);
        ForegroundDisplayProperties();
      }
      // Terminate does not leave this method, so OnConfigBoxActive is still raised.
      Application->Terminate();
    }
  }
  Raise(OnConfigBoxActive);
}

void TScreenSaver::DoPasswordSet() {
  Raise(OnBeforePasswordSet);
  if (PasswordSetting) {
    HideApplicationWindow();
    OwnerForm->SetWindowState(wsMinimized);
    SystemCalls().SetWindowLongA(Application->Handle(), GwlExStyle, WsExToolWindow | WsExTopmost);
    // An absent or unreadable handle becomes 0, which stands for no owner window.
    const std::int32_t OwnerWindow =
        HandleFromText(UpperCaseAscii(ParamStr(SystemCalls().CommandLine(), 2))).value_or(0);
    // The full path makes Windows load the system directory's own copy instead of searching for
    // one; an empty answer skips the call.
    std::string Path = SystemCalls().GetSystemDirectoryA();
    if (!Path.empty()) {
      // A root directory already ends in a backslash.
      if (Path.back() != '\\') Path += '\\';
      Path += "MPR.DLL";
      // Lives to the end of this block, past the call into the library, and then unloads it.
      const TLoadedLibrary Library(SystemCalls().LoadLibraryA(Path));
      // A missing library or entry point is passed over in silence, and the mode ends as usual.
      if (Library.Get())
        if (TProcAddress Change = SystemCalls().GetProcAddress(Library.Get(), "PwdChangePasswordA"))
          SystemCalls().PwdChangePasswordA(Change, "SCRSAVE", WindowHandleOf(OwnerWindow), 0, 0);
    }
  }
  Raise(OnPasswordSet);
  // Comes after the event, so its handler still runs; with PasswordSetting off the program goes
  // on.
  if (PasswordSetting) Application->Terminate();
}
