// Apart from the rest of the tool: <windows.h> defines macros that collide with our names.
#include <windows.h>

#include <fstream>
#include <iterator>

#include "ArgExpand.h"
#include "Codepage.h"
#include "Paths.h"

namespace {

std::wstring Wide(const std::string& Text) {
  const std::u16string W = Utf8ToUtf16(Text);
  // wchar_t has 16 bits on Windows, so copying unit by unit keeps surrogate pairs intact.
  return std::wstring(W.begin(), W.end());
}

std::string Narrow(const wchar_t* Text) { return Utf16ToUtf8(reinterpret_cast<const char16_t*>(Text)); }

class TWindowsArgFileSystem final : public TArgFileSystem {
 public:
  // An empty Dir means the current folder. The result is nullopt when the search cannot start, but
  // an empty list when it starts and matches nothing, so callers can tell the two apart.
  std::optional<std::vector<TDirEntry>> List(const std::string& Dir) const override {
    std::string Pattern = Dir.empty() ? std::string(".") : Dir;
    // "pics" becomes "pics\" and is searched as "pics\*". "C:" is left alone because "C:*" means
    // the current folder of that drive, while "C:\*" would mean its root.
    if (Pattern.back() != '\\' && Pattern.back() != '/' && Pattern.back() != ':') Pattern += '\\';
    WIN32_FIND_DATAW Found;
    const HANDLE Find = FindFirstFileExW(Wide(Pattern + "*").c_str(), FindExInfoBasic, &Found,
                                         FindExSearchNameMatch, nullptr, 0);
    if (Find == INVALID_HANDLE_VALUE)
      return GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional(std::vector<TDirEntry>{}) : std::nullopt;
    std::vector<TDirEntry> Entries;
    do {
      const std::string Name = Narrow(Found.cFileName);
      // Windows reports the folder itself and its parent as entries; passing them on would send a
      // recursive walk in circles.
      if (Name == "." || Name == "..") continue;
      Entries.push_back({Name, (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                         (Found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0});
    } while (FindNextFileW(Find, &Found));
    FindClose(Find);
    return Entries;
  }
  std::optional<std::string> Read(const std::string& File) const override {
    std::ifstream In(PathFromUtf8(File), std::ios::binary);
    if (!In) return std::nullopt;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (In.bad()) return std::nullopt;
    return Text;
  }
  bool Exists(const std::string& Path) const override {
    // True for folders as well as files; IsFolder tells them apart.
    return GetFileAttributesW(Wide(Path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  bool IsFolder(const std::string& Path) const override {
    const DWORD Attributes = GetFileAttributesW(Wide(Path).c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
};

}  // namespace

const TArgFileSystem& SystemArgFileSystem() {
  static const TWindowsArgFileSystem Instance;
  return Instance;
}
