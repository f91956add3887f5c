// A program file whose package holds no picture, a texture and a sound, laid out as the builder
// lays it out: code, (empty) table, texture, sound, trailer. Shared by the native and Wine tiers.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "package/common.h"

// Header receives the layout fields, so that it reads as the trailer read would give it.
inline std::string SoundPackage(const std::string& Sound, TPackageHeader& Header,
                                const std::string& Texture = "BM-texture-bytes") {
  std::string File(64, 'C');
  const std::size_t T = File.size();
  File += Texture;
  File += Sound;
  Header.ImageCount = 0;
  Header.TextureOffset = 0;
  Header.TextureSize = std::int32_t(Texture.size());
  Header.DataOffset = std::int32_t(File.size() + TrailerSize - T);
  std::uint8_t Raw[HeaderSize];
  EncodeHeader(Header, Raw);
  File.append(reinterpret_cast<const char*>(Raw), HeaderSize);
  return File + std::string(PackageMagic);
}

// The header of a package that carries Sound with the extension Ext.
inline TPackageHeader SoundHeader(const std::string& Sound, const std::string& Ext, std::uint8_t Loop = 0,
                                  std::uint8_t Mute = 0) {
  TPackageHeader H;
  H.SoundSize = std::int32_t(Sound.size());
  SetFieldText(H.SoundExt, Ext);
  SetFieldText(H.TextureExt, ".bmp");
  H.Loop = Loop;
  H.Mute = Mute;
  return H;
}

inline void SaveFile(const std::string& Name, const std::string& Content) {
  std::ofstream(Name, std::ios::binary).write(Content.data(), std::streamsize(Content.size()));
}
