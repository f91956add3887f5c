#include "platform/Spin.h"

#include "platform/win32/WinUtil.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>


// Takes leading spaces, one sign and then digits only; a trailing space or a missing digit fails.
// Value is left untouched on failure.
bool ParseWholeNumber(const std::string& Text, int& Value) {
  std::size_t I = 0;
  while (I < Text.size() && Text[I] == ' ') ++I;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) Negative = Text[I++] == '-';
  if (I == Text.size()) return false;
  long long Number = 0;
  for (; I < Text.size(); ++I) {
    if (Text[I] < '0' || Text[I] > '9') return false;
    Number = Number * 10 + (Text[I] - '0');
    // Lets 2147483648 through, since with a minus sign it is INT_MIN, and stops longer input
    // before Number can overflow.
    if (Number > 1LL + INT_MAX) return false;
  }
  if (Negative) Number = -Number;
  if (Number < INT_MIN || Number > INT_MAX) return false;
  Value = int(Number);
  return true;
}

TSpinEdit::TSpinEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetBoundsQuietly(0, 0, 121, 22);
  SetColor(clWindow);
}

TSpinEdit::~TSpinEdit() {
  // The arrows are a child of the edit's parent and may already have been destroyed with it.
  if (FUpDown && ::IsWindow(ToHwnd(FUpDown))) ::DestroyWindow(ToHwnd(FUpDown));
}

int TSpinEdit::Clamp(int V) const { return std::max(MinValue, std::min(MaxValue, V)); }

void TSpinEdit::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "EDIT";
  Params.SystemClass = true;
  Params.Style = WS_TABSTOP | ES_AUTOHSCROLL;
  Params.ExStyle = WS_EX_CLIENTEDGE;
}

void TSpinEdit::WindowCreated() {
  HWND Edit = ToHwnd(Handle());
  FSetting = true;
  ::SetWindowTextW(Edit, Wide(std::to_string(FValue)).c_str());
  HWND UpDown = ::CreateWindowExW(
      0, UPDOWN_CLASSW, L"",
      WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
      0, 0, 0, 0, ::GetParent(Edit), nullptr, ::GetModuleHandleW(nullptr), nullptr);
  FUpDown = FromHwnd(UpDown);
  // The arrows report to the box's container, which passes them on to this control.
  ::SetPropW(UpDown, L"SSControl", this);
  ::SendMessageW(UpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Edit), 0);
  ::SendMessageW(UpDown, UDM_SETRANGE32, WPARAM(MinValue), LPARAM(MaxValue));
  ::SendMessageW(UpDown, UDM_SETPOS32, 0, LPARAM(FValue));
  FSetting = false;
  UDACCEL Accel{0, UINT(std::max(1, Increment))};
  ::SendMessageW(UpDown, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&Accel));
  if (!Visible()) ::ShowWindow(UpDown, SW_HIDE);
  // Taking the buddy narrowed the box by the arrows' width; the arrows cover its right border.
  RECT Arrows, Box;
  ::GetWindowRect(UpDown, &Arrows);
  ::GetWindowRect(Edit, &Box);
  FArrowsWidth = int(Arrows.right - Arrows.left);
  FArrowsOffset = int(Arrows.left - Box.right);
  SetBoundsQuietly(Left(), Top(), Width() + FArrowsWidth, Height());
}

void TSpinEdit::BoundsChanged() {
  if (!FUpDown || !HandleAllocated()) {
    TWinControl::BoundsChanged();
    return;
  }
  // Placed here rather than by taking the buddy again, which would narrow the box once more.
  const int Box = std::max(0, Width() - FArrowsWidth);
  ::SetWindowPos(ToHwnd(Handle()), nullptr, Left(), Top(), Box, Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(ToHwnd(FUpDown), nullptr, Left() + Box + FArrowsOffset, Top(), FArrowsWidth, Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TSpinEdit::WndProc(TMessage& Message) {
  TWinControl::WndProc(Message);
  // The window's size is that of the box alone, so the arrows are added back. Until WindowCreated
  // has measured them their width is 0.
  if (Message.Msg == WM_WINDOWPOSCHANGED && FArrowsWidth > 0)
    SetBoundsQuietly(Left(), Top(), Width() + FArrowsWidth, Height());
}

// The arrows are a window of their own beside the box: they come and go with it.
void TSpinEdit::VisibleChanged() {
  TWinControl::VisibleChanged();
  if (FUpDown && ::IsWindow(ToHwnd(FUpDown))) ::ShowWindow(ToHwnd(FUpDown), Visible() ? SW_SHOWNA : SW_HIDE);
}

void TSpinEdit::EnabledChanged() {
  TWinControl::EnabledChanged();
  if (FUpDown && ::IsWindow(ToHwnd(FUpDown))) ::EnableWindow(ToHwnd(FUpDown), Enabled());
}

void TSpinEdit::FitToCaption(int&, int& AHeight) {
  if (const int Height = DropDownHeight(Font())) AHeight = Height;
}

int TSpinEdit::Value() {
  if (!HandleAllocated()) return FValue;
  wchar_t Text[64] = {};
  const int Length = ::GetWindowTextW(ToHwnd(Handle()), Text, int(std::size(Text)));
  int Parsed = 0;
  return ParseWholeNumber(Utf8Of(Text, std::size_t(std::max(0, Length))), Parsed) ? Parsed : MinValue;
}

void TSpinEdit::SetValue(int NewValue) {
  FValue = Clamp(NewValue);
  if (!HandleAllocated()) return;
  FSetting = true;
  ::SetWindowTextW(ToHwnd(Handle()), Wide(std::to_string(FValue)).c_str());
  if (FUpDown) ::SendMessageW(ToHwnd(FUpDown), UDM_SETPOS32, 0, LPARAM(FValue));
  FSetting = false;
}

void TSpinEdit::ReflectedMessage(TMessage& Message) {
  // The box limits what was typed when the focus leaves it.
  if (Message.Msg == WM_COMMAND && HIWORD(Message.WParam) == EN_KILLFOCUS) SetValue(Value());
  if (Message.Msg == WM_COMMAND && HIWORD(Message.WParam) == EN_CHANGE && !FSetting && OnChange) OnChange(this);
  Message.Result = 0;
}
