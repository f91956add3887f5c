// A scratch directory for one test that is also the temporary directory of the code under
// test, so that what the code leaves behind there is seen.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TScratchDir {
 public:
  // Named after Prefix, the process and the running test, made empty; Path() / "tmp" is TMPDIR
  // until the end, when the earlier TMPDIR comes back and the directory goes.
  explicit TScratchDir(const std::string& Prefix)
      : FPath(std::filesystem::temp_directory_path() /
              (Prefix + "-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    if (const char* Old = std::getenv("TMPDIR")) FOldTmp = Old;
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath / "tmp");
    ::setenv("TMPDIR", (FPath / "tmp").c_str(), 1);
  }
  ~TScratchDir() {
    if (FOldTmp.empty()) ::unsetenv("TMPDIR"); else ::setenv("TMPDIR", FOldTmp.c_str(), 1);
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
  std::string FOldTmp;
};
