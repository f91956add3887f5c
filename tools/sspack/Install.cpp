#include "Install.h"

#include "rtl/SysUtils.h"

namespace {

// The record's values: what SCRNSAVE.EXE and ScreenSaveActive held before (absent when they
// were), and the installed copy, which also marks the record as there.
const std::string RecordSaver = "Saver", RecordActive = "Active", RecordCopy = "Copy";

bool IsSeparator(char C) { return C == '\\' || C == '/'; }

std::string FileNameOf(const std::string& Path) {
  std::size_t At = Path.size();
  while (At > 0 && !IsSeparator(Path[At - 1]) && Path[At - 1] != ':') --At;
  return Path.substr(At);
}

// Windows compares paths without regard to case.
bool SamePath(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    const auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
    if (Lower(A[I]) != Lower(B[I]) && !(IsSeparator(A[I]) && IsSeparator(B[I]))) return false;
  }
  return true;
}

bool EndsWithScr(const std::string& Name) {
  return Name.size() > 4 && SamePath(Name.substr(Name.size() - 4), ".scr");
}

// Whether the user's screen saver is now the copy at Copy.
bool IsCurrent(const TInstallSystem& System, const std::string& Copy) {
  const std::optional<std::string> Current = System.Value(DesktopKey, SaverValue);
  return Current && (SamePath(*Current, System.SaverPath(Copy)) || SamePath(*Current, Copy));
}

void PutBack(TInstallSystem& System, const std::string& Key, const std::string& RecordName,
             const std::string& DesktopName, bool Keep) {
  const std::optional<std::string> Was = System.Value(Key, RecordName);
  if (Was && Keep) System.SetValue(DesktopKey, DesktopName, *Was);
  else System.DeleteValue(DesktopKey, DesktopName);
}

}  // namespace

std::string InstallRecordKey(const std::string& FileName) { return "Software\\sspack\\Installed\\" + FileName; }

std::string InstallScreenSaver(const std::string& File, TInstallSystem& System) {
  const std::string Name = FileNameOf(File);
  if (!EndsWithScr(Name)) throw Exception(File + ": a screen saver's name ends in .scr");
  if (!System.Exists(File)) throw Exception(File + ": no such file");
  const std::string Copy = System.SaverFolder() + "\\" + Name;
  const std::string Key = InstallRecordKey(Name);

  // A record from an earlier install holds what was there before it, unless the user has chosen
  // another screen saver since: then that is what this install replaces.
  if (!System.Value(Key, RecordCopy) || !IsCurrent(System, Copy)) {
    System.DeleteKey(Key);
    if (const auto Saver = System.Value(DesktopKey, SaverValue)) System.SetValue(Key, RecordSaver, *Saver);
    if (const auto Active = System.Value(DesktopKey, ActiveValue)) System.SetValue(Key, RecordActive, *Active);
    System.SetValue(Key, RecordCopy, Copy);
  }
  if (!SamePath(File, Copy)) System.Copy(File, Copy);
  System.SetValue(DesktopKey, SaverValue, System.SaverPath(Copy));
  System.SetValue(DesktopKey, ActiveValue, "1");
  System.SettingsChanged();
  return Copy;
}

std::string UninstallScreenSaver(const std::string& NameOrPath, TInstallSystem& System) {
  const std::string Name = FileNameOf(NameOrPath);
  const std::string Key = InstallRecordKey(Name);
  const std::string Copy = System.Value(Key, RecordCopy).value_or(System.SaverFolder() + "\\" + Name);
  const bool Recorded = System.Value(Key, RecordCopy).has_value();
  if (!Recorded && !System.Exists(Copy)) throw Exception(Name + " is not installed");

  // The copy goes first: one still running stays installed, as it was.
  const bool Current = IsCurrent(System, Copy);
  if (System.Exists(Copy)) System.Remove(Copy);
  if (Current) {
    // What was there before, unless that screen saver has gone since: then none.
    const std::optional<std::string> Before = System.Value(Key, RecordSaver);
    PutBack(System, Key, RecordSaver, SaverValue, Before && System.Exists(*Before));
    PutBack(System, Key, RecordActive, ActiveValue, true);
    System.SettingsChanged();
  }
  System.DeleteKey(Key);
  return Copy;
}
