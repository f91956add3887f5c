// What ends the full-screen saver: input the user makes, tested message by message as the main
// loop takes them from the queue.
#pragma once

#include <cstdint>

struct TPoint {
  std::int32_t X = 0, Y = 0;
};

// The pointer must move further than this, in one axis, from where it was at show time.
constexpr int MovementThreshold = 5;

// Keystrokes, button presses, activation changes, and a pointer more than MovementThreshold pixels
// from ShowCursorPos in X or in Y. The position is compared with the show-time position, never
// with the previous message, so small movements add up. A pointer message's position is
// relative to its window, whose client area starts at ClientOrigin on the screen.
bool IsActivity(std::uint32_t Message, std::uintptr_t WParam, std::intptr_t LParam, TPoint ShowCursorPos,
                TPoint ClientOrigin = {});

// F1 pressed: the key that opens the builder's website address.
bool IsHelpKey(std::uint32_t Message, std::uintptr_t WParam);
