// The command line as sspack.exe gets it on Windows, where no shell expands anything: wildcards
// in file names, @LIST files of paths, and files dropped onto the program in Explorer (which
// start it with their full paths and nothing else). Paths are UTF-8 with Windows' separators;
// the file system is reached through TArgFileSystem so that the rules run anywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Texts.h"  // NaturalLess

struct TDirEntry {
  std::string Name;
  bool Directory = false;
  bool Hidden = false;  // hidden or a system file (Thumbs.db, desktop.ini), which no wildcard names
};

class TArgFileSystem {
 public:
  virtual ~TArgFileSystem() = default;
  // The entries of Dir ("" is the current folder, else as typed, e.g. "C:\x\" or "C:"), without
  // "." and ".."; nullopt when it cannot be listed.
  virtual std::optional<std::vector<TDirEntry>> List(const std::string& Dir) const = 0;
  // A file's bytes; nullopt when it cannot be read.
  virtual std::optional<std::string> Read(const std::string& File) const = 0;
  // Whether Path names a file or folder, and whether a folder.
  virtual bool Exists(const std::string& Path) const = 0;
  virtual bool IsFolder(const std::string& Path) const = 0;
};

// The file system of the running program (Windows only).
const TArgFileSystem& SystemArgFileSystem();

// Whether Name matches Pattern: '*' any run of characters, '?' one character (not byte);
// letters without regard to case, as Windows compares file names.
bool WildcardMatch(std::string_view Pattern, std::string_view Name);


// The paths of a list file: UTF-8, with or without a byte order mark, lines ending in LF or
// CRLF; blanks around a line and a pair of quotes around it (as Explorer's "Copy as path" gives)
// are dropped, as are empty lines. Exception naming ListName when the text is UTF-16 or not
// UTF-8 (with the line).
std::vector<std::string> ParseListFile(std::string_view Text, const std::string& ListName);

// Whether Path is absolute on Windows: "C:\..." or "C:/...", or a UNC path "\\server\...".
bool IsAbsoluteWindowsPath(std::string_view Path);

struct TExpandedArgs {
  std::vector<std::string> Args;
  bool Dropped = false;  // the arguments were pictures dropped onto the program: now a build
  std::string Output;    // of a drop: the screen saver the build writes
};

// Argv with, after the command (Argv[1]):
// - a name whose last part holds '*' or '?' replaced by what matches it in its folder, files
//   and folders, in natural order (Exception when nothing matches);
// - "@LIST" replaced by the paths in the file LIST, those not absolute taken from LIST's folder;
// left as they are: options, the value after an option for which TakesValue holds, anything
// after "--" only in that it is not an option. When no command is given and every argument is
// an absolute path to something that exists, they are dropped pictures: the result is a build
// of them into a screen saver beside the first one, named after its folder, under a name not
// yet taken ("Holiday.scr", "Holiday (2).scr", ...).
TExpandedArgs ExpandArguments(const std::vector<std::string>& Argv, const TArgFileSystem& Fs,
                              const std::function<bool(const std::string&)>& TakesValue);
