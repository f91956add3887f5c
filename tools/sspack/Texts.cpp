#include "Texts.h"

#include <algorithm>
#include <cstdio>

std::string QuotedName(const std::string& Name) {
  const auto Control = [](char Ch) {
    const auto C = static_cast<unsigned char>(Ch);
    return C < 0x20 || C == 0x7F;
  };
  if (std::none_of(Name.begin(), Name.end(), Control)) return Name;
  std::string Out = "\"";
  for (const char Ch : Name) {
    switch (Ch) {
      case '"': Out += "\\\""; break;
      case '\\': Out += "\\\\"; break;
      case '\n': Out += "\\n"; break;
      case '\r': Out += "\\r"; break;
      case '\t': Out += "\\t"; break;
      default:
        if (Control(Ch)) {
          char Buffer[8];
          std::snprintf(Buffer, sizeof Buffer, "\\x%02X", unsigned(static_cast<unsigned char>(Ch)));
          Out += Buffer;
        } else {
          Out += Ch;
        }
    }
  }
  return Out + "\"";
}

std::string ColorText(TColor Color) {
  char Buffer[16];
  if ((std::uint32_t(Color) & 0xFF000000u) == 0)
    std::snprintf(Buffer, sizeof Buffer, "#%02X%02X%02X", RedOf(Color), GreenOf(Color), BlueOf(Color));
  else
    std::snprintf(Buffer, sizeof Buffer, "0x%08X", unsigned(std::uint32_t(Color)));
  return Buffer;
}
