// The named, unfinished output of a build, removed when the console ends the build (Ctrl-C,
// Ctrl-Break, the console closed or the session ending): the C runtime's signals cover only
// the first two, and its default handling ends the process without unwinding to the destructor.
#pragma once

#include <filesystem>

void WatchPendingFile(const std::filesystem::path& Temp, int Fd);
void UnwatchPendingFile();
