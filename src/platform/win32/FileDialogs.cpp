/*
 * Shows the system's dialogs for opening files, saving a file and choosing a folder. Each function
 * turns its UTF-8 options into wide strings that live until the dialog closes, runs the dialog,
 * and turns the choice back into UTF-8. A false return means that nothing was chosen, and the
 * caller's result is then left as it was.
 */
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include "platform/FileDialogs.h"
#include "platform/win32/WinUtil.h"
#include "rtl/Unicode.h"

namespace {

std::string FromWide(const wchar_t* Text) { return Utf8Of(Text, wcslen(Text)); }

HWND OwnerWindow(TWinControl* Owner) { return Owner ? ToHwnd(Owner->Handle()) : nullptr; }

// The filter list as the dialog takes it: name, NUL, patterns, NUL, ..., NUL.
std::wstring FilterText(const std::vector<TFileFilter>& Filters) {
  std::wstring Text;
  for (const TFileFilter& F : Filters) {
    Text += Wide(F.Name);
    Text.push_back(L'\0');
    Text += Wide(F.Patterns);
    Text.push_back(L'\0');
  }
  // This second NUL in a row ends the list. One filter "Text" with "*.txt" gives Text, NUL, *.txt,
  // NUL, NUL.
  Text.push_back(L'\0');
  return Text;
}

}  // namespace

bool ChooseFilesToOpen(TWinControl* Owner, const TFileDialogOptions& Options, bool Multi,
                       std::vector<std::string>& Files) {
  std::wstring Buffer(64 * 1024, L'\0');
  const std::wstring Filter = FilterText(Options.Filters), Title = Wide(Options.Title),
                     Folder = Wide(Options.Folder);
  OPENFILENAMEW Dialog{};
  Dialog.lStructSize = sizeof Dialog;
  Dialog.hwndOwner = OwnerWindow(Owner);
  Dialog.lpstrFilter = Filter.c_str();
  Dialog.lpstrFile = Buffer.data();
  Dialog.nMaxFile = DWORD(Buffer.size());
  Dialog.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  Dialog.lpstrInitialDir = Folder.empty() ? nullptr : Folder.c_str();
  Dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | (Multi ? OFN_ALLOWMULTISELECT : 0);
  if (!::GetOpenFileNameW(&Dialog)) return false;
  Files.clear();
  // One file: its path. Several: the folder, then each name, each ended by a NUL.
  const wchar_t* P = Buffer.c_str();
  const std::string First = FromWide(P);
  // Steps over the NUL of the first string. The buffer started out zeroed, so after a single path
  // the next character is NUL too.
  P += wcslen(P) + 1;
  if (!*P) {
    Files.push_back(First);
    return true;
  }
  // With the folder C:\Pics and the names a.bmp and b.bmp this gives C:\Pics\a.bmp and
  // C:\Pics\b.bmp. The empty string after the last name ends the loop.
  for (; *P; P += wcslen(P) + 1) Files.push_back(First + "\\" + FromWide(P));
  return true;
}

bool ChooseFileToSave(TWinControl* Owner, const TFileDialogOptions& Options, std::string& File) {
  std::wstring Buffer(32 * 1024, L'\0');
  const std::wstring Proposed = Wide(Options.FileName);
  // The proposed name is shown in the dialog. A longer one is cut so that the last character of
  // the buffer stays NUL.
  Proposed.copy(Buffer.data(), std::min(Proposed.size(), Buffer.size() - 1));
  const std::wstring Filter = FilterText(Options.Filters), Title = Wide(Options.Title),
                     Folder = Wide(Options.Folder), Ext = Wide(Options.DefaultExt);
  OPENFILENAMEW Dialog{};
  Dialog.lStructSize = sizeof Dialog;
  Dialog.hwndOwner = OwnerWindow(Owner);
  Dialog.lpstrFilter = Filter.c_str();
  Dialog.lpstrFile = Buffer.data();
  Dialog.nMaxFile = DWORD(Buffer.size());
  Dialog.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  Dialog.lpstrInitialDir = Folder.empty() ? nullptr : Folder.c_str();
  Dialog.lpstrDefExt = Ext.empty() ? nullptr : Ext.c_str();
  Dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!::GetSaveFileNameW(&Dialog)) return false;
  File = FromWide(Buffer.c_str());
  return true;
}

bool ChooseFolder(TWinControl* Owner, const std::string& Title, std::string& Folder) {
  const std::wstring Caption = Wide(Title);
  BROWSEINFOW Info{};
  Info.hwndOwner = OwnerWindow(Owner);
  Info.lpszTitle = Caption.c_str();
  Info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE List = ::SHBrowseForFolderW(&Info);
  if (!List) return false;
  // The choice may have no path in the file system; Found is false then and Folder keeps its
  // value. The item list is the caller's to free in both cases.
  wchar_t Path[MAX_PATH * 4] = {};
  const bool Found = ::SHGetPathFromIDListW(List, Path);
  ::CoTaskMemFree(List);
  if (Found) Folder = FromWide(Path);
  return Found;
}
