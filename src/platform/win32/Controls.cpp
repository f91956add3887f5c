#include "platform/win32/WinUtil.h"
#include "platform/win32/LateBound.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <map>

#include "platform/Forms.h"
#include "rtl/SysUtils.h"

namespace {

const wchar_t* const ControlProperty = L"SSControl";
int NextControlId = 1000;

void Deliver(TWinControl* Control, TMessage& Message);

// The common controls' functions, bound on first use: a run that makes no window of a system
// class never loads their library.
BOOL SetSubclass(HWND Window, SUBCLASSPROC Procedure, UINT_PTR Id, DWORD_PTR Data) {
  static const auto Set = LateBound<decltype(&::SetWindowSubclass)>(L"comctl32.dll", "SetWindowSubclass");
  return Set && Set(Window, Procedure, Id, Data);
}

BOOL RemoveSubclass(HWND Window, SUBCLASSPROC Procedure, UINT_PTR Id) {
  static const auto Remove =
      LateBound<decltype(&::RemoveWindowSubclass)>(L"comctl32.dll", "RemoveWindowSubclass");
  return Remove && Remove(Window, Procedure, Id);
}

LRESULT DefaultSubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  static const auto Default = LateBound<decltype(&::DefSubclassProc)>(L"comctl32.dll", "DefSubclassProc");
  return Default ? Default(Window, Msg, WParam, LParam) : ::DefWindowProcW(Window, Msg, WParam, LParam);
}

}  // namespace

COLORREF ColorToColorRef(TColor Color) {
  if (IsSystemColor(Color)) return ::GetSysColor(int(Color & 0xFF));
  return COLORREF(std::uint32_t(Color) & 0xFFFFFF);
}

HFONT CreateFontFor(const TFont& Font) {
  return ::CreateFontW(Font.Height, 0, 0, 0, Font.Style.Bold ? FW_BOLD : FW_NORMAL,
                       Font.Style.Italic, Font.Style.Underline, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, Wide(Font.Name).c_str());
}

SIZE TextExtent(const TFont& Font, const std::string& Text, unsigned Format) {
  TScreenDc Dc;
  TGdiObject<HFONT> Measure(CreateFontFor(Font));
  HGDIOBJ Old = ::SelectObject(Dc.Get(), Measure.Get());
  RECT R{0, 0, 0, 0};
  const std::wstring Units = Wide(Text);
  ::DrawTextW(Dc.Get(), Units.c_str(), int(Units.size()), &R, DT_CALCRECT | Format);
  ::SelectObject(Dc.Get(), Old);
  // Some renderers draw a text a little wider than they measure it (Wine's Tahoma at 14 pixels
  // by about a thirtieth): a few pixels of room keep its last letters clear of the edge.
  const int Width = R.right - R.left;
  return SIZE{Width > 0 ? Width + Width / 24 + 2 : 0, R.bottom - R.top};
}

int SystemMetricForDpi(int Index, int Dpi) {
  using TGetSystemMetricsForDpi = int(WINAPI*)(int, UINT);
  if (auto ForDpi = SystemFunction<TGetSystemMetricsForDpi>("user32.dll", "GetSystemMetricsForDpi"))
    return ForDpi(Index, UINT(Dpi));
  return ::MulDiv(::GetSystemMetrics(Index), Dpi, Screen->PixelsPerInch());
}

// The bridge between a window and the object that owns it.
struct TWindowDispatch {
  static LRESULT CALLBACK ClassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    auto* Control = static_cast<TWinControl*>(::GetPropW(Window, ControlProperty));
    if (Msg == WM_NCCREATE) {
      auto* Create = reinterpret_cast<CREATESTRUCTW*>(LParam);
      Control = static_cast<TWinControl*>(Create->lpCreateParams);
      if (Control) {
        ::SetPropW(Window, ControlProperty, Control);
        Control->FHandle = FromHwnd(Window);
      }
    }
    if (!Control) return ::DefWindowProcW(Window, Msg, WParam, LParam);
    TMessage Message{Msg, WParam, LParam, 0};
    Deliver(Control, Message);
    return Message.Result;
  }

  static LRESULT SubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam, DWORD_PTR Data) {
    auto* Control = reinterpret_cast<TWinControl*>(Data);
    TMessage Message{Msg, WParam, LParam, 0};
    Deliver(Control, Message);
    if (Msg == WM_NCDESTROY) RemoveSubclass(Window, ControlSubclassProc, 1);
    return Message.Result;
  }

  static void Dispatch(TWinControl* Control, TMessage& Message) {
    try {
      Control->WndProc(Message);
    } catch (const std::exception& E) {
      Application->HandleException(E);
    }
    if (Message.Msg == WM_NCDESTROY) Detach(Control);
  }

  static void Detach(TWinControl* Control) {
    HWND Window = ToHwnd(Control->FHandle);
    ::RemovePropW(Window, ControlProperty);
    Control->FHandle = 0;
    Control->WindowDestroyed();
    Control->FResources->Font.Reset();
  }

  static void Attach(TWinControl* Control, HWND Window) {
    Control->FHandle = FromHwnd(Window);
    ::SetPropW(Window, ControlProperty, Control);
  }

  static bool SystemClass(TWinControl* Control) {
    TCreateParams Params;
    Control->CreateParams(Params);
    return Params.SystemClass;
  }
};

namespace {

void Deliver(TWinControl* Control, TMessage& Message) { TWindowDispatch::Dispatch(Control, Message); }

}  // namespace

LRESULT CALLBACK ControlSubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                     UINT_PTR, DWORD_PTR Data) {
  return TWindowDispatch::SubclassProc(Window, Msg, WParam, LParam, Data);
}

const wchar_t* WindowClassOf(const std::string& Name) {
  static std::map<std::string, std::wstring> Registered;
  auto It = Registered.find(Name);
  if (It != Registered.end()) return It->second.c_str();
  const wchar_t* ClassName = Registered.emplace(Name, Wide(Name)).first->second.c_str();
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof(Class);
  Class.lpfnWndProc = TWindowDispatch::ClassProc;
  Class.hInstance = ::GetModuleHandleW(nullptr);
  Class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  Class.lpszClassName = ClassName;
  ::RegisterClassExW(&Class);
  return ClassName;
}

void UseCommonControls() {
  static const bool Ready = [] {
    const auto Init = LateBound<decltype(&::InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx");
    INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    return Init && Init(&Controls);
  }();
  (void)Ready;
}

// --- TControl ---------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
  if (FParent) FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* Value) {
  if (Value == FParent) return;
  if (FParent) FParent->RemoveControl(this);
  if (Value) Value->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  SetBoundsQuietly(ALeft, ATop, AWidth, AHeight);
  BoundsChanged();
}

void TControl::SetDesignBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  FFitShift = FFitGrowWidth = FFitGrowHeight = 0;
  SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TControl::SetBoundsQuietly(int ALeft, int ATop, int AWidth, int AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  VisibleChanged();
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  EnabledChanged();
}

void TControl::SetAlign(TAlign Value) {
  FAlign = Value;
  if (FParent) FParent->AlignControls();
}

void TControl::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  CaptionChanged();
}

TColor TControl::Color() const {
  if (FParentColor && FParent) return FParent->Color();
  return FColor;
}

void TControl::SetColor(TColor Value) {
  if (Value == FColor && !FParentColor) return;
  FColor = Value;
  FParentColor = false;
  ColorChanged();
}

void TControl::SetParentColor(bool Value) {
  if (Value == FParentColor) return;
  FParentColor = Value;
  ColorChanged();
}

void TControl::RequestCaptionFit() {
  if (FParent) FParent->FitCaptions();
}

const TFont& TControl::Font() const {
  if (FParentFont && FParent) return FParent->Font();
  return FFont;
}

void TControl::SetFont(const TFont& Value) {
  FFont = Value;
  FParentFont = false;
  FontChanged();
}

void TControl::FontChanged() {}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::BringToFront() {
  if (TWinControl* Container = FParent) {
    Container->RemoveControl(this);
    Container->InsertControl(this);
  }
  if (auto* Windowed = dynamic_cast<TWinControl*>(this); Windowed && Windowed->HandleAllocated())
    ::SetWindowPos(ToHwnd(Windowed->Handle()), HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TControl::ChangeScale(int M, int D) {
  // The bounds the control was given are scaled; fitting the captions at the new size follows.
  const int Left = FLeft - FFitShift, Width = FWidth - FFitGrowWidth, Height = FHeight - FFitGrowHeight;
  FFitShift = FFitGrowWidth = FFitGrowHeight = 0;
  SetBounds(::MulDiv(Left, M, D), ::MulDiv(FTop, M, D), ::MulDiv(Width, M, D), ::MulDiv(Height, M, D));
  if (!FParentFont || !FParent) {
    FFont.Height = ::MulDiv(FFont.Height, M, D);
    FontChanged();
  }
}

// --- TWinControl ------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner)
    : TControl(AOwner), FResources(std::make_unique<TWindowResources>()) {}

TWinControl::~TWinControl() {
  // Child controls go with their container, as the owner would delete them anyway.
  while (!FControls.empty()) {
    TControl* Last = FControls.back();
    RemoveControl(Last);
    delete Last;
  }
  DestroyHandle();
}

TWindowHandle TWinControl::Handle() {
  if (!FHandle) {
    if (Parent() && !Parent()->HandleAllocated()) {
      Parent()->Handle();  // makes its children, this one among them
      if (FHandle) return FHandle;
    }
    CreateWnd();
  }
  return FHandle;
}

void TWinControl::CreateParams(TCreateParams& Params) {
  Params.WindowClass = "SSControl";
  Params.Style = WS_CLIPCHILDREN;
}

void TWinControl::CreateWnd() {
  TCreateParams Params;
  CreateParams(Params);
  HWND ParentWindow = Parent() ? ToHwnd(Parent()->Handle()) : nullptr;
  DWORD Style = Params.Style;
  if (Visible()) Style |= WS_VISIBLE;
  if (!Enabled()) Style |= WS_DISABLED;
  if (ParentWindow) Style |= WS_CHILD | WS_CLIPSIBLINGS;
  if (Params.SystemClass) UseCommonControls();
  const std::wstring SystemClassName = Wide(Params.WindowClass);
  const wchar_t* Class = Params.SystemClass ? SystemClassName.c_str() : WindowClassOf(Params.WindowClass);
  HMENU Id = ParentWindow ? reinterpret_cast<HMENU>(INT_PTR(NextControlId++)) : nullptr;
  if (!ParentWindow) ParentWindow = ToHwnd(Params.WndParent);
  HWND Window = ::CreateWindowExW(Params.ExStyle, Class, Wide(Caption()).c_str(), Style, Left(), Top(),
                                  Width(), Height(), ParentWindow, Id, ::GetModuleHandleW(nullptr),
                                  Params.SystemClass ? nullptr : this);
  if (!Window) throw Exception("Error creating window of class " + Params.WindowClass);
  if (Params.SystemClass) {
    TWindowDispatch::Attach(this, Window);
    SetSubclass(Window, ControlSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  RecreateFont();
  WindowCreated();
  if (Parent()) PlaceAmongSiblings();
  // A hidden child gets its window when it is first shown: a form does not pay at its start for
  // the windows of a panel it may never show.
  for (TControl* Child : std::vector<TControl*>(FControls))
    if (auto* Windowed = dynamic_cast<TWinControl*>(Child);
        Windowed && Windowed->Visible() && !Windowed->FHandle)
      Windowed->CreateWnd();
  AlignControls();
}

void TWinControl::PlaceAmongSiblings() {
  // Later siblings lie above earlier ones, whichever of them got its window first.
  HWND Above = HWND_TOP;
  const std::vector<TControl*>& Siblings = Parent()->FControls;
  for (auto It = std::find(Siblings.begin(), Siblings.end(), this); It != Siblings.end(); ++It)
    if (auto* Windowed = dynamic_cast<TWinControl*>(*It); Windowed && Windowed != this && Windowed->FHandle) {
      Above = ToHwnd(Windowed->FHandle);
      break;
    }
  ::SetWindowPos(ToHwnd(FHandle), Above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  FDestroyingHandle = true;
  ::DestroyWindow(ToHwnd(FHandle));
  FDestroyingHandle = false;
  if (FHandle) TWindowDispatch::Detach(this);  // a window that never reported its end
}

TWinControl* TWinControl::FromHandle(TWindowHandle Window) {
  if (!Window) return nullptr;
  return static_cast<TWinControl*>(::GetPropW(ToHwnd(Window), ControlProperty));
}

void TWinControl::InsertControl(TControl* Control) {
  FControls.push_back(Control);
  Control->FParent = this;
  if (Control->ParentColor()) Control->ColorChanged();
  if (FHandle)
    if (auto* Windowed = dynamic_cast<TWinControl*>(Control); Windowed && Windowed->Visible())
      Windowed->Handle();
  if (Control->Align() != alNone) AlignControls();
}

void TWinControl::RemoveControl(TControl* Control) {
  auto It = std::find(FControls.begin(), FControls.end(), Control);
  if (It == FControls.end()) return;
  FControls.erase(It);
  Control->FParent = nullptr;
}

int TWinControl::ClientWidth() {
  if (FHandle) {
    RECT R;
    ::GetClientRect(ToHwnd(FHandle), &R);
    return R.right - R.left;
  }
  TCreateParams Params;
  CreateParams(Params);
  RECT R{0, 0, 0, 0};
  ::AdjustWindowRectEx(&R, Params.Style, FALSE, Params.ExStyle);
  return std::max<int>(0, Width() - int(R.right - R.left));
}

int TWinControl::ClientHeight() {
  if (FHandle) {
    RECT R;
    ::GetClientRect(ToHwnd(FHandle), &R);
    return R.bottom - R.top;
  }
  TCreateParams Params;
  CreateParams(Params);
  RECT R{0, 0, 0, 0};
  ::AdjustWindowRectEx(&R, Params.Style, FALSE, Params.ExStyle);
  return std::max<int>(0, Height() - int(R.bottom - R.top));
}

void TWinControl::AlignControls() {
  bool Any = std::any_of(FControls.begin(), FControls.end(),
                         [](TControl* C) { return C->Align() == alClient; });
  if (!Any) return;
  const int W = ClientWidth(), H = ClientHeight();
  for (TControl* Child : FControls)
    if (Child->Align() == alClient) Child->SetBounds(0, 0, W, H);
}

void TWinControl::ScaleSelf(int M, int D) {
  SetBounds(Left(), Top(), ::MulDiv(Width(), M, D), ::MulDiv(Height(), M, D));
}

void TWinControl::ScaleBy(int M, int D) {
  {
    TCaptionFitLock Lock;
    ScaleSelf(M, D);
    if (!ParentFont() || !Parent()) {
      TFont Scaled = Font();
      Scaled.Height = ::MulDiv(Scaled.Height, M, D);
      SetFont(Scaled);
    }
    for (TControl* Child : std::vector<TControl*>(FControls)) Child->ChangeScale(M, D);
    AlignControls();
  }
  FitCaptions(true);
}

int TWinControl::LayoutDpi() {
  TWinControl* Top = this;
  while (Top->Parent()) Top = Top->Parent();
  return Top->FResources->Dpi;
}

void TWinControl::FitCaptions(bool Deep) {
  if (TCaptionFitLock::Held()) return;
  struct TItem {
    TControl* Control;
    int Left, Top, Width, Height;  // as given, before any fitting
    int NewWidth, NewHeight, Shift;
  };
  std::vector<TItem> Items;
  int Margin = INT_MAX;
  for (TControl* Child : FControls) {
    if (Child->Align() != alNone) continue;
    TItem Item{Child, Child->FLeft - Child->FFitShift, Child->FTop, Child->FWidth - Child->FFitGrowWidth,
               Child->FHeight - Child->FFitGrowHeight, 0, 0, 0};
    Item.NewWidth = Item.Width;
    Item.NewHeight = Item.Height;
    Child->FitToCaption(Item.NewWidth, Item.NewHeight);
    Margin = std::min(Margin, std::max(0, Item.Left));
    Items.push_back(Item);
  }
  std::stable_sort(Items.begin(), Items.end(), [](const TItem& A, const TItem& B) { return A.Left < B.Left; });
  // B lies to the right of A in the same row: growing A moves B.
  auto RightOf = [](const TItem& A, const TItem& B) {
    return B.Left >= A.Left + A.Width && B.Top < A.Top + A.Height && A.Top < B.Top + B.Height;
  };
  // The design's own margin on the left is kept on the right too.
  const int Limit = Items.empty() ? 0 : RoomWidth() - Margin;
  const std::size_t Count = Items.size();
  for (std::size_t I = 0; I < Count; ++I) {
    TItem& Item = Items[I];
    // Controls designed on one left edge form a column, which moves as a whole by what its
    // widest neighbour on the left grew: the column keeps its edge.
    if (I == 0 || Items[I - 1].Left != Item.Left) {
      std::size_t End = I;
      int Column = 0;
      for (; End < Count && Items[End].Left == Item.Left; ++End)
        for (std::size_t J = 0; J < I; ++J)
          if (RightOf(Items[J], Items[End]))
            Column = std::max(Column, Items[J].Shift + std::max(0, Items[J].NewWidth - Items[J].Width));
      for (std::size_t K = I; K < End; ++K) Items[K].Shift = Column;
    }
    if (!Item.Control->GrowsWithinRoom()) continue;
    // A control its column moved past the limit gives back width it does not need.
    if (Item.Left + Item.Shift + Item.NewWidth > Limit) {
      int Need = 0, NeedHeight = Item.Height;
      Item.Control->FitToCaption(Need, NeedHeight);
      if (Need > 0) Item.NewWidth = std::max(Need, Limit - Item.Left - Item.Shift);
    }
    if (Item.NewWidth <= Item.Width) continue;
    // The room is what this control and the row it would push leave before the limit.
    std::vector<bool> Pushed(Count, false);
    Pushed[I] = true;
    int Rightmost = Item.Left + Item.Width;
    for (std::size_t K = I + 1; K < Count; ++K) {
      for (std::size_t J = I; J < K && !Pushed[K]; ++J) Pushed[K] = Pushed[J] && RightOf(Items[J], Items[K]);
      if (Pushed[K]) Rightmost = std::max(Rightmost, Items[K].Left + Items[K].Width);
    }
    const int Room = std::max(0, Limit - Rightmost - Item.Shift);
    Item.NewWidth = Item.Width + std::min(Item.NewWidth - Item.Width, Room);
  }
  for (const TItem& Item : Items) {
    TControl* Child = Item.Control;
    Child->FFitShift = Item.Shift;
    Child->FFitGrowWidth = Item.NewWidth - Item.Width;
    Child->FFitGrowHeight = Item.NewHeight - Item.Height;
    Child->SetBounds(Item.Left + Item.Shift, Item.Top, Item.NewWidth, Item.NewHeight);
  }
  if (Deep)
    for (TControl* Child : std::vector<TControl*>(FControls))
      if (auto* Windowed = dynamic_cast<TWinControl*>(Child)) {
        // A hidden container's children are fitted when it is shown: measuring some controls
        // takes a window of the system's own.
        if (Windowed->Visible())
          Windowed->FitCaptions(true);
        else
          Windowed->FFitWhenShown = true;
      }
}

void TWinControl::ChangeScale(int M, int D) {
  TControl::ChangeScale(M, D);
  for (TControl* Child : std::vector<TControl*>(FControls)) Child->ChangeScale(M, D);
  AlignControls();
}

void TWinControl::SetFocus() { ::SetFocus(ToHwnd(Handle())); }

bool TWinControl::Focused() { return FHandle && ::GetFocus() == ToHwnd(FHandle); }

void TWinControl::CollectTabStops(std::vector<TWinControl*>& List) {
  std::vector<TWinControl*> Children;
  for (TControl* Child : FControls)
    if (auto* Windowed = dynamic_cast<TWinControl*>(Child);
        Windowed && Windowed->Visible() && Windowed->Enabled())
      Children.push_back(Windowed);
  std::stable_sort(Children.begin(), Children.end(),
                   [](TWinControl* A, TWinControl* B) { return A->TabOrder() < B->TabOrder(); });
  for (TWinControl* Child : Children) {
    if (Child->TabStop()) List.push_back(Child);
    Child->CollectTabStops(List);
  }
}

void TWinControl::RecreateFont() {
  if (!FHandle) return;
  FResources->Font.Reset(CreateFontFor(Font()));
  ::SendMessageW(ToHwnd(FHandle), WM_SETFONT, reinterpret_cast<WPARAM>(FResources->Font.Get()),
                 TRUE);
}

void TWinControl::BoundsChanged() {
  if (FHandle)
    ::SetWindowPos(ToHwnd(FHandle), nullptr, Left(), Top(), Width(), Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
  else
    AlignControls();
}

void TWinControl::VisibleChanged() {
  if (Visible() && FFitWhenShown && !TCaptionFitLock::Held()) {
    FFitWhenShown = false;
    FitCaptions(true);
  }
  if (FHandle)
    ::ShowWindow(ToHwnd(FHandle), Visible() ? SW_SHOWNA : SW_HIDE);
  else if (Visible() && Parent() && Parent()->FHandle)
    CreateWnd();
}

void TWinControl::EnabledChanged() {
  if (FHandle) ::EnableWindow(ToHwnd(FHandle), Enabled());
}

void TWinControl::CaptionChanged() {
  if (FHandle) ::SetWindowTextW(ToHwnd(FHandle), Wide(Caption()).c_str());
}

void TWinControl::ColorChanged() {
  FResources->Brush.Reset();
  if (FHandle) ::InvalidateRect(ToHwnd(FHandle), nullptr, TRUE);
  for (TControl* Child : FControls)
    if (Child->ParentColor()) Child->ColorChanged();
}

void TWinControl::FontChanged() {
  RecreateFont();
  for (TControl* Child : FControls)
    if (Child->ParentFont()) {
      if (auto* Windowed = dynamic_cast<TWinControl*>(Child)) Windowed->FontChanged();
    }
}

std::intptr_t TWinControl::ControlColor(std::uintptr_t Dc) {
  HDC DeviceContext = reinterpret_cast<HDC>(Dc);
  ::SetTextColor(DeviceContext, ColorToColorRef(Font().Color));
  ::SetBkColor(DeviceContext, ColorToColorRef(Color()));
  if (!FResources->Brush.Get()) FResources->Brush.Reset(::CreateSolidBrush(ColorToColorRef(Color())));
  return reinterpret_cast<std::intptr_t>(FResources->Brush.Get());
}

void TWinControl::ReflectedMessage(TMessage& Message) { Message.Result = 0; }

void TWinControl::DefaultHandler(TMessage& Message) {
  HWND Window = ToHwnd(FHandle);
  if (TWindowDispatch::SystemClass(this))
    Message.Result = DefaultSubclassProc(Window, Message.Msg, Message.WParam, Message.LParam);
  else
    Message.Result = ::DefWindowProcW(Window, Message.Msg, Message.WParam, Message.LParam);
}

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_COMMAND:
    case WM_VSCROLL:
    case WM_HSCROLL:
      if (TWinControl* Child = FromHandle(TWindowHandle(Message.LParam))) {
        Child->ReflectedMessage(Message);
        return;
      }
      break;
    case WM_NOTIFY:
      if (TWinControl* Child =
              FromHandle(FromHwnd(reinterpret_cast<NMHDR*>(Message.LParam)->hwndFrom))) {
        Child->ReflectedMessage(Message);
        return;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
      if (TWinControl* Child = FromHandle(TWindowHandle(Message.LParam))) {
        Message.Result = Child->ControlColor(Message.WParam);
        if (Message.Result) return;
      }
      break;
    case WM_ERASEBKGND:
      if (!TWindowDispatch::SystemClass(this)) {
        RECT R;
        ::GetClientRect(ToHwnd(FHandle), &R);
        HDC Dc = reinterpret_cast<HDC>(Message.WParam);
        ::FillRect(Dc, &R, reinterpret_cast<HBRUSH>(ControlColor(Message.WParam)));
        Message.Result = 1;
        return;
      }
      break;
    case WM_WINDOWPOSCHANGED:
      if (!::IsIconic(ToHwnd(FHandle))) {
        RECT R;
        ::GetWindowRect(ToHwnd(FHandle), &R);
        HWND ParentWindow = ::GetParent(ToHwnd(FHandle));
        if (ParentWindow && (::GetWindowLongW(ToHwnd(FHandle), GWL_STYLE) & WS_CHILD))
          ::MapWindowPoints(nullptr, ParentWindow, reinterpret_cast<POINT*>(&R), 2);
        SetBoundsQuietly(R.left, R.top, R.right - R.left, R.bottom - R.top);
      }
      break;
    case WM_SIZE:
      DefaultHandler(Message);
      AlignControls();
      return;
    default:
      break;
  }
  DefaultHandler(Message);
}
