// A screen saver whose main window fails while it is created, as a first picture that cannot be
// read would make it: the program's start must give the last-resort report and exit code 1.
#include <windows.h>

#include "app/ProgramEntry.h"
#include "host/ScreenSaver.h"
#include "platform/ExtCtrls.h"

namespace {

class TFailingWindow : public TForm {
 public:
  using TForm::TForm;

 protected:
  void Design() override {
    SetName("SSWindow");
    auto* Panel = new TPanel(this);
    Panel->SetName("CfgBox");
    Panel->SetParent(this);
    auto* Saver = new TScreenSaver(this);
    Saver->ConfigurationBoxStyle = cbsPanel;
    Saver->ConfigurationBoxPanel = Panel;
    Saver->OnMainSaverActive = [](TObject*) { throw EReadError(); };
  }
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return RunProgram([] { Application->CreateForm<TFailingWindow>(); });
}
