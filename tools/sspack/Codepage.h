// The tool converts texts with the runtime's own conversions.
#pragma once

#include "rtl/Unicode.h"
