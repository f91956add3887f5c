#include "platform/ExtCtrls.h"

#include <algorithm>

#include "platform/Forms.h"
#include "platform/win32/WinUtil.h"

// --- TPanel -----------------------------------------------------------------------------------

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) { SetBoundsQuietly(0, 0, 185, 41); }

void TPanel::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "SSPanel";
  Params.Style = WS_CLIPCHILDREN | (FBorderStyle == pbSingle ? WS_BORDER : 0);
  Params.ExStyle = WS_EX_CONTROLPARENT;
}

// --- TTimer -----------------------------------------------------------------------------------

// A message-only window that receives the ticks.
struct TTimer::TWindow {
  explicit TWindow(TTimer* Owner) {
    static const bool Registered = [] {
      WNDCLASSEXA Class{};
      Class.cbSize = sizeof(Class);
      Class.lpfnWndProc = Proc;
      Class.hInstance = ::GetModuleHandleA(nullptr);
      Class.lpszClassName = "SSTimer";
      return ::RegisterClassExA(&Class) != 0;
    }();
    (void)Registered;
    Window = ::CreateWindowExA(0, "SSTimer", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               ::GetModuleHandleA(nullptr), nullptr);
    ::SetWindowLongPtrA(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Owner));
  }
  ~TWindow() { ::DestroyWindow(Window); }
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  static LRESULT CALLBACK Proc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_TIMER) {
      auto* Timer = reinterpret_cast<TTimer*>(::GetWindowLongPtrA(Window, GWLP_USERDATA));
      if (Timer && Timer->OnTimer) {
        try {
          Timer->OnTimer(Timer);
        } catch (const std::exception& E) {
          Application->HandleException(E);
        }
      }
      return 0;
    }
    return ::DefWindowProcA(Window, Msg, WParam, LParam);
  }

  HWND Window = nullptr;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() = default;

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

void TTimer::Update() {
  if (FWindow) ::KillTimer(FWindow->Window, 1);
  if (!FEnabled || FInterval == 0) return;
  if (!FWindow) FWindow = std::make_unique<TWindow>(this);
  ::SetTimer(FWindow->Window, 1, FInterval, nullptr);
}

// --- Presenting composed frames ----------------------------------------------------------------

namespace {

// Copies a frame of 32-bit pixels (0xAARRGGBB, which is the DIB's blue-green-red-x byte order)
// to the device context at its origin.
void Present(HDC Dc, const TBitmap& Frame) {
  if (Frame.Empty()) return;
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
  Info.bmiHeader.biWidth = Frame.Width();
  Info.bmiHeader.biHeight = -Frame.Height();  // top-down
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  ::SetDIBitsToDevice(Dc, 0, 0, DWORD(Frame.Width()), DWORD(Frame.Height()), 0, 0, 0,
                      UINT(Frame.Height()), Frame.ScanLine(0), &Info, DIB_RGB_COLORS);
}

// WM_PAINT with a frame: the whole client area is covered, so no background is erased.
bool PaintFrame(TWinControl& Control, TMessage& Message, const TBitmap& Frame) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      Message.Result = 1;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT Paint;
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

void TGradientBackground::SetTexture(const TGraphic& Picture) {
  FBackground.SetTexture(Picture);
  Changed();
}

void TGradientBackground::WndProc(TMessage& Message) {
  if (Message.Msg == WM_PAINT) {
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

// GetTickCount carried into 64 bits, so that a fade across its wrap after 49 days runs on.
std::uint64_t FadeNow() {
  if (TImage::FadeClock) return TImage::FadeClock();
  static std::uint32_t Last = ::GetTickCount();
  static std::uint64_t Total = 0;
  const std::uint32_t Now = ::GetTickCount();
  Total += std::uint32_t(Now - Last);
  Last = Now;
  return Total;
}

// The display's refresh rate where the driver tells it (0 or 1 mean it does not).
int RefreshRate() {
  HDC Screen = ::GetDC(nullptr);
  const int Hz = Screen ? ::GetDeviceCaps(Screen, VREFRESH) : 0;
  if (Screen) ::ReleaseDC(nullptr, Screen);
  return Hz;
}

}  // namespace

TImage::TImage(TComponent* AOwner) : TWinControl(AOwner) {
  SetBoundsQuietly(0, 0, 105, 105);
  FFadeTimer = new TTimer(this);
  FFadeTimer->SetEnabled(false);
  FFadeTimer->OnTimer = [this](TObject*) { FadeTick(); };
}

void TImage::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "SSImage";
  Params.Style = 0;
}

void TImage::BoundsChanged() {
  TWinControl::BoundsChanged();
  FView.SetViewSize(Width(), Height());
  Repaint(*this);
}

void TImage::SetSizeMode(TSizeMode Value) {
  FView.SetSizeMode(Value);
  Repaint(*this);
}

void TImage::ShowPicture(const TGraphic& Picture) {
  // The first picture is there when the window first shows; later ones blend in.
  if (FHasPicture && FFadeMs > 0) FFade.Start(FFade.Active() ? Shown() : Frame(), FadeNow(), FFadeMs);
  FView.ShowPicture(Picture);
  FHasPicture = true;
  if (FFade.Active()) {
    // Made now, so that the fade's time is not spent composing at its first frame.
    Frame();
    FFadeTimer->SetInterval(std::uint32_t(FadeFrameInterval(RefreshRate())));
    FFadeTimer->SetEnabled(true);
  }
  Repaint(*this);
}

const TBitmap& TImage::Shown() {
  const TBitmap& Target = Frame();
  return FFade.Active() ? FFade.FrameAt(Target, FadeNow()) : Target;
}

void TImage::FadeTick() {
  // The frame of this moment, painted at once; a late tick skips the moments it missed, and the
  // first one at or past the end shows the new frame and ends the fade.
  Shown();
  if (!FFade.Active()) FFadeTimer->SetEnabled(false);
  if (HandleAllocated()) {
    ::InvalidateRect(ToHwnd(Handle()), nullptr, FALSE);
    ::UpdateWindow(ToHwnd(Handle()));
  }
}

void TImage::StopFade() {
  FFade.Stop();
  FFadeTimer->SetEnabled(false);
  Repaint(*this);
}

const TBitmap& TImage::Frame() {
  FView.SetViewSize(Width(), Height());
  const std::uint64_t BackgroundVersion = Underneath ? Underneath->Version() : 0;
  if (FFrameView != FView.Version() || FFrameBackground != BackgroundVersion ||
      FFrameWidth != Width() || FFrameHeight != Height()) {
    static const TBackground Plain;
    ComposeFrame(FFrame, Underneath ? Underneath->Background() : Plain, FView);
    FFrameView = FView.Version();
    FFrameBackground = BackgroundVersion;
    FFrameWidth = Width();
    FFrameHeight = Height();
  }
  return FFrame;
}

void TImage::WndProc(TMessage& Message) {
  if (!PaintFrame(*this, Message, Message.Msg == WM_PAINT ? Shown() : FFrame)) TWinControl::WndProc(Message);
}
