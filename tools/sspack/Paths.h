// File names arrive and leave as UTF-8; std::filesystem takes them as char8_t text, which on
// Windows reaches the wide file API and so any name.
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path PathFromUtf8(const std::string& Text) {
  return std::filesystem::path(std::u8string(Text.begin(), Text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& Path) {
  const std::u8string Text = Path.u8string();
  return std::string(Text.begin(), Text.end());
}
