/*
 * Wraps the system's EDIT control. While no window exists FText holds the text, and WindowCreated
 * hands it to the new window; from then on the window holds it and Text() reads it back into
 * FText. Line ends are LF inside the program and CR LF in a multi-line box.
 */
#include "platform/StdCtrls.h"
#include "platform/win32/WinUtil.h"
#include "rtl/Unicode.h"

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetBoundsQuietly(0, 0, 121, 21);
}

void TEdit::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "EDIT";
  Params.SystemClass = true;
  Params.ExStyle = WS_EX_CLIENTEDGE;
  Params.Style = WS_TABSTOP | (MultiLine ? ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN : ES_AUTOHSCROLL);
}

void TEdit::WindowCreated() {
  if (MaxLength > 0) ::SendMessageW(ToHwnd(Handle()), EM_SETLIMITTEXT, WPARAM(MaxLength), 0);
  SetText(FText);
}

std::string TEdit::Text() {
  if (!HandleAllocated()) return FText;
  HWND Window = ToHwnd(Handle());
  // One more than the length, for the NUL that GetWindowTextW writes at the end.
  std::wstring Buffer(std::size_t(::GetWindowTextLengthW(Window)) + 1, L'\0');
  const int Length = ::GetWindowTextW(Window, Buffer.data(), int(Buffer.size()));
  std::u16string U(Buffer.begin(), Buffer.begin() + Length);
  std::string Text = Utf16ToUtf8(U);
  // A multi-line box holds CR LF; the text inside is LF alone.
  std::string Plain;
  for (char C : Text)
    if (C != '\r') Plain.push_back(C);
  FText = Plain;
  return FText;
}

void TEdit::SetText(const std::string& Value) {
  FText = Value;
  if (!HandleAllocated()) return;
  std::string Shown;
  for (char C : Value) {
    if (C == '\n' && MultiLine) Shown.push_back('\r');
    Shown.push_back(C);
  }
  const std::u16string U = Utf8ToUtf16(Shown);
  const std::wstring W(U.begin(), U.end());
  // SetWindowTextW can send EN_CHANGE before it returns; the flag keeps ReflectedMessage from
  // calling OnChange for a text the program sets.
  FSetting = true;
  ::SetWindowTextW(ToHwnd(Handle()), W.c_str());
  FSetting = false;
}

void TEdit::ReflectedMessage(TMessage& Message) {
  if (Message.Msg == WM_COMMAND && HIWORD(Message.WParam) == EN_CHANGE && !FSetting && OnChange) OnChange(this);
  Message.Result = 0;
}
