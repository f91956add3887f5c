// The program's main window until the slideshow window takes its place: the screensaver
// component and the configuration panel, enough to run every mode. In the full-screen and
// preview modes it checks the package on the program file and ends with exit code 1 when there
// is none or it is damaged; otherwise it shows an empty window that a key or a click closes.
#pragma once

#include "host/ScreenSaver.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TMainWindow : public TForm {
 public:
  using TForm::TForm;

  TScreenSaver* ScreenSaver = nullptr;
  TPanel* CfgBox = nullptr;
  TButton* btnClose = nullptr;

 protected:
  void Design() override;

 private:
  void ScreenSaverMainSaverActive(TObject* Sender);
  void ScreenSaverPreviewActive(TObject* Sender);
  void ScreenSaverConfigBoxActive(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  void DeactivateScrSaver(TMsg& Msg, bool& Handled);
  bool ReadPackage();
};
