// System colours (a TColor with the highest bit set names one by its lowest byte) resolved to
// RGB: by GetSysColor on Windows, elsewhere from Windows' default colour table.
#pragma once

#include "rtl/Colors.h"

// The RGB value of a colour; plain RGB colours pass through, clNone and clDefault give black,
// an unknown system colour index gives black.
TColor ColorToRGB(TColor Color);
// The colour a system colour index (COLOR_BTNFACE = 15, ...) has, for indices 0..30.
TColor SystemColorRGB(int Index);
