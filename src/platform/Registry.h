// Registry access by key path and value name, one open key at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/SysUtils.h"

class ERegistryException : public Exception {
  using Exception::Exception;
};

using TRootKey = std::uintptr_t;
constexpr TRootKey HKEY_CURRENT_USER_KEY = 0x80000001u;
constexpr std::uint32_t KEY_ALL_ACCESS_RIGHTS = 0xF003F;

// Bytes as the system's ANSI code page reads them, as UTF-8: what a name passed to the system's
// ANSI calls stands for.
std::string AnsiToUtf8(std::string_view Bytes);

class TRegistry {
 public:
  explicit TRegistry(std::uint32_t Access = KEY_ALL_ACCESS_RIGHTS);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  TRootKey RootKey = HKEY_CURRENT_USER_KEY;
  // A path that starts with a backslash is taken from the root key; Create makes every missing
  // level. True when the key is open.
  bool OpenKey(const std::string& Key, bool Create);
  void CloseKey();
  bool ValueExists(const std::string& Name);
  // Fails when the value is not a REG_DWORD of at most 4 bytes.
  std::int32_t ReadInteger(const std::string& Name);
  bool ReadBool(const std::string& Name) { return ReadInteger(Name) != 0; }
  // Stores a REG_DWORD; fails when it cannot be set.
  void WriteInteger(const std::string& Name, std::int32_t Value);
  void WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }
  // A REG_SZ as UTF-8; fails when the value is absent or of another type.
  std::string ReadString(const std::string& Name);
  void WriteString(const std::string& Name, const std::string& Value);

 private:
  std::uint32_t FAccess;
  std::uintptr_t FCurrentKey = 0;
};
