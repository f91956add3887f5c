/*
 * Implements forms, the application object with its message loops, the screen's measures and the
 * error boxes. Run, ProcessMessages and the loop of a modal form pass their messages to
 * HandleMessage, which asks OnMessage first, then lets the form's DialogKey take Tab, Enter and
 * Escape, and dispatches the rest to the windows, where the form's WndProc answers. Window state,
 * maximised bounds, content size and scroll offsets are kept in fields, so they can be set before
 * a window exists and are applied later. The main form is special: forms created after it are
 * owned by it, and closing it ends the program.
 */
#include "platform/Forms.h"

#include "platform/win32/WinUtil.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "platform/StdCtrls.h"

namespace {

TApplication TheApplication;
TScreen TheScreen;

RECT WorkAreaOf(HWND Window) {
  MONITORINFO Info{};
  Info.cbSize = sizeof(Info);
  ::GetMonitorInfoW(::MonitorFromWindow(Window, MONITOR_DEFAULTTOPRIMARY), &Info);
  return Info.rcWork;
}

RECT MonitorRectOf(HWND Window) {
  MONITORINFO Info{};
  Info.cbSize = sizeof(Info);
  ::GetMonitorInfoW(::MonitorFromWindow(Window, MONITOR_DEFAULTTOPRIMARY), &Info);
  return Info.rcMonitor;
}

// What a maximised borderless form covers: the bounds it was given, or its monitor.
RECT MaximizedRectOf(HWND Window, const TRect& Bounds) {
  if (Bounds.Width() <= 0 || Bounds.Height() <= 0) return MonitorRectOf(Window);
  return RECT{Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom};
}

// The outermost form of ours that contains Window, or nullptr.
TForm* FormOf(HWND Window) {
  TForm* Found = nullptr;
  // A window that is not ours ends the walk, so a key sent to a foreign innermost window finds no
  // form. GetParent returns the owner of a top-level popup, hence the WS_CHILD test below: without
  // it a key pressed in a dialog would reach the main form that owns it.
  for (HWND W = Window; W; W = ::GetParent(W)) {
    TWinControl* Control = TWinControl::FromHandle(FromHwnd(W));
    if (!Control) break;
    if (auto* Form = dynamic_cast<TForm*>(Control)) Found = Form;
    if (!(::GetWindowLongW(W, GWL_STYLE) & WS_CHILD)) break;
  }
  return Found;
}

// Searches depth first in the order of Controls and tests a control before its children. A hidden
// or disabled control is skipped with everything inside it, so a button on a hidden panel is not
// found.
template <class T>
T* FindControl(TWinControl* Root, bool (*Test)(T*)) {
  for (int I = 0; I < Root->ControlCount(); ++I) {
    TControl* Child = Root->Controls(I);
    if (!Child->Visible() || !Child->Enabled()) continue;
    if (auto* Typed = dynamic_cast<T*>(Child); Typed && Test(Typed)) return Typed;
    if (auto* Windowed = dynamic_cast<TWinControl*>(Child))
      if (T* Found = FindControl<T>(Windowed, Test)) return Found;
  }
  return nullptr;
}

}  // namespace

TApplication* Application = &TheApplication;
TScreen* Screen = &TheScreen;

// --- TForm ------------------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  SetVisibleField(false);
  SetBoundsQuietly(0, 0, 320, 240);
}

TForm::~TForm() { BeforeDestruction(); }

// Runs twice for a form that DestroyForms deletes: first on the whole object, then from the
// destructor. The first run has already hidden the form, so OnHide is not called again.
void TForm::BeforeDestruction() {
  if (Visible()) SetVisibleState(false);
  DestroyHandle();
  DestroyComponents();
  Application->FormDestroyed(this);
}

void TForm::Build() {
  SetComponentState(csLoading, true);
  {
    TCaptionFitLock Lock;
    Design();
  }
  // A form that is not scaled counts as 96 DPI whatever the screen has. At 144 DPI a scaled one
  // grows by 144/96, half as large again. The scaling comes before Loaded and OnCreate, so these
  // see the final sizes.
  const int Dpi = Scaled ? Screen->PixelsPerInch() : 96;
  Resources().Dpi = Dpi;
  if (Dpi != 96)
    ScaleBy(Dpi, 96);
  else
    FitCaptions(true);
  Loaded();
  for (int I = 0; I < ComponentCount(); ++I) Components(I)->Loaded();
  if (OnCreate) OnCreate(this);
}

// ApplyFrameStyle calls this too, for a window that already exists, and takes only the two style
// fields from the result.
void TForm::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "SSForm";
  switch (FBorderStyle) {
    case bsNone: Params.Style = WS_POPUP; break;
    case bsSingle: Params.Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX; break;
    case bsSizeable: Params.Style = WS_OVERLAPPEDWINDOW; break;
    case bsDialog:
      Params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
      Params.ExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
  }
  Params.Style |= WS_CLIPCHILDREN;
  Params.ExStyle |= WS_EX_CONTROLPARENT;
  if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
  // Forms after the main one belong to it, so that they stay above it and leave the taskbar alone.
  if (TForm* Main = Application->MainForm(); Main && Main != this && Main->HandleAllocated())
    Params.WndParent = Main->Handle();
}

void TForm::WindowCreated() {
  // When SetVisibleState first asks for the handle, Visible() is still false. This is for a window
  // made while the form already counts as visible, which would otherwise come up at its normal
  // size.
  if (WindowState() == wsMaximized && Visible())
    ::ShowWindow(ToHwnd(Handle()), SW_SHOWMAXIMIZED);
}

void TForm::WindowDestroyed() {}

void TForm::ApplyFrameStyle() {
  if (!HandleAllocated()) return;
  HWND Window = ToHwnd(Handle());
  TCreateParams Params;
  CreateParams(Params);
  // These bits are the window's present state, not its frame. Without them a change of border
  // would make the system take a visible, disabled or maximised window for one that is not.
  // Topmost is left out of the extended style because only SetWindowPos changes it, and
  // SWP_FRAMECHANGED makes the new frame take effect.
  const LONG Kept = WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE | WS_CHILD;
  const LONG Style = (::GetWindowLongW(Window, GWL_STYLE) & Kept) | LONG(Params.Style);
  ::SetWindowLongW(Window, GWL_STYLE, Style);
  ::SetWindowLongW(Window, GWL_EXSTYLE,
                   (::GetWindowLongW(Window, GWL_EXSTYLE) & ~(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST)) |
                       (Params.ExStyle & ~WS_EX_TOPMOST));
  ::SetWindowPos(Window, FFormStyle == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  ApplyFrameStyle();
}

void TForm::SetFormStyle(TFormStyle Value) {
  if (Value == FFormStyle) return;
  FFormStyle = Value;
  ApplyFrameStyle();
}

void TForm::SetWindowState(TWindowState Value) {
  if (Value == FWindowState) return;
  FWindowState = Value;
  if (HandleAllocated() && Visible()) {
    // Indexed by the state, so the order must match TWindowState: normal, minimised, maximised. A
    // form without a visible window only keeps the state, and SetVisibleState applies it at the
    // next show.
    static const int Commands[] = {SW_RESTORE, SW_MINIMIZE, SW_MAXIMIZE};
    ::ShowWindow(ToHwnd(Handle()), Commands[Value]);
  }
}

void TForm::SetMaximizedBounds(const TRect& Value) {
  FMaximizedBounds = Value;
  // In the other cases storing the bounds is enough: SetVisibleState and WM_GETMINMAXINFO read
  // them when the form is shown or maximised. Only a borderless form already maximised on screen
  // has to be moved here.
  if (!HandleAllocated() || !Visible() || FWindowState != wsMaximized || FBorderStyle != bsNone) return;
  HWND Window = ToHwnd(Handle());
  const RECT Covered = MaximizedRectOf(Window, FMaximizedBounds);
  WINDOWPLACEMENT Placement{};
  Placement.length = sizeof(Placement);
  ::GetWindowPlacement(Window, &Placement);
  Placement.rcNormalPosition = Covered;
  ::SetWindowPlacement(Window, &Placement);
  ::SetWindowPos(Window, nullptr, Covered.left, Covered.top, Covered.right - Covered.left,
                 Covered.bottom - Covered.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm::ClientWidth() { return TWinControl::ClientWidth(); }
int TForm::ClientHeight() { return TWinControl::ClientHeight(); }

// The difference between outer and client size is the frame, and it is kept. A form 336 wide with
// a client width of 320, asked for 400, becomes 336 - 320 + 400 = 416 wide.
void TForm::SetClientWidth(int Value) { SetWidth(Width() - ClientWidth() + Value); }
void TForm::SetClientHeight(int Value) { SetHeight(Height() - ClientHeight() + Value); }

void TForm::SetMinClientSize(int AWidth, int AHeight) {
  FMinClientWidth = std::max(0, AWidth);
  FMinClientHeight = std::max(0, AHeight);
}

TRect TForm::NormalBounds() {
  if (!HandleAllocated()) return Bounds(Left(), Top(), Width(), Height());
  HWND Window = ToHwnd(Handle());
  RECT R;
  if (!::IsZoomed(Window) && !::IsIconic(Window)) {
    ::GetWindowRect(Window, &R);
    return Rect(R.left, R.top, R.right, R.bottom);
  }
  WINDOWPLACEMENT Placement{};
  Placement.length = sizeof(Placement);
  ::GetWindowPlacement(Window, &Placement);
  // The placement counts from the work area's corner, not the screen's.
  const RECT Area = WorkAreaOf(Window);
  R = Placement.rcNormalPosition;
  // With a taskbar 40 pixels high at the top of the screen, a placement at (10, 10) is the screen
  // position (10, 50).
  return Rect(R.left + Area.left, R.top + Area.top, R.right + Area.left, R.bottom + Area.top);
}

void TForm::SetContentSize(int AWidth, int AHeight) {
  // A size of 0 in a direction means that it does not scroll. OnResize is called from here only if
  // the new size moved an offset, as when contents shrink while scrolled to their end.
  FContentWidth = std::max(0, AWidth);
  FContentHeight = std::max(0, AHeight);
  if (UpdateScrollBars() && OnResize) OnResize(this);
}

// Decides which bars are needed, shows or hides them and pulls the offsets into range. Returns
// true only if an offset changed, which tells the caller to lay out the contents again.
bool TForm::UpdateScrollBars() {
  if (!HandleAllocated() || FUpdatingScrollBars) return false;
  // ShowScrollBar changes the client area and so sends WM_SIZE, whose handler calls this method
  // again. The flag makes that inner call return at once.
  FUpdatingScrollBars = true;
  HWND Window = ToHwnd(Handle());
  const int OldLeft = FScrollLeft, OldTop = FScrollTop;
  // Decided on the client area without bars, so that bars shown once do not keep themselves:
  // a bar takes room from the client area, which may need the other bar then.
  const LONG Style = ::GetWindowLongW(Window, GWL_STYLE);
  const int BarWidth = SystemMetricForDpi(SM_CXVSCROLL, Resources().Dpi);
  const int BarHeight = SystemMetricForDpi(SM_CYHSCROLL, Resources().Dpi);
  RECT Client;
  ::GetClientRect(Window, &Client);
  const int BareWidth = Client.right + ((Style & WS_VSCROLL) ? BarWidth : 0);
  const int BareHeight = Client.bottom + ((Style & WS_HSCROLL) ? BarHeight : 0);
  // Contents of 500 x 400 in a bare area of 500 x 390 with bars 17 thick: the height needs the
  // vertical bar, which leaves a width of 483, so the horizontal bar is needed as well.
  bool Horizontal = FContentWidth > BareWidth, Vertical = FContentHeight > BareHeight;
  if (Horizontal && !Vertical) Vertical = FContentHeight > BareHeight - BarHeight;
  if (Vertical && !Horizontal) Horizontal = FContentWidth > BareWidth - BarWidth;
  for (const int Bar : {SB_HORZ, SB_VERT}) {
    const bool Needed = Bar == SB_HORZ ? Horizontal : Vertical;
    const int Content = Bar == SB_HORZ ? FContentWidth : FContentHeight;
    const int Page = Bar == SB_HORZ ? BareWidth - (Vertical ? BarWidth : 0) : BareHeight - (Horizontal ? BarHeight : 0);
    int& Offset = Bar == SB_HORZ ? FScrollLeft : FScrollTop;
    // Contents of 1000 with a page of 400 allow offsets from 0 to 600. A bar that is not needed
    // sets its offset back to 0, so the contents return to their start.
    Offset = Needed ? std::clamp(Offset, 0, std::max(0, Content - Page)) : 0;
    if (Needed != ((Style & (Bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) != 0)) ::ShowScrollBar(Window, Bar, Needed);
    if (!Needed) continue;
    SCROLLINFO Info{};
    Info.cbSize = sizeof(Info);
    Info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The range includes its last value, hence the - 1. The system lets the thumb go to nMax -
    // nPage + 1, for 1000 and 400 that is 999 - 400 + 1 = 600, the same limit as the clamp above.
    Info.nMax = Content - 1;
    Info.nPage = UINT(std::max(1, Page));
    Info.nPos = Offset;
    ::SetScrollInfo(Window, Bar, &Info, TRUE);
  }
  FUpdatingScrollBars = false;
  return FScrollLeft != OldLeft || FScrollTop != OldTop;
}

void TForm::ScrollTo(int Left, int Top) {
  // Only the lower limit is applied here; UpdateScrollBars cuts the offset at the upper one and
  // moves the thumb. OnResize runs even if the offset ends up where it was.
  FScrollLeft = std::max(0, Left);
  FScrollTop = std::max(0, Top);
  UpdateScrollBars();
  if (OnResize) OnResize(this);
}

void TForm::ScrollInView(TControl* Control) {
  if (!Control || !HandleAllocated() || (FContentWidth == 0 && FContentHeight == 0)) return;
  int X = 0, Y = 0;
  // Adds up the positions from the control to the form. They count from the visible corner, with
  // the scroll offset already taken off, which is why the offset is added again for the near edge
  // below.
  for (TControl* C = Control; C && C != this; C = C->Parent()) X += C->Left(), Y += C->Top();
  int Left = FScrollLeft, Top = FScrollTop;
  const int W = ClientWidth(), H = ClientHeight();
  // The far edge first, then the near one, so that a control larger than the area shows its start.
  if (X + Control->Width() > W) Left += X + Control->Width() - W;
  // With a client height of 300 and an offset of 100, a control at 280 that is 40 high ends 20
  // below the area, so the offset becomes 120. One at 50 that is 400 high would ask for 250, but
  // the near edge limits it to 100 + 50 = 150, and its top shows.
  if (Y + Control->Height() > H) Top += Y + Control->Height() - H;
  Left = std::min(Left, FScrollLeft + X);
  Top = std::min(Top, FScrollTop + Y);
  if (Left != FScrollLeft || Top != FScrollTop) ScrollTo(Left, Top);
}

void TForm::Scrolled(int Bar, int Request) {
  SCROLLINFO Info{};
  Info.cbSize = sizeof(Info);
  Info.fMask = SIF_ALL;
  if (!::GetScrollInfo(ToHwnd(Handle()), Bar, &Info)) return;
  // A line is 20 pixels at 96 DPI and 30 at 144. A page is one line short of the visible part, so
  // that a strip of the old contents stays in sight.
  const int Line = ::MulDiv(20, Resources().Dpi, 96), Page = std::max(1, int(Info.nPage) - Line);
  int Pos = Info.nPos;
  switch (Request) {
    case SB_LINEUP: Pos -= Line; break;
    case SB_LINEDOWN: Pos += Line; break;
    case SB_PAGEUP: Pos -= Page; break;
    case SB_PAGEDOWN: Pos += Page; break;
    case SB_TOP: Pos = Info.nMin; break;
    // Past the last valid offset; UpdateScrollBars, reached through ScrollTo, cuts it to the end
    // of the contents.
    case SB_BOTTOM: Pos = Info.nMax; break;
    case SB_THUMBTRACK:
    // Taken from the scroll information because the message itself carries only 16 bits of the
    // position.
    case SB_THUMBPOSITION: Pos = Info.nTrackPos; break;
    default: return;
  }
  if (Bar == SB_HORZ) ScrollTo(Pos, FScrollTop);
  else ScrollTo(FScrollLeft, Pos);
}

void TForm::ScaleSelf(int M, int D) {
  FMinClientWidth = ::MulDiv(FMinClientWidth, M, D);
  FMinClientHeight = ::MulDiv(FMinClientHeight, M, D);
  // Both sizes are read before either is set, so the change of the width cannot influence the
  // height. The client area is scaled and not the outer size: 400 wide going from 96 to 120 DPI
  // becomes 500.
  const int W = ::MulDiv(ClientWidth(), M, D), H = ::MulDiv(ClientHeight(), M, D);
  SetClientWidth(W);
  SetClientHeight(H);
}

void TForm::SetVisible(bool Value) {
  if (Value == Visible()) {
    // Showing a form that is visible already brings it to the front, except for one that is a
    // child of another window.
    if (Value && HandleAllocated() && !(::GetWindowLongW(ToHwnd(Handle()), GWL_STYLE) & WS_CHILD))
      ::SetForegroundWindow(ToHwnd(Handle()));
    return;
  }
  SetVisibleState(Value);
}

// Hiding calls OnHide while the form still counts as visible. Showing creates the window if
// needed, places it, calls OnShow and only then puts it on screen, so what OnShow changes is there
// in the first picture.
void TForm::SetVisibleState(bool Value) {
  if (!Value) {
    if (OnHide) OnHide(this);
    SetVisibleField(false);
    if (HandleAllocated()) ::ShowWindow(ToHwnd(Handle()), SW_HIDE);
    return;
  }
  HWND Window = ToHwnd(Handle());
  const bool Child = (::GetWindowLongW(Window, GWL_STYLE) & WS_CHILD) != 0;
  // Centred once, before the first show, so a place the user gave the form later survives hiding
  // and showing. A width of 320 in a work area from 0 to 1920 gives a left edge of 800.
  if (!FShown && FPosition == poScreenCenter && !Child && FWindowState == wsNormal) {
    const RECT Area = WorkAreaOf(Window);
    SetBounds(Area.left + (Area.right - Area.left - Width()) / 2,
              Area.top + (Area.bottom - Area.top - Height()) / 2, Width(), Height());
  }
  FShown = true;
  SetVisibleField(true);
  if (OnShow) OnShow(this);
  if (!Child && FWindowState == wsMaximized && FBorderStyle == bsNone) {
    // The full-screen form: its normal bounds are the monitor too, so that it covers the screen
    // also where nothing carries out the maximising (Wine on an X server without a window
    // manager keeps the normal geometry).
    WINDOWPLACEMENT Placement{};
    Placement.length = sizeof(Placement);
    ::GetWindowPlacement(Window, &Placement);
    Placement.rcNormalPosition = MaximizedRectOf(Window, FMaximizedBounds);
    // A window not on screen yet stays hidden while its placement is set; the ShowWindow below
    // brings it up.
    Placement.showCmd = ::IsWindowVisible(Window) ? SW_SHOWMAXIMIZED : SW_HIDE;
    ::SetWindowPlacement(Window, &Placement);
  }
  if (Child) {
    // Not ShowWindow: a first show command of the process would be taken from the start-up
    // information and could move the window within its parent.
    ::SetWindowPos(Window, nullptr, 0, 0, 0, 0,
                   SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  int Command = SW_SHOWNORMAL;
  if (FWindowState == wsMaximized) Command = SW_SHOWMAXIMIZED;
  else if (FWindowState == wsMinimized) Command = SW_SHOWMINNOACTIVE;
  ::ShowWindow(Window, Command);
  // The system takes the process's first show command from the start-up information instead of
  // the one given; the form's state wins, so it is asked for again.
  if ((Command == SW_SHOWMAXIMIZED && !::IsZoomed(Window)) ||
      (Command == SW_SHOWMINNOACTIVE && !::IsIconic(Window)) ||
      (Command == SW_SHOWNORMAL && (::IsZoomed(Window) || ::IsIconic(Window))))
    ::ShowWindow(Window, Command);
  if (FWindowState != wsMinimized) FocusFirstControl();
}

void TForm::FocusFirstControl() {
  // A control of the form that has the focus keeps it.
  if (::IsChild(ToHwnd(Handle()), ::GetFocus())) return;
  std::vector<TWinControl*> Stops;
  CollectTabStops(Stops);
  // The first stop in the order CollectTabStops gives. A form without any leaves the focus where
  // it is.
  if (!Stops.empty()) Stops.front()->SetFocus();
}

void TForm::Close() {
  // A modal form only notes the result here. The loop in ShowModal sees it, calls OnClose itself
  // and ends, so OnClose is not called twice for one closing.
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  TCloseAction Action = caHide;
  if (OnClose) OnClose(this, Action);
  if (Action == caNone) return;
  // For the main form each action except caNone ends the program, caMinimize included.
  if (Application->MainForm() == this)
    Application->Terminate();
  else if (Action == caMinimize)
    SetWindowState(wsMinimized);
  else
    Hide();
}

TModalResult TForm::ShowModal() {
  TForm* Main = Application->MainForm();
  HWND Disabled = nullptr;
  // Only the main form is disabled, and only if it is enabled now. A modal form opened from
  // another one finds it disabled, leaves Disabled null, and so does not enable it while the outer
  // form is still open.
  if (Main && Main != this && Main->HandleAllocated() && ::IsWindowEnabled(ToHwnd(Main->Handle()))) {
    Disabled = ToHwnd(Main->Handle());
    ::EnableWindow(Disabled, FALSE);
  }
  FModal = true;
  FModalResult = mrNone;
  Show();
  for (;;) {
    MSG Msg;
    // Zero means WM_QUIT. The form then ends without asking OnClose, and a result that was already
    // chosen is kept.
    if (!::GetMessageW(&Msg, nullptr, 0, 0)) {
      ::PostQuitMessage(int(Msg.wParam));  // leave the quit for the main loop
      if (!FModalResult) FModalResult = mrCancel;
      break;
    }
    TMsg M{FromHwnd(Msg.hwnd), Msg.message, Msg.wParam, Msg.lParam, Msg.time, Msg.pt.x, Msg.pt.y};
    Application->HandleMessage(M);
    if (FModalResult == mrNone) continue;
    TCloseAction Action = caHide;
    if (OnClose) OnClose(this, Action);
    // OnClose refused: the result is cleared, or the loop would ask again after each message, and
    // the form stays open.
    if (Action == caNone) {
      FModalResult = mrNone;
      continue;
    }
    break;
  }
  // Enabled before the form is hidden: the system does not activate a disabled window, so hiding
  // first could bring another program's window to the front.
  if (Disabled) ::EnableWindow(Disabled, TRUE);
  FModal = false;
  Hide();
  if (Disabled) ::SetActiveWindow(Disabled);
  return FModalResult;
}

// Returns true if the key was used. On false HandleMessage sends it on to the focused control as
// usual.
bool TForm::DialogKey(std::uintptr_t Key) {
  switch (Key) {
    case VK_TAB: {
      std::vector<TWinControl*> Stops;
      CollectTabStops(Stops);
      if (Stops.empty()) return true;
      const bool Back = ::GetKeyState(VK_SHIFT) < 0;
      HWND Focus = ::GetFocus();
      // The focus may be in a window inside a stop, so a stop that contains the focused window
      // matches too.
      auto It = std::find_if(Stops.begin(), Stops.end(), [Focus](TWinControl* C) {
        return C->HandleAllocated() && (ToHwnd(C->Handle()) == Focus || ::IsChild(ToHwnd(C->Handle()), Focus));
      });
      std::size_t Index = 0;
      if (It != Stops.end()) {
        const std::size_t Current = std::size_t(It - Stops.begin());
        // Wraps around at both ends. The size is added before 1 is taken off because the index is
        // unsigned: with three stops, going back from 0 gives (0 + 3 - 1) % 3 = 2. If the focus is
        // on no stop, Tab goes to the first and Shift+Tab to the last.
        Index = Back ? (Current + Stops.size() - 1) % Stops.size() : (Current + 1) % Stops.size();
      } else if (Back) {
        Index = Stops.size() - 1;
      }
      Stops[Index]->SetFocus();
      ScrollInView(Stops[Index]);
      return true;
    }
    case VK_RETURN: {
      // A focused button goes before the default one. FindControl passes over hidden and disabled
      // buttons, so Enter cannot press a default button that is disabled.
      TButton* Target = dynamic_cast<TButton*>(TWinControl::FromHandle(FromHwnd(::GetFocus())));
      if (!Target) Target = FindControl<TButton>(this, [](TButton* B) { return B->Default(); });
      if (!Target) return false;
      Target->Click();
      return true;
    }
    case VK_ESCAPE: {
      TButton* Target = FindControl<TButton>(this, [](TButton* B) { return B->Cancel(); });
      if (!Target) return false;
      Target->Click();
      return true;
    }
    default:
      return false;
  }
}

void TForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CLOSE:
      Close();
      Message.Result = 0;
      return;
    case WM_GETMINMAXINFO:
      if (FBorderStyle == bsNone) {
        // A maximised borderless form covers its whole monitor, the taskbar included.
        DefaultHandler(Message);
        auto* Info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
        const RECT Monitor = MonitorRectOf(ToHwnd(Handle()));
        // For a window on a monitor that starts at 1920 and bounds that start at 0, the position
        // given is 0 - 1920 = -1920. The tracking size below is set to the same size so that its
        // default limit does not cut a form that spans monitors.
        const RECT Covered = MaximizedRectOf(ToHwnd(Handle()), FMaximizedBounds);
        // The position is taken relative to the window's monitor; a size other than that
        // monitor's is kept as it is, so the form may span several.
        Info->ptMaxPosition = {Covered.left - Monitor.left, Covered.top - Monitor.top};
        Info->ptMaxSize = {Covered.right - Covered.left, Covered.bottom - Covered.top};
        Info->ptMaxTrackSize = Info->ptMaxSize;
        return;
      }
      if (FMinClientWidth > 0 || FMinClientHeight > 0) {
        DefaultHandler(Message);
        auto* Info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
        // The frame as the window has it now, at its monitor's DPI.
        RECT Outer, Inner;
        ::GetWindowRect(ToHwnd(Handle()), &Outer);
        ::GetClientRect(ToHwnd(Handle()), &Inner);
        // An outer size of 816 x 639 around a client area of 800 x 600 makes a frame of 16 x 39,
        // so a smallest client size of 400 x 300 becomes 416 x 339. Visible scroll bars count as
        // frame here.
        const int FrameWidth = (Outer.right - Outer.left) - Inner.right, FrameHeight = (Outer.bottom - Outer.top) - Inner.bottom;
        LONG MinWidth = FMinClientWidth + FrameWidth, MinHeight = FMinClientHeight + FrameHeight;
        if (FContentWidth > 0 || FContentHeight > 0) {
          // Contents that scroll let the form fit a screen too small for its smallest size.
          const RECT Area = WorkAreaOf(ToHwnd(Handle()));
          MinWidth = std::min(MinWidth, Area.right - Area.left);
          MinHeight = std::min(MinHeight, Area.bottom - Area.top);
        }
        // Raises the system's own smallest size where the form needs more and never lowers it.
        Info->ptMinTrackSize.x = std::max(Info->ptMinTrackSize.x, MinWidth);
        Info->ptMinTrackSize.y = std::max(Info->ptMinTrackSize.y, MinHeight);
        return;
      }
      break;
    case WM_SIZE:
      TWinControl::WndProc(Message);
      // A minimised window has no client area worth a layout, so contents and offsets stay as they
      // were.
      if (Message.WParam == SIZE_MINIMIZED) return;
      // The layout first, which may give the contents another size; then the bars for it.
      if (OnResize) OnResize(this);
      // The second layout is only for an offset that moved. A bar that appears or goes sends a
      // WM_SIZE of its own, and that one lays out the contents for the new area.
      if (UpdateScrollBars() && OnResize) OnResize(this);
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Zero means one of the form's own bars. Otherwise the message comes from a scroll bar
      // control and goes to the base class.
      if (Message.LParam == 0) {
        Scrolled(Message.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(Message.WParam));
        Message.Result = 0;
        return;
      }
      break;
    case WM_MOUSEWHEEL:
      if (FContentHeight > ClientHeight()) {
        const int Notches = GET_WHEEL_DELTA_WPARAM(Message.WParam) / WHEEL_DELTA;
        // Three lines for each notch, and a positive turn scrolls up: two notches at 96 DPI take 2
        // * 3 * 20 = 120 off the offset.
        ScrollTo(FScrollLeft, FScrollTop - Notches * 3 * ::MulDiv(20, Resources().Dpi, 96));
        Message.Result = 0;
        return;
      }
      break;
    case WM_DPICHANGED: {
      // A form over several monitors gets the DPI of the one it covers most, and a size that
      // would take it off the others: it keeps its bounds, and its scale (the primary's, where
      // its text is).
      if (FBorderStyle == bsNone && FWindowState == wsMaximized && FMaximizedBounds.Width() > 0 &&
          FMaximizedBounds.Height() > 0) {
        Message.Result = 0;
        return;
      }
      const int NewDpi = LOWORD(Message.WParam);
      if (Scaled && NewDpi != Resources().Dpi && !(::GetWindowLongW(ToHwnd(Handle()), GWL_STYLE) & WS_CHILD)) {
        const int OldDpi = Resources().Dpi;
        Resources().Dpi = NewDpi;
        // Scales from the DPI the form has now, not from 96, since its controls are already at
        // that size. The system's suggested rectangle is applied afterwards and so decides the
        // final bounds.
        ScaleBy(NewDpi, OldDpi);
        const RECT* Suggested = reinterpret_cast<const RECT*>(Message.LParam);
        ::SetWindowPos(ToHwnd(Handle()), nullptr, Suggested->left, Suggested->top,
                       Suggested->right - Suggested->left, Suggested->bottom - Suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        DpiChanged();
      }
      Message.Result = 0;
      return;
    }
    case WM_ACTIVATE:
      // The default handling gives the focus to the form's own window, so it has to come before
      // the focus is moved on to a control.
      DefaultHandler(Message);
      if (LOWORD(Message.WParam) != WA_INACTIVE && Visible()) FocusFirstControl();
      return;
    case WM_DESTROY:
      // A window destroyed from outside (a preview whose parent went away) ends the program
      // when it is the main form's: nothing is left to show. It is a close all the same, so the
      // close handler runs first (its controls still exist: children go after their parent).
      if (!DestroyingHandle() && Application->MainForm() == this) {
        TCloseAction Action = caHide;
        if (OnClose) OnClose(this, Action);
        Application->Terminate();
      }
      break;
    default:
      break;
  }
  TWinControl::WndProc(Message);
}

// --- TApplication -----------------------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) {
  wchar_t Path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, Path, MAX_PATH);
  std::string Name = Utf8Of(std::wstring(Path));
  // Without a separator find_last_of returns npos, and npos + 1 is 0, which keeps the whole name.
  // C:\Apps\Demo.exe gives the title Demo.
  Name = Name.substr(Name.find_last_of("\\/") + 1);
  FTitle = Name.substr(0, Name.find_last_of('.'));
}

TApplication::~TApplication() {
  DestroyForms();
  if (FHandle) ::DestroyWindow(ToHwnd(FHandle));
}

void TApplication::Initialize() {
  // The system hands the process's start-up show command to the first ShowWindow of the
  // process, whatever that asks for; spent here on the hidden application window, it cannot
  // turn a form's first show (maximised, or a child in a preview) into another.
  ::ShowWindow(ToHwnd(Handle()), SW_HIDE);
}

void TApplication::DestroyForms() {
  // From the last to the first, so forms made after the main form go before it, and with them the
  // windows it owns. The count is read anew each time because destroying a form may remove other
  // components.
  while (ComponentCount() > 0) {
    TComponent* Last = Components(ComponentCount() - 1);
    if (auto* Form = dynamic_cast<TForm*>(Last)) Form->BeforeDestruction();
    RemoveComponent(Last);
    delete Last;
  }
}

void TApplication::FormDestroyed(TForm* Form) {
  // Called from BeforeDestruction, so that MainForm() does not return a form that is gone.
  if (FMainForm == Form) FMainForm = nullptr;
}

namespace {
LRESULT CALLBACK ApplicationWindowProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_CLOSE) {
    // Ends the program through the message loop; the default handling would only destroy this
    // hidden window.
    Application->Terminate();
    return 0;
  }
  return ::DefWindowProcW(Window, Msg, WParam, LParam);
}
}  // namespace

TWindowHandle TApplication::Handle() {
  if (!FHandle) {
    static bool Registered = false;
    if (!Registered) {
      WNDCLASSEXW Class{};
      Class.cbSize = sizeof(Class);
      Class.lpfnWndProc = ApplicationWindowProc;
      Class.hInstance = ::GetModuleHandleW(nullptr);
      Class.lpszClassName = L"SSApplication";
      ::RegisterClassExW(&Class);
      Registered = true;
    }
    FHandle = FromHwnd(::CreateWindowExW(0, L"SSApplication", Wide(FTitle).c_str(),
                                         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                                         0, 0, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                                         nullptr));
  }
  return FHandle;
}

void TApplication::SetTitle(const std::string& Value) {
  FTitle = Value;
  if (FHandle) ::SetWindowTextW(ToHwnd(FHandle), Wide(FTitle).c_str());
}

int TApplication::ShowCommand() const {
  // A command set in the program goes before the one in the start-up information, which counts
  // only if its flag says that it is filled in.
  if (FShowCommand >= 0) return FShowCommand;
  STARTUPINFOW Info{};
  Info.cb = sizeof(Info);
  ::GetStartupInfoW(&Info);
  return (Info.dwFlags & STARTF_USESHOWWINDOW) ? Info.wShowWindow : SW_SHOWNORMAL;
}

void TApplication::Run() {
  // A run that was asked to end while the main form was built shows nothing: the form would
  // only flash.
  if (FMainForm && !FTerminated) {
    const int Command = ShowCommand();
    // Set before Show, so that the form comes up in this state at once. Other commands leave the
    // state the form already has.
    if (Command == SW_SHOWMAXIMIZED) FMainForm->SetWindowState(wsMaximized);
    if (Command == SW_SHOWMINNOACTIVE) FMainForm->SetWindowState(wsMinimized);
    FMainForm->Show();
  }
  MSG Msg;
  // Stops on WM_QUIT and also on an error, which is -1. If Terminate was called before, its quit
  // message is already waiting and ends the loop.
  while (::GetMessageW(&Msg, nullptr, 0, 0) > 0) {
    TMsg M{FromHwnd(Msg.hwnd), Msg.message, Msg.wParam, Msg.lParam, Msg.time, Msg.pt.x, Msg.pt.y};
    HandleMessage(M);
  }
  FTerminated = true;
}

bool TApplication::ProcessMessages() {
  MSG Msg;
  while (::PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    if (Msg.message == WM_QUIT) {
      // The quit message has been taken out of the queue here, so FTerminated is what remains of
      // it; a caller that gets false has to stop its work.
      FTerminated = true;
      return false;
    }
    TMsg M{FromHwnd(Msg.hwnd), Msg.message, Msg.wParam, Msg.lParam, Msg.time, Msg.pt.x, Msg.pt.y};
    HandleMessage(M);
  }
  return !FTerminated;
}

void TApplication::HandleMessage(TMsg& M) {
  bool Handled = false;
  if (OnMessage) {
    try {
      OnMessage(M, Handled);
    } catch (const std::exception& E) {
      HandleException(E);
    }
  }
  if (Handled) return;
  if (M.Message == WM_KEYDOWN &&
      (M.WParam == VK_TAB || M.WParam == VK_RETURN || M.WParam == VK_ESCAPE)) {
    if (TForm* Form = FormOf(ToHwnd(M.Hwnd))) {
      bool Used = false;
      try {
        Used = Form->DialogKey(M.WParam);
      } catch (const std::exception& E) {
        HandleException(E);
        // The key counts as used even though its handler failed, or the control would receive it
        // as well.
        Used = true;
      }
      if (Used) return;
    }
  }
  // Built again from M, since OnMessage got it by reference and may have changed it.
  MSG Msg{ToHwnd(M.Hwnd), M.Message, M.WParam, M.LParam, M.Time, {M.PtX, M.PtY}};
  ::TranslateMessage(&Msg);
  ::DispatchMessageW(&Msg);
}

void TApplication::CancelTerminate() {
  MSG Msg;
  // Takes out a quit message still waiting, which would otherwise end the next loop although
  // FTerminated is false again.
  while (::PeekMessageW(&Msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  FTerminated = false;
}

void TApplication::Terminate() {
  FTerminated = true;
  ::PostQuitMessage(0);
}

int TApplication::ShowMessageBox(const std::string& Text, const std::string& Caption,
                             std::uint32_t Flags) {
  TWindowHandle Owner = 0;
  // Without a visible main form the box gets no owner and stands alone.
  if (FMainForm && FMainForm->HandleAllocated() && FMainForm->Visible()) Owner = FMainForm->Handle();
  return SystemCalls().MessageBoxA(Owner, Text, Caption, Flags);
}

void TApplication::HandleException(const std::exception& E) {
  ShowMessageBox(WithFullStop(E.what()), FTitle, MB_OK | MB_ICONERROR);
}

// --- TScreen ----------------------------------------------------------------------------------

int TScreen::Width() const { return ::GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return ::GetSystemMetrics(SM_CYSCREEN); }

TRect TScreen::WorkAreaFor(const TRect& Bounds) const {
  // A rectangle outside all monitors gets the work area of the nearest one.
  const RECT R{Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom};
  MONITORINFO Info{};
  Info.cbSize = sizeof(Info);
  ::GetMonitorInfoW(::MonitorFromRect(&R, MONITOR_DEFAULTTONEAREST), &Info);
  return Rect(Info.rcWork.left, Info.rcWork.top, Info.rcWork.right, Info.rcWork.bottom);
}

int TScreen::PixelsPerInch() const {
  using TGetDpiForSystem = UINT(WINAPI*)();
  // Looked up at run time, so the program also starts on a system without this function; the
  // screen's device context answers there.
  if (auto GetDpi = SystemFunction<TGetDpiForSystem>("user32.dll", "GetDpiForSystem"))
    return int(GetDpi());
  TScreenDc Dc;
  return ::GetDeviceCaps(Dc.Get(), LOGPIXELSY);
}

TFont TScreen::MessageFont() const {
  NONCLIENTMETRICSW Metrics{};
  Metrics.cbSize = sizeof(Metrics);
  TFont Font;
  // At 96 per inch where the system can tell it so; otherwise the system DPI's height scaled back.
  using TForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  // At a system DPI of 144 a height of -18 scales back to -18 * 96 / 144 = -12. The height stays 0
  // if both calls fail, and the default font is returned then.
  int Height = 0;
  if (auto ForDpi = SystemFunction<TForDpi>("user32.dll", "SystemParametersInfoForDpi");
      ForDpi && ForDpi(SPI_GETNONCLIENTMETRICS, sizeof(Metrics), &Metrics, 0, 96))
    Height = Metrics.lfMessageFont.lfHeight;
  else if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(Metrics), &Metrics, 0))
    Height = ::MulDiv(Metrics.lfMessageFont.lfHeight, 96, PixelsPerInch());
  if (Height == 0 || Metrics.lfMessageFont.lfFaceName[0] == 0) return Font;
  Font.Name = Utf8Of(std::wstring(Metrics.lfMessageFont.lfFaceName));
  // A positive height counts the internal leading too; the design's heights do not.
  Font.Height = Height < 0 ? Height : -std::max(1, ::MulDiv(Height, 4, 5));
  return Font;
}

// --- Error reports ----------------------------------------------------------------------------

std::string WithFullStop(const std::string& Message) {
  if (!Message.empty() && Message.back() == '.') return Message;
  return Message + ".";
}

std::string ApplicationErrorText(const std::string& ClassName, const std::string& Module,
                                 std::uintptr_t Address, const std::string& Message) {
  char Hex[32];
  std::snprintf(Hex, sizeof Hex, "%08X", unsigned(Address));
  // Gives, for example, "Exception EError in module Demo.exe at 00401234." and the message on the
  // next line, ended by a full stop.
  return "Exception " + ClassName + " in module " + Module + " at " + Hex + ".\n" +
         WithFullStop(Message);
}

void ShowApplicationError(const std::exception& E, std::uintptr_t Address) {
  // Stays null if no module holds the address, and the name is then that of the program itself.
  // The reference count is left alone, so the module need not be freed.
  HMODULE Module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(Address), &Module);
  wchar_t Path[MAX_PATH] = {};
  ::GetModuleFileNameW(Module, Path, MAX_PATH);
  std::string Name = Utf8Of(std::wstring(Path));
  Name = Name.substr(Name.find_last_of("\\/") + 1);
  SystemCalls().MessageBoxA(0, ApplicationErrorText(DemangledName(typeid(E).name()), Name, Address,
                                                    E.what()),
                            "Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
