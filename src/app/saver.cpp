// The screen saver program: the application titled "Screen Saver", the main window (whose
// screensaver component selects and sets up the mode while the window is built), the main loop.
#include <windows.h>

#include "app/MainWindow.h"
#include "app/ProgramEntry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return RunProgram([] { Application->CreateForm<TMainWindow>(); });
}
