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
  Params.Style = WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;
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

void TListView::SetRowImage(std::size_t Row, int Image) {
  if (Row >= FRows.size()) return;
  if (FImages.size() < FRows.size()) FImages.resize(FRows.size(), -1);
  FImages[Row] = Image;
  if (!HandleAllocated()) return;
  LVITEMW Item{};
  Item.mask = LVIF_IMAGE;
  Item.iItem = int(Row);
  Item.iImage = Image < 0 ? I_IMAGENONE : Image;
  ::SendMessageW(ToHwnd(Handle()), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&Item));
}

void TListView::SetCell(std::size_t Row, std::size_t Column, const std::string& Text) {
  if (Row >= FRows.size()) return;
  if (FRows[Row].size() <= Column) FRows[Row].resize(Column + 1);
  FRows[Row][Column] = Text;
  if (!HandleAllocated()) return;
  std::wstring W = Wide(Text);
  LVITEMW Item{};
  Item.iSubItem = int(Column);
  Item.pszText = W.data();
  ::SendMessageW(ToHwnd(Handle()), LVM_SETITEMTEXTW, Row, reinterpret_cast<LPARAM>(&Item));
}

void TListView::SetRows(const std::vector<std::vector<std::string>>& Rows, const std::vector<std::size_t>& Selected,
                        const std::vector<int>& Images) {
  FRows = Rows;
  FImages = Images;
  FImages.resize(FRows.size(), -1);
  FSelected.clear();
  for (std::size_t I : Selected)
    if (I < FRows.size()) FSelected.push_back(I);
  std::sort(FSelected.begin(), FSelected.end());
  if (HandleAllocated()) FillWindow();
}

void TListView::FillWindow() {
  HWND Window = ToHwnd(Handle());
  FFilling = true;
  ::SendMessageW(Window, WM_SETREDRAW, FALSE, 0);
  const int Top = int(::SendMessageW(Window, LVM_GETTOPINDEX, 0, 0));
  ::SendMessageW(Window, LVM_DELETEALLITEMS, 0, 0);
  ::SendMessageW(Window, LVM_SETITEMCOUNT, FRows.size(), 0);
  for (std::size_t R = 0; R < FRows.size(); ++R) {
    for (std::size_t C = 0; C < FRows[R].size() && C < std::max<std::size_t>(Columns.size(), 1); ++C) {
      std::wstring Text = Wide(FRows[R][C]);
      LVITEMW Item{};
      Item.mask = LVIF_TEXT | (C == 0 && FImageList ? LVIF_IMAGE : 0);
      Item.iItem = int(R);
      Item.iSubItem = int(C);
      Item.iImage = FImages[R] < 0 ? I_IMAGENONE : FImages[R];
      Item.pszText = Text.data();
      ::SendMessageW(Window, C == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, R, reinterpret_cast<LPARAM>(&Item));
    }
  }
  for (std::size_t N = 0; N < FSelected.size(); ++N) {
    LVITEMW Item{};
    Item.stateMask = LVIS_SELECTED | (N == 0 ? LVIS_FOCUSED : 0);
    Item.state = Item.stateMask;
    ::SendMessageW(Window, LVM_SETITEMSTATE, FSelected[N], reinterpret_cast<LPARAM>(&Item));
  }
  // Keep the view where it was, and the first selected row in sight.
  if (Top > 0 && !FRows.empty()) {
    ::SendMessageW(Window, LVM_ENSUREVISIBLE, std::min<std::size_t>(FRows.size() - 1, std::size_t(Top)), FALSE);
  }
  if (!FSelected.empty()) ::SendMessageW(Window, LVM_ENSUREVISIBLE, FSelected.front(), FALSE);
  ::SendMessageW(Window, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(Window, nullptr, TRUE);
  FFilling = false;
}

std::vector<std::size_t> TListView::Selection() {
  if (!HandleAllocated()) return FSelected;
  std::vector<std::size_t> Out;
  HWND Window = ToHwnd(Handle());
  for (int I = -1; (I = int(::SendMessageW(Window, LVM_GETNEXTITEM, WPARAM(I), LVNI_SELECTED))) >= 0;)
    Out.push_back(std::size_t(I));
  return Out;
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
    if (!FRows.empty() && ::SendMessageW(Window, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&First)) &&
        Y < First.top)
      return 0;
    return FRows.size();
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
  const auto* Header = reinterpret_cast<const NMHDR*>(Message.LParam);
  if (Header->code == LVN_ITEMCHANGED && !FFilling) {
    const auto* Change = reinterpret_cast<const NMLISTVIEW*>(Message.LParam);
    if ((Change->uChanged & LVIF_STATE) && ((Change->uNewState ^ Change->uOldState) & LVIS_SELECTED)) {
      FSelected = Selection();
      if (OnSelectionChange) OnSelectionChange(this);
    }
  } else if (Header->code == LVN_BEGINDRAG && OnMoveSelected) {
    FDragging = true;
    ::SetCapture(ToHwnd(Handle()));
  }
}

void TListView::WndProc(TMessage& Message) {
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
