// Apart from the rest of the tool: <windows.h> defines macros that collide with our names.
#include "PendingFile.h"

#include <io.h>
#include <windows.h>

#include <cstring>

namespace {

// The handler runs on a thread of its own while the build goes on, so the fields change only
// under the lock, and the build gives the file up here before it closes or renames it.
wchar_t GName[MAX_PATH * 8];
int GFd = -1;
bool GPending = false;
CRITICAL_SECTION GLock;
bool GInstalled = false;

BOOL WINAPI RemovePendingAndEnd(DWORD) {
  EnterCriticalSection(&GLock);
  if (GPending) {
    // A file still open without delete sharing cannot be removed; the CRT's lock on the
    // descriptor lets a write in progress finish first.
    _close(GFd);
    DeleteFileW(GName);
    GPending = false;
  }
  // Ended here rather than by the default handling, whose exit code differs between systems (0
  // under Wine, as if the build had succeeded). TerminateProcess, since the main thread may hold
  // a runtime lock that ExitProcess's clean-up would wait for.
  TerminateProcess(GetCurrentProcess(), InterruptedExitCode);
  return TRUE;
}

bool Install() {
  static const bool Installed = [] {
    InitializeCriticalSection(&GLock);
    return SetConsoleCtrlHandler(RemovePendingAndEnd, TRUE) != 0;
  }();
  GInstalled = Installed;
  return Installed;
}

}  // namespace

void EndOnInterrupt() { Install(); }

void WatchPendingFile(const std::filesystem::path& Temp, int Fd) {
  const std::wstring Name = Temp.wstring();
  if (Name.size() >= sizeof GName / sizeof GName[0]) return;
  if (!Install()) return;
  EnterCriticalSection(&GLock);
  std::memcpy(GName, Name.c_str(), (Name.size() + 1) * sizeof(wchar_t));
  GFd = Fd;
  GPending = true;
  LeaveCriticalSection(&GLock);
}

void UnwatchPendingFile() {
  if (!GInstalled) return;
  EnterCriticalSection(&GLock);
  GPending = false;
  LeaveCriticalSection(&GLock);
}
