// Program files for the benchmarks: a sparse program of any size with a package at its end, in
// a scratch directory that is also the temporary directory of the code under test.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "package/common.h"

inline std::filesystem::path BenchScratch() {
  static const std::filesystem::path Dir = [] {
    auto D = std::filesystem::temp_directory_path() / ("bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(D);
    ::setenv("TMPDIR", D.c_str(), 1);
    return D;
  }();
  return Dir;
}

// CodeSize bytes of program (sparse: no disk is spent on them), then the pictures, their table
// and the trailer. Aborts when the file cannot be written: a benchmark without its input is void.
inline std::string WriteProgramFile(const std::string& Name, std::int64_t CodeSize,
                                    const std::vector<std::vector<std::uint8_t>>& Pictures, const char* Ext) {
  const std::string Path = (BenchScratch() / Name).string();
  std::vector<std::uint8_t> Tail;
  std::vector<TImageEntry> Table;
  for (const auto& Picture : Pictures) {
    TImageEntry E;
    E.Offset = std::int32_t(CodeSize + std::int64_t(Tail.size()));
    E.Size = std::int32_t(Picture.size());
    SetFieldText(E.Ext, Ext);
    Table.push_back(E);
    Tail.insert(Tail.end(), Picture.begin(), Picture.end());
  }
  std::uint8_t Raw[HeaderSize];
  for (const auto& E : Table) {
    EncodeImageEntry(E, std::span<std::uint8_t, ImageEntrySize>(Raw, ImageEntrySize));
    Tail.insert(Tail.end(), Raw, Raw + ImageEntrySize);
  }
  TPackageHeader H;
  H.ImageCount = std::int32_t(Table.size());
  H.Seconds = 5;
  H.TextureOffset = H.ImageCount * ImageEntrySize;
  H.ColorStop = 0x800000;
  SetFieldText(H.Title, "Bench");
  H.DataOffset = H.TextureOffset + TrailerSize;
  EncodeHeader(H, Raw);
  Tail.insert(Tail.end(), Raw, Raw + HeaderSize);
  Tail.insert(Tail.end(), PackageMagic.begin(), PackageMagic.end());
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (Fd < 0 || ::ftruncate(Fd, CodeSize) != 0 ||
      ::pwrite(Fd, Tail.data(), Tail.size(), CodeSize) != ssize_t(Tail.size()))
    std::abort();
  ::close(Fd);
  return Path;
}
