// The system's dialogs for choosing files, a folder and a colour. Paths are UTF-8; each returns
// false when the user cancels.
#pragma once

#include <string>
#include <vector>

#include "platform/Controls.h"
#include "rtl/Colors.h"

struct TFileFilter {
  std::string Name;      // "Pictures"
  std::string Patterns;  // "*.jpg;*.png"
};

struct TFileDialogOptions {
  std::string Title;
  std::vector<TFileFilter> Filters;
  std::string Folder;       // where it opens; empty: the system's choice
  std::string FileName;     // the name proposed
  std::string DefaultExt;   // added to a name typed without one ("scr")
};

// Several files at once with Multi.
bool ChooseFilesToOpen(TWinControl* Owner, const TFileDialogOptions& Options, bool Multi,
                       std::vector<std::string>& Files);
// Asks before replacing a file that exists.
bool ChooseFileToSave(TWinControl* Owner, const TFileDialogOptions& Options, std::string& File);
bool ChooseFolder(TWinControl* Owner, const std::string& Title, std::string& Folder);
// The system's colour dialog, starting from Color.
bool ChooseColorDialog(TWinControl* Owner, TColor& Color);
