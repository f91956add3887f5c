// The user's settings, kept per screen saver title under HKEY_CURRENT_USER
// "\Software\Veltoramix\" + title as REG_DWORD values "Seconds", "Stretch", "Loop", "Mute", and
// those of the package's extension record, "Fade" (milliseconds) and "Shuffle", and of its show:
// "Motion", "Transition", "TransitionSide", "Captions" and "CaptionPlace" (the numbers of
// package/ShowSettings.h), which only the user sets there.
#pragma once

#include <cstdint>

#include "package/common.h"

struct TUserSettings {
  std::int32_t Seconds = 5;
  std::uint8_t Stretch = 0;  // the picture size mode, 0 to 3 (TSizeMode)
  bool Loop = true, Mute = false;
  std::int32_t FadeMs = 0;
  bool Shuffle = false;
};

// Overlays the stored values on Header's Seconds, Stretch, Loop and Mute and on Extension's
// FadeMs, Shuffle and show settings (each within its range, else the package's). Stretch is the size mode: 0 to 3 as stored, any other value 1 (settings
// from before fit and fill knew only on and off, and any non-zero value was on). A missing key
// or value leaves the package's value; so does a value of another type than REG_DWORD, which a
// later save then replaces with a proper one.
void LoadUserSettings(TPackageHeader& Header, TPackageExtension& Extension);

// Writes the six values, creating the key and its missing levels. ERegistryException when the
// key cannot be opened or a value cannot be written.
void SaveUserSettings(const TPackageHeader& Header, const TPackageExtension& Extension,
                      const TUserSettings& Settings);
