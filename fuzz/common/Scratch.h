// A private scratch directory for a fuzz target's files, made once and removed with everything
// in it when the run ends, so that a target leaves nothing behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TFuzzScratch {
 public:
  TFuzzScratch() {
    std::string Template = (std::filesystem::temp_directory_path() / "fuzz-scratch.XXXXXX").string();
    if (char* Made = ::mkdtemp(Template.data())) FDir = Made;
  }
  ~TFuzzScratch() {
    std::error_code Ignored;
    if (!FDir.empty()) std::filesystem::remove_all(FDir, Ignored);
  }
  const std::filesystem::path& Dir() const { return FDir; }
  // Whether the directory holds nothing but Keep.
  bool EmptyBut(const std::string& Keep = "") const {
    for (const auto& E : std::filesystem::directory_iterator(FDir))
      if (E.path().filename() != Keep) return false;
    return true;
  }

 private:
  std::filesystem::path FDir;
};

// The one scratch directory of the run; removed at exit.
inline TFuzzScratch& Scratch() {
  static TFuzzScratch S;
  return S;
}
