// The builder window's program: the window, the files named on the command line (a project or
// a screen saver opens, pictures and folders are added), the keyboard's shortcuts.
#include <windows.h>
#include <ole2.h>

#include <cctype>
#include <cstdlib>

#include "BuilderWindow.h"
#include "PictureInputs.h"
#include "ProjectFile.h"
#include "Shell.h"
#include "app/ProgramEntry.h"

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace {

void HandleShortcut(TMsg& Msg, bool& Handled) {
  if (!BuilderWindow) return;
  const bool Control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool Shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
  if (Msg.Message == WM_KEYDOWN && Control) {
    TButton* Target = nullptr;
    switch (Msg.WParam) {
      case 'N': Target = BuilderWindow->NewButton; break;
      case 'O': Target = BuilderWindow->OpenButton; break;
      case 'S': Target = Shift ? BuilderWindow->SaveAsButton : BuilderWindow->SaveButton; break;
      case 'B': Target = BuilderWindow->BuildButton; break;
      default: break;
    }
    if (Target && Target->Enabled()) {
      Target->Click();
      Handled = true;
    }
  } else if (Msg.Message == WM_KEYDOWN && Msg.WParam == VK_F7 && !Control && !Shift) {
    if (BuilderWindow->BuildButton->Enabled()) BuilderWindow->Rebuild();
    Handled = true;
  } else if (Msg.Message == WM_KEYDOWN && Msg.WParam == VK_F5 && !Control && !Shift) {
    if (BuilderWindow->TestButton->Enabled()) BuilderWindow->Test();
    Handled = true;
  } else if (Msg.Message == WM_SYSKEYDOWN && Msg.WParam >= 'A' && Msg.WParam <= 'Z') {
    Handled = BuilderWindow->Mnemonic(char(Msg.WParam));
  } else if (Msg.Message == WM_SYSCHAR) {
    // The letter was used as a mnemonic already; no beep for it.
    Handled = Msg.WParam < 128 && std::isalpha(int(Msg.WParam));
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  // The shell's file and folder dialogs run over COM in this thread.
  ::OleInitialize(nullptr);
  return RunProgram([] {
    Application->SetTitle("Screen Saver Builder");
    Application->OnMessage = HandleShortcut;
    Application->CreateForm<TBuilderWindow>();
    const std::vector<std::string> Args = ProgramArguments();
    std::vector<std::string> Pictures;
    for (const std::string& Arg : Args) {
      const std::string Ext = LowerExtension(Arg);
      if (Ext == ".json" || Ext == ".scr")
        BuilderWindow->OpenFile(Arg);
      else
        Pictures.push_back(Arg);
    }
    if (!Pictures.empty()) BuilderWindow->AddPaths(Pictures, true);
  });
}
