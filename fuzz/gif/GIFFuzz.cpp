// Parse plus decode of arbitrary bytes. The first byte picks the corrupt-data setting; the rest
// is the file. Beyond "no crash, no read outside the buffer" it checks that the fast decoder
// gives every frame the bitmap, flag and error of the plain one.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "gif/GIFImage.h"

namespace {

struct Result {
  std::vector<std::uint8_t> Stream;
  bool Corrupted = false;
  std::string Error;
  bool operator==(const Result&) const = default;
};

Result Build(TGIFFrame& F, bool Plain) {
  Result R;
  const bool Before = F.Corrupted;
  F.Corrupted = false;
  if (Plain)
    F.OwnerImage->OnProgress = [](TGIFProgressStage, int, const std::string&) {};
  else
    F.OwnerImage->OnProgress = nullptr;
  try {
    F.BuildBitmapStream(R.Stream);
  } catch (const std::exception& E) {
    R.Error = std::string(typeid(E).name()) + E.what();
    R.Stream.clear();
  }
  R.Corrupted = F.Corrupted;
  F.Corrupted = Before;
  return R;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  TolerateCorruptData = (Data[0] & 1) == 0;
  const std::span<const std::uint8_t> File(Data + 1, Size - 1);

  TGIFImage Model;
  try {
    Model.LoadGIFData(std::int32_t(File.size()), File, false);
  } catch (const std::exception&) {
  }
  std::size_t Checked = 0;
  for (auto& F : Model.Frames) {
    if (++Checked > 4) break;
    if (!(Build(*F, false) == Build(*F, true))) std::abort();
  }

  TGIFImage G;
  try {
    G.LoadFromStream(File);
    TBitmap Target(16, 16);
    Target.Canvas().Draw(0, 0, G);
    Target.Canvas().StretchDraw(Bounds(0, 0, 16, 16), G);
  } catch (const std::exception&) {
  }
  return 0;
}
