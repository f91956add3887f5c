// JPEG files that tests and benchmarks make from pixels they compute, written by libjpeg.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The samples a row filler writes, and how the file stores them.
enum class TJpegSamples {
  RGB,         // 3 a pixel, stored as YCbCr 4:2:0
  CMYKAsYCCK,  // 4 a pixel, inverted as Adobe stores them, stored in Adobe's YCCK form
};

struct TJpegOptions {
  int Quality = 90;
  TJpegSamples Samples = TJpegSamples::RGB;
};

// Writes row Y's samples into Row. Rows come top to bottom, each once, so a filler may carry
// state (a noise generator) from one row to the next.
using TJpegRowFiller = std::function<void(int Y, std::uint8_t* Row)>;

std::vector<std::uint8_t> SyntheticJpeg(int W, int H, const TJpegRowFiller& Fill,
                                        const TJpegOptions& Options = {});

// A photograph stand-in, quality 90: smooth shading with fine noise, so that the entropy
// decoder has realistic work.
std::vector<std::uint8_t> PhotoJpeg(int W, int H);
