#include "platform/Registry.h"

#include "platform/win32/WinUtil.h"

#include <cwchar>

#include "rtl/Unicode.h"

namespace {
HKEY AsKey(std::uintptr_t Key) { return reinterpret_cast<HKEY>(Key); }
}  // namespace

std::string AnsiToUtf8(std::string_view Bytes) {
  if (Bytes.empty()) return std::string();
  const int Length = ::MultiByteToWideChar(CP_ACP, 0, Bytes.data(), int(Bytes.size()), nullptr, 0);
  std::wstring Text(std::size_t(Length > 0 ? Length : 0), L'\0');
  if (Length > 0) ::MultiByteToWideChar(CP_ACP, 0, Bytes.data(), int(Bytes.size()), Text.data(), Length);
  return Utf8Of(Text);
}

TRegistry::TRegistry(std::uint32_t Access) : FAccess(Access) {}

TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::OpenKey(const std::string& Key, bool Create) {
  // Every path is taken from the root key: a leading backslash only says so.
  std::string Path = Key;
  while (!Path.empty() && Path.front() == '\\') Path.erase(0, 1);
  HKEY Result = nullptr;
  LONG Status;
  if (Create)
    Status = ::RegCreateKeyExW(AsKey(RootKey), Wide(Path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               FAccess, nullptr, &Result, nullptr);
  else
    Status = ::RegOpenKeyExW(AsKey(RootKey), Wide(Path).c_str(), 0, FAccess, &Result);
  if (Status != ERROR_SUCCESS) return false;
  CloseKey();
  FCurrentKey = reinterpret_cast<std::uintptr_t>(Result);
  return true;
}

void TRegistry::CloseKey() {
  if (FCurrentKey) ::RegCloseKey(AsKey(FCurrentKey));
  FCurrentKey = 0;
}

bool TRegistry::ValueExists(const std::string& Name) {
  if (!FCurrentKey) return false;
  return ::RegQueryValueExW(AsKey(FCurrentKey), Wide(Name).c_str(), nullptr, nullptr, nullptr,
                            nullptr) == ERROR_SUCCESS;
}

std::int32_t TRegistry::ReadInteger(const std::string& Name) {
  DWORD Type = 0, Data = 0, Size = sizeof(Data);
  const LONG Status =
      FCurrentKey ? ::RegQueryValueExW(AsKey(FCurrentKey), Wide(Name).c_str(), nullptr, &Type,
                                       reinterpret_cast<BYTE*>(&Data), &Size)
                  : ERROR_INVALID_HANDLE;
  if (Status == ERROR_SUCCESS && Type == REG_DWORD && Size <= sizeof(Data))
    return std::int32_t(Data);
  if (Status == ERROR_FILE_NOT_FOUND || Status == ERROR_INVALID_HANDLE)
    throw ERegistryException("Failed to get data for '" + Name + "'");
  throw ERegistryException("Invalid data type for '" + Name + "'");
}

void TRegistry::WriteInteger(const std::string& Name, std::int32_t Value) {
  const DWORD Data = DWORD(Value);
  if (!FCurrentKey || ::RegSetValueExW(AsKey(FCurrentKey), Wide(Name).c_str(), 0, REG_DWORD,
                                       reinterpret_cast<const BYTE*>(&Data),
                                       sizeof(Data)) != ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + Name + "'");
}

std::string TRegistry::ReadString(const std::string& Name) {
  const std::wstring WName = Wide(Name);
  DWORD Type = 0, Size = 0;
  LONG Status = FCurrentKey ? ::RegQueryValueExW(AsKey(FCurrentKey), WName.c_str(), nullptr, &Type, nullptr, &Size)
                            : ERROR_INVALID_HANDLE;
  if (Status == ERROR_SUCCESS && Type != REG_SZ) throw ERegistryException("Invalid data type for '" + Name + "'");
  if (Status != ERROR_SUCCESS) throw ERegistryException("Failed to get data for '" + Name + "'");
  std::wstring Data(Size / sizeof(wchar_t) + 1, L'\0');
  Size = DWORD(Data.size() * sizeof(wchar_t));
  Status = ::RegQueryValueExW(AsKey(FCurrentKey), WName.c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(Data.data()), &Size);
  if (Status != ERROR_SUCCESS) throw ERegistryException("Failed to get data for '" + Name + "'");
  Data.resize(wcsnlen(Data.c_str(), Data.size()));
  return Utf16ToUtf8(std::u16string(Data.begin(), Data.end()));
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
  const std::wstring WName = Wide(Name), Data = Wide(Value);
  if (!FCurrentKey || ::RegSetValueExW(AsKey(FCurrentKey), WName.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(Data.c_str()),
                                       DWORD((Data.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + Name + "'");
}
