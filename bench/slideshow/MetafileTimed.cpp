// What a metafile costs the show, timed side by side without the benchmark library as the 32-bit
// Windows program under Wine (playback is GDI's, so there is no native build of it), at
// 1920x1080:
//   one playback / two playbacks   the same busy picture told painted in one pass, and made to
//                                  need the two passes over white and black by a mix mode
//                                  set after its last drawing (the pixels are the same)
//   again / first                  a showing through the picture worker of a metafile it has
//                                  kept, against one it plays
// and two showings of the 72 KB metafile of 3000 rectangles over an 8000x8000 frame, in one
// playback and in two (whose 400 ms bound it passes, so that it is passed over).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "../Timed.h"
#include "graphics/Metafile.h"
#include "rtl/SysUtils.h"
#include "slideshow/pictureworker.h"

namespace {

using TBytes = std::vector<std::uint8_t>;
constexpr int ShownW = 1920, ShownH = 1080, Rounds = 9;

void Put32(TBytes& B, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) B.push_back(std::uint8_t(V >> (8 * I)));
}

void Record(TBytes& B, std::uint32_t Type, std::initializer_list<std::int32_t> Params) {
  Put32(B, Type);
  Put32(B, std::uint32_t(8 + 4 * Params.size()));
  for (auto P : Params) Put32(B, std::uint32_t(P));
}

// An enhanced metafile of W x H pixels (at 96 per inch) holding Body.
TBytes Emf(int W, int H, const TBytes& Body, std::uint32_t Records) {
  TBytes B;
  Put32(B, 1);
  Put32(B, 88);
  for (int V : {0, 0, W - 1, H - 1, 0, 0, W * 2540 / 96, H * 2540 / 96}) Put32(B, std::uint32_t(V));
  Put32(B, 0x464D4520u);
  Put32(B, 0x10000);
  Put32(B, std::uint32_t(88 + Body.size() + 20));
  Put32(B, Records + 2);
  Put32(B, 2);  // handles, and the reserved half
  for (int V : {0, 0, 0, 1024, 768, 320, 240}) Put32(B, std::uint32_t(V));
  B.insert(B.end(), Body.begin(), Body.end());
  Record(B, 14, {0, 16, 20});
  return B;
}

// 400 ellipses and rectangles of many colours and sizes over a 1920x1080 picture; with
// MixAfter, a mix mode that reads the target set after the last of them.
TBytes Busy(bool MixAfter) {
  TBytes Body;
  std::uint32_t Seed = 7, Records = 0;
  auto Next = [&](int Range) { return int((Seed = Seed * 1664525u + 1013904223u) >> 8) % Range; };
  for (int I = 0; I < 400; ++I) {
    Record(Body, 39, {1, 0, Next(0xFFFFFF), 0});  // CreateBrushIndirect, solid
    Record(Body, 37, {1});                          // SelectObject
    const int X = Next(ShownW), Y = Next(ShownH), W = 20 + Next(600), H = 20 + Next(400);
    Record(Body, I % 2 ? 42 : 43, {X, Y, X + W, Y + H});  // Ellipse, Rectangle
    Record(Body, 37, {std::int32_t(0x80000000u | 4)});    // the stock black brush
    Record(Body, 40, {1});                                // DeleteObject
    Records += 5;
  }
  if (MixAfter) {
    Record(Body, 20, {7});  // SetROP2(R2_XORPEN)
    ++Records;
  }
  return Emf(ShownW, ShownH, Body, Records);
}

// The 72 KB metafile of 3000 rectangles over all of an 8000x8000 frame; with MixAfter, made to
// need two playbacks as above.
TBytes Hostile(bool MixAfter) {
  TBytes Body;
  for (int I = 0; I < 3000; ++I) Record(Body, 43, {0, 0, 8000, 8000});
  if (MixAfter) Record(Body, 20, {7});
  return Emf(8000, 8000, Body, MixAfter ? 3001 : 3000);
}

// A program file of code bytes, the one picture and room for the trailer.
std::string Package(const std::filesystem::path& Dir, const char* Name, const TBytes& Picture,
                    std::vector<TImageEntry>& Table) {
  const std::string File = (Dir / Name).string();
  std::ofstream Out(File, std::ios::binary);
  const TBytes Code(100, 0x90);
  Out.write(reinterpret_cast<const char*>(Code.data()), std::streamsize(Code.size()));
  Out.write(reinterpret_cast<const char*>(Picture.data()), std::streamsize(Picture.size()));
  const std::vector<char> Trailer(TrailerSize);
  Out.write(Trailer.data(), std::streamsize(Trailer.size()));
  TImageEntry E;
  E.Offset = std::int32_t(Code.size());
  E.Size = std::int32_t(Picture.size());
  SetFieldText(E.Ext, ".emf");
  Table = {E};
  return File;
}

// One showing on a 1920x1080 view: whether it showed and how long it took.
struct TShowing {
  bool Shown = false;
  double Ms = 0;
};
TShowing Show(const std::string& File, const std::vector<TImageEntry>& Table, TPlayedMetafiles& Played) {
  TPictureRotation Rotation(1);
  TShowing S;
  S.Ms = Milliseconds([&] {
    S.Shown = PrepareNextView(File, Table, Rotation, TViewRequest{0, ShownW, ShownH, smFit, nullptr, true},
                              nullptr, &Played)
                  .Shown;
  });
  return S;
}

}  // namespace

int main() {
  RegisterGraphicFormats();
  // GDI's first drawing context costs Wine some 400 ms: not a metafile's cost.
  (void)PlayMetafile(Busy(false));
  SetMetafileShownSize(ShownW, ShownH);
  const std::int64_t Bound = 2 * std::int64_t(ShownW) * ShownH;

  const TBytes Once = Busy(false), Twice = Busy(true);
  std::vector<double> One, Two;
  std::uint64_t OnePasses = 0, TwoPasses = 0;
  for (int R = 0; R < Rounds; ++R) {
    std::uint64_t Before = MetafilePlaybacks();
    One.push_back(Milliseconds([&] { (void)PlayMetafile(Once); }));
    OnePasses += MetafilePlaybacks() - Before;
    Before = MetafilePlaybacks();
    Two.push_back(Milliseconds([&] { (void)PlayMetafile(Twice); }));
    TwoPasses += MetafilePlaybacks() - Before;
  }
  std::printf("busy %dx%d metafile, one playback:  %.2f ms (median of %d, %llu passes each)\n", ShownW, ShownH,
              Median(One), Rounds, static_cast<unsigned long long>(OnePasses / Rounds));
  std::printf("busy %dx%d metafile, two playbacks: %.2f ms (median of %d, %llu passes each)\n", ShownW, ShownH,
              Median(Two), Rounds, static_cast<unsigned long long>(TwoPasses / Rounds));
  std::printf("ratio one playback / two playbacks = %.3f\n", Median(One) / Median(Two));
  {
    const TBitmap A = PlayMetafile(Once), B = PlayMetafile(Twice);
    std::size_t Differ = 0;
    for (int Y = 0; Y < A.Height(); ++Y)
      for (int X = 0; X < A.Width(); ++X) Differ += A.Pixel(X, Y) != B.Pixel(X, Y);
    std::printf("pixels that differ between one playback and two: %zu of %dx%d\n", Differ, A.Width(), A.Height());
  }

  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "metafile-timed";
  std::filesystem::create_directories(Dir);
  std::vector<TImageEntry> Table;
  const std::string File = Package(Dir, "busy.scr", Once, Table);
  std::vector<double> First, Again;
  for (int R = 0; R < Rounds; ++R) {
    TPlayedMetafiles Played(Bound);
    First.push_back(Show(File, Table, Played).Ms);
    Again.push_back(Show(File, Table, Played).Ms);
  }
  std::printf("showing of the busy metafile, first: %.2f ms (median of %d)\n", Median(First), Rounds);
  std::printf("showing of the busy metafile, again: %.2f ms (median of %d)\n", Median(Again), Rounds);
  std::printf("ratio again / first = %.3f\n", Median(Again) / Median(First));

  for (bool MixAfter : {false, true}) {
    std::vector<TImageEntry> HostileTable;
    const TBytes Big = Hostile(MixAfter);
    const std::string HostileFile = Package(Dir, "hostile.scr", Big, HostileTable);
    TPlayedMetafiles Played(Bound);
    const TShowing First = Show(HostileFile, HostileTable, Played);
    std::printf("%zu KB metafile of 3000 rectangles over 8000x8000, %s playback%s: first showing %.1f ms (%s)",
                Big.size() / 1024, MixAfter ? "two" : "one", MixAfter ? "s" : "", First.Ms,
                First.Shown ? "shown" : "passed over");
    // One that failed is not tried again: the rotation remembers it.
    if (First.Shown) {
      const TShowing Again = Show(HostileFile, HostileTable, Played);
      std::printf(", again %.1f ms", Again.Ms);
    }
    std::printf("\n");
  }
  std::filesystem::remove_all(Dir);
  return 0;
}
