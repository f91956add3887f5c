#include "SaverInstall.h"

#include "Install.h"
#include "win32/InstallSystem.h"

// The same install as sspack.exe's, linked in: one place knows where a user's screen savers go
// and which settings make one current, and the window needs no second program beside it.
std::string InstallAsScreenSaver(const std::string& File) { return InstallScreenSaver(File, WindowsInstallSystem()); }
