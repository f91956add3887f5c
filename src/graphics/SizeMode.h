// How the display bitmap is sized in the view. The values are those stored in the package's
// Stretch byte and the registry's "Stretch" value.
#pragma once

#include <cstdint>

enum TSizeMode { smCentre = 0, smStretch = 1, smFit = 2, smFill = 3 };

// A stored value as a mode: packages and settings written before fit and fill existed hold
// only 0 and 1, and any other non-zero value meant "stretched" then, so it still does.
constexpr TSizeMode SizeModeFromStored(std::uint32_t Value) {
  return Value <= 3 ? TSizeMode(Value) : smStretch;
}
