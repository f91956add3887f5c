// How the display bitmap is sized in the view. The values are those stored in the package's
// Stretch byte and the registry's "Stretch" value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

enum TSizeMode { smCentre = 0, smStretch = 1, smFit = 2, smFill = 3 };

// A stored value as a mode: packages and settings written before fit and fill existed hold
// only 0 and 1, and any other non-zero value meant "stretched" then, so it still does.
constexpr TSizeMode SizeModeFromStored(std::uint32_t Value) {
  return Value <= 3 ? TSizeMode(Value) : smStretch;
}

// The names sspack uses: "centre", "stretch", "fit", "fill" ("center" too).
constexpr const char* SizeModeName(TSizeMode Mode) {
  return Mode == smStretch ? "stretch" : Mode == smFit ? "fit" : Mode == smFill ? "fill" : "centre";
}
constexpr std::optional<TSizeMode> SizeModeFromName(std::string_view Name) {
  if (Name == "centre" || Name == "center") return smCentre;
  if (Name == "stretch") return smStretch;
  if (Name == "fit") return smFit;
  if (Name == "fill") return smFill;
  return std::nullopt;
}
