// Installing a screen saver for the current Windows user, as Windows' own "Install" does, and
// undoing it: a copy in a folder of the user's, made the screen saver in the user's desktop
// settings. What it replaced is recorded beside, so that uninstall can put it back. The system
// is reached through TInstallSystem so that the rules run anywhere.
#pragma once

#include <optional>
#include <string>

class TInstallSystem {
 public:
  virtual ~TInstallSystem() = default;
  // Values of the user's registry (HKEY_CURRENT_USER), REG_SZ; nullopt when absent.
  virtual std::optional<std::string> Value(const std::string& Key, const std::string& Name) const = 0;
  virtual void SetValue(const std::string& Key, const std::string& Name, const std::string& Text) = 0;
  virtual void DeleteValue(const std::string& Key, const std::string& Name) = 0;
  virtual void DeleteKey(const std::string& Key) = 0;  // with its values; nothing when absent
  // The user's folder for screen savers (made when missing), with no separator at its end.
  virtual std::string SaverFolder() = 0;
  virtual bool Exists(const std::string& Path) const = 0;
  // Copies From over To, which then is complete or as it was.
  virtual void Copy(const std::string& From, const std::string& To) = 0;
  // Exception naming the file when it cannot be removed.
  virtual void Remove(const std::string& Path) = 0;
  // A path as Windows writes it for the screen saver: its short form where the volume has one,
  // since Windows starts the screen saver by a command line that would split a name at a space.
  virtual std::string SaverPath(const std::string& Path) const = 0;
  // Tells the running system that the screen saver settings changed.
  virtual void SettingsChanged() = 0;
};

// Where Windows keeps the user's screen saver, and the names of its values.
inline const std::string DesktopKey = "Control Panel\\Desktop";
inline const std::string SaverValue = "SCRNSAVE.EXE", ActiveValue = "ScreenSaveActive";

// The key recording what installing FileName (the .scr's name without folder) replaced.
std::string InstallRecordKey(const std::string& FileName);

// Copies File (a .scr) into the saver folder and makes it the user's screen saver; returns the
// installed copy's path. Installing again replaces the copy and keeps the first record, unless
// the user chose another screen saver since.
std::string InstallScreenSaver(const std::string& File, TInstallSystem& System);

// Removes the installed copy of Name (a file name or path; only its name counts) and, when it is
// still the user's screen saver, puts back what it replaced (nothing, if that file is gone).
// Returns the removed copy's path; Exception when Name is not installed.
std::string UninstallScreenSaver(const std::string& Name, TInstallSystem& System);
