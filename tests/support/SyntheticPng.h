// Interlaced PNG files made by their passes, for the tests and the benchmarks alike (the Windows
// build's libpng reads only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// A W x H PNG file, Adam7 interlaced: Sample(X, Y, C) gives the Depth bits of each of the colour
// type's channels, each row filtered by Paeth over the pass's row above or not filtered at all;
// Palette (RGB triples) and Transparency are the PLTE and tRNS chunks when not empty. PassEnds,
// when given, receives the file's length before the pixels and after each pass's (an IDAT chunk
// of its own; an empty pass has none).
std::vector<std::uint8_t> SyntheticInterlacedPng(int W, int H, int ColorType, int Depth,
                                                 const std::function<unsigned(int X, int Y, int C)>& Sample,
                                                 const std::vector<std::uint8_t>& Palette = {},
                                                 const std::vector<std::uint8_t>& Transparency = {},
                                                 bool Paeth = false, std::vector<std::size_t>* PassEnds = nullptr);
