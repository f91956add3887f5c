/*
 * Wraps the Win32 console calls for UTF-8 output, for detecting a console of one's own and for
 * holding it open until a key is pressed.
 */
#include "win32/Console.h"

#include <windows.h>

#include <cstdio>

void UseUtf8Console() { ::SetConsoleOutputCP(CP_UTF8); }

bool ConsoleIsOwnOnly() {
  DWORD Processes[2];
  return GetConsoleProcessList(Processes, 2) == 1;
}

void WaitForKey() {
  const HANDLE Input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD Mode = 0;
  if (Input == INVALID_HANDLE_VALUE || !GetConsoleMode(Input, &Mode)) return;
  std::fputs("Press a key to close this window.\n", stdout);
  std::fflush(stdout);
  // Drops keys typed earlier, which would otherwise end the wait at once.
  FlushConsoleInputBuffer(Input);
  for (;;) {
    INPUT_RECORD Record;
    DWORD Read = 0;
    if (!ReadConsoleInputW(Input, &Record, 1, &Read) || Read == 0) return;
    if (Record.EventType == KEY_EVENT && Record.Event.KeyEvent.bKeyDown) return;
  }
}
