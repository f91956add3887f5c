#include "platform/ExtCtrls.h"

#include <algorithm>
#include <chrono>
#include <tuple>

#include "graphics/Transitions.h"
#include "platform/Forms.h"
#include "platform/win32/WinUtil.h"

#include <mmsystem.h>

// --- TPanel -----------------------------------------------------------------------------------

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) { SetBoundsQuietly(0, 0, 185, 41); }

void TPanel::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "SSPanel";
  Params.Style = WS_CLIPCHILDREN | (FBorderStyle == pbSingle ? WS_BORDER : 0);
  // Lets Tab navigation step into the panel's children.
  Params.ExStyle = WS_EX_CONTROLPARENT;
}

// --- TTimer -----------------------------------------------------------------------------------

// A message-only window that receives the ticks.
struct TTimer::TWindow {
  explicit TWindow(TTimer* Owner) {
    static const bool Registered = [] {
      WNDCLASSEXW Class{};
      Class.cbSize = sizeof(Class);
      Class.lpfnWndProc = Proc;
      Class.hInstance = ::GetModuleHandleW(nullptr);
      Class.lpszClassName = L"SSTimer";
      return ::RegisterClassExW(&Class) != 0;
    }();
    (void)Registered;
    Window = ::CreateWindowExW(0, L"SSTimer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Owner));
  }
  ~TWindow() { ::DestroyWindow(Window); }
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  static LRESULT CALLBACK Proc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_TIMER) {
      auto* Timer = reinterpret_cast<TTimer*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
      if (Timer && Timer->OnTimer) {
        try {
          Timer->OnTimer(Timer);
        } catch (const std::exception& E) {
          Application->HandleException(E);
        }
      }
      return 0;
    }
    return ::DefWindowProcW(Window, Msg, WParam, LParam);
  }

  HWND Window = nullptr;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

// Defined here, where TWindow is complete, because destroying FWindow needs the full type.
TTimer::~TTimer() = default;

// The setters return early when a value equals the current one, so a timer whose initial values
// already mean "running" gets its start from this call.
void TTimer::Loaded() {
  TComponent::Loaded();
  Update();
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Update();
}

void TTimer::SetInterval(std::uint32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  Update();
}

// Stops the running timer and starts it afresh, so a new interval counts from now: changing 1000
// to 200 after 900 ms gives the next tick about 200 ms later. Disabled or with interval 0 it stays
// stopped. The window is made on the first start and then kept for later ones.
void TTimer::Update() {
  if (FWindow) ::KillTimer(FWindow->Window, 1);
  if (!FEnabled || FInterval == 0) return;
  if (!FWindow) FWindow = std::make_unique<TWindow>(this);
  ::SetTimer(FWindow->Window, 1, FInterval, nullptr);
}

// --- Presenting composed frames ----------------------------------------------------------------

namespace {

// Copies a frame of 32-bit pixels (0xAARRGGBB, which is the DIB's blue-green-red-x byte order)
// to the device context with its top-left corner at (X, Y).
void Present(HDC Dc, const TBitmap& Frame, int X = 0, int Y = 0) {
  // GDI reads all rows in one run from ScanLine(0), so the bitmap must keep them contiguous with
  // the top row first. An empty frame has no row to point at.
  if (Frame.Empty()) return;
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
  Info.bmiHeader.biWidth = Frame.Width();
  Info.bmiHeader.biHeight = -Frame.Height();  // top-down
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  ::SetDIBitsToDevice(Dc, X, Y, DWORD(Frame.Width()), DWORD(Frame.Height()), 0, 0, 0,
                      UINT(Frame.Height()), Frame.ScanLine(0), &Info, DIB_RGB_COLORS);
}

// WM_PAINT with a frame: the whole client area is covered, so no background is erased.
bool PaintFrame(TWinControl& Control, TMessage& Message, const TBitmap& Frame) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      // A nonzero result tells Windows that the background is dealt with, which avoids a flash
      // before the frame is drawn.
      Message.Result = 1;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT Paint;
      // BeginPaint validates the update region, so it has to run even when the frame is empty;
      // otherwise Windows would keep sending WM_PAINT.
      HDC Dc = ::BeginPaint(ToHwnd(Control.Handle()), &Paint);
      Present(Dc, Frame);
      ::EndPaint(ToHwnd(Control.Handle()), &Paint);
      Message.Result = 0;
      return true;
    }
    default:
      return false;
  }
}

// WM_PAINT of a control split into views: each view's frame at its place, black where no view
// lies (no monitor shows that part of the virtual screen).
template <class TFrameOf>
bool PaintViews(TWinControl& Control, TMessage& Message, const std::vector<TRect>& Rects,
                TFrameOf FrameOf) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      Message.Result = 1;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT Paint;
      HWND Window = ToHwnd(Control.Handle());
      HDC Dc = ::BeginPaint(Window, &Paint);
      // The views are cut out of the clip region, so the black fill reaches only the gaps and does
      // not flicker under the pictures. With views at 0 to 100 and 150 to 250 across, only the
      // strip from 100 to 150 turns black. RestoreDC must bring the clip back before the frames
      // are copied, or none of them would show.
      const int Saved = ::SaveDC(Dc);
      for (const TRect& R : Rects) ::ExcludeClipRect(Dc, R.Left, R.Top, R.Right, R.Bottom);
      RECT Client;
      ::GetClientRect(Window, &Client);
      ::FillRect(Dc, &Client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
      ::RestoreDC(Dc, Saved);
      for (std::size_t I = 0; I < Rects.size(); ++I)
        Present(Dc, FrameOf(I), Rects[I].Left, Rects[I].Top);
      ::EndPaint(Window, &Paint);
      Message.Result = 0;
      return true;
    }
    default:
      return false;
  }
}

// Only marks the client area as stale; the painting follows with the next WM_PAINT, so several
// calls in a row can end in one paint.
void Repaint(TWinControl& Control) {
  if (Control.HandleAllocated()) ::InvalidateRect(ToHwnd(Control.Handle()), nullptr, FALSE);
}

}  // namespace

// --- TGradientBackground ----------------------------------------------------------------------

TGradientBackground::TGradientBackground(TComponent* AOwner) : TWinControl(AOwner) {
  SetBoundsQuietly(0, 0, 100, 100);
}

void TGradientBackground::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "SSBackground";
  Params.Style = 0;
}

// The raised version makes FFrame stale, and WM_PAINT composes it again, so several changes before
// a paint cost one composition.
void TGradientBackground::Changed() {
  ++FVersion;
  Repaint(*this);
  // The views above compose this background into their frames.
  if (Parent() && Parent()->HandleAllocated())
    ::RedrawWindow(ToHwnd(Parent()->Handle()), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TGradientBackground::SetGradientColorStart(TColor Value) {
  if (Value == FBackground.GradientColorStart) return;
  FBackground.GradientColorStart = Value;
  Changed();
}

void TGradientBackground::SetGradientColorStop(TColor Value) {
  if (Value == FBackground.GradientColorStop) return;
  FBackground.GradientColorStop = Value;
  Changed();
}

void TGradientBackground::SetShowTexture(bool Value) {
  if (Value == FBackground.ShowTexture) return;
  FBackground.ShowTexture = Value;
  Changed();
}

// Textures are not compared with the current one, so setting the same picture again still counts
// as a change.
void TGradientBackground::SetTexture(const TGraphic& Picture) {
  FBackground.SetTexture(Picture);
  Changed();
}

void TGradientBackground::SetViewRects(const std::vector<TRect>& Rects) {
  if (Rects == FViewRects) return;
  FViewRects = Rects;
  // Painting by views does not use this bitmap, so its memory is released; WM_PAINT composes it
  // again once the list of views is empty.
  FFrame = TBitmap();
  Changed();
}

void TGradientBackground::WndProc(TMessage& Message) {
  if (!FViewRects.empty()) {
    // Painted only where nothing covers it, so each view is made for the paint and let go.
    TBitmap Scratch;
    // PaintViews copies each frame out before it asks for the next, so one bitmap serves all
    // views. The returned reference holds only until the next call.
    auto FrameOf = [&](std::size_t I) -> const TBitmap& {
      Scratch.SetSize(FViewRects[I].Width(), FViewRects[I].Height());
      FBackground.Paint(Scratch);
      return Scratch;
    };
    if (!PaintViews(*this, Message, FViewRects, FrameOf)) TWinControl::WndProc(Message);
    return;
  }
  if (Message.Msg == WM_PAINT) {
    // A paint that merely uncovers the control finds version and size unchanged and copies the
    // cached frame.
    if (FFrameVersion != FVersion || FFrame.Width() != Width() || FFrame.Height() != Height()) {
      FFrame.SetSize(std::max(0, Width()), std::max(0, Height()));
      FBackground.Paint(FFrame);
      FFrameVersion = FVersion;
    }
  }
  if (!PaintFrame(*this, Message, FFrame)) TWinControl::WndProc(Message);
}

// --- TImage -----------------------------------------------------------------------------------

std::function<std::uint64_t()> TImage::FadeClock;

namespace {

// The performance counter in milliseconds: the system tick is 10-16 ms long, so a clock of
// ticks would move a picture by one step on some frames and by two on others.
std::uint64_t FadeNow() {
  if (TImage::FadeClock) return TImage::FadeClock();
  return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}

// The display's refresh rate where the driver tells it (0 or 1 mean it does not).
int RefreshRate() {
  HDC Screen = ::GetDC(nullptr);
  const int Hz = Screen ? ::GetDeviceCaps(Screen, VREFRESH) : 0;
  if (Screen) ::ReleaseDC(nullptr, Screen);
  return Hz;
}

}  // namespace

struct TImage::TViewPart {
  TRect Rect;
  TPictureView View;
  TBitmap Frame;
  const TBitmap* Shown = &Frame;  // Frame, or the view's image when that covers the view
  std::uint64_t FrameView = ~std::uint64_t(0), FrameBackground = ~std::uint64_t(0);
  int FrameWidth = -1, FrameHeight = -1;
  TFrameFade Fade;
  bool HasPicture = false;
  // Pan and zoom: the way of the picture shown, from when it came, and its frame of a moment.
  int Number = 0;
  TMotionPath Path;
  std::uint64_t MotionStart = 0;
  TBitmap Moved;
  long long MovedAt = -1;
  std::uint64_t MovedStamp = 0;
  std::tuple<std::uint64_t, std::uint64_t, int, int> MovedFrom;  // the still frame it was made of
  // The caption of the picture shown, drawn for the view's size, and the next picture's.
  std::string Caption, NextCaption;
  TCaptionImage CaptionImage;
  int CaptionW = -1, CaptionH = -1;
};

TImage::TImage(TComponent* AOwner) : TWinControl(AOwner) {
  // One view exists from the start and SetViewRects keeps at least one, so index 0 is valid.
  FViews.push_back(std::make_unique<TViewPart>());
  SetBoundsQuietly(0, 0, 105, 105);
  FFadeTimer = new TTimer(this);
  FFadeTimer->SetEnabled(false);
  FFadeTimer->OnTimer = [this](TObject*) { FadeTick(); };
}

TImage::~TImage() {
  if (FFineTimer) ::timeEndPeriod(1);
}

void TImage::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "SSImage";
  Params.Style = 0;
}

// Brings the view's rectangle and size up to date before handing it out, so callers should reach a
// view through here rather than through FViews. A bad index throws from at(); a negative one
// becomes a huge unsigned number and throws too.
TImage::TViewPart& TImage::Part(int Index) {
  TViewPart& P = *FViews.at(std::size_t(Index));
  if (FWholeControl) P.Rect = Bounds(0, 0, std::max(0, Width()), std::max(0, Height()));
  P.View.SetViewSize(P.Rect.Width(), P.Rect.Height());
  return P;
}

TRect TImage::ViewRect(int Index) const {
  if (FWholeControl) return Bounds(0, 0, std::max(0, Width()), std::max(0, Height()));
  return FViews.at(std::size_t(Index))->Rect;
}

void TImage::SetViewRects(const std::vector<TRect>& Rects) {
  // An empty list means one view that follows the control's size. Must be set before the calls of
  // Part below, which read it. Views that remain keep their pictures by index: going from three
  // rectangles to two drops the last view.
  FWholeControl = Rects.empty();
  const std::size_t Count = FWholeControl ? 1 : Rects.size();
  while (FViews.size() > Count) FViews.pop_back();
  while (FViews.size() < Count) {
    FViews.push_back(std::make_unique<TViewPart>());
    FViews.back()->View.SetSizeMode(FSizeMode);
  }
  for (std::size_t I = 0; I < Count; ++I) {
    if (!FWholeControl) FViews[I]->Rect = Rects[I];
    Part(int(I));
  }
  Repaint(*this);
}

void TImage::BoundsChanged() {
  TWinControl::BoundsChanged();
  // Called for its side effect, which is to pass the new size on to the view.
  for (int I = 0; I < ViewCount(); ++I) Part(I);
  Repaint(*this);
}

void TImage::SetSizeMode(TSizeMode Value) {
  FSizeMode = Value;
  for (auto& P : FViews) P->View.SetSizeMode(Value);
  Repaint(*this);
}

void TImage::ShowPicture(const TGraphic& Picture) {
  for (int I = 0; I < ViewCount(); ++I) ShowPicture(I, Picture);
}

void TImage::PresentAnimation(int Index, std::unique_ptr<TAnimation> Animation, TPreparedView Prepared,
                              std::int64_t StartMs) {
  BeginChange(Index);
  Part(Index).View.PresentAnimation(std::move(Animation), std::move(Prepared), StartMs);
  EndChange(Index);
}

void TImage::Animate(std::int64_t ElapsedMs) {
  bool Changed = false;
  for (int Index = 0; Index < ViewCount(); ++Index) {
    // An animation fades in on its first frame; it moves once the fade is over.
    if (Part(Index).Fade.Active()) continue;
    // The compound assignment calls Animate even when Changed is already true, so one view's
    // change does not hold up the others.
    Changed |= Part(Index).View.Animate(ElapsedMs);
  }
  if (Changed) Repaint(*this);
}

// Finds the earliest due time among the views, where a negative value means that nothing is due:
// 40, -1 and 25 give 25, and -1 alone gives -1.
std::int64_t TImage::NextFrameDueMs() {
  std::int64_t Due = -1;
  for (int Index = 0; Index < ViewCount(); ++Index) {
    const std::int64_t D = Part(Index).View.NextFrameDueMs();
    if (D >= 0 && (Due < 0 || D < Due)) Due = D;
  }
  return Due;
}

void TImage::BeginChange(int Index) {
  TViewPart& P = Part(Index);
  // A view's first picture is there when the window first shows; later ones come in over what
  // was on screen at the change.
  if (P.HasPicture && FFadeMs > 0)
    P.Fade.Start(Shown(Index), FrameMoment(), FFadeMs, TransitionForChange(FTransition, std::uint64_t(P.Number)), FSide);
  P.Path = MotionPathFor(FMotion, std::uint32_t(P.Number));
  P.MotionStart = FrameMoment();
  P.MovedAt = -1;
  P.Caption = std::move(P.NextCaption);
  P.NextCaption.clear();
  P.CaptionW = P.CaptionH = -1;
}

void TImage::SetShow(TTransition Transition, TSide Side, TMotion Motion, int MotionSpanMs,
                     TCaptionPlace CaptionPlace) {
  FCaptionPlace = CaptionPlace;
  FTransition = Transition;
  FSide = Side;
  FMotion = Motion;
  FMotionSpanMs = std::max(1, MotionSpanMs);
}

void TImage::SetPictureNumber(int Index, int Number, std::string Caption) {
  TViewPart& P = Part(Index);
  P.Number = Number;
  P.NextCaption = std::move(Caption);
}

const TBitmap& TImage::MovingFrame(int Index, std::uint64_t& Stamp) {
  const TBitmap& Still = Frame(Index);
  TViewPart& P = *FViews.at(std::size_t(Index));
  Stamp = 0;
  const bool Moving = FMotion != TMotion::Off;
  if ((!Moving && P.Caption.empty()) || Still.Empty()) return Still;
  if (!P.Caption.empty() && (P.CaptionW != Still.Width() || P.CaptionH != Still.Height())) {
    P.CaptionImage = DrawCaption(P.Caption, Still.Width(), Still.Height(), FCaptionPlace);
    P.CaptionW = Still.Width(), P.CaptionH = Still.Height();
    P.MovedAt = -1;
  }
  const std::uint64_t Now = FrameMoment();
  const long long Elapsed = !Moving ? 0 : Now >= P.MotionStart ? (long long)(Now - P.MotionStart) : 0;
  const auto From = std::make_tuple(P.FrameView, P.FrameBackground, P.FrameWidth, P.FrameHeight);
  // The frame of a timer's tick serves its paint too: a moment is remade once it is half a
  // frame's time old.
  if ((Moving && (P.MovedAt < 0 || Elapsed < P.MovedAt || Elapsed - P.MovedAt >= FadeFrameInterval(0) / 2)) ||
      (!Moving && P.MovedAt != 0) || From != P.MovedFrom) {
    if (Moving)
      DrawMotionFrame(Still, MotionSourceRect(P.Path, Still.Width(), Still.Height(), double(Elapsed) / FMotionSpanMs),
                      P.Moved);
    else
      P.Moved = Still;
    if (!P.Caption.empty()) OverlayCaption(P.Moved, P.CaptionImage);
    P.MovedAt = Elapsed;
    P.MovedFrom = From;
    ++P.MovedStamp;
  }
  Stamp = P.MovedStamp;
  return P.Moved;
}

void TImage::EndChange(int Index) {
  TViewPart& P = Part(Index);
  P.HasPicture = true;
  if (P.Fade.Active() || FMotion != TMotion::Off) {
    // Made now, so that the fade's time is not spent composing at its first frame.
    Frame(Index);
    FFadeTimer->SetInterval(std::uint32_t(FadeFrameInterval(RefreshRate())));
    RunFrameTimer(true);
  }
  Repaint(*this);
}

void TImage::ShowPicture(int Index, const TGraphic& Picture) {
  BeginChange(Index);
  Part(Index).View.ShowPicture(Picture);
  EndChange(Index);
}

void TImage::Present(TPreparedView Prepared) { Present(0, std::move(Prepared)); }

void TImage::Present(int Index, TPreparedView Prepared) {
  BeginChange(Index);
  Part(Index).View.Present(std::move(Prepared));
  EndChange(Index);
}

TPictureView& TImage::View(int Index) { return Part(Index).View; }

// Returns the view's finished frame without any fade, composing only if the picture, the
// background or the size has changed. Shown may point into the view itself, so it is to be read
// only after this check has refreshed it, and the reference should not be kept across a change.
const TBitmap& TImage::Frame(int Index) {
  TViewPart& P = Part(Index);
  const std::uint64_t BackgroundVersion = Underneath ? Underneath->Version() : 0;
  if (P.FrameView != P.View.Version() || P.FrameBackground != BackgroundVersion ||
      P.FrameWidth != P.Rect.Width() || P.FrameHeight != P.Rect.Height()) {
    static const TBackground Plain;
    P.Shown = &FrameToShow(P.Frame, Underneath ? Underneath->Background() : Plain, P.View);
    P.FrameView = P.View.Version();
    P.FrameBackground = BackgroundVersion;
    P.FrameWidth = P.Rect.Width();
    P.FrameHeight = P.Rect.Height();
  }
  return *P.Shown;
}

bool TImage::Fading() const {
  return std::any_of(FViews.begin(), FViews.end(), [](const auto& P) { return P->Fade.Active(); });
}

const TBitmap& TImage::Shown(int Index) {
  std::uint64_t Stamp = 0;
  const TBitmap& Target = MovingFrame(Index, Stamp);
  TFrameFade& Fade = FViews.at(std::size_t(Index))->Fade;
  return Fade.Active() ? Fade.FrameAt(Target, FrameMoment(), Stamp) : Target;
}

void TImage::FadeTick() {
  // The frames of this moment, painted at once; a late tick skips the moments it missed, and the
  // first one at or past a fade's end shows the new frame and ends that fade. The paint shows
  // the frames made here, of the tick's moment, rather than making them again a moment later.
  FTickMs = FadeNow();
  FInTick = true;
  for (int I = 0; I < ViewCount(); ++I) Shown(I);
  if (!Fading() && FMotion == TMotion::Off) RunFrameTimer(false);
  if (HandleAllocated()) {
    ::InvalidateRect(ToHwnd(Handle()), nullptr, FALSE);
    ::UpdateWindow(ToHwnd(Handle()));
  }
  FInTick = false;
}

std::uint64_t TImage::FrameMoment() const { return FInTick ? FTickMs : FadeNow(); }

void TImage::RunFrameTimer(bool Run) {
  FFadeTimer->SetEnabled(Run);
  // Without a 1 ms timer period the system rounds the frame timer up to its own tick, which
  // halves the frame rate; asked for while frames are timed, and given back after.
  if (Run != FFineTimer) {
    if (Run) ::timeBeginPeriod(1);
    else ::timeEndPeriod(1);
    FFineTimer = Run;
  }
}

void TImage::StopFade() {
  for (auto& P : FViews) P->Fade.Stop();
  RunFrameTimer(false);
  Repaint(*this);
}

void TImage::WndProc(TMessage& Message) {
  // Filled only for WM_PAINT, the one message for which PaintViews reads it. Positions match view
  // indexes, which is how FrameOf finds the right view.
  std::vector<TRect> Rects;
  if (Message.Msg == WM_PAINT)
    for (int I = 0; I < ViewCount(); ++I) Rects.push_back(ViewRect(I));
  auto FrameOf = [this](std::size_t I) -> const TBitmap& { return Shown(int(I)); };
  if (!PaintViews(*this, Message, Rects, FrameOf)) TWinControl::WndProc(Message);
}
