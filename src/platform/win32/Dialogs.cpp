/*
 * Shows a message box with only an OK button, so callers get mrOk whatever buttons they asked for.
 */
#include "platform/Dialogs.h"

#include <windows.h>

TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons, int) {
  // DlgType indexes both tables, so their entries must stay in step.
  static const char* const Captions[] = {"Warning", "Error", "Information", "Confirm"};
  static const UINT Icons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION};
  HWND Active = ::GetActiveWindow();
  SystemCalls().MessageBoxA(reinterpret_cast<TWindowHandle>(Active), Msg, Captions[DlgType],
                            MB_OK | Icons[DlgType]);
  return mrOk;
}
