// Starts the builder window, drops a folder onto its list once it is up (as a drop from Explorer
// gives it) and watches it from outside, as a user's clicks would meet it: how soon the window
// shows and every picture is listed after the drop, the longest its thread leaves a message
// unanswered meanwhile and after, and the process's peak working set. Given a project (whose
// output it may write), it then opens that in another builder and times, the same way, the
// preview's update after each of a few changes of the selected picture (from the key's message
// to the preview's new pixels on the screen) and the build (F7): the longest wait of the
// window's thread and the spacing of the progress bar's updates.
//   builderprobe.exe SSBUILDER.EXE FOLDER COUNT SECONDS [PROJECT]
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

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

BOOL CALLBACK FindTitled(HWND Window, LPARAM Param) {
  auto* F = reinterpret_cast<TFind*>(Param);
  DWORD Process = 0;
  ::GetWindowThreadProcessId(Window, &Process);
  wchar_t Class[64] = {};
  ::GetClassNameW(Window, Class, 64);
  if (Process == F->Process && ::IsWindowVisible(Window) && std::wcscmp(Class, L"#32770") == 0) {
    F->Found = Window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindPreview(HWND Window, LPARAM Param) {
  wchar_t Class[64] = {};
  ::GetClassNameW(Window, Class, 64);
  if (std::wcscmp(Class, L"SSImage") != 0) return TRUE;
  *reinterpret_cast<HWND*>(Param) = Window;
  return FALSE;
}

// The longest the window's thread leaves a message waiting, asked now and again.
struct TWatch {
  HWND Window;
  double Longest = 0, LongestAt = 0;
  void Ping() {
    const double T = Now();
    DWORD_PTR Result = 0;
    ::SendMessageTimeoutW(Window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &Result);
    if (Now() - T > Longest) Longest = Now() - T, LongestAt = T;
  }
  void Wait(double Ms) {
    for (const double Until = Now() + Ms; Now() < Until; ::Sleep(2)) Ping();
  }
};

// Paths dropped onto a window of another process, the way a drop from Explorer arrives: a
// DROPFILES block in that process's memory (a fixed block of memory is its own handle).
bool DropOnto(HWND Window, HANDLE Process, const std::wstring& Path) {
  std::vector<char> Block(sizeof(DROPFILES) + (Path.size() + 2) * sizeof(wchar_t), 0);
  auto* Drop = reinterpret_cast<DROPFILES*>(Block.data());
  Drop->pFiles = sizeof(DROPFILES);
  Drop->fWide = TRUE;
  std::memcpy(Block.data() + sizeof(DROPFILES), Path.c_str(), Path.size() * sizeof(wchar_t));
  void* There = ::VirtualAllocEx(Process, nullptr, Block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  return There && ::WriteProcessMemory(Process, There, Block.data(), Block.size(), nullptr) &&
         ::PostMessageW(Window, WM_DROPFILES, reinterpret_cast<WPARAM>(There), 0);
}

// A few pixels of the preview as the screen shows them.
std::vector<COLORREF> Sample(HWND Preview) {
  RECT R;
  ::GetWindowRect(Preview, &R);
  HDC Screen = ::GetDC(nullptr);
  std::vector<COLORREF> Out;
  for (const auto& [X, Y] : {std::pair{2, 2}, {1, 1}, {3, 1}, {1, 3}, {3, 3}})
    Out.push_back(::GetPixel(Screen, R.left + (R.right - R.left) * X / 4, R.top + (R.bottom - R.top) * Y / 4));
  ::ReleaseDC(nullptr, Screen);
  return Out;
}

bool Differs(const std::vector<COLORREF>& A, const std::vector<COLORREF>& B) {
  int Sum = 0;
  for (std::size_t I = 0; I < A.size(); ++I)
    Sum += std::abs(GetRValue(A[I]) - GetRValue(B[I])) + std::abs(GetGValue(A[I]) - GetGValue(B[I])) +
           std::abs(GetBValue(A[I]) - GetBValue(B[I]));
  return Sum > 40;
}

double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// The project's builder: the preview's update after a change, then the build.
int WatchProject(const wchar_t* Builder, const wchar_t* Project) {
  std::wstring Line = L"\"" + std::wstring(Builder) + L"\" \"" + Project + L"\"";
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!::CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process)) {
    std::fprintf(stderr, "builderprobe: cannot start the builder on the project\n");
    return 1;
  }
  TFind F{Process.dwProcessId, nullptr};
  for (const double Start = Now(); !F.Found && Now() - Start < 60000; ::Sleep(5)) ::EnumWindows(FindMain, reinterpret_cast<LPARAM>(&F));
  HWND Preview = nullptr;
  if (F.Found) ::EnumChildWindows(F.Found, FindPreview, reinterpret_cast<LPARAM>(&Preview));
  HWND List = F.Found ? ::FindWindowExW(F.Found, nullptr, L"SysListView32", nullptr) : nullptr;
  HWND Bar = F.Found ? ::FindWindowExW(F.Found, nullptr, L"msctls_progress32", nullptr) : nullptr;
  if (!Preview || !List || !Bar) {
    std::fprintf(stderr, "builderprobe: no builder window with its preview for the project\n");
    ::TerminateProcess(Process.hProcess, 1);
    return 1;
  }
  const long Pictures = long(::SendMessageW(List, LVM_GETITEMCOUNT, 0, 0));
  TWatch Watch{F.Found};
  // Its thumbnails come, then the first picture is selected.
  Watch.Wait(3000);
  ::PostMessageW(List, WM_KEYDOWN, VK_DOWN, 0);
  Watch.Wait(1500);
  // Each change: the next picture selected, by the key the list reacts to.
  std::vector<double> Updates;
  double Missed = 0;
  Watch.Longest = 0;
  for (int Round = 0; Round < 8; ++Round) {
    const std::vector<COLORREF> Was = Sample(Preview);
    const double T = Now();
    ::PostMessageW(List, WM_KEYDOWN, VK_DOWN, 0);
    double Seen = -1;
    while (Seen < 0 && Now() - T < 3000) {
      Watch.Ping();
      if (Differs(Sample(Preview), Was)) Seen = Now() - T;
    }
    if (Seen < 0) ++Missed;
    else Updates.push_back(Seen);
    Watch.Wait(1200);
  }
  const double WhileChanging = Watch.Longest;
  std::printf("preview of a project of %ld photos, the selected picture changed 8 times: the new picture on the "
              "screen after %.0f ms (median), %.0f ms at most%s; longest a message waited meanwhile: %.1f ms\n",
              Pictures, Median(Updates), Updates.empty() ? 0.0 : *std::max_element(Updates.begin(), Updates.end()),
              Missed ? " (some not seen within 3 s)" : "", WhileChanging);

  // The build, where the project says (F7).
  Watch.Longest = 0;
  const double T = Now();
  ::PostMessageW(F.Found, WM_KEYDOWN, VK_F7, 0);
  std::vector<double> Changes;
  LRESULT Last = ::SendMessageW(Bar, PBM_GETPOS, 0, 0);
  TFind Done{Process.dwProcessId, nullptr};
  while (!Done.Found && Now() - T < 300000) {
    Watch.Ping();
    const LRESULT Position = ::SendMessageW(Bar, PBM_GETPOS, 0, 0);
    if (Position != Last) {
      Changes.push_back(Now());
      Last = Position;
    }
    ::EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&Done));
    ::Sleep(2);
  }
  const double Took = Now() - T;
  wchar_t Said[512] = {};
  if (Done.Found)
    for (HWND C = ::GetWindow(Done.Found, GW_CHILD); C; C = ::GetWindow(C, GW_HWNDNEXT))
      if (::GetDlgCtrlID(C) == 0xFFFF) ::GetWindowTextW(C, Said, 512);
  std::vector<double> Gaps;
  for (std::size_t I = 1; I < Changes.size(); ++I) Gaps.push_back(Changes[I] - Changes[I - 1]);
  if (!Done.Found)
    std::printf("build of the project: not done within 300 s\n");
  else
    std::printf("build of the project: %.1f s; the progress bar moved %zu times, every %.0f ms (median), %.0f ms at "
                "most apart; longest a message waited meanwhile: %.1f ms (%.0f ms after F7)\n",
                Took / 1000.0, Changes.size(), Median(Gaps), Gaps.empty() ? 0.0 : *std::max_element(Gaps.begin(), Gaps.end()),
                Watch.Longest, Watch.LongestAt - T);
  if (Done.Found && !std::wcsstr(Said, L"is built")) std::printf("the build ended: %ls\n", Said);
  // No to installing it, then the window closed.
  if (Done.Found) ::PostMessageW(Done.Found, WM_COMMAND, IDCANCEL, 0);
  ::Sleep(300);
  ::PostMessageW(F.Found, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(Process.hProcess, 5000) != WAIT_OBJECT_0) ::TerminateProcess(Process.hProcess, 0);
  return Done.Found && std::wcsstr(Said, L"is built") && !Missed ? 0 : 1;
}

}  // namespace

int wmain(int Count, wchar_t** Args) {
  if (Count != 5 && Count != 6) {
    std::fprintf(stderr, "usage: builderprobe SSBUILDER.EXE FOLDER COUNT SECONDS [PROJECT]\n");
    return 2;
  }
  const long Want = std::wcstol(Args[3], nullptr, 10);
  const double Seconds = std::wcstod(Args[4], nullptr);
  std::wstring Line = L"\"" + std::wstring(Args[1]) + L"\"";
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
  // Up and idle, then the folder dropped onto the list.
  TWatch Idle{F.Found};
  Idle.Wait(1000);
  const double Dropped = Now();
  if (!DropOnto(List, Process.hProcess, Args[2])) {
    std::fprintf(stderr, "builderprobe: cannot drop the folder onto the builder's list\n");
    ::TerminateProcess(Process.hProcess, 1);
    return 1;
  }
  double Listed = -1, LongestWhileListing = 0, Longest = 0, LongestAt = 0;
  while (Now() - Dropped < Seconds * 1000.0) {
    const double T = Now();
    DWORD_PTR Result = 0;
    ::SendMessageTimeoutW(F.Found, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &Result);
    double Blocked = Now() - T;
    if (Listed < 0) {
      // The count is asked of the same thread: its wait counts too.
      const double Asked = Now();
      const long Rows = long(::SendMessageW(List, LVM_GETITEMCOUNT, 0, 0));
      Blocked = std::max(Blocked, Now() - Asked);
      if (Blocked > LongestWhileListing) LongestWhileListing = Blocked;
      if (Rows >= Want) Listed = Now() - Dropped;
    }
    if (Blocked > Longest) Longest = Blocked, LongestAt = T - Dropped;
    ::Sleep(2);
  }
  PROCESS_MEMORY_COUNTERS Memory{};
  Memory.cb = sizeof Memory;
  ::GetProcessMemoryInfo(Process.hProcess, &Memory, sizeof Memory);
  std::printf("window shown after %.0f ms; longest a message waited in its first second: %.1f ms\n", Shown, Idle.Longest);
  if (Listed < 0)
    std::printf("all %ld pictures listed: not within %.0f s of the drop\n", Want, Seconds);
  else
    std::printf("all %ld pictures listed %.0f ms after the folder was dropped\n", Want, Listed);
  std::printf("longest a message waited: %.1f ms while listing, %.1f ms over the %.0f s after the drop (at %.1f s)\n",
              LongestWhileListing, Longest, Seconds, LongestAt / 1000.0);
  std::printf("peak working set: %.1f MB, at the end %.1f MB\n", double(Memory.PeakWorkingSetSize) / 1048576.0,
              double(Memory.WorkingSetSize) / 1048576.0);
  ::PostMessageW(F.Found, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(Process.hProcess, 5000) != WAIT_OBJECT_0) ::TerminateProcess(Process.hProcess, 0);
  if (Listed < 0) return 1;
  return Count == 6 ? WatchProject(Args[1], Args[5]) : 0;
}
