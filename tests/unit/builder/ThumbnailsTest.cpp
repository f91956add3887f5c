// The builder list's thumbnails: upright and within their box, from worker threads; a picture
// that cannot be decoded comes back with its reason instead.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "Thumbnails.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SyntheticJpeg.h"

namespace fs = std::filesystem;

namespace {

// Jpeg with an Exif block right after its start that says Orientation (big-endian TIFF).
std::vector<std::uint8_t> WithOrientation(std::vector<std::uint8_t> Jpeg, int Orientation) {
  const std::uint8_t Tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8,                    // header, IFD0 at 8
                               0, 1,                                          // one entry
                               0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, std::uint8_t(Orientation), 0, 0,
                               0, 0, 0, 0};                                   // no next IFD
  std::vector<std::uint8_t> App1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  App1.insert(App1.end(), std::begin(Tiff), std::end(Tiff));
  const std::size_t Length = App1.size() - 2;
  App1[2] = std::uint8_t(Length >> 8);
  App1[3] = std::uint8_t(Length);
  Jpeg.insert(Jpeg.begin() + 2, App1.begin(), App1.end());
  return Jpeg;
}

}  // namespace

TEST(Thumbnails, UprightWithinTheBoxAndFailuresSayWhy) {
  TScratchDir Scratch("thumbnails");
  const auto Put = [&](const std::string& Name, const std::vector<std::uint8_t>& Bytes) {
    std::ofstream(Scratch.Path() / Name, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return (Scratch.Path() / Name).string();
  };
  struct TCase {
    std::string Path;
    int Width, Height;  // 0: cannot be shown
  };
  const std::vector<TCase> Cases = {
      {Put("wide.jpg", PhotoJpeg(800, 400)), 96, 48},
      // Stored lying on its side: upright it is tall.
      {Put("turned.jpg", WithOrientation(PhotoJpeg(800, 400), 6)), 36, 72},
      // Smaller than the box after its 1/8 decode: kept at that size.
      {Put("small.jpg", PhotoJpeg(320, 240)), 40, 30},
      {Put("broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2}), 0, 0},
      {(Scratch.Path() / "missing.png").string(), 0, 0},
  };
  TThumbnailer Thumbnails(96, 72);
  for (const auto& C : Cases) Thumbnails.Request(C.Path);
  std::map<std::string, TThumbnailer::TResult> Got;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Got.size() < Cases.size() && std::chrono::steady_clock::now() < Deadline) {
    for (auto& R : Thumbnails.TakeDone()) Got[R.Path] = std::move(R);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(Got.size(), Cases.size());
  EXPECT_FALSE(Thumbnails.Busy());
  for (const auto& C : Cases) {
    const auto& R = Got[C.Path];
    EXPECT_EQ(R.Picture.Width(), C.Width) << C.Path;
    EXPECT_EQ(R.Picture.Height(), C.Height) << C.Path;
    EXPECT_EQ(R.Error.empty(), C.Width > 0) << C.Path << ": " << R.Error;
  }
}
