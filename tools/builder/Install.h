// Makes a built screen saver the user's screen saver, as Windows' own Install does.
#pragma once

#include <string>

// Empty on success, otherwise what went wrong, in a sentence.
std::string InstallScreenSaver(const std::string& File);
