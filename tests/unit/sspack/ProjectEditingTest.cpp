// Editing a project's pictures as the builder window does, and a screen saver read back into a
// project that builds the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Builder.h"
#include "ProjectEditing.h"
#include "tests/TestStub.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Each character becomes one picture: "abc" gives /p/a.jpg, /p/b.jpg and /p/c.jpg. No files are
// made at those paths.
TShowProject Letters(const std::string& Names) {
  TShowProject P;
  for (char C : Names) P.Pictures.emplace_back(std::string("/p/") + C + ".jpg");
  return P;
}

// Joins the first letters of the shown names, so a whole order compares against one short literal.
// Pictures in a test therefore need names that differ in their first letter.
std::string Order(const TShowProject& P) {
  std::string Out;
  for (const auto& Picture : P.Pictures) Out += PictureShownName(Picture)[0];
  return Out;
}

// Reads in binary mode, so no line ending is translated. A file that cannot be opened reads as an
// empty string and shows up as a failed comparison.
std::string Slurp(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ProjectEditing, RemoveAndInsert) {
  TShowProject P = Letters("abcde");
  // Index 3 is given twice and 99 lies past the end. Only b and d may go: the repeat must not take
  // a second picture.
  RemovePictures(P, {3, 1, 3, 99});
  EXPECT_EQ(Order(P), "ace");
  EXPECT_EQ(InsertPictures(P, 1, {"/q/x.png", "/q/y.png"}), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(Order(P), "axyce");
  // A position past the end appends: the list holds five pictures, so the new one lands at index
  // 5.
  EXPECT_EQ(InsertPictures(P, 50, {"/q/z.png"}), (std::vector<std::size_t>{5}));
  EXPECT_EQ(Order(P), "axycez");
}

TEST(ProjectEditing, MovesByDropAndByKeys) {
  struct TCase {
    const char* Name;
    std::vector<std::size_t> Selected;
    // The position counts in the list as it was before the move. Dropping index 1 before 4 puts b
    // between d and e, where it ends at 3, since its own old place has closed up.
    std::size_t Before;  // a drop; SIZE_MAX: the keys by Delta
    int Delta;
    const char* Order;
    std::vector<std::size_t> Now;
  };
  const std::size_t Keys = SIZE_MAX;
  const TCase Cases[] = {
      {"drop one further down", {1}, 4, 0, "acdbe", {3}},
      {"drop one to the top", {3}, 0, 0, "dabce", {0}},
      {"drop scattered ones together", {0, 2, 4}, 2, 0, "baced", {1, 2, 3}},
      {"drop past the end", {0, 1}, 99, 0, "cdeab", {3, 4}},
      {"drop onto itself", {2}, 2, 0, "abcde", {2}},
      {"drop before the one after", {2}, 3, 0, "abcde", {2}},
      {"key up", {2}, Keys, -1, "acbde", {1}},
      {"key down a block", {1, 2}, Keys, 1, "adbce", {2, 3}},
      {"key up stops at the top", {0, 2}, Keys, -1, "acbde", {0, 1}},
      {"key down stops at the end", {3, 4}, Keys, 1, "abcde", {3, 4}},
      {"two steps", {0}, Keys, 2, "bcade", {2}},
  };
  for (const TCase& C : Cases) {
    TShowProject P = Letters("abcde");
    // The returned positions follow the moved pictures. With {0, 2} moved up by one, a is already
    // at the top and stays, while c still rises to 1, giving {0, 1}.
    const auto Now = C.Before == Keys ? ShiftPictures(P, C.Selected, C.Delta) : MovePicturesBefore(P, C.Selected, C.Before);
    EXPECT_EQ(Order(P), C.Order) << C.Name;
    EXPECT_EQ(Now, C.Now) << C.Name;
  }
}

TEST(ProjectEditing, SortByShownNameNaturally) {
  TShowProject P;
  for (const char* Path : {"/z/img10.jpg", "/a/IMG2.jpg", "/m/img1.jpg"}) P.Pictures.emplace_back(Path);
  // The shown name must win over the path: as "img0 renamed.jpg" the file img10.jpg comes first.
  // The folders z, m and a would give another order if they counted.
  P.Pictures[0].Name = "img0 renamed.jpg";
  SortPictures(P, TPictureOrder::Name);
  EXPECT_EQ(P.Pictures[0].Path, "/z/img10.jpg");
  EXPECT_EQ(P.Pictures[1].Path, "/m/img1.jpg");
  EXPECT_EQ(P.Pictures[2].Path, "/a/IMG2.jpg");
}

TEST(ProjectEditing, SortByDateThenName) {
  TScratchDir Scratch("sortdate");
  const fs::path Dir = Scratch.Path();
  const auto Put = [&](const char* Name, int AgeHours) {
    std::ofstream(Dir / Name) << "x";
    fs::last_write_time(Dir / Name, fs::file_time_type::clock::now() - std::chrono::hours(AgeHours));
    return (Dir / Name).string();
  };
  TShowProject P;
  for (const std::string& Path : {Put("new.png", 1), Put("b old.png", 50), Put("a old.png", 50), Put("mid.png", 10)})
    P.Pictures.emplace_back(Path);
  SortPictures(P, TPictureOrder::Date);
  // Oldest first, so the two from 50 hours ago lead. Between those the name decides: a comes
  // before b although b was added first.
  EXPECT_EQ(Order(P), "abmn");
}

TEST(ProjectEditing, AScreenSaverReadBackBuildsTheSameBytes) {
  TScratchDir Scratch("readback");
  const fs::path Dir = Scratch.Path();
  const auto Put = [&](const std::string& Name, const std::string& Content) {
    fs::create_directories((Dir / Name).parent_path());
    std::ofstream(Dir / Name, std::ios::binary) << Content;
    return (Dir / Name).string();
  };
  TShowProject P;
  P.Stub = Put("stub.scr", GuiProgramStub(4096));
  P.Output = (Dir / "first.scr").string();
  P.Title = "Sommer \xE2\x80\x93 2024";
  P.Description = "Two lines\nof text";
  P.Website = "https://example.com/";
  P.Seconds = 9;
  P.Stretch = smFill;
  P.Loop = false;
  P.Mute = true;
  P.FadeMs = 1750;
  P.Shuffle = true;
  P.ColorStart = ColorFromRGB(1, 2, 3);
  P.ColorStop = ColorFromRGB(4, 5, 6);
  // Two pictures share a file name in different folders, so reading back must keep them in
  // separate files.
  P.Pictures = {TProjectPicture(Put("a/photo.jpg", "J1")), TProjectPicture(Put("b/photo.jpg", "J2"))};
  P.Pictures.emplace_back(Put("c.gif", "G3"));
  P.Pictures.back().Name = "Harbour at dusk.gif";
  P.Texture = Put("paper.bmp", "BM");
  P.Sound = Put("waves.mid", "MThd");
  BuildScreenSaver(P);

  // The pictures and the sound of the returned project are files again, which the checks below
  // open through its paths.
  TShowProject Back = ProjectFromScreenSaver(P.Output, (Dir / "edit").string());
  EXPECT_EQ(Back.Output, P.Output);
  EXPECT_EQ(Back.Title, P.Title);
  EXPECT_EQ(Back.Description, P.Description);
  EXPECT_EQ(Back.Seconds, 9);
  EXPECT_EQ(Back.Stretch, smFill);
  EXPECT_FALSE(Back.Loop);
  EXPECT_TRUE(Back.Mute);
  EXPECT_EQ(Back.FadeMs, 1750);
  EXPECT_TRUE(Back.Shuffle);
  EXPECT_EQ(Back.ColorStop, P.ColorStop);
  ASSERT_EQ(Back.Pictures.size(), 3u);
  EXPECT_EQ(Back.Pictures[1].Name, "photo.jpg");
  EXPECT_EQ(Back.Pictures[2].Name, "Harbour at dusk.gif");
  EXPECT_EQ(Slurp(Back.Pictures[1].Path), "J2");
  EXPECT_EQ(Slurp(Back.Sound), "MThd");

  // Equal bytes need the same stub in front. The new output name keeps the first file in place for
  // the comparison.
  Back.Stub = P.Stub;
  Back.Output = (Dir / "again.scr").string();
  BuildScreenSaver(Back);
  // Comparing whole files also covers what the package stores but the checks above do not look at
  // one by one.
  EXPECT_EQ(Slurp(Back.Output), Slurp(P.Output));
}

TEST(ProjectEditing, AFileWithoutAPackageIsRefused) {
  TScratchDir Scratch("readback-none");
  const fs::path Bare = Scratch.Path() / "bare.scr";
  std::ofstream(Bare, std::ios::binary) << GuiProgramStub(4096);
  EXPECT_THROW(ProjectFromScreenSaver(Bare.string(), (Scratch.Path() / "x").string()), Exception);
  // The refusal has to come before the target folder is created, so a failed read leaves nothing
  // behind.
  EXPECT_FALSE(fs::exists(Scratch.Path() / "x"));
}
