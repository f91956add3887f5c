#include "Install.h"

#include <filesystem>

#include "Paths.h"
#include "Shell.h"

// sspack.exe beside this program knows where a user's screen savers go and which settings
// make one current; one place for that knowledge.
std::string InstallScreenSaver(const std::string& File) {
  const std::string Tool = Utf8FromPath(PathFromUtf8(ProgramFolder()) / "sspack.exe");
  const int Code = RunAndWait(Tool, {"install", File});
  if (Code == -1) return "Could not start " + Tool + " to install the screen saver.";
  if (Code != 0) return "Installing the screen saver failed (sspack.exe install ended with code " + std::to_string(Code) + ").";
  return {};
}
