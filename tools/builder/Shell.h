// What the builder window asks of the system beyond its controls: where it lies, its command
// line, other programs started, a folder shown, questions asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TWinControl;

// The folder of the running program (UTF-8).
std::string ProgramFolder();
// The arguments after the program's name (UTF-8).
std::vector<std::string> ProgramArguments();
// Starts Program with Arguments and does not wait; false when it could not be started.
bool StartProgram(const std::string& Program, const std::vector<std::string>& Arguments);
// Posts Message to Window (a handle); any thread may, and it never waits.
void PostToWindow(std::uintptr_t Window, std::uint32_t Message);
// Opens Explorer on the folder of File with File selected.
void ShowInFolder(const std::string& File);

enum class TAnswer { Yes, No, Cancel };
TAnswer AskYesNoCancel(TWinControl* Owner, const std::string& Text, const std::string& Caption);
void ShowNote(TWinControl* Owner, const std::string& Text, const std::string& Caption, bool Error);
