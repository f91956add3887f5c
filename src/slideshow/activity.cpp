#include "slideshow/activity.h"

#include <cstdlib>

namespace {

constexpr std::uint32_t WmActivate = 0x0006, WmActivateApp = 0x001C, WmNcActivate = 0x0086,
                        WmKeyDown = 0x0100, WmKeyUp = 0x0101, WmSysKeyDown = 0x0104,
                        WmSysKeyUp = 0x0105, WmMouseMove = 0x0200, WmLButtonDown = 0x0201,
                        WmRButtonDown = 0x0204, WmMButtonDown = 0x0207;
constexpr std::uintptr_t VkF1 = 0x70;

}  // namespace

bool IsActivity(std::uint32_t Message, std::uintptr_t, std::intptr_t LParam, TPoint ShowCursorPos,
                TPoint ClientOrigin) {
  switch (Message) {
    case WmMouseMove: {
      // Over several monitors the full-screen window starts where the virtual screen does,
      // left of or above the primary's origin too, so its client positions are moved onto the
      // screen before they are compared with a screen position.
      const auto L = static_cast<std::uint32_t>(LParam);
      const std::int32_t X = std::int32_t(L & 0xFFFF) + ClientOrigin.X,
                         Y = std::int32_t(L >> 16) + ClientOrigin.Y;
      return std::abs(std::int64_t(X) - ShowCursorPos.X) > MovementThreshold ||
             std::abs(std::int64_t(Y) - ShowCursorPos.Y) > MovementThreshold;
    }
    case WmKeyDown:
    case WmKeyUp:
    case WmSysKeyDown:
    case WmSysKeyUp:
    case WmActivate:
    case WmNcActivate:
    case WmActivateApp:
    case WmLButtonDown:
    case WmRButtonDown:
    case WmMButtonDown:
      return true;
    default:
      return false;
  }
}

bool IsHelpKey(std::uint32_t Message, std::uintptr_t WParam) { return Message == WmKeyDown && WParam == VkF1; }
