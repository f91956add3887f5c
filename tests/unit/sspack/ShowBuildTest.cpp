// The show project's build through its seams: the picture check (which sees the bytes that are
// stored), the progress and the cancel; folders read into pictures; names in messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Builder.h"
#include "OrderedWork.h"
#include "PackageInfo.h"
#include "PictureInputs.h"
#include "ProjectFile.h"
#include "package/PackageReader.h"
#include "package/common.h"
#include "tests/TestStub.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string Slurp(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

class ShowBuild : public ::testing::Test {
 protected:
  TScratchDir Scratch{"showbuild"};
  // Initialised from Scratch, so it has to stay declared after it.
  fs::path Dir = Scratch.Path();

  std::string Put(const std::string& Name, const std::string& Content) {
    fs::create_directories((Dir / Name).parent_path());
    std::ofstream(Dir / Name, std::ios::binary) << Content;
    return (Dir / Name).string();
  }
  // Takes full paths, as Put returns them. The output is the same show.scr on each call, so a test
  // that builds twice must remove the first result before it can tell that a later build wrote
  // nothing.
  TShowProject Project(const std::vector<std::string>& Pictures) {
    TShowProject P;
    P.Output = (Dir / "show.scr").string();
    P.Stub = Put("stub.scr", GuiProgramStub(4096));
    P.Title = "Show";
    for (const auto& Name : Pictures) P.Pictures.push_back(Name);
    return P;
  }
  // The pictures' bytes as the package holds them.
  static std::vector<std::string> StoredPictures(const std::string& File) {
    // The reading order is fixed by what each step needs: the trailer yields the header, the
    // header locates the table, and each table entry gives the range of one picture.
    const TPackageReader Reader(File);
    TPackageHeader Header;
    EXPECT_TRUE(Reader.ReadTrailer(Header));
    std::vector<std::string> Out;
    for (const TImageEntry& E : Reader.ReadTable(Header)) {
      const auto Bytes = Reader.ReadPiece(PictureRange(E));
      Out.emplace_back(Bytes.begin(), Bytes.end());
    }
    return Out;
  }
};

// A checker that refuses pictures whose bytes start with "BAD".
std::optional<std::string> RefuseBad(std::span<const std::uint8_t> Bytes, const std::string&, std::string&, TPictureFacts&) {
  // The size test comes first because std::equal would otherwise read past the end of a picture
  // shorter than three bytes. No value returned means the picture is accepted.
  if (Bytes.size() >= 3 && std::equal(Bytes.begin(), Bytes.begin() + 3, "BAD")) return std::string("damaged");
  return std::nullopt;
}

}  // namespace

TEST_F(ShowBuild, EveryProblemIsReportedWithItsFileName) {
  const std::string Good = Put("good.bmp", "BM good");
  const std::string Bad1 = Put("bad1.bmp", "BAD one");
  const std::string Bad2 = Put("bad2.png", "BAD two");
  const std::string Odd = Put("notes.txt", "text");
  const std::string Missing = (Dir / "missing.jpg").string();
  // A folder with a picture's extension gets past the extension check, so it has to be caught as a
  // directory.
  fs::create_directories(Dir / "folder.jpg");
  TBuildControl Control;
  Control.CheckPicture = RefuseBad;
  try {
    BuildScreenSaver(Project({Good, Bad1, Odd, Missing, Bad2, (Dir / "folder.jpg").string()}), Control);
    FAIL() << "built";
  } catch (const EBuildFailed& E) {
    // The order is part of the check. Problems that show without reading a picture come first, in
    // list order, followed by those from the checker. That is why Bad1, second in the list, is
    // reported only after the folder, which is last.
    const std::vector<std::string> Expected = {
        "picture " + Odd + ": extension .txt is not one of .bmp, .ico, .wmf, .emf, .jpg, .jpeg, .gif, .png, .webp, .tif, .tiff, .heic, .heif",
        "picture " + Missing + ": no such file",
        "picture " + (Dir / "folder.jpg").string() + ": is a directory",
        "picture " + Bad1 + ": damaged",
        "picture " + Bad2 + ": damaged",
    };
    EXPECT_EQ(E.Problems(), Expected);
  }
  EXPECT_FALSE(fs::exists(Dir / "show.scr"));
}

TEST_F(ShowBuild, KeepGoingLeavesOutWhatCannotBeUsed) {
  const std::string A = Put("a.bmp", "BM a"), Bad = Put("b.bmp", "BAD"), C = Put("c.gif", "GIF c");
  TBuildControl Control;
  Control.CheckPicture = RefuseBad;
  // With this set, a picture that cannot be used becomes a warning and the build goes on with the
  // others. Here two of four remain.
  Control.KeepGoing = true;
  const TBuildSummary S = BuildScreenSaver(Project({A, Bad, (Dir / "gone.png").string(), C}), Control);
  EXPECT_EQ(S.Pictures, 2u);
  EXPECT_EQ(StoredPictures((Dir / "show.scr").string()), (std::vector<std::string>{"BM a", "GIF c"}));
  ASSERT_EQ(S.Warnings.size(), 2u);
  // The missing file is warned about before the damaged one, though it comes later in the list,
  // because files are looked for before contents are checked.
  EXPECT_NE(S.Warnings[0].find("gone.png: no such file; left out"), std::string::npos) << S.Warnings[0];
  EXPECT_NE(S.Warnings[1].find("b.bmp: damaged; left out"), std::string::npos) << S.Warnings[1];
  // With none left there is nothing to build.
  EXPECT_THROW(BuildScreenSaver(Project({Bad}), Control), EBuildFailed);
}

TEST_F(ShowBuild, SizesAreCheckedBeforeAnyPictureIsRead) {
  const std::string Big1 = Put("big1.bmp", "BM"), Big2 = Put("big2.bmp", "BM"), Bad = Put("bad.png", "BAD");
  // Each file is 2^30 bytes, which the message shows as 1024.0 MiB. Two of them make exactly 2
  // GiB, and the total has to stay below that.
  fs::resize_file(Big1, std::uintmax_t(1) << 30);  // sparse: costs no disk
  fs::resize_file(Big2, std::uintmax_t(1) << 30);
  // Atomic because the checker may be called from several threads.
  std::atomic<int> Checked{0};
  TBuildControl Control;
  Control.CheckPicture = [&](std::span<const std::uint8_t> B, const std::string& E, std::string& W, TPictureFacts& F) {
    ++Checked;
    return RefuseBad(B, E, W, F);
  };
  try {
    // Bad stands between the two large files: had the build gone on to contents, the checker would
    // have counted it and added a second problem.
    BuildScreenSaver(Project({Big1, Bad, Big2}), Control);
    FAIL() << "built";
  } catch (const EBuildFailed& E) {
    ASSERT_EQ(E.Problems().size(), 1u);
    EXPECT_NE(E.Problems()[0].find("below 2 GiB"), std::string::npos) << E.Problems()[0];
    EXPECT_NE(E.Problems()[0].find("big1.bmp of 1024.0 MiB"), std::string::npos) << E.Problems()[0];
  }
  EXPECT_EQ(Checked, 0);
}

// A picture that changes while the build has it: what is stored is what was checked, and a
// size that changed between the look and the read is refused in one line; pictures held in
// memory and pictures checked from a private copy alike.
TEST_F(ShowBuild, ThePackageHoldsTheBytesThatWereChecked) {
  const struct {
    const char* Name;
    // Gets the paths of both pictures, so a case can disturb the one being checked or the one
    // still to be read.
    std::function<void(const std::string& Self, const std::string& Next)> Change;  // during the first check
    const char* Problem;  // of the second picture; empty: built
  } Cases[] = {
      {"the picture checked is written over", [](const std::string& Self, const std::string&) {
         // The checker already holds the old bytes at this point, so the package must still
         // contain "PNG first" and not this text.
         std::ofstream(Self, std::ios::binary | std::ios::trunc) << "Not a PNG file at all";
       }, ""},
      {"the picture checked is cut short", [](const std::string& Self, const std::string&) { fs::resize_file(Self, 1); }, ""},
      {"the picture checked is removed", [](const std::string& Self, const std::string&) { fs::remove(Self); }, ""},
      {"the next picture shrinks", [](const std::string&, const std::string& Next) { fs::resize_file(Next, 2); },
       "it changed while it was read (7 bytes, then 2)"},
      {"the next picture grows", [](const std::string&, const std::string& Next) {
         // A file that grew is reported as "more", without its new size, while one that shrank is
         // reported with the exact count.
         std::ofstream(Next, std::ios::binary | std::ios::app) << "more";
       }, "it changed while it was read (7 bytes, then more)"},
      {"the next picture is emptied", [](const std::string&, const std::string& Next) { fs::resize_file(Next, 0); },
       "it changed while it was read (7 bytes, then 0)"},
  };
  // The limit of 1 MiB leaves these small pictures in memory, while 0 forces them through a
  // private copy on disk. Each case runs both ways.
  for (const std::int64_t InMemory : {std::int64_t(1) << 20, std::int64_t(0)})
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + (InMemory ? ", in memory" : ", from a copy"));
    // Both files are written anew in each round because the case before may have cut, overwritten
    // or removed them. "PNG 2nd" has 7 bytes, the number the expected messages name.
    const std::string First = Put("first.png", "PNG first"), Second = Put("second.png", "PNG 2nd");
    TBuildControl Control;
    Control.InMemoryBytes = InMemory;
    Control.Threads = 1;  // the first is checked before the second is read
    bool Changed = false;
    Control.CheckPicture = [&](std::span<const std::uint8_t> Bytes, const std::string&, std::string&, TPictureFacts&) {
      // The comma keeps both steps under the one condition, so the change happens during the first
      // check only and the second picture's check leaves the files alone.
      if (!Changed) C.Change(First, Second), Changed = true;
      (void)Bytes;
      return std::optional<std::string>();
    };
    // Looks at the first character: an empty text starts with the terminator, so it counts as
    // false and the build is expected to succeed.
    if (*C.Problem) {
      try {
        BuildScreenSaver(Project({First, Second}), Control);
        // Records the failure without leaving the test, so the remaining cases still run.
        ADD_FAILURE() << "built";
      } catch (const EBuildFailed& E) {
        ASSERT_EQ(E.Problems().size(), 1u);
        EXPECT_EQ(E.Problems()[0], "picture " + Second + ": " + C.Problem);
      }
      EXPECT_FALSE(fs::exists(Dir / "show.scr"));
    } else {
      BuildScreenSaver(Project({First, Second}), Control);
      EXPECT_EQ(StoredPictures((Dir / "show.scr").string()), (std::vector<std::string>{"PNG first", "PNG 2nd"}));
    }
    // Clears the result before the next round, whose check that nothing was written would
    // otherwise find this file. Removing a file that does not exist is no error.
    fs::remove(Dir / "show.scr");
  }
  // The private copies are gone once the build is over.
  EXPECT_TRUE(fs::is_empty(Dir / "tmp"));
}

TEST_F(ShowBuild, ProgressReachesTheEndAndCancelStops) {
  std::vector<std::string> Names;
  for (int I = 0; I < 20; ++I) Names.push_back(Put("p" + std::to_string(I) + ".bmp", "BM" + std::string(std::size_t(I), 'x')));
  std::vector<TBuildProgress> Seen;
  TBuildControl Control;
  // The vector is filled without a lock, which relies on the progress calls coming one at a time.
  Control.Progress = [&](const TBuildProgress& P) { Seen.push_back(P); };
  BuildScreenSaver(Project(Names), Control);
  // One call for each picture, with no extra one at the start or the end.
  ASSERT_EQ(Seen.size(), 20u);
  EXPECT_EQ(Seen.back().Done, 20u);
  EXPECT_EQ(Seen.back().Bytes, Seen.back().TotalBytes);
  // Twenty pictures of 2 bytes each, plus 0 + 1 + ... + 19 = 190 bytes of filling: 230 in all.
  EXPECT_EQ(Seen.back().TotalBytes, 20 * 2 + 190);

  std::atomic<bool> Cancel{false};
  Control.Cancel = &Cancel;
  Control.Progress = [&](const TBuildProgress& P) {
    // The flag is raised from inside the progress call, after five of twenty pictures, so the
    // cancel falls in the middle of the build.
    if (P.Done == 5) Cancel = true;
  };
  // The first build's file has to go, or the last check would find it and say nothing about the
  // cancelled build.
  fs::remove(Dir / "show.scr");
  EXPECT_THROW(BuildScreenSaver(Project(Names), Control), EBuildCancelled);
  EXPECT_FALSE(fs::exists(Dir / "show.scr"));
}

TEST_F(ShowBuild, OutputNamesThatCannotBeWritten) {
  const std::string Pic = Put("a.bmp", "BM");
  fs::create_directories(Dir / "outdir");
  // The four cases differ in what is wrong: the output is an existing folder, it ends in a slash,
  // its folder does not exist, or what should be its folder is a file.
  const struct {
    std::string Output, Problem;
  } Cases[] = {
      {(Dir / "outdir").string(), "output " + (Dir / "outdir").string() + ": is a folder; name the screen saver to write, such as " + (Dir / "outdir" / "show.scr").string()},
      {(Dir / "outdir").string() + "/", "is a folder"},
      {(Dir / "newdir" / "a.scr").string(), "the folder " + (Dir / "newdir").string() + " does not exist"},
      {(Dir / "a.bmp" / "a.scr").string(), "the folder " + Pic + " is not a folder"},
  };
  for (const auto& C : Cases) {
    TShowProject P = Project({Pic});
    P.Output = C.Output;
    // Only the validation runs here. One problem is expected for each output, so a bad folder must
    // not also be reported in a second way.
    const auto Problems = ValidateProject(P);
    ASSERT_EQ(Problems.size(), 1u) << C.Output;
    EXPECT_NE(Problems[0].Message.find(C.Problem), std::string::npos) << Problems[0].Message;
  }
}

TEST(QuotedName, AMessageStaysOneLine) {
  // Spaces, backslashes and UTF-8 letters alone leave a name as it is. A control character puts
  // the whole name in quotes, and then quotes and backslashes inside it are escaped too, so the
  // shown form stays unambiguous.
  const struct {
    std::string Name, Shown;
  } Cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"Urlaub 2024/IMG 1.jpg", "Urlaub 2024/IMG 1.jpg"},
      {"C:\\Bilder\\a.jpg", "C:\\Bilder\\a.jpg"},
      {"two\nlines.jpg", "\"two\\nlines.jpg\""},
      {"tab\t\"q\"\\.png", "\"tab\\t\\\"q\\\"\\\\.png\""},
      {std::string("bell\x07\x7F.gif"), "\"bell\\x07\\x7F.gif\""},
      {"\xC3\xA9t\xC3\xA9.jpg", "\xC3\xA9t\xC3\xA9.jpg"},
  };
  for (const auto& C : Cases) EXPECT_EQ(QuotedName(C.Name), C.Shown);
}

TEST(NaturalOrder, NumbersAsNumbersLettersWithoutCase) {
  // Listed in the expected order. The number 2 in img2.jpg equals the 02 in img02b.jpg, so what
  // follows it decides. The slash sorts ahead of the space although its character code is higher.
  const std::vector<std::string> Sorted = {
      "a/b.jpg", "a b.jpg", "IMG1.jpg", "img2.jpg", "img02b.jpg", "img10.jpg", "Img10a.jpg", "img100.jpg", "x.jpg",
  };
  for (std::size_t I = 0; I < Sorted.size(); ++I)
    for (std::size_t J = 0; J < Sorted.size(); ++J)
      EXPECT_EQ(NaturalLess(Sorted[I], Sorted[J]), I < J) << Sorted[I] << " / " << Sorted[J];
}

class Folders : public ShowBuild {
 protected:
  // Cuts off the scratch folder and writes forward slashes, so the expected lists can be plain
  // literals.
  std::vector<std::string> Relative(const std::vector<std::string>& Paths) {
    std::vector<std::string> Out;
    for (const auto& P : Paths) Out.push_back(fs::path(P).lexically_relative(Dir).generic_string());
    return Out;
  }
};

TEST_F(Folders, PicturesInOrderOthersSkippedLinksThatLoopEnd) {
  Put("pics/img10.jpg", "J");
  Put("pics/img2.JPG", "J");
  Put("pics/img1.png", "P");
  Put("pics/notes.txt", "T");
  Put("pics/.hidden.jpg", "J");
  Put("pics/sub/b.gif", "G");
  Put("pics/sub/deeper/a.bmp", "B");
  // The link points back to the folder above it, so a recursive walk that did not remember where
  // it had been would go round without end.
  fs::create_directory_symlink(Dir / "pics", Dir / "pics" / "sub" / "loop");
  // The target does not exist, so the link has a picture's extension but no file behind it.
  fs::create_symlink(Dir / "pics" / "nowhere.jpg", Dir / "pics" / "broken.jpg");
  const struct {
    bool Recursive;
    std::vector<std::string> Pictures, Skipped;
  } Cases[] = {
      {false, {"pics/img1.png", "pics/img2.JPG", "pics/img10.jpg"}, {"broken.jpg: a link to no file", "notes.txt: not a kind"}},
      {true,
       {"pics/img1.png", "pics/img2.JPG", "pics/img10.jpg", "pics/sub/b.gif", "pics/sub/deeper/a.bmp"},
       {"broken.jpg: a link to no file", "notes.txt: not a kind", "loop: a link to a folder already read"}},
  };
  for (const auto& C : Cases) {
    const TCollectedPictures Got = CollectPictures({(Dir / "pics").string()}, C.Recursive, TPictureOrder::Name);
    EXPECT_EQ(Relative(Got.Pictures), C.Pictures);
    EXPECT_TRUE(Got.Problems.empty());
    // The exact count shows that the hidden file is passed over without a note, and that a
    // subfolder is not listed as skipped when the walk is not recursive.
    ASSERT_EQ(Got.Skipped.size(), C.Skipped.size());
    // Each expected text may appear in any of the notes, so their order does not matter.
    for (const auto& S : C.Skipped)
      EXPECT_TRUE(std::any_of(Got.Skipped.begin(), Got.Skipped.end(), [&](const std::string& G) { return G.find(S) != std::string::npos; }))
          << S;
  }
  // Files given stay where they are given, among folders.
  const auto Mixed = CollectPictures({(Dir / "pics/img10.jpg").string(), (Dir / "pics/sub").string()}, false, TPictureOrder::Name);
  EXPECT_EQ(Relative(Mixed.Pictures), (std::vector<std::string>{"pics/img10.jpg", "pics/sub/b.gif"}));
  const auto Empty = CollectPictures({(Dir / "pics/sub/deeper/..").string() + "/deeper/none"}, false, TPictureOrder::Name);
  EXPECT_EQ(Empty.Pictures.size(), 1u);  // not a folder: the build says what it is
  fs::create_directories(Dir / "nothing");
  // A folder that exists but holds no pictures is a problem, unlike a path that names nothing,
  // which is passed on as if it were a picture.
  EXPECT_EQ(CollectPictures({(Dir / "nothing").string()}, false, TPictureOrder::Name).Problems.size(), 1u);
}

// An Exif block with DateTimeOriginal in the Exif IFD, in either byte order.
std::string JpegTakenAt(const std::string& Date, bool BigEndian) {
  std::string Tiff;
  const auto U16 = [&](unsigned V) {
    // The braces build a string of exactly two bytes, zero bytes included, which a C string would
    // end at.
    Tiff += BigEndian ? std::string{char(V >> 8), char(V)} : std::string{char(V), char(V >> 8)};
  };
  const auto U32 = [&](std::uint32_t V) {
    // The order of the two halves follows the byte order as well: the high half comes first only
    // in big-endian.
    if (BigEndian) U16(V >> 16), U16(V & 0xFFFF);
    else U16(V & 0xFFFF), U16(V >> 16);
  };
  Tiff += BigEndian ? "MM" : "II";
  // The fixed number 42 of the TIFF header, then the offset of the first directory, which begins
  // right after these 8 bytes.
  U16(42), U32(8);
  // A directory with one entry takes 2 bytes for the count, 12 for the entry and 4 for the next
  // offset, 18 together. So 8 + 18 = 26 is the next directory and 26 + 18 = 44 the date. Adding an
  // entry moves both offsets.
  U16(1), U16(0x8769), U16(4), U32(1), U32(26), U32(0);  // IFD0 at 8: the Exif IFD at 26
  U16(1), U16(0x9003), U16(2), U32(20), U32(44), U32(0);  // the Exif IFD: the date at 44
  // The date text has 19 characters, and the terminating zero makes the 20 declared in the entry.
  // A date of another length would not match that count.
  Tiff += Date + std::string(1, '\0');
  const std::string Body = "Exif" + std::string(2, '\0') + Tiff;
  // A JPEG segment's length counts its own two bytes but not the marker. It is written high byte
  // first below, whatever the byte order of the TIFF part.
  const std::size_t Length = Body.size() + 2;
  return std::string("\xFF\xD8\xFF\xE1") + char(Length >> 8) + char(Length & 0xFF) + Body + "\xFF\xD9";
}

TEST_F(Folders, ByDateTakenElseTheFileTime) {
  Put("d/a.jpg", JpegTakenAt("2021:06:01 12:00:00", false));
  Put("d/b.jpg", JpegTakenAt("2019:01:01 08:30:00", true));
  Put("d/c.png", "PNG");
  // The blank text keeps the 19 characters, so the block is well formed and only the date itself
  // is unusable.
  Put("d/d.jpg", JpegTakenAt("    :  :     :  :  ", false));  // blank: the file time
  // Noon on 1 January 2020 (UTC) as a file time.
  const auto Time = fs::file_time_type::clock::now() +
                    (std::chrono::system_clock::from_time_t(1577880000) - std::chrono::system_clock::now());
  // The picture without Exif data falls between the two dated ones, and d.jpg follows one hour
  // later. The taken dates lie in 2019 and 2021, far enough away that no time zone can change the
  // order.
  fs::last_write_time(Dir / "d/c.png", Time);
  fs::last_write_time(Dir / "d/d.jpg", Time + std::chrono::hours(1));
  EXPECT_EQ(PictureDate((Dir / "d/b.jpg").string()), "2019:01:01 08:30:00");
  // Taken dates and file times go into one order: b from 2019, c and d from 2020 by their files, a
  // from 2021.
  EXPECT_EQ(Relative(CollectPictures({(Dir / "d").string()}, false, TPictureOrder::Date).Pictures),
            (std::vector<std::string>{"d/b.jpg", "d/c.png", "d/d.jpg", "d/a.jpg"}));
  EXPECT_EQ(Relative(CollectPictures({(Dir / "d").string()}, false, TPictureOrder::Name).Pictures),
            (std::vector<std::string>{"d/a.jpg", "d/b.jpg", "d/c.png", "d/d.jpg"}));
}

TEST(OrderedWork, ResultsInOrderWithinTheBudgetAndFailuresStopIt) {
  for (unsigned Threads : {1u, 3u, 8u}) {
    std::vector<std::size_t> Consumed;
    std::atomic<std::uint64_t> InFlight{0}, Peak{0};
    // Every third item costs 40, more than the budget of 30, and the others cost 10. Up to three
    // small ones fit together, while a large one may only run by itself.
    RunInOrder<std::size_t>(
        100, Threads, 4, 30, [](std::size_t I) { return std::uint64_t(I % 3 == 0 ? 40 : 10); },
        [&](std::size_t I) {
          // The sum returned is the value right after this addition, so no other thread's change
          // can slip in between adding and reading.
          const auto Now = InFlight += (I % 3 == 0 ? 40 : 10);
          std::uint64_t P = Peak;
          // Raises the peak without a lock. A failed exchange loads the current peak into P, so
          // the loop tries again or ends because another thread has already recorded a higher one.
          while (Now > P && !Peak.compare_exchange_weak(P, Now)) {
          }
          return I * 2;
        },
        [&](std::size_t I, std::size_t& R) {
          EXPECT_EQ(R, I * 2);
          // The cost is given back only when the result is consumed, so the peak measured also
          // counts finished results still waiting for their turn.
          InFlight -= (I % 3 == 0 ? 40 : 10);
          Consumed.push_back(I);
        });
    ASSERT_EQ(Consumed.size(), 100u);
    // Work may finish in any order on several threads, but the results must be handed over by
    // index. With 100 entries counted above, none is lost.
    EXPECT_TRUE(std::is_sorted(Consumed.begin(), Consumed.end()));
    EXPECT_LE(Peak.load(), 40u);  // one item over the budget runs alone
  }
  std::atomic<int> Started{0};
  EXPECT_THROW(RunInOrder<int>(
                   1000, 4, 8, 1000, [](std::size_t) { return 1; },
                   [&](std::size_t I) {
                     ++Started;
                     // One failing item must end the whole run and reach the caller as the same
                     // kind of exception.
                     if (I == 10) throw Exception("stop");
                     return int(I);
                   },
                   [](std::size_t, int&) {}),
               Exception);
  // Items already under way when item 10 fails may still be counted, so the limit leaves room
  // above 11 but stays far below 1000.
  EXPECT_LT(Started.load(), 30);
}

TEST(ExtractedName, OnlyTheNameWithTheStoredKind) {
  // The table shows the rules together. In "../../etc/passwd" the leading dots go and each slash
  // becomes an underscore, giving "_.._etc_passwd" plus the stored extension. Leading spaces and
  // dashes go too. Device names such as CON get an underscore in front, even when more than one
  // extension follows. If nothing is left, the result is empty and the caller has to find a name.
  const struct {
    std::string Original, Ext, Name;
  } Cases[] = {
      {"beach.jpg", ".jpg", "beach.jpg"},
      {"IMG_1.JPG", ".jpg", "IMG_1.JPG"},  // as typed when it names the stored kind
      {"scan.jpeg", ".jpg", "scan.jpeg"},
      {"IMG_2.HEIC", ".jpg", "IMG_2.jpg"},  // converted: the stored kind's extension
      {"noext", ".png", "noext.png"},
      {"../../etc/passwd", ".gif", "_.._etc_passwd.gif"},
      {"a\\b:c*?.bmp", ".bmp", "a_b_c__.bmp"},
      {"two\nlines.png", ".png", "two_lines.png"},
      {"...", ".png", ""},
      {" .hidden.png", ".png", "hidden.png"},
      {"-rf.png", ".png", "rf.png"},
      {"CON.jpg", ".jpg", "_CON.jpg"},
      {"nul.tar.png", ".png", "_nul.tar.png"},
      {"x.j p g", ".jpg", "x.j p g.jpg"},
      {"\xC3\xA9t\xC3\xA9.png", ".PNG", "\xC3\xA9t\xC3\xA9.png"},
  };
  for (const auto& C : Cases) EXPECT_EQ(ExtractedName(C.Original, C.Ext), C.Name) << C.Original;
}

TEST_F(ShowBuild, ExtractKeepsTheNamesAndTellsTwinsApart) {
  const std::string A = Put("one/photo.jpg", "J1"), B = Put("two/photo.jpg", "J2"), C = Put("two/PHOTO.JPG", "J3");
  // Bears the very name under which the texture is extracted, so the two collide.
  const std::string D = Put("texture.bmp", "B4");
  TShowProject P = Project({A, B, C, D});
  P.Pictures.push_back(TProjectPicture{});
  P.Pictures.back().Path = Put("x.gif", "G5");
  P.Pictures.back().Name = "Sunset over the bay.gif";
  P.Texture = Put("t.bmp", "BT");
  BuildScreenSaver(P);
  // The list returned gives the pictures in show order and the texture after them.
  const std::vector<std::string> Written = ExtractPackage(P.Output, (Dir / "x").string());
  std::vector<std::string> Names;
  for (const auto& W : Written) Names.push_back(fs::path(W).filename().string());
  // Names that differ only in case count as the same, so the third photo gets number 3 yet keeps
  // its own spelling. The texture keeps texture.bmp although it comes last, and the picture of
  // that name gives way.
  EXPECT_EQ(Names, (std::vector<std::string>{"photo.jpg", "photo (2).jpg", "PHOTO (3).JPG", "texture (2).bmp",
                                             "Sunset over the bay.gif", "texture.bmp"}));
  EXPECT_EQ(Slurp(Dir / "x" / "PHOTO (3).JPG"), "J3");
  EXPECT_EQ(Slurp(Dir / "x" / "texture.bmp"), "BT");
}

TEST(ProjectFile, RoundTripsEverySettingAndPicture) {
  TShowProject P;
  P.Output = "/shows/Holiday.scr";
  P.Title = "Urlaub 2024 \xE2\x80\x93 Meer";
  P.Description = "Line \"one\"\nline two";
  P.Website = "https://example.com/";
  P.Seconds = 12;
  P.Stretch = smFill;
  P.Loop = false;
  P.Mute = true;
  // Held in milliseconds here but written in seconds, so 2750 appears as 2.75 in the JSON.
  P.FadeMs = 2750;
  P.Shuffle = true;
  P.ColorStart = ColorFromRGB(0x20, 0x30, 0x60);
  // A value with the top bit set has to come back unchanged too, not only one made from three
  // channels.
  P.ColorStop = TColor(0x8000000F);
  P.Texture = "/shows/pics/paper.bmp";
  P.Sound = "/music/waves.mp3";
  P.Pictures = {TProjectPicture("/shows/pics/a.jpg"), TProjectPicture("/elsewhere/b.png")};
  P.Pictures.push_back(TProjectPicture("/shows/pics/sub/c.gif"));
  P.Pictures.back().Name = "The \xC3\xA9t\xC3\xA9 one.gif";
  P.Pictures.back().Caption = "Sunset, \xE5\x86\x99\xE7\x9C\x9F";
  P.FitWidth = 3840, P.FitHeight = 2160, P.Quality = 85, P.Notice = false;
  P.Motion = TMotion::Lively, P.Transition = TTransition::Wipe, P.TransitionSide = TSide::Top;
  P.Captions = TCaptionSource::Date, P.CaptionPlace = TCaptionPlace::BottomLeft;
  const std::string Json = ProjectToJson(P, "/shows");
  // Paths below the project's folder are written relative to it, others as they are.
  EXPECT_NE(Json.find("\"pics/a.jpg\""), std::string::npos) << Json;
  EXPECT_NE(Json.find("\"/elsewhere/b.png\""), std::string::npos) << Json;
  EXPECT_NE(Json.find("\"color_start\": \"#203060\""), std::string::npos) << Json;
  EXPECT_NE(Json.find("\"fade\": 2.75"), std::string::npos) << Json;
  // The same base folder is given for reading, so the relative paths turn back into the full ones.
  const TShowProject Back = ProjectFromJson(Json, "/shows");
  // Equal text covers each setting that is written. One that was never written would be missing on
  // both sides, which the single checks below catch for the fields they name.
  EXPECT_EQ(ProjectToJson(Back, "/shows"), Json);
  EXPECT_EQ(Back.Output, P.Output);
  EXPECT_EQ(Back.Title, P.Title);
  EXPECT_EQ(Back.Description, P.Description);
  EXPECT_EQ(Back.Seconds, 12);
  EXPECT_EQ(Back.Stretch, smFill);
  EXPECT_EQ(Back.FadeMs, 2750);
  EXPECT_EQ(Back.ColorStop, P.ColorStop);
  EXPECT_EQ(Back.Sound, P.Sound);
  ASSERT_EQ(Back.Pictures.size(), 3u);
  EXPECT_EQ(Back.Pictures[2].Path, "/shows/pics/sub/c.gif");
  EXPECT_EQ(Back.Pictures[2].Name, P.Pictures[2].Name);
  EXPECT_EQ(Back.Pictures[2].Caption, P.Pictures[2].Caption);
  EXPECT_EQ(Back.FitWidth, 3840);
  EXPECT_EQ(Back.FitHeight, 2160);
  EXPECT_EQ(Back.Quality, 85);
  EXPECT_FALSE(Back.Notice);
  EXPECT_EQ(Back.Transition, TTransition::Wipe);
  EXPECT_EQ(Back.Captions, TCaptionSource::Date);
  // Left out: the defaults, which are those of the command line.
  const TShowProject Empty = ProjectFromJson("{\"pictures\": [\"a.jpg\"]}", "base");
  TShowProject Defaults;
  // The path in the JSON is relative, so with the base folder it must equal "base/a.jpg".
  Defaults.Pictures = {TProjectPicture("base/a.jpg")};
  EXPECT_EQ(ProjectToJson(Empty, "base"), ProjectToJson(Defaults, "base"));
}

TEST(ProjectFile, WhatIsMalformedIsNamedByItsKey) {
  // A message names the place by its full key, with list positions counted from 0: the number 7 is
  // the second entry and so pictures[1].
  const struct {
    std::string Json, Message;
  } Cases[] = {
      {"", "not a show project (JSON)"},
      {"[1]", "must hold one JSON object"},
      {"{\"pictures\": [\"a.jpg\",]}", "not a show project (JSON)"},
      {"{\"picture\": []}", "picture: unknown key"},
      {"{\"settings\": {\"titel\": \"x\"}}", "settings.titel: unknown key"},
      {"{\"settings\": {\"seconds\": \"5\"}}", "settings.seconds: must be a whole number"},
      {"{\"settings\": {\"seconds\": 2.5}}", "settings.seconds: must be a whole number"},
      {"{\"settings\": {\"size\": \"huge\"}}", "settings.size: huge is none of"},
      {"{\"settings\": {\"fade\": 9}}", "settings.fade: must be within 0..5"},
      {"{\"settings\": {\"shuffle\": 1}}", "settings.shuffle: must be true or false"},
      {"{\"settings\": {\"color_stop\": \"#12345\"}}", "settings.color_stop: #12345 is neither"},
      {"{\"pictures\": \"a.jpg\"}", "pictures: must be a list"},
      {"{\"pictures\": [\"a.jpg\", 7]}", "pictures[1]: must be a path"},
      {"{\"pictures\": [{\"name\": \"x\"}]}", "pictures[0].path: is missing"},
      {"{\"pictures\": [{\"path\": \"\"}]}", "pictures[0].path: must not be empty"},
      {"{\"pictures\": [{\"path\": \"a.jpg\", \"seconds\": 3}]}", "pictures[0].seconds: unknown key"},
  };
  for (const auto& C : Cases) {
    try {
      ProjectFromJson(C.Json, ".");
      // Records that malformed text was accepted and lets the other cases run on.
      ADD_FAILURE() << C.Json;
    } catch (const Exception& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << C.Json << ": " << E.what();
      // The message must stay on one line, also when it reports broken JSON.
      EXPECT_EQ(std::string(E.what()).find('\n'), std::string::npos) << E.what();
    }
  }
}
