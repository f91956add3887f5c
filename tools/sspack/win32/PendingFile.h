// The named, unfinished output of a build, removed when the console ends the build (Ctrl-C,
// Ctrl-Break, the console closed or the session ending): the C runtime's signals cover only
// the first two, and its default handling ends the process without unwinding to the destructor.
#pragma once

#include <filesystem>

// The exit code of a build ended by the console, as a shell reports one ended by SIGINT.
constexpr unsigned InterruptedExitCode = 130;

// From now on the console's events end the program with InterruptedExitCode, before any
// output file is started as well as while one is pending.
void EndOnInterrupt();

void WatchPendingFile(const std::filesystem::path& Temp, int Fd);
void UnwatchPendingFile();
