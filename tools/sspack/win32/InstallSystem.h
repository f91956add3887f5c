// The current Windows user's registry, folders and files, for installing screen savers.
#pragma once

#include "Install.h"

TInstallSystem& WindowsInstallSystem();

// Opens the system's screen saver settings; false when they cannot be started.
bool OpenScreenSaverSettings();
