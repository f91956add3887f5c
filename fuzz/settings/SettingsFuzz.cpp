// The stored settings as the start-up takes them: a stand-in registry serves whatever values the
// input holds (missing, of another type, of another size, any number), and the start-up's rules
// turn them into the header's settings and the picture timer: the timer never stops the show
// and never overflows, the size mode is 0 to 3, the flags are 0 or 1, and the settings key stays under the product's key.
// Input: the 32-byte title field, then per value "Seconds", "Stretch", "Loop", "Mute": whether
// it exists, its type, its size and four bytes.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "package/common.h"
#include "platform/Registry.h"
#include "rtl/Unicode.h"
#include "slideshow/settings.h"
#include "slideshow/usersettings.h"

namespace {

struct TStoredValue {
  std::uint8_t Type = 4;  // REG_DWORD
  std::uint8_t Size = 4;
  std::int32_t Value = 0;
};
std::map<std::string, TStoredValue> GStored;
std::string GOpenedKey;

}  // namespace

// A system whose ANSI code page is Windows-1252.
std::string AnsiToUtf8(std::string_view Bytes) { return Cp1252ToUtf8(Bytes); }
TRegistry::TRegistry(std::uint32_t Access) : FAccess(Access) {}
TRegistry::~TRegistry() = default;
bool TRegistry::OpenKey(const std::string& Key, bool Create) {
  GOpenedKey = Key;
  FCurrentKey = FAccess;
  return Create || !GStored.empty();
}
void TRegistry::CloseKey() { FCurrentKey = 0; }
bool TRegistry::ValueExists(const std::string& Name) { return FCurrentKey && GStored.count(Name) != 0; }
std::int32_t TRegistry::ReadInteger(const std::string& Name) {
  const TStoredValue& V = GStored.at(Name);
  if (V.Type != 4 || V.Size > 4) throw ERegistryException("Invalid data type for '" + Name + "'");
  return V.Value;
}
void TRegistry::WriteInteger(const std::string& Name, std::int32_t Value) { GStored[Name] = {4, 4, Value}; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 32) return 0;
  TPackageHeader Header;
  std::memcpy(Header.Title, Data, 32);
  Header.Seconds = 5;
  GStored.clear();
  std::size_t At = 32;
  for (const char* Name : {"Seconds", "Stretch", "Loop", "Mute", "Fade", "Shuffle"}) {
    if (Size - At < 7) break;
    if (Data[At] & 1) {
      TStoredValue V;
      V.Type = Data[At + 1];
      V.Size = Data[At + 2];
      std::memcpy(&V.Value, Data + At + 3, 4);
      GStored[Name] = V;
    }
    At += 7;
  }
  TPackageExtension Extension;
  LoadUserSettings(Header, Extension);
  const std::uint32_t Interval = PictureInterval(Header.Seconds);
  if (Interval < 1000 || Interval > 2147483000u) __builtin_trap();
  if (Header.Stretch > 3) __builtin_trap();  // a size mode
  for (const std::uint8_t Flag : {Header.Loop, Header.Mute, Extension.Shuffle})
    if (Flag > 1) __builtin_trap();
  const std::int32_t Fade = FadeDuration(Extension.FadeMs);
  if (Fade < 0 || Fade > MaxFadeMs) __builtin_trap();
  if (!GStored.empty() && GOpenedKey.rfind("\\Software\\Veltoramix\\", 0) != 0) __builtin_trap();
  (void)WebsiteToOpen(std::string(reinterpret_cast<const char*>(Data + 32), Size - 32));
  SaveUserSettings(Header, Extension, TUserSettings{Header.Seconds, Header.Stretch, Header.Loop != 0, Header.Mute != 0,
                                         Fade, Extension.Shuffle != 0});
  return 0;
}
