/*
 * Lays the user's registry values over the package's settings and writes the panel's choices back.
 * Both directions build the key from the same title, so a save is found by the next load. Each
 * value is read on its own, so a missing or mistyped one doesn't affect the others.
 */
#include "slideshow/usersettings.h"

#include <optional>

#include "graphics/SizeMode.h"
#include "platform/Registry.h"
#include "slideshow/settings.h"

namespace {

// Reads Name into Field when it is stored as a proper REG_DWORD.
template <class TField, class TConvert>
void ReadStored(TRegistry& Registry, const char* Name, TField& Field, TConvert Convert) {
  if (!Registry.ValueExists(Name)) return;
  try {
    // The assignment comes after both the read and the conversion, so a throwing read leaves Field
    // as it was.
    Field = Convert(Registry.ReadInteger(Name));
  } catch (const ERegistryException&) {
    // Of another type: as if it were missing, rather than stopping every later start.
  }
}

// A show setting: a number out of its range leaves the package's value, as a missing one does.
template <class T>
void ReadShowValue(TRegistry& Registry, const char* Name, T& Field) {
  // Stays empty when the value is missing, mistyped or out of range, so one test below covers all
  // three.
  std::optional<T> Stored;
  ReadStored(Registry, Name, Stored, [](std::int32_t V) { return ShowValueFromStored<T>(std::uint32_t(V)); });
  if (Stored) Field = *Stored;
}

}  // namespace

void LoadUserSettings(TPackageHeader& Header, TPackageExtension& Extension) {
  TRegistry Registry(KEY_ALL_ACCESS_RIGHTS);
  Registry.RootKey = HKEY_CURRENT_USER_KEY;
  if (!Registry.OpenKey(SettingsKeyPath(Header, Extension, AnsiToUtf8), false)) return;
  // Any non-zero number becomes exactly 1, which matters because StartSound compares Loop with 1:
  // a stored 5 still loops.
  const auto AsFlag = [](std::int32_t V) { return std::uint8_t(V != 0 ? 1 : 0); };
  ReadStored(Registry, "Seconds", Header.Seconds, [](std::int32_t V) { return V; });
  ReadStored(Registry, "Stretch", Header.Stretch,
             [](std::int32_t V) { return std::uint8_t(SizeModeFromStored(std::uint32_t(V))); });
  ReadStored(Registry, "Loop", Header.Loop, AsFlag);
  ReadStored(Registry, "Mute", Header.Mute, AsFlag);
  ReadStored(Registry, "Fade", Extension.FadeMs, [](std::int32_t V) { return V; });
  ReadStored(Registry, "Shuffle", Extension.Shuffle, AsFlag);
  ReadShowValue(Registry, "Motion", Extension.Motion);
  ReadShowValue(Registry, "Transition", Extension.Transition);
  ReadShowValue(Registry, "TransitionSide", Extension.TransitionSide);
  ReadShowValue(Registry, "Captions", Extension.Captions);
  ReadShowValue(Registry, "CaptionPlace", Extension.CaptionPlace);
}

void SaveUserSettings(const TPackageHeader& Header, const TPackageExtension& Extension,
                      const TUserSettings& Settings) {
  TRegistry Registry(KEY_ALL_ACCESS_RIGHTS);
  Registry.RootKey = HKEY_CURRENT_USER_KEY;
  // Must use the same converter as the load; another code page could name a different key for a
  // title with non-ASCII bytes.
  const std::string Key = SettingsKeyPath(Header, Extension, AnsiToUtf8);
  if (!Registry.OpenKey(Key, true)) throw ERegistryException("Failed to create key " + Key);
  Registry.WriteInteger("Seconds", Settings.Seconds);
  // Normalised as in the load, so a mode outside 0 to 3, such as 7, is written as 1.
  Registry.WriteInteger("Stretch", SizeModeFromStored(Settings.Stretch));
  Registry.WriteBool("Loop", Settings.Loop);
  Registry.WriteBool("Mute", Settings.Mute);
  Registry.WriteInteger("Fade", Settings.FadeMs);
  Registry.WriteBool("Shuffle", Settings.Shuffle);
}
