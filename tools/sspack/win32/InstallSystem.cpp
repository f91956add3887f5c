// Apart from the rest of the tool: <windows.h> defines macros that collide with our names.
#include "InstallSystem.h"

#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <vector>

#include "Codepage.h"
#include "OutputFile.h"
#include "Paths.h"
#include "rtl/SysUtils.h"

namespace {

std::wstring Wide(const std::string& Text) {
  // MultiByteToWideChar fails on a length of zero, so empty text is answered here.
  if (Text.empty()) return {};
  // With an explicit length, N leaves out a terminator; the wstring supplies its own.
  const int N = MultiByteToWideChar(CP_UTF8, 0, Text.data(), int(Text.size()), nullptr, 0);
  std::wstring W(std::size_t(N), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), int(Text.size()), W.data(), N);
  return W;
}

std::string Narrow(const std::wstring& Text) {
  return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(Text.c_str()), Text.size()));
}

std::string SystemMessage(DWORD Code) {
  wchar_t* Buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own memory in Buffer, hence the cast
  // of its address and the LocalFree below. Buffer stays null when the code has no message.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 Code, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
  std::wstring Text = Buffer ? Buffer : L"";
  LocalFree(Buffer);
  while (!Text.empty() && (Text.back() == L'\n' || Text.back() == L'\r' || Text.back() == L'.')) Text.pop_back();
  // The text goes into the middle of longer messages, so its line end and full stop are gone by
  // now. A code without text, such as 12345, gives "error 12345".
  return Text.empty() ? "error " + std::to_string(Code) : Narrow(Text);
}

class TWindowsInstallSystem final : public TInstallSystem {
 public:
  // Gives nullopt for a missing key or value and for types other than the two string ones.
  // Environment variables in a REG_EXPAND_SZ stay unexpanded.
  std::optional<std::string> Value(const std::string& Key, const std::string& Name) const override {
    HKEY H;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(Key).c_str(), 0, KEY_QUERY_VALUE, &H) != ERROR_SUCCESS) return std::nullopt;
    const std::wstring WName = Wide(Name);
    DWORD Type = 0, Size = 0;
    std::optional<std::string> Result;
    // This first query fetches only the type and the size in bytes, which sizes the buffer for the
    // second.
    if (RegQueryValueExW(H, WName.c_str(), nullptr, &Type, nullptr, &Size) == ERROR_SUCCESS &&
        (Type == REG_SZ || Type == REG_EXPAND_SZ)) {
      // Registry strings may be stored without a terminator, so one extra zero stays beyond the
      // data. "1" stored with its terminator takes 4 bytes and gets 3 elements; Size still says 4,
      // so the last is never overwritten.
      std::vector<wchar_t> Buffer(Size / sizeof(wchar_t) + 1, L'\0');
      if (RegQueryValueExW(H, WName.c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(Buffer.data()), &Size) ==
          ERROR_SUCCESS)
        Result = Narrow(Buffer.data());
    }
    RegCloseKey(H);
    return Result;
  }
  void SetValue(const std::string& Key, const std::string& Name, const std::string& Text) override {
    HKEY H;
    // Opens the key, or creates it if it is missing. Error carries the outcome of this step or of
    // the write, so one check below serves both.
    LONG Error = RegCreateKeyExW(HKEY_CURRENT_USER, Wide(Key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &H, nullptr);
    if (Error == ERROR_SUCCESS) {
      const std::wstring W = Wide(Text);
      // The size is in bytes and must include the terminator: "1" is written as 4 bytes.
      Error = RegSetValueExW(H, Wide(Name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(W.c_str()),
                             DWORD((W.size() + 1) * sizeof(wchar_t)));
      RegCloseKey(H);
    }
    if (Error != ERROR_SUCCESS)
      throw Exception("cannot write HKEY_CURRENT_USER\\" + Key + " " + Name + ": " + SystemMessage(DWORD(Error)));
  }
  void DeleteValue(const std::string& Key, const std::string& Name) override {
    HKEY H;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(Key).c_str(), 0, KEY_SET_VALUE, &H) != ERROR_SUCCESS) return;
    const LONG Error = RegDeleteValueW(H, Wide(Name).c_str());
    RegCloseKey(H);
    // A value that is already gone counts as removed, so an uninstall can be repeated.
    if (Error != ERROR_SUCCESS && Error != ERROR_FILE_NOT_FOUND)
      throw Exception("cannot remove HKEY_CURRENT_USER\\" + Key + " " + Name + ": " + SystemMessage(DWORD(Error)));
  }
  void DeleteKey(const std::string& Key) override {
    // RegDeleteKeyW removes a key together with its values but refuses one that has subkeys, which
    // ends in the exception below.
    const LONG Error = RegDeleteKeyW(HKEY_CURRENT_USER, Wide(Key).c_str());
    if (Error != ERROR_SUCCESS && Error != ERROR_FILE_NOT_FOUND)
      throw Exception("cannot remove HKEY_CURRENT_USER\\" + Key + ": " + SystemMessage(DWORD(Error)));
  }
  std::string SaverFolder() override {
    wchar_t Local[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, Local)))
      throw Exception("cannot find the folder of your local application data");
    const std::wstring Folder = std::wstring(Local) + L"\\Screen Savers";
    // CreateDirectoryW fails on a folder that is already there, which is the normal case after the
    // first install.
    if (!CreateDirectoryW(Folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      throw Exception("cannot make " + Narrow(Folder) + ": " + SystemMessage(GetLastError()));
    return Narrow(Folder);
  }
  bool Exists(const std::string& Path) const override {
    return GetFileAttributesW(Wide(Path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  void Copy(const std::string& From, const std::string& To) override {
    std::ifstream In(PathFromUtf8(From), std::ios::binary);
    if (!In) throw Exception("cannot read " + From);
    TOutputFile Out(PathFromUtf8(To));
    std::vector<char> Buffer(1 << 20);
    // The last read usually comes up short and sets the fail state, yet still delivers bytes, so
    // gcount decides what is written. A file of 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    while (In) {
      In.read(Buffer.data(), std::streamsize(Buffer.size()));
      if (In.gcount() > 0) Out.Write(Buffer.data(), std::size_t(In.gcount()));
    }
    if (In.bad()) throw Exception("cannot read " + From);
    // Reached only once the whole input has been read; every read error throws before it.
    Out.Commit(std::filesystem::perms::owner_all);
  }
  void Remove(const std::string& Path) override {
    if (!DeleteFileW(Wide(Path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
      throw Exception("cannot remove " + Path + ": " + SystemMessage(GetLastError()) + " (is it running?)");
  }
  // Gives the short 8.3 form of the path. The file must exist by then, since Windows looks the
  // name up on disk; on failure the path comes back unchanged.
  std::string SaverPath(const std::string& Path) const override {
    const std::wstring Long = Wide(Path);
    // Asked without a buffer, the call returns the length with the terminator; the second call
    // returns it without. For "C:\A.scr" N is 9 and Got is 8, so Got >= N means the result did not
    // fit.
    const DWORD N = GetShortPathNameW(Long.c_str(), nullptr, 0);
    if (N == 0) return Path;
    std::wstring Short(N, L'\0');
    const DWORD Got = GetShortPathNameW(Long.c_str(), Short.data(), N);
    if (Got == 0 || Got >= N) return Path;
    Short.resize(Got);
    return Narrow(Short);
  }
  void SettingsChanged() override {
    // The state is read back from the registry, so values must be written or deleted before this
    // call. A missing value counts as off.
    const bool Active = Value(DesktopKey, ActiveValue).value_or("0") == "1";
    // SPIF_SENDCHANGE broadcasts WM_SETTINGCHANGE, so running programs learn of the change.
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, Active, nullptr, SPIF_SENDCHANGE);
  }
};

}  // namespace

TInstallSystem& WindowsInstallSystem() {
  static TWindowsInstallSystem Instance;
  return Instance;
}

// True means only that the process was started; nothing waits for its window.
bool OpenScreenSaverSettings() {
  // The system's own control.exe by its full path, with a fixed command line.
  wchar_t System[MAX_PATH];
  const UINT N = GetSystemDirectoryW(System, MAX_PATH);
  if (N == 0 || N >= MAX_PATH) return false;
  const std::wstring Control = std::wstring(System) + L"\\control.exe";
  // An array and not a pointer to a literal, because CreateProcessW may write into its command
  // line.
  wchar_t CommandLine[] = L"control.exe desk.cpl,,@screensaver";
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcessW(Control.c_str(), CommandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process))
    return false;
  // Closing the handles does not end the process; it only gives up our references to it.
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  return true;
}
