// A stand-in for saver.scr that sspack build accepts as its stub: the headers of a 32-bit
// Windows GUI program (MZ, PE, i386, PE32, GUI subsystem) and filler up to Size bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string GuiProgramStub(std::size_t Size = 4096, char Filler = 'M') {
  std::string F(Size < 512 ? 512 : Size, Filler);
  auto Put16 = [&](std::size_t At, unsigned V) {
    F[At] = char(V);
    F[At + 1] = char(V >> 8);
  };
  auto Put32 = [&](std::size_t At, std::uint32_t V) {
    Put16(At, V & 0xFFFF);
    Put16(At + 2, V >> 16);
  };
  F[0] = 'M';
  F[1] = 'Z';
  Put32(0x3C, 0x80);
  Put32(0x80, 0x00004550u);  // "PE\0\0"
  Put16(0x84, 0x014C);       // i386
  Put16(0x94, 0xE0);         // optional header size
  Put16(0x96, 0x0102);       // executable, 32-bit
  Put16(0x98, 0x010B);       // PE32
  Put16(0x98 + 68, 2);       // Windows GUI
  return F;
}
