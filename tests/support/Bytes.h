// Integers appended to a byte-built fixture (a std::string or a vector of bytes), little-endian
// unless Big.
#pragma once

#include <cstdint>

template <class TBytes>
void Put16(TBytes& B, std::uint32_t V, bool Big = false) {
  using T = typename TBytes::value_type;
  B.push_back(T(std::uint8_t(Big ? V >> 8 : V)));
  B.push_back(T(std::uint8_t(Big ? V : V >> 8)));
}

template <class TBytes>
void Put32(TBytes& B, std::uint32_t V, bool Big = false) {
  Put16(B, Big ? V >> 16 : V & 0xFFFF, Big);
  Put16(B, Big ? V & 0xFFFF : V >> 16, Big);
}
