// A bounded little-endian cursor for the decoders: every read is checked against the end and a
// short read raises the decoder's message instead of reading past the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "rtl/SysUtils.h"

class TByteReader {
 public:
  TByteReader(std::span<const std::uint8_t> Data, std::string ShortMessage)
      : FData(Data), FShortMessage(std::move(ShortMessage)) {}

  std::size_t Position() const { return FPos; }
  std::size_t Size() const { return FData.size(); }
  std::size_t Remaining() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos >= FData.size(); }

  void Seek(std::size_t Position) {
    if (Position > FData.size()) Fail();
    FPos = Position;
  }
  void Skip(std::size_t Count) {
    if (Count > Remaining()) Fail();
    FPos += Count;
  }
  std::uint8_t U8() {
    if (FPos >= FData.size()) Fail();
    return FData[FPos++];
  }
  std::uint16_t U16() {
    Need(2);
    const std::uint16_t V = std::uint16_t(FData[FPos] | FData[FPos + 1] << 8);
    FPos += 2;
    return V;
  }
  std::uint32_t U32() {
    Need(4);
    const std::uint32_t V = std::uint32_t(FData[FPos]) | std::uint32_t(FData[FPos + 1]) << 8 |
                            std::uint32_t(FData[FPos + 2]) << 16 |
                            std::uint32_t(FData[FPos + 3]) << 24;
    FPos += 4;
    return V;
  }
  std::int16_t S16() { return std::int16_t(U16()); }
  std::int32_t S32() { return std::int32_t(U32()); }
  // Count bytes in place; the view stays valid as long as the data does.
  std::span<const std::uint8_t> Bytes(std::size_t Count) {
    Need(Count);
    auto View = FData.subspan(FPos, Count);
    FPos += Count;
    return View;
  }
  std::span<const std::uint8_t> Rest() const { return FData.subspan(FPos); }

  [[noreturn]] void Fail() const { throw EInvalidGraphic(FShortMessage); }

 private:
  void Need(std::size_t Count) const {
    if (Count > Remaining()) Fail();
  }

  std::span<const std::uint8_t> FData;
  std::size_t FPos = 0;
  std::string FShortMessage;
};
