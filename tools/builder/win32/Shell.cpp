/*
 * Wraps the Windows calls the builder uses to start programs, find its own folder and arguments,
 * post messages and show boxes. Text comes in and goes out as UTF-8 and is converted to UTF-16
 * around each call.
 */
#include <windows.h>
#include <shellapi.h>

#include "Shell.h"
#include "platform/Controls.h"
#include "platform/win32/WinUtil.h"
#include "rtl/Unicode.h"

namespace {

std::string FromWide(const std::wstring& Text) { return Utf8Of(Text); }

// One argument as the C runtime's parser reads it back.
std::wstring Quoted(const std::wstring& Arg) {
  if (!Arg.empty() && Arg.find_first_of(L" \t\"") == std::wstring::npos) return Arg;
  std::wstring Out = L"\"";
  // Backslashes are held back until the next character decides their meaning: before a quote they
  // are doubled and one more escapes the quote, before anything else they stay as they are.
  std::size_t Slashes = 0;
  for (wchar_t C : Arg) {
    if (C == L'\\') {
      ++Slashes;
      continue;
    }
    Out.append(C == L'"' ? Slashes * 2 + 1 : Slashes, L'\\');
    Slashes = 0;
    Out.push_back(C);
  }
  Out.append(Slashes * 2, L'\\');
  return Out + L"\"";
}

bool Start(const std::string& Program, const std::vector<std::string>& Arguments, PROCESS_INFORMATION& Process) {
  std::wstring Line = Quoted(Wide(Program));
  for (const auto& A : Arguments) Line += L" " + Quoted(Wide(A));
  const std::wstring Exe = Wide(Program);
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  // CreateProcessW may write into the command line, so it gets the string's own buffer. On success
  // the caller must close both handles in Process.
  return ::CreateProcessW(Exe.c_str(), Line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &Startup, &Process) != 0;
}

HWND OwnerOf(TWinControl* Owner) { return Owner ? reinterpret_cast<HWND>(Owner->Handle()) : nullptr; }

}  // namespace

std::string ProgramFolder() {
  std::wstring Path(32768, L'\0');
  // The call returns the length without the terminator, or 0 on failure, which leaves the path
  // empty and makes the result ".".
  Path.resize(::GetModuleFileNameW(nullptr, Path.data(), DWORD(Path.size())));
  const auto Slash = Path.find_last_of(L"\\/");
  return FromWide(Slash == std::wstring::npos ? std::wstring(L".") : Path.substr(0, Slash));
}

std::vector<std::string> ProgramArguments() {
  int Count = 0;
  LPWSTR* Args = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
  std::vector<std::string> Out;
  // Argument 0 is the program's own name, so the list starts at 1.
  for (int I = 1; Args && I < Count; ++I) Out.push_back(FromWide(Args[I]));
  if (Args) ::LocalFree(Args);
  return Out;
}

bool StartProgram(const std::string& Program, const std::vector<std::string>& Arguments) {
  PROCESS_INFORMATION Process{};
  if (!Start(Program, Arguments, Process)) return false;
  ::CloseHandle(Process.hThread);
  ::CloseHandle(Process.hProcess);
  return true;
}

void PostToWindow(std::uintptr_t Window, std::uint32_t Message) {
  ::PostMessageW(reinterpret_cast<HWND>(Window), Message, 0, 0);
}

void ShowInFolder(const std::string& File) {
  const std::wstring Args = L"/select," + Quoted(Wide(File));
  ::ShellExecuteW(nullptr, L"open", L"explorer.exe", Args.c_str(), nullptr, SW_SHOWNORMAL);
}

TAnswer AskYesNoCancel(TWinControl* Owner, const std::string& Text, const std::string& Caption) {
  switch (::MessageBoxW(OwnerOf(Owner), Wide(Text).c_str(), Wide(Caption).c_str(), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      return TAnswer::Yes;
    case IDNO:
      return TAnswer::No;
    // Closing the box and a failed call end here too, so neither is taken for a yes or a no.
    default:
      return TAnswer::Cancel;
  }
}

void ShowNote(TWinControl* Owner, const std::string& Text, const std::string& Caption, bool Error) {
  ::MessageBoxW(OwnerOf(Owner), Wide(Text).c_str(), Wide(Caption).c_str(), MB_OK | (Error ? MB_ICONERROR : MB_ICONINFORMATION));
}
