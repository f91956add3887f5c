// The screen saver program: the application titled "Screen Saver", the slideshow window (whose
// screensaver component selects and sets up the mode while the window is built), the about
// window, the main loop. A full-screen or preview run that could not read its package ends with
// exit code 1, so that whoever started it can tell.
#include <windows.h>

#include "app/ProgramEntry.h"
#include "slideshow/saverabout.h"
#include "slideshow/savermain.h"

#include <cstdlib>

// A failure that escapes even the last-resort report ends the program as abort() does. The
// library's own handler would first tell the exception's type on stderr, which this windowed
// program has not, and it carries the library's whole name demangler for that.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return RunProgram(
      [] {
        Application->CreateForm<TSSWindow>();
        Application->CreateForm<TAboutWindow>();
      },
      [] { return SSWindow && SSWindow->StartFailed ? 1 : 0; });
}
