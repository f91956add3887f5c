// Makes a built screen saver the user's screen saver, as Windows' own Install does.
#pragma once

#include <string>

// The installed copy's path on success; Exception saying what went wrong otherwise.
std::string InstallAsScreenSaver(const std::string& File);
