#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/ComCtrls.h"
#include "graphics/Resample.h"
#include "platform/win32/WinUtil.h"
#include "rtl/Unicode.h"

namespace {

std::string FromWide(const wchar_t* Text) { return Utf8Of(Text, wcslen(Text)); }

}  // namespace

TListView::TListView(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetBoundsQuietly(0, 0, 250, 150);
}

void TListView::CreateParams(TCreateParams& Params) {
  Params.WindowClass = WC_LISTVIEWA;
  Params.SystemClass = true;
  Params.Style = WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA;
}

void TListView::ChangeScale(int M, int D) {
  TWinControl::ChangeScale(M, D);
  FScaleM *= M;
  FScaleD *= D;
}

void TListView::WindowCreated() {
  HWND Window = ToHwnd(Handle());
  ::SendMessageW(Window, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  for (std::size_t I = 0; I < Columns.size(); ++I) {
    std::wstring Text = Wide(Columns[I].Caption);
    LVCOLUMNW Column{};
    Column.mask = LVCF_TEXT | LVCF_WIDTH;
    Column.pszText = Text.data();
    Column.cx = MulDiv(Columns[I].Width, FScaleM, FScaleD);
    ::SendMessageW(Window, LVM_INSERTCOLUMNW, I, reinterpret_cast<LPARAM>(&Column));
  }
  if (AcceptFiles) ::DragAcceptFiles(Window, TRUE);
  if (ImageWidth > 0 && ImageHeight > 0 && !FImageList) {
    HIMAGELIST List = ::ImageList_Create(MulDiv(ImageWidth, FScaleM, FScaleD), MulDiv(ImageHeight, FScaleM, FScaleD),
                                         ILC_COLOR32, 64, 64);
    FImageList = reinterpret_cast<std::uintptr_t>(List);
    ::SendMessageW(Window, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(List));
  }
  FillWindow();
}

void TListView::SetColumnWidth(std::size_t Column, int Width) {
  if (Column >= Columns.size() || Columns[Column].Width == Width) return;
  Columns[Column].Width = Width;
  if (HandleAllocated())
    ::SendMessageW(ToHwnd(Handle()), LVM_SETCOLUMNWIDTH, Column, MAKELPARAM(MulDiv(Width, FScaleM, FScaleD), 0));
}

int TListView::AddImage(const TBitmap& Picture) {
  if (!FImageList || Picture.Empty()) return -1;
  HIMAGELIST List = reinterpret_cast<HIMAGELIST>(FImageList);
  int W = 0, H = 0;
  ::ImageList_GetIconSize(List, &W, &H);
  // Fitted whole, its proportions kept, on the list's own background.
  const double Scale = std::min(double(W) / Picture.Width(), double(H) / Picture.Height());
  const int FW = std::max(1, int(Picture.Width() * Scale + 0.5)), FH = std::max(1, int(Picture.Height() * Scale + 0.5));
  const TBitmap Fitted = Resample(Picture, FW, FH);
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof Info.bmiHeader;
  Info.bmiHeader.biWidth = W;
  Info.bmiHeader.biHeight = -H;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  void* Bits = nullptr;
  HBITMAP Bitmap = ::CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!Bitmap) return -1;
  auto* Pixels = static_cast<std::uint32_t*>(Bits);
  const std::uint32_t Background = ::GetSysColor(COLOR_WINDOW);
  const std::uint32_t Fill = ((Background & 0xFF) << 16) | (Background & 0xFF00) | ((Background >> 16) & 0xFF);
  std::fill(Pixels, Pixels + std::size_t(W) * std::size_t(H), Fill);
  const int X0 = (W - FW) / 2, Y0 = (H - FH) / 2;
  for (int Y = 0; Y < FH; ++Y) {
    const TPixel* Row = Fitted.ScanLine(Y);
    for (int X = 0; X < FW; ++X) Pixels[std::size_t(Y0 + Y) * std::size_t(W) + std::size_t(X0 + X)] = Row[X] & 0xFFFFFF;
  }
  const int Index = ::ImageList_Add(List, Bitmap, nullptr);
  ::DeleteObject(Bitmap);
  return Index;
}

void TListView::SetRows(std::size_t Count, const std::vector<std::size_t>& Selected) {
  FCount = Count;
  FSelected.clear();
  for (std::size_t I : Selected)
    if (I < FCount) FSelected.push_back(I);
  std::sort(FSelected.begin(), FSelected.end());
  FSelected.erase(std::unique(FSelected.begin(), FSelected.end()), FSelected.end());
  if (HandleAllocated()) FillWindow();
}

void TListView::RowsChanged(std::size_t First, std::size_t Last) {
  if (!HandleAllocated() || First >= FCount) return;
  ::SendMessageW(ToHwnd(Handle()), LVM_REDRAWITEMS, First, std::min(Last, FCount - 1));
}

void TListView::FillWindow() {
  HWND Window = ToHwnd(Handle());
  FFilling = true;
  ::SendMessageW(Window, WM_SETREDRAW, FALSE, 0);
  // The view stays where it was; every row in sight is asked for again.
  ::SendMessageW(Window, LVM_SETITEMCOUNT, FCount, LVSICF_NOSCROLL);
  LVITEMW Item{};
  Item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageW(Window, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&Item));
  Item.stateMask = Item.state = LVIS_SELECTED;
  if (FCount > 0 && FSelected.size() == FCount) {
    ::SendMessageW(Window, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&Item));
  } else {
    for (std::size_t Row : FSelected) ::SendMessageW(Window, LVM_SETITEMSTATE, Row, reinterpret_cast<LPARAM>(&Item));
  }
  if (!FSelected.empty()) {
    Item.stateMask = Item.state = LVIS_FOCUSED;
    ::SendMessageW(Window, LVM_SETITEMSTATE, FSelected.front(), reinterpret_cast<LPARAM>(&Item));
    ::SendMessageW(Window, LVM_SETSELECTIONMARK, 0, LPARAM(FSelected.front()));
    ::SendMessageW(Window, LVM_ENSUREVISIBLE, FSelected.front(), FALSE);
  }
  ::SendMessageW(Window, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(Window, nullptr, TRUE);
  FFilling = false;
}

void TListView::GiveRow(void* Info, bool WideText) {
  // NMLVDISPINFOA and NMLVDISPINFOW differ only in the type of the text.
  LVITEMW& Item = static_cast<NMLVDISPINFOW*>(Info)->item;
  if (Item.iItem < 0 || std::size_t(Item.iItem) >= FCount) return;
  const std::size_t Row = std::size_t(Item.iItem);
  if ((Item.mask & LVIF_IMAGE) && Item.iSubItem == 0) {
    const int Image = RowImage ? RowImage(Row) : -1;
    Item.iImage = Image < 0 ? I_IMAGENONE : Image;
  }
  if ((Item.mask & LVIF_TEXT) && Item.pszText && Item.cchTextMax > 0) {
    const std::wstring Text = Wide(RowText ? RowText(Row, std::size_t(std::max(Item.iSubItem, 0))) : std::string());
    if (WideText) {
      const std::size_t N = std::min(Text.size(), std::size_t(Item.cchTextMax - 1));
      std::copy(Text.begin(), Text.begin() + std::ptrdiff_t(N), Item.pszText);
      Item.pszText[N] = L'\0';
    } else {
      std::string Narrow(std::size_t(::WideCharToMultiByte(CP_ACP, 0, Text.c_str(), int(Text.size()), nullptr, 0,
                                                           nullptr, nullptr)), '\0');
      ::WideCharToMultiByte(CP_ACP, 0, Text.c_str(), int(Text.size()), Narrow.data(), int(Narrow.size()), nullptr,
                            nullptr);
      char* Out = reinterpret_cast<char*>(Item.pszText);
      const std::size_t N = std::min(Narrow.size(), std::size_t(Item.cchTextMax - 1));
      std::copy(Narrow.begin(), Narrow.begin() + std::ptrdiff_t(N), Out);
      Out[N] = '\0';
    }
  }
}

// The row from Start on (wrapping round) whose first column begins with, or is, the text typed.
int TListView::FindRow(const wchar_t* Text, bool Partial, int Start) {
  if (!Text || FCount == 0 || !RowText) return -1;
  const std::size_t Length = wcslen(Text);
  const std::size_t First = Start >= 0 && std::size_t(Start) < FCount ? std::size_t(Start) : 0;
  for (std::size_t N = 0; N < FCount; ++N) {
    const std::size_t Row = (First + N) % FCount;
    const std::wstring Name = Wide(RowText(Row, 0));
    if (Partial ? Name.size() < Length : Name.size() != Length) continue;
    if (::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Name.c_str(), int(Length), Text, int(Length)) ==
        CSTR_EQUAL)
      return int(Row);
  }
  return -1;
}

std::vector<std::size_t> TListView::Selection() { return FSelected; }

void TListView::ReadSelection() {
  HWND Window = ToHwnd(Handle());
  const std::size_t Count = std::size_t(::SendMessageW(Window, LVM_GETSELECTEDCOUNT, 0, 0));
  FSelected.clear();
  FSelected.reserve(Count);
  for (std::size_t Row = 0; Row < FCount && FSelected.size() < Count; ++Row)
    if (::SendMessageW(Window, LVM_GETITEMSTATE, Row, LVIS_SELECTED) & LVIS_SELECTED) FSelected.push_back(Row);
}

void TListView::SelectRows(std::size_t First, std::size_t Last, bool Selected) {
  Last = std::min(Last, FCount ? FCount - 1 : 0);
  if (FCount == 0 || First > Last) return;
  const auto From = std::lower_bound(FSelected.begin(), FSelected.end(), First);
  const auto To = std::upper_bound(From, FSelected.end(), Last);
  const auto At = FSelected.erase(From, To);
  if (!Selected) return;
  std::vector<std::size_t> Rows(Last - First + 1);
  for (std::size_t I = 0; I < Rows.size(); ++I) Rows[I] = First + I;
  FSelected.insert(At, Rows.begin(), Rows.end());
}

void TListView::SelectionChanged(int First, int Last, unsigned NewState, unsigned OldState) {
  if (FFilling) return;
  // The control reports every row's change at once as row -1 without saying which states it
  // set; its count of selected rows tells.
  HWND Window = ToHwnd(Handle());
  const std::size_t Before = FSelected.size();
  if (First >= 0 && Last >= First) {
    if (!((NewState ^ OldState) & LVIS_SELECTED)) return;
    SelectRows(std::size_t(First), std::size_t(Last), (NewState & LVIS_SELECTED) != 0);
  } else {
    const std::size_t Count = std::size_t(::SendMessageW(Window, LVM_GETSELECTEDCOUNT, 0, 0));
    if (Count == Before) return;
    if (Count == 0 || Count == FCount) SelectRows(0, FCount, Count != 0);
  }
  // Asking row by row is slow in a long list: only when what was told does not add up.
  if (FSelected.size() != std::size_t(::SendMessageW(Window, LVM_GETSELECTEDCOUNT, 0, 0))) ReadSelection();
  if (FInInput) FSelectionChanged = true;
  else if (OnSelectionChange) OnSelectionChange(this);
}

std::size_t TListView::DropIndex(int X, int Y) {
  LVHITTESTINFO Hit{};
  Hit.pt = {X, Y};
  HWND Window = ToHwnd(Handle());
  const int Index = int(::SendMessageW(Window, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&Hit)));
  if (Index < 0) {
    // Above the first row: the top; anywhere else outside the rows: the end.
    RECT First{};
    First.left = LVIR_BOUNDS;
    if (FCount > 0 && ::SendMessageW(Window, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&First)) &&
        Y < First.top)
      return 0;
    return FCount;
  }
  RECT Row{};
  Row.left = LVIR_BOUNDS;
  ::SendMessageW(Window, LVM_GETITEMRECT, WPARAM(Index), reinterpret_cast<LPARAM>(&Row));
  // The lower half of a row drops behind it.
  return std::size_t(Index) + (Y >= (Row.top + Row.bottom) / 2 ? 1 : 0);
}

void TListView::ReflectedMessage(TMessage& Message) {
  Message.Result = 0;
  if (Message.Msg != WM_NOTIFY) return;
  auto* Header = reinterpret_cast<NMHDR*>(Message.LParam);
  switch (Header->code) {
    case LVN_GETDISPINFOW:
    case LVN_GETDISPINFOA:
      GiveRow(Header, Header->code == LVN_GETDISPINFOW);
      break;
    case LVN_ODFINDITEMW: {
      const auto* Find = reinterpret_cast<const NMLVFINDITEMW*>(Header);
      if (Find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL))
        Message.Result = FindRow(Find->lvfi.psz, (Find->lvfi.flags & LVFI_PARTIAL) != 0, Find->iStart);
      else
        Message.Result = -1;
      break;
    }
    case LVN_ODFINDITEMA: {
      const auto* Find = reinterpret_cast<const NMLVFINDITEMA*>(Header);
      Message.Result = -1;
      if ((Find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) && Find->lvfi.psz) {
        std::wstring Text(std::size_t(::MultiByteToWideChar(CP_ACP, 0, Find->lvfi.psz, -1, nullptr, 0)), L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, Find->lvfi.psz, -1, Text.data(), int(Text.size()));
        Message.Result = FindRow(Text.c_str(), (Find->lvfi.flags & LVFI_PARTIAL) != 0, Find->iStart);
      }
      break;
    }
    // One row's state, or (row -1) every row's; a range chosen with Shift.
    case LVN_ITEMCHANGED: {
      const auto* Change = reinterpret_cast<const NMLISTVIEW*>(Header);
      if (Change->uChanged & LVIF_STATE)
        SelectionChanged(Change->iItem, Change->iItem, Change->uNewState, Change->uOldState);
      break;
    }
    case LVN_ODSTATECHANGED: {
      const auto* Change = reinterpret_cast<const NMLVODSTATECHANGE*>(Header);
      SelectionChanged(Change->iFrom, Change->iTo, Change->uNewState, Change->uOldState);
      break;
    }
    case LVN_BEGINDRAG:
      if (OnMoveSelected) {
        FDragging = true;
        ::SetCapture(ToHwnd(Handle()));
      }
      break;
    default:
      break;
  }
}

void TListView::WndProc(TMessage& Message) {
  // A click or a key may change many rows one by one (a click after all were selected clears
  // each): the selection is told once, when the control is done with it.
  const bool Input = (Message.Msg >= WM_KEYFIRST && Message.Msg <= WM_KEYLAST) ||
                     (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST);
  if (Input && !FInInput) {
    FInInput = true;
    HandleMessage(Message);
    FInInput = false;
    if (FSelectionChanged) {
      FSelectionChanged = false;
      if (OnSelectionChange) OnSelectionChange(this);
    }
    return;
  }
  HandleMessage(Message);
}

void TListView::HandleMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
      if (OnKey && OnKey(Message.WParam, (::GetKeyState(VK_CONTROL) & 0x8000) != 0)) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_MOUSEMOVE:
      if (FDragging) {
        ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZENS)));
        Message.Result = 0;
        return;
      }
      break;
    case WM_LBUTTONUP:
      if (FDragging) {
        FDragging = false;
        ::ReleaseCapture();
        const std::size_t Before =
            DropIndex(short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam)));
        if (OnMoveSelected) OnMoveSelected(Before);
        Message.Result = 0;
        return;
      }
      break;
    case WM_CAPTURECHANGED:
      FDragging = false;
      break;
    case WM_DROPFILES: {
      HDROP Drop = reinterpret_cast<HDROP>(Message.WParam);
      std::vector<std::string> Paths;
      const UINT Count = ::DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT I = 0; I < Count; ++I) {
        std::wstring Name(::DragQueryFileW(Drop, I, nullptr, 0) + 1, L'\0');
        ::DragQueryFileW(Drop, I, Name.data(), UINT(Name.size()));
        Paths.push_back(FromWide(Name.c_str()));
      }
      ::DragFinish(Drop);
      if (OnDropFiles) OnDropFiles(Paths);
      Message.Result = 0;
      return;
    }
    default:
      break;
  }
  TWinControl::WndProc(Message);
}
