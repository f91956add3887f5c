// The user's four settings, kept per screen saver title under HKEY_CURRENT_USER
// "\Software\Veltoramix\" + title as REG_DWORD values "Seconds", "Stretch", "Loop", "Mute".
#pragma once

#include <cstdint>

#include "package/common.h"

struct TUserSettings {
  std::int32_t Seconds = 5;
  bool Stretch = false, Loop = true, Mute = false;
};

// Overlays the stored values on Header's Seconds, Stretch, Loop and Mute. A missing key or value
// leaves the package's value; so does a value of another type than REG_DWORD, which a later
// save then replaces with a proper one.
void LoadUserSettings(TPackageHeader& Header);

// Writes the four values, creating the key and its missing levels. ERegistryException when the
// key cannot be opened or a value cannot be written.
void SaveUserSettings(const TPackageHeader& Header, const TUserSettings& Settings);
