#include "platform/StdCtrls.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/win32/WinUtil.h"

// --- TButton ----------------------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetBoundsQuietly(0, 0, 75, 25);
}

void TButton::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "BUTTON";
  Params.SystemClass = true;
  Params.Style = WS_TABSTOP | (FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

void TButton::SetDefault(bool Value) {
  FDefault = Value;
  if (HandleAllocated())
    ::SendMessageW(ToHwnd(Handle()), BM_SETSTYLE, FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::SetCancel(bool Value) { FCancel = Value; }

TForm* TButton::ParentForm() const {
  // The nearest form counts, so a button on an embedded form sets that form's result and not the
  // outer one's.
  for (TWinControl* P = Parent(); P; P = P->Parent())
    if (auto* Form = dynamic_cast<TForm*>(P)) return Form;
  return nullptr;
}

// Reached by mouse through ReflectedMessage and by Enter or Escape through DialogKey. The form's
// result is set before the inherited Click, so code run by that can still change it.
void TButton::Click() {
  if (ModalResult != mrNone)
    if (TForm* Form = ParentForm()) Form->SetModalResult(ModalResult);
  TWinControl::Click();
}

void TButton::ReflectedMessage(TMessage& Message) {
  if (Message.Msg == WM_COMMAND && HIWORD(Message.WParam) == BN_CLICKED) Click();
  Message.Result = 0;
}

// --- TCheckBox --------------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetParentColor(true);
  SetBoundsQuietly(0, 0, 97, 17);
}

// Only ever widens. A 13 wide box, a 6 wide digit and a 50 wide caption need 13 + 6 + 50 + 2 = 71,
// so a control of 97 stays at 97.
void TCheckBox::FitToCaption(int& AWidth, int&) {
  const int Dpi = LayoutDpi();
  // The box, a gap of about a digit's width (the system leaves half of one to a third), the
  // caption, and a pixel on each side for the focus rectangle around it.
  const int Needed = SystemMetricForDpi(SM_CXMENUCHECK, Dpi) + TextExtent(Font(), "0", DT_SINGLELINE).cx +
                     TextExtent(Font(), Caption(), DT_SINGLELINE).cx + 2;
  AWidth = std::max(AWidth, Needed);
}

void TCheckBox::CaptionChanged() {
  TWinControl::CaptionChanged();
  RequestCaptionFit();
}

void TCheckBox::FontChanged() {
  TWinControl::FontChanged();
  RequestCaptionFit();
}

void TCheckBox::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "BUTTON";
  Params.SystemClass = true;
  Params.Style = WS_TABSTOP | BS_AUTOCHECKBOX;
}

void TCheckBox::WindowCreated() {
  ::SendMessageW(ToHwnd(Handle()), BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::Checked() {
  if (HandleAllocated())
    FChecked = ::SendMessageW(ToHwnd(Handle()), BM_GETCHECK, 0, 0) == BST_CHECKED;
  return FChecked;
}

void TCheckBox::SetChecked(bool Value) {
  FChecked = Value;
  if (HandleAllocated())
    ::SendMessageW(ToHwnd(Handle()), BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::ReflectedMessage(TMessage& Message) {
  if (Message.Msg == WM_COMMAND && HIWORD(Message.WParam) == BN_CLICKED) {
    // Called for its effect on FChecked, which is brought up to date before the click handlers
    // run.
    Checked();
    Click();
  }
  Message.Result = 0;
}

// --- TComboBox -------------------------------------------------------------------------------

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetBoundsQuietly(0, 0, 145, 21);
}

void TComboBox::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "COMBOBOX";
  Params.SystemClass = true;
  Params.Style = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
}

int DropDownHeight(const TFont& Font) {
  // Measured on a list of the system's own, made and dropped again: the box's height is the
  // system's rule for the font, which differs between systems and themes.
  static std::map<std::pair<std::string, int>, int> Known;
  const auto Key = std::make_pair(Font.Name + (Font.Style.Bold ? "/b" : ""), Font.Height);
  if (const auto It = Known.find(Key); It != Known.end()) return It->second;
  UseCommonControls();
  TGdiObject<HFONT> Measure(CreateFontFor(Font));
  HWND Box = ::CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 200,
                               HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  int Height = 0;
  if (Box) {
    ::SendMessageW(Box, WM_SETFONT, reinterpret_cast<WPARAM>(Measure.Get()), FALSE);
    RECT R;
    ::GetWindowRect(Box, &R);
    Height = int(R.bottom - R.top);
    ::DestroyWindow(Box);
  }
  return Height > 0 ? Known[Key] = Height : 0;
}

void TComboBox::WindowCreated() {
  FillWindow();
  SizeWindow();
}

void TComboBox::FillWindow() {
  HWND Window = ToHwnd(Handle());
  ::SendMessageW(Window, CB_RESETCONTENT, 0, 0);
  for (const std::string& Item : FItems)
    ::SendMessageW(Window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(Item).c_str()));
  ::SendMessageW(Window, CB_SETCURSEL, WPARAM(FItemIndex), 0);
}

// The window of a drop-down list is as high as the box and its open list together; the box
// itself takes its height from the font.
void TComboBox::SizeWindow() {
  HWND Window = ToHwnd(Handle());
  const LRESULT ItemHeight = ::SendMessageW(Window, CB_GETITEMHEIGHT, 0, 0);
  const int Items = std::max(1, std::min(DropDownCount, int(FItems.size())));
  const int ListHeight = int(ItemHeight > 0 ? ItemHeight : 13) * Items + 2;
  ::SetWindowPos(Window, nullptr, Left(), Top(), Width(), Height() + ListHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// With a window the list's height must be added again, or the drop-down would have no room to
// open.
void TComboBox::BoundsChanged() {
  if (HandleAllocated())
    SizeWindow();
  else
    TWinControl::BoundsChanged();
}

void TComboBox::SetItems(const std::vector<std::string>& Value) {
  FItems = Value;
  if (FItemIndex >= int(FItems.size())) FItemIndex = -1;
  if (HandleAllocated()) {
    FillWindow();
    SizeWindow();
  }
  RequestCaptionFit();
}

void TComboBox::FitToCaption(int& AWidth, int&) {
  const int Dpi = LayoutDpi();
  int Longest = 0;
  for (const std::string& Item : FItems)
    Longest = std::max<int>(Longest, TextExtent(Font(), Item, DT_SINGLELINE | DT_NOPREFIX).cx);
  // The arrow button, the borders, and the space the system leaves around the shown item.
  const int Needed = Longest + SystemMetricForDpi(SM_CXVSCROLL, Dpi) + 4 * SystemMetricForDpi(SM_CXEDGE, Dpi) +
                     ::MulDiv(4, Dpi, 96);
  AWidth = std::max(AWidth, Needed);
}

void TComboBox::FontChanged() {
  TWinControl::FontChanged();
  RequestCaptionFit();
}

int TComboBox::ItemIndex() {
  if (HandleAllocated()) FItemIndex = int(::SendMessageW(ToHwnd(Handle()), CB_GETCURSEL, 0, 0));
  return FItemIndex;
}

void TComboBox::SetItemIndex(int Value) {
  FItemIndex = Value >= 0 && Value < int(FItems.size()) ? Value : -1;
  if (HandleAllocated()) ::SendMessageW(ToHwnd(Handle()), CB_SETCURSEL, WPARAM(FItemIndex), 0);
}

void TComboBox::ReflectedMessage(TMessage& Message) {
  if (Message.Msg == WM_COMMAND && HIWORD(Message.WParam) == CBN_SELCHANGE) {
    // Stores the new selection in FItemIndex before OnChange runs. Setting the index from code
    // sends no CBN_SELCHANGE, so OnChange answers to the user only.
    ItemIndex();
    if (OnChange) OnChange(this);
  }
  Message.Result = 0;
}

// --- TLabel -----------------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TWinControl(AOwner) { SetParentColor(true); }

void TLabel::CreateParams(TCreateParams& Params) {
  // Drawn here as the system's static text draws itself: a window of text alone then needs none
  // of the common controls, which the saver's full-screen run would load for its notice only.
  Params.WindowClass = "SSLabel";
  Params.Style = 0;
}

void TLabel::Paint() {
  HWND Window = ToHwnd(Handle());
  PAINTSTRUCT Paint;
  HDC Dc = ::BeginPaint(Window, &Paint);
  RECT R;
  ::GetClientRect(Window, &R);
  ::FillRect(Dc, &R, reinterpret_cast<HBRUSH>(ControlColor(reinterpret_cast<std::uintptr_t>(Dc))));
  if (!Enabled()) ::SetTextColor(Dc, ::GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ Old = ::SelectObject(Dc, Resources().Font.Get());
  const std::wstring Units = Wide(Caption());
  ::DrawTextW(Dc, Units.c_str(), int(Units.size()), &R,
              DT_LEFT | DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0) | (ShowAccelChar ? 0 : DT_NOPREFIX));
  ::SelectObject(Dc, Old);
  ::EndPaint(Window, &Paint);
}

void TLabel::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustSize();
}

void TLabel::SetCaption(const std::string& Value) {
  if (Value == Caption()) return;
  TWinControl::SetCaption(Value);
  // A label of a fixed size keeps its bounds whatever it says: fitting the parent again would
  // only measure every caption beside it.
  if (FAutoSize) AdjustSize();
}

void TLabel::SetParent(TWinControl* Value) {
  TWinControl::SetParent(Value);
  AdjustSize();  // the font may be the new parent's
}

void TLabel::FontChanged() {
  TWinControl::FontChanged();
  if (HandleAllocated()) ::InvalidateRect(ToHwnd(Handle()), nullptr, FALSE);
  AdjustSize();
}

void TLabel::CaptionChanged() {
  TWinControl::CaptionChanged();
  if (HandleAllocated()) ::InvalidateRect(ToHwnd(Handle()), nullptr, FALSE);
}

void TLabel::EnabledChanged() {
  TWinControl::EnabledChanged();
  if (HandleAllocated()) ::InvalidateRect(ToHwnd(Handle()), nullptr, FALSE);
}

void TLabel::FitToCaption(int& AWidth, int& AHeight) {
  if (!FAutoSize) return;
  const SIZE Extent = TextExtent(Font(), Caption(), (ShowAccelChar ? 0 : DT_NOPREFIX) | DT_LEFT);
  AWidth = Extent.cx;
  AHeight = Extent.cy;
}

int TLabel::CaptionWidth() { return TextExtent(Font(), Caption(), DT_NOPREFIX | DT_SINGLELINE).cx; }

int TLabel::WrappedCaptionHeight(int Width) {
  // Measured a little narrower than the label, by the room TextExtent leaves for renderers that
  // draw wider than they measure: a caption CaptionWidth wide stays on one line, and the label's
  // own breaks never need more lines than measured.
  const int Within = std::max(1, ((Width - 2) * 24 + 24) / 25);
  TScreenDc Dc;
  TGdiObject<HFONT> Measure(CreateFontFor(Font()));
  HGDIOBJ Old = ::SelectObject(Dc.Get(), Measure.Get());
  RECT R{0, 0, Within, 0};
  const std::wstring Units = Wide(Caption());
  ::DrawTextW(Dc.Get(), Units.c_str(), int(Units.size()), &R, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
  ::SelectObject(Dc.Get(), Old);
  return R.bottom - R.top;
}

std::intptr_t TLabel::ControlColor(std::uintptr_t Dc) { return TWinControl::ControlColor(Dc); }

void TLabel::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETCURSOR:
      if (!HandPointCursor) break;
      ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
      Message.Result = TRUE;
      return;
    case WM_ERASEBKGND:
      Message.Result = 1;  // the paint covers it all
      return;
    case WM_PAINT:
      Paint();
      Message.Result = 0;
      return;
    case WM_LBUTTONDOWN:
      Click();
      Message.Result = 0;
      return;
    case WM_GETFONT:  // the font it draws in, as the system's controls answer
      Message.Result = reinterpret_cast<LRESULT>(Resources().Font.Get());
      return;
    default:
      break;
  }
  TWinControl::WndProc(Message);
}

// --- TGroupBox --------------------------------------------------------------------------------

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) { SetParentColor(true); }

void TGroupBox::WndProc(TMessage& Message) {
  // A system group box does not fill its own interior, so the area is painted here with the brush
  // ControlColor supplies.
  if (Message.Msg == WM_ERASEBKGND) {
    RECT R;
    ::GetClientRect(ToHwnd(Handle()), &R);
    ::FillRect(reinterpret_cast<HDC>(Message.WParam), &R,
               reinterpret_cast<HBRUSH>(ControlColor(Message.WParam)));
    Message.Result = 1;
    return;
  }
  TWinControl::WndProc(Message);
}

void TGroupBox::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "BUTTON";
  Params.SystemClass = true;
  // WS_CLIPCHILDREN keeps that fill from wiping over the controls inside the box.
  Params.Style = BS_GROUPBOX | WS_CLIPCHILDREN;
  Params.ExStyle = WS_EX_CONTROLPARENT;
}
