// The user's settings, kept per screen saver title under HKEY_CURRENT_USER
// "\Software\Veltoramix\" + title as REG_DWORD values "Seconds", "Stretch", "Loop", "Mute", and
// those of the package's extension record, "Fade" (milliseconds) and "Shuffle".
#pragma once

#include <cstdint>

#include "package/common.h"

struct TUserSettings {
  std::int32_t Seconds = 5;
  bool Stretch = false, Loop = true, Mute = false;
  std::int32_t FadeMs = 0;
  bool Shuffle = false;
};

// Overlays the stored values on Header's Seconds, Stretch, Loop and Mute and on Extension's
// FadeMs and Shuffle. A missing key or value leaves the package's value; so does a value of
// another type than REG_DWORD, which a later save then replaces with a proper one.
void LoadUserSettings(TPackageHeader& Header, TPackageExtension& Extension);

// Writes the six values, creating the key and its missing levels. ERegistryException when the
// key cannot be opened or a value cannot be written.
void SaveUserSettings(const TPackageHeader& Header, const TUserSettings& Settings);
