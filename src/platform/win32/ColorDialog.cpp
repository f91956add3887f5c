#include <windows.h>
#include <commdlg.h>

#include "platform/FileDialogs.h"
#include "platform/win32/WinUtil.h"

bool ChooseColorDialog(TWinControl* Owner, TColor& Color) {
  // The custom colours last as long as the program, as users expect of the dialog.
  static COLORREF Custom[16] = {};
  CHOOSECOLORW Dialog{};
  Dialog.lStructSize = sizeof Dialog;
  Dialog.hwndOwner = Owner ? ToHwnd(Owner->Handle()) : nullptr;
  Dialog.rgbResult = ColorToColorRef(Color);
  Dialog.lpCustColors = Custom;
  Dialog.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!::ChooseColorW(&Dialog)) return false;
  Color = TColor(Dialog.rgbResult);
  return true;
}
