// Starts the builder window on a folder and watches it from outside, as a user's clicks would
// meet it: how soon the window shows and every picture is listed, the longest its thread leaves
// a message unanswered meanwhile and after, and the process's peak working set.
//   builderprobe.exe SSBUILDER.EXE FOLDER COUNT SECONDS
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

double Now() {
  static LARGE_INTEGER Frequency{};
  if (!Frequency.QuadPart) ::QueryPerformanceFrequency(&Frequency);
  LARGE_INTEGER T;
  ::QueryPerformanceCounter(&T);
  return double(T.QuadPart) * 1000.0 / double(Frequency.QuadPart);
}

struct TFind {
  DWORD Process;
  HWND Found;
};

BOOL CALLBACK FindMain(HWND Window, LPARAM Param) {
  auto* F = reinterpret_cast<TFind*>(Param);
  DWORD Process = 0;
  ::GetWindowThreadProcessId(Window, &Process);
  if (Process == F->Process && ::IsWindowVisible(Window) && ::FindWindowExW(Window, nullptr, L"SysListView32", nullptr)) {
    F->Found = Window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int wmain(int Count, wchar_t** Args) {
  if (Count != 5) {
    std::fprintf(stderr, "usage: builderprobe SSBUILDER.EXE FOLDER COUNT SECONDS\n");
    return 2;
  }
  const long Want = std::wcstol(Args[3], nullptr, 10);
  const double Seconds = std::wcstod(Args[4], nullptr);
  std::wstring Line = L"\"" + std::wstring(Args[1]) + L"\" \"" + Args[2] + L"\"";
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  const double Start = Now();
  if (!::CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process)) {
    std::fprintf(stderr, "builderprobe: cannot start the builder\n");
    return 1;
  }
  TFind F{Process.dwProcessId, nullptr};
  while (!F.Found && Now() - Start < 60000) {
    ::EnumWindows(FindMain, reinterpret_cast<LPARAM>(&F));
    if (!F.Found) ::Sleep(5);
  }
  if (!F.Found) {
    std::fprintf(stderr, "builderprobe: no builder window within a minute\n");
    ::TerminateProcess(Process.hProcess, 1);
    return 1;
  }
  const double Shown = Now() - Start;
  HWND List = ::FindWindowExW(F.Found, nullptr, L"SysListView32", nullptr);
  double Listed = -1, LongestWhileListing = 0, Longest = 0, LongestAt = 0;
  while (Now() - Start < Seconds * 1000.0) {
    const double T = Now();
    DWORD_PTR Result = 0;
    ::SendMessageTimeoutW(F.Found, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &Result);
    const double Blocked = Now() - T;
    if (Blocked > Longest) Longest = Blocked, LongestAt = T - Start;
    if (Listed < 0) {
      if (Blocked > LongestWhileListing) LongestWhileListing = Blocked;
      if (::SendMessageW(List, LVM_GETITEMCOUNT, 0, 0) >= Want) Listed = Now() - Start;
    }
    ::Sleep(2);
  }
  PROCESS_MEMORY_COUNTERS Memory{};
  Memory.cb = sizeof Memory;
  ::GetProcessMemoryInfo(Process.hProcess, &Memory, sizeof Memory);
  std::printf("window shown after %.0f ms\n", Shown);
  if (Listed < 0)
    std::printf("all %ld pictures listed: not within %.0f s\n", Want, Seconds);
  else
    std::printf("all %ld pictures listed after %.0f ms (%.0f ms after the window showed)\n", Want, Listed, Listed - Shown);
  std::printf("longest a message waited: %.1f ms while listing, %.1f ms over %.0f s (at %.1f s)\n", LongestWhileListing,
              Longest, Seconds, LongestAt / 1000.0);
  std::printf("peak working set: %.1f MB, at the end %.1f MB\n", double(Memory.PeakWorkingSetSize) / 1048576.0,
              double(Memory.WorkingSetSize) / 1048576.0);
  ::PostMessageW(F.Found, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(Process.hProcess, 5000) != WAIT_OBJECT_0) ::TerminateProcess(Process.hProcess, 0);
  return Listed < 0 ? 1 : 0;
}
