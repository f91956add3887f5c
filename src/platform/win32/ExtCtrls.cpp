#include "platform/ExtCtrls.h"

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
