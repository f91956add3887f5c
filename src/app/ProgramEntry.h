// The program's start, shared by the screen saver and the test programs that stand in for it:
// the application is initialised and titled, the forms are created, the main loop runs; a
// failure that nobody caught gets the last-resort report and exit code 1.
#pragma once

#include <functional>

// CreateForms creates the program's forms, the main window first. Once the main loop has
// ended, and before the forms are destroyed, ExitCode (when given) tells the exit code; 0
// otherwise. Returns the exit code.
int RunProgram(const std::function<void()>& CreateForms, const std::function<int()>& ExitCode = {});
