#include <windows.h>
#include <commctrl.h>

#include "platform/ComCtrls.h"
#include "platform/win32/WinUtil.h"

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) { SetBoundsQuietly(0, 0, 150, 17); }

void TProgressBar::CreateParams(TCreateParams& Params) {
  Params.WindowClass = PROGRESS_CLASSA;
  Params.SystemClass = true;
  Params.Style = PBS_SMOOTH;
}

void TProgressBar::WindowCreated() {
  ::SendMessageW(ToHwnd(Handle()), PBM_SETRANGE32, 0, FMax);
  ::SendMessageW(ToHwnd(Handle()), PBM_SETPOS, WPARAM(FPosition), 0);
}

void TProgressBar::SetMax(int Value) {
  FMax = Value;
  if (HandleAllocated()) ::SendMessageW(ToHwnd(Handle()), PBM_SETRANGE32, 0, FMax);
}

void TProgressBar::SetPosition(int Value) {
  FPosition = Value;
  if (HandleAllocated()) ::SendMessageW(ToHwnd(Handle()), PBM_SETPOS, WPARAM(FPosition), 0);
}
