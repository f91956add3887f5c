// sspack as users run it: build then read back, the JSON contract, and bad input refused with
// one line, exit code 1 and no output file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "Args.h"
#include "Builder.h"
#include "Codepage.h"
#include "CommandOptions.h"
#include "PackageInfo.h"
#include "graphics/SizeMode.h"
#include "package/PackageReader.h"
#include "package/common.h"
#include "tests/TestStub.h"

namespace fs = std::filesystem;

namespace {

// What one run of a tool left behind: its exit code and the full text of both streams. Code is -1
// when the command did not exit normally, a value no regular exit status can take.
struct TResult {
  int Code;
  std::string Out, Err;
};

// Each test gets its own directory with one stub and one small input of each kind, and drives the
// real program through the shell. Tests then look at the file it built through InspectPackage, or
// at what the program printed. SetUp must run first, since BuildArgs and the tests read the paths
// it fills in.
class Sspack : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run side by side apart. The remove_all
    // below clears what an earlier process with the same id may have left, so that a test which
    // expects a file to be absent starts from an empty directory.
    Dir = fs::temp_directory_path() / ("sspacktest-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    // The size matters beyond this line: packages are appended to the stub, so the first picture
    // lies at offset 4096, and the offsets and file sizes expected further down are counted from
    // there.
    Stub = Put("stub.scr", GuiProgramStub(4096));
    // Real (tiny) pictures: build decodes every picture and refuses one that fails.
    Bmp = Put("a.bmp", std::string("\x42\x4D\x66\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x04\x00\x00\x00\x04\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x30\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80\x20\x40\x80", 102));
    // The length is given because the bytes contain NULs, at which a string made from the bare
    // literal would end. The upper-case extension is deliberate: the package stores it as ".jpeg"
    // while the picture's name stays "b.JPEG".
    Jpeg = Put("b.JPEG", std::string("\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDB\x00\x43\x00\x10\x0B\x0C\x0E\x0C\x0A\x10\x0E\x0D\x0E\x12\x11\x10\x13\x18\x28\x1A\x18\x16\x16\x18\x31\x23\x25\x1D\x28\x3A\x33\x3D\x3C\x39\x33\x38\x37\x40\x48\x5C\x4E\x40\x44\x57\x45\x37\x38\x50\x6D\x51\x57\x5F\x62\x67\x68\x67\x3E\x4D\x71\x79\x70\x64\x78\x5C\x65\x67\x63\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00\xFF\xC4\x00\x14\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\xFF\xC4\x00\x14\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x1F\xFF\xD9", 159));
    Gif = Put("c.gif", std::string("\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 35));
    // 4 + 40 = 44 bytes, the sound size that the info and JSON tests expect. Unlike the pictures
    // this is no playable file; the build accepts it as it stands.
    Wav = Put("s.wav", "RIFF" + std::string(40, '\x04'));
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Returns the full path, ready to be passed as an argument. Name may lead into a subfolder,
  // which must exist already because the stream creates no folders. The stream is a temporary, so
  // the file is flushed and closed before the path is handed back.
  std::string Put(const std::string& Name, const std::string& Content) {
    std::ofstream((Dir / Name), std::ios::binary) << Content;
    return (Dir / Name).string();
  }
  // A file that cannot be opened reads as an empty string, just like an empty file, so tests that
  // care about absence ask fs::exists instead.
  static std::string Slurp(const fs::path& P) {
    std::ifstream In(P, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  }
  // Makes one shell word of any text. Inside single quotes the shell treats everything but the
  // quote itself literally, so a quote is written by closing, escaping one and opening again: it's
  // becomes 'it'\''s'. Spaces, newlines and non-ASCII bytes in the tests' arguments pass through
  // unchanged.
  static std::string Quote(const std::string& S) {
    std::string Q = "'";
    for (char C : S) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Q + "'";
  }
  TResult Run(const std::vector<std::string>& Args) { return RunTool(SSPACK, Args); }
  // Runs to completion before it returns. Both streams go to files in Dir that every run
  // overwrites, so a result must be taken from the returned TResult, and tests that list the
  // directory have to expect out.txt and err.txt in it.
  TResult RunTool(const std::string& Tool, const std::vector<std::string>& Args) {
    std::string Cmd = Quote(Tool);
    for (const auto& A : Args) Cmd += " " + Quote(A);
    Cmd += " >" + Quote((Dir / "out.txt").string()) + " 2>" + Quote((Dir / "err.txt").string());
    const int Status = std::system(Cmd.c_str());
    // The status of std::system is a wait status, not an exit code: without WEXITSTATUS an exit
    // code of 1 would not compare equal to 1.
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Slurp(Dir / "out.txt"), Slurp(Dir / "err.txt")};
  }
  // The common start of a build. Tests append options and then pictures; an appended --stub comes
  // later than this one and is the one used, which the missing-stub case relies on.
  std::vector<std::string> BuildArgs(const std::string& Out) { return {"build", "-o", Out, "--stub", Stub}; }

  fs::path Dir;
  std::string Stub, Bmp, Jpeg, Gif, Wav;
};

// Takes A by value, so the left operand is left as it was and the sum can be chained. A braced
// list cannot be an operand, which is why callers spell out std::vector<std::string>{...}.
std::vector<std::string> operator+(std::vector<std::string> A, const std::vector<std::string>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// The two ways a build's file is made: unnamed until complete where the file system allows
// (O_TMPFILE), and the named file beside the output that other file systems get.
const struct TTempKind {
  // Goes into failure messages, to tell which round of a loop failed.
  const char* Name;
  bool Named;
} KTempKinds[] = {{"unnamed", false}, {"named", true}};

// Makes the tools this test starts take the named file while it lives.
class TTempKindScope {
 public:
  // The variable is set in the test's own process, and the tools inherit it when std::system
  // starts them. For the unnamed kind nothing is set.
  explicit TTempKindScope(const TTempKind& Kind) {
    if (Kind.Named) ::setenv("SSPACK_TEST_NAMED_TEMP", "1", 1);
  }
  // Runs also when an ASSERT leaves the test early, so the setting cannot reach the next test. It
  // unsets without restoring an earlier value, so scopes must not be nested.
  ~TTempKindScope() { ::unsetenv("SSPACK_TEST_NAMED_TEMP"); }
  // A copy would unset the variable when it dies, while the original still counts on it.
  TTempKindScope(const TTempKindScope&) = delete;
  TTempKindScope& operator=(const TTempKindScope&) = delete;
};

}  // namespace

TEST_F(Sspack, BuildThenReadBackEveryFieldAndPiece) {
  const std::string Out = (Dir / "show.scr").string();
  const std::string Title(32, 'T');  // fills the field, no NUL
  // Nearly every option gets a value other than its default, so that a field the build forgot to
  // write would show up as a difference.
  const auto R = Run(BuildArgs(Out) + std::vector<std::string>{
      "--title", Title, "--description", "Caf\xC3\xA9 \xE2\x82\xAC", "--website", "https://example.com/x",
      "--seconds", "60", "--stretch", "--no-loop", "--mute", "--color-start", "#102030",
      "--color-stop", "0x8000000F", "--texture", Gif, "--sound", Wav, "--fade", "2.75", "--shuffle",
      Bmp, Jpeg, Gif});
  ASSERT_EQ(R.Code, 0) << R.Err;

  const TPackageInfo Info = InspectPackage(Out);
  ASSERT_TRUE(Info.Valid);
  EXPECT_TRUE(Info.Problems.empty());
  const TPackageHeader& H = Info.Header;
  EXPECT_EQ(FieldText(H.Title), Title);
  EXPECT_EQ(FieldText(H.Description), "Caf\xE9 \x80");  // stored in Windows-1252
  EXPECT_EQ(FieldText(H.Website), "https://example.com/x");
  EXPECT_EQ(H.Seconds, 60);
  EXPECT_EQ(H.Stretch, 1);
  EXPECT_EQ(H.Loop, 0);
  EXPECT_EQ(H.Mute, 1);
  // The package keeps red in the lowest byte: #102030 is red 0x10, green 0x20, blue 0x30 and so
  // becomes 0x00302010.
  EXPECT_EQ(H.ColorStart, 0x00302010);
  // The top bit marks a system colour and the low bits hold its index, here 0x0F, which info
  // prints as "system colour 15". The cast keeps the comparison unsigned although that bit is set.
  EXPECT_EQ(std::uint32_t(H.ColorStop), 0x8000000Fu);
  EXPECT_EQ(FieldText(H.TextureExt), ".gif");
  EXPECT_EQ(FieldText(H.SoundExt), ".wav");
  ASSERT_EQ(Info.Images.size(), 3u);
  EXPECT_EQ(FieldText(Info.Images[1].Ext), ".jpeg");  // lower-cased, all five bytes
  // The fade is kept in milliseconds, so 2.75 s is 2750, and the 1 is the shuffle flag. The record
  // is compared as a whole below, so a field not named here must come back with its default,
  // including the texts that the header already holds.
  TPackageExtension Expected{2750, 1};
  Expected.PictureNames = {"a.bmp", "b.JPEG", "c.gif"};
  Expected.PictureFacts = {{4, 4, 1}, {1, 1, 1}, {1, 1, 1}};  // as the build's check read them
  EXPECT_EQ(Info.Extension, Expected);
  const auto Text = Run({"info", Out});
  // The offsets follow from the order of the parts. Picture 1 starts at 4096 + 102 = 4198. The
  // pictures end at 4096 + 102 + 159 + 35 = 4392; then come the record of 69 bytes, a table of 3 *
  // 16 = 48 and the texture of 35, which puts the sound at 4544.
  for (const char* Line : {"size mode:      stretch\norder:          shuffled at each start\nfade:           2.75 s\n",
                           "gradient:       #102030 to 0x8000000F (system colour 15)\n",
                           "sound:          .wav, offset 4544, size 44, loop no, mute yes\n",
                           "  1: b.JPEG, offset 4198, size 159, .jpeg, JPEG 1x1\n"})
    EXPECT_NE(Text.Out.find(Line), std::string::npos) << Line << "\n" << Text.Out;

  // The stub comes first, unchanged.
  EXPECT_EQ(Slurp(Out).substr(0, 4096), Slurp(Stub));

  // Extracting closes the circle: every input must come back byte for byte. The target folder does
  // not exist yet, so the tool has to create it.
  const auto X = Run({"extract", Out, (Dir / "x").string()});
  ASSERT_EQ(X.Code, 0) << X.Err;
  // Under their original names.
  EXPECT_EQ(Slurp(Dir / "x" / "a.bmp"), Slurp(Bmp));
  EXPECT_EQ(Slurp(Dir / "x" / "b.JPEG"), Slurp(Jpeg));
  EXPECT_EQ(Slurp(Dir / "x" / "c.gif"), Slurp(Gif));
  // Texture and sound have no stored name; they are called by their role plus the extension from
  // the header.
  EXPECT_EQ(Slurp(Dir / "x" / "texture.gif"), Slurp(Gif));
  EXPECT_EQ(Slurp(Dir / "x" / "sound.wav"), Slurp(Wav));
}

// The notice is the default; --no-notice stores that it is left out, for the saver to read.
TEST_F(Sspack, NoNoticeIsStoredInThePackage) {
  // Both rounds build the same file, so the second also replaces the output of the first.
  for (const bool Notice : {true, false}) {
    const std::string Out = (Dir / "n.scr").string();
    std::vector<std::string> Args = BuildArgs(Out);
    if (!Notice) Args.push_back("--no-notice");
    Args.push_back(Bmp);
    const auto R = Run(Args);
    ASSERT_EQ(R.Code, 0) << R.Err;
    const TPackageInfo Info = InspectPackage(Out);
    ASSERT_TRUE(Info.Valid);
    EXPECT_EQ(Info.Extension.Notice, Notice);
  }
  // A flag given a value is a mistake in the command line itself, which exits with 2 and not with
  // the 1 of bad input.
  EXPECT_EQ(Run(BuildArgs((Dir / "n.scr").string()) + std::vector<std::string>{"--no-notice=1", Bmp}).Code, 2);
}

// Texts in any script: the header keeps their Windows-1252 form ('?' for what it cannot hold,
// cut to its field), and the record holds the text itself wherever the header does not; the
// default title is the output's name in whatever script it is.
TEST_F(Sspack, TextsInAnyScriptKeepAHeaderForm) {
  const std::string Long40(40, 'L');
  // HeaderTitle is written in Windows-1252 bytes, the other two in UTF-8. An empty RecordTitle
  // means that the header alone can give the text back, so the record does not repeat it.
  struct TCase {
    std::string Title, HeaderTitle, RecordTitle;
  } Cases[] = {
      {"Holiday", "Holiday", ""},
      {"K\xC3\xB6ln \xE2\x82\xAC", "K\xF6ln \x80", ""},
      {"\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xD0\xBE\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA\xD0\xB0", "???? ???????",
       "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xD0\xBE\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA\xD0\xB0"},
      {"\xCE\x94\xCE\xB9\xCE\xB1\xCE\xBA\xCE\xBF\xCF\x80\xCE\xAD\xCF\x82", "????????",
       "\xCE\x94\xCE\xB9\xCE\xB1\xCE\xBA\xCE\xBF\xCF\x80\xCE\xAD\xCF\x82"},
      {"\xE5\x86\x99\xE7\x9C\x9F\xE9\xA4\xA8", "???", "\xE5\x86\x99\xE7\x9C\x9F\xE9\xA4\xA8"},
      {"Beach \xF0\x9F\x8F\x96 2024", "Beach ? 2024", "Beach \xF0\x9F\x8F\x96 2024"},
      {Long40, std::string(32, 'L'), Long40},  // Windows-1252 holds it, the field does not
  };
  for (const TCase& C : Cases) {
    const std::string Out = (Dir / "t.scr").string();
    // The description follows the same rule through a wider field, so the 40-letter text that its
    // title field cuts to 32 fits there whole with " desc" behind it.
    const auto R = Run(BuildArgs(Out) + std::vector<std::string>{"--title", C.Title, "--description",
                                                                 C.Title + " desc", Bmp});
    ASSERT_EQ(R.Code, 0) << R.Err;
    const TPackageInfo Info = InspectPackage(Out);
    EXPECT_EQ(FieldText(Info.Header.Title), C.HeaderTitle) << C.Title;
    EXPECT_EQ(Info.Extension.Title, C.RecordTitle) << C.Title;
    // Readers should get the user's text whichever place holds it: from the record when it is
    // there, otherwise from the header converted to UTF-8.
    EXPECT_EQ(PackageTitle(Info.Header, Info.Extension), C.Title);
    EXPECT_EQ(PackageDescription(Info.Header, Info.Extension), C.Title + " desc");
  }
  // No --title here, so the title comes from the output's name without ".scr": six Cyrillic
  // letters, which the header can only show as six question marks.
  const std::string Russian = (Dir / "\xD0\x9E\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA.scr").string();
  ASSERT_EQ(Run(BuildArgs(Russian) + std::vector<std::string>{Bmp}).Code, 0);
  const TPackageInfo Info = InspectPackage(Russian);
  EXPECT_EQ(FieldText(Info.Header.Title), "??????");
  EXPECT_EQ(PackageTitle(Info.Header, Info.Extension), "\xD0\x9E\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA");
  // The longest texts fit, counted in characters however many bytes they take.
  std::string Title64, Description400;
  // 64 characters of three bytes make 192 bytes, and the 400 below of two bytes make 800. A limit
  // counted in bytes would refuse both.
  for (int I = 0; I < 64; ++I) Title64 += "\xE5\x86\x99";
  for (int I = 0; I < 400; ++I) Description400 += "\xD0\xA4";
  const std::string Out = (Dir / "long.scr").string();
  const auto R = Run(BuildArgs(Out) + std::vector<std::string>{"--title", Title64, "--description", Description400, Bmp});
  ASSERT_EQ(R.Code, 0) << R.Err;
  const TPackageInfo Long = InspectPackage(Out);
  EXPECT_EQ(Long.Extension.Title, Title64);
  EXPECT_EQ(Long.Extension.Description, Description400);
  // The header's description field stores 202 characters, so 400 question marks are cut to that
  // many; the record above has the full text.
  EXPECT_EQ(FieldText(Long.Header.Description), std::string(202, '?'));
}

// --size names each mode; the last of --size and --stretch wins.
TEST_F(Sspack, SizeNamesEachModeAndTheLastOfSizeAndStretchWins) {
  // The table covers both orders of --size and --stretch, because either alone could pass with a
  // fixed precedence. --no-stretch means centred, which is not the same as leaving the option out
  // and getting the fit.
  const std::pair<std::vector<std::string>, int> Sizes[] = {
      {{}, smFit},  // new screen savers fit their pictures
      {{"--size", "centre"}, smCentre}, {{"--size", "stretch"}, smStretch},
      {{"--size", "fit"}, smFit},       {{"--size", "fill"}, smFill},
      {{"--size", "fill", "--stretch"}, smStretch}, {{"--stretch", "--size", "fill"}, smFill},
      {{"--no-stretch"}, smCentre},
  };
  for (const auto& [Args, Mode] : Sizes) {
    const std::string S = (Dir / "size.scr").string();
    ASSERT_EQ(Run(BuildArgs(S) + Args + std::vector<std::string>{Bmp}).Code, 0);
    // The header field is called Stretch but holds the whole size mode, not a yes or no.
    EXPECT_EQ(InspectPackage(S).Header.Stretch, Mode) << testing::PrintToString(Args);
  }
}

// The show's options reach the extension record, the captions by the pictures' file names, and
// info tells them; a wrong value is refused with the choices and no output.
TEST_F(Sspack, ShowOptionsReachTheRecordAndInfo) {
  const std::string S = (Dir / "show.scr").string();
  // Texts has one entry for each picture in order, empty for a picture without a caption, and no
  // entries at all when no caption was given. A --caption by itself switches the source to Text;
  // an explicit --captions decides the source, as with "date", while the given text is still
  // stored.
  struct TCase {
    std::vector<std::string> Args;
    TMotion Motion;
    TTransition Transition;
    TSide Side;
    TCaptionSource Captions;
    TCaptionPlace Place;
    std::vector<std::string> Texts;
    const char* InfoLines;
  } Cases[] = {
      {{}, TMotion::Off, TTransition::Fade, TSide::Right, TCaptionSource::None, TCaptionPlace::BottomCentre, {},
       "motion:         off\ntransition:     fade\ncaptions:       none\n"},
      {{"--motion", "lively", "--transition", "push", "--transition-side", "top"}, TMotion::Lively,
       TTransition::Push, TSide::Top, TCaptionSource::None, TCaptionPlace::BottomCentre, {},
       "motion:         lively\ntransition:     push from the top\n"},
      {{"--caption", "b.JPEG=Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC", "--caption-place", "top"}, TMotion::Off,
       TTransition::Fade, TSide::Right, TCaptionSource::Text, TCaptionPlace::Top,
       {"", "Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC"}, "captions:       text, top\n"},
      {{"--caption", "a.bmp=x", "--captions", "date"}, TMotion::Off, TTransition::Fade, TSide::Right,
       TCaptionSource::Date, TCaptionPlace::BottomCentre, {"x", ""}, "captions:       date, bottom\n"},
      {{"--captions", "name", "--transition", "random", "--motion", "gentle"}, TMotion::Gentle, TTransition::Random,
       TSide::Right, TCaptionSource::Name, TCaptionPlace::BottomCentre, {}, "transition:     random from the right\n"},
  };
  for (const TCase& C : Cases) {
    const auto R = Run(BuildArgs(S) + C.Args + std::vector<std::string>{Bmp, Jpeg});
    ASSERT_EQ(R.Code, 0) << R.Err;
    // Binding a reference to a member of the temporary result keeps the whole result alive until
    // the end of the loop body, so E stays valid for the checks below.
    const TPackageExtension& E = InspectPackage(S).Extension;
    const std::string Name = testing::PrintToString(C.Args);
    EXPECT_EQ(E.Motion, C.Motion) << Name;
    EXPECT_EQ(E.Transition, C.Transition) << Name;
    EXPECT_EQ(E.TransitionSide, C.Side) << Name;
    EXPECT_EQ(E.Captions, C.Captions) << Name;
    EXPECT_EQ(E.CaptionPlace, C.Place) << Name;
    EXPECT_EQ(E.CaptionTexts, C.Texts) << Name;
    const auto Info = Run({"info", S});
    EXPECT_NE(Info.Out.find(C.InfoLines), std::string::npos) << Info.Out;
  }
  // S still holds the last case, whose captions come from the names and which stores no texts, so
  // no picture line may show one. The build that follows stores \"Hi\" with its own quotes; the
  // text form of info puts quotes around it and does not escape the inner ones.
  const auto Shown = Run({"info", S});
  EXPECT_EQ(Shown.Out.find("caption \""), std::string::npos);
  ASSERT_EQ(Run(BuildArgs(S) + std::vector<std::string>{"--caption", "a.bmp=\"Hi\"", Bmp}).Code, 0);
  EXPECT_NE(Run({"info", S}).Out.find("BMP 4x4, caption \"\"Hi\"\"\n"), std::string::npos);

  // One name for all refused builds: since none of them may write it, its absence can be checked
  // after every round.
  const std::string Bad = (Dir / "bad.scr").string();
  // The build gets a.bmp as its one picture, so a caption for d.png matches nothing. 401
  // characters are one more than allowed, and a lone 0xC3 begins a UTF-8 sequence that never ends.
  const std::pair<std::vector<std::string>, const char*> Refused[] = {
      {{"--motion", "fast"}, "motion: fast is none of off, gentle, lively"},
      {{"--transition", "dissolve"}, "transition: dissolve is none of fade, push, slide, wipe, zoom, random"},
      {{"--transition-side", "up"}, "transition-side: up is none of right, left, top, bottom"},
      {{"--captions", "all"}, "captions: all is none of none, text, name, date"},
      {{"--caption-place", "middle"}, "caption-place: middle is none of bottom, bottom-left, bottom-right, top"},
      {{"--caption", "no-equals"}, "caption: no-equals is not NAME=TEXT"},
      {{"--caption", "=text"}, "caption: =text is not NAME=TEXT"},
      {{"--caption", "d.png=text"}, "caption: d.png is the file name of none of the pictures"},
      {{"--caption", "a.bmp=" + std::string(401, 'x')}, "caption of a.bmp: not a text of at most 400 characters"},
      {{"--caption", "a.bmp=\xC3"}, "caption of a.bmp: not a text"},
  };
  for (const auto& [Args, Message] : Refused) {
    const auto R = Run(BuildArgs(Bad) + Args + std::vector<std::string>{Bmp});
    // A well-formed option with an unusable value counts as bad input and gives 1, not the 2 of a
    // usage error.
    EXPECT_EQ(R.Code, 1) << Message;
    EXPECT_NE(R.Err.find(Message), std::string::npos) << R.Err;
    EXPECT_FALSE(fs::exists(Bad)) << Message;
  }
}

TEST_F(Sspack, InfoJsonShapeIsAContract) {
  const std::string Out = (Dir / "j.scr").string();
  // The title is Q followed by a quote and a backslash, the two characters that must be escaped in
  // JSON; the expected text shows both behind a backslash, in the header and in the extension.
  ASSERT_EQ(Run(BuildArgs(Out) + std::vector<std::string>{"--title", "Q\"\\", "--sound", Wav, Bmp}).Code, 0);
  // The record takes 44 bytes, as its "size" says: 20, the names item of 13 and an item of 11 for
  // the picture's facts. It starts at 4096 + 102 = 4198, the table follows at 4242 and the sound
  // at 4258. DataOffset counts back from the end of the file: 16 + 44 + 394 = 454. TextureOffset
  // counts from the table, so it is 16 even with no texture.
  const auto R = Run({"info", "--json", Out});
  // The whole output is compared as one string, so key order, spacing and the final newline belong
  // to the contract. Programs that read this JSON depend on it, so a change to the text below is a
  // change for them too.
  ASSERT_EQ(R.Code, 0) << R.Err;
  // stub 4096 + picture 102 + extension 20 with the names item (6 + 2 + "a.bmp") + table 16 +
  // sound 44 + trailer 394; new screen savers fade for a second, in order
  EXPECT_EQ(R.Out,
            "{\"file_size\":4696,\"valid\":true,\"stub\":null,\"size_mode\":\"fit\",\"header\":{"
            "\"DataOffset\":454,\"ImageCount\":1,\"Seconds\":5,\"TextureOffset\":16,\"TextureSize\":0,"
            "\"SoundSize\":44,\"ColorStart\":0,\"ColorStop\":8388608,\"Stretch\":2,\"Loop\":1,\"Mute\":0,"
            "\"Title\":\"Q\\\"\\\\\","
            "\"Description\":\"\",\"Website\":\"\",\"SoundExt\":\".wav\",\"TextureExt\":\"\"},"
            "\"colors\":{\"start\":\"#000000\",\"stop\":\"#000080\"},"
            "\"extension\":{\"FadeMs\":1000,\"Shuffle\":0,\"Notice\":true,\"Motion\":\"off\",\"Transition\":\"fade\","
            "\"TransitionSide\":\"right\",\"Captions\":\"none\",\"CaptionPlace\":\"bottom\",\"CaptionTexts\":[],"
            "\"OriginalSizes\":[],"
            "\"Title\":\"Q\\\"\\\\\","
            "\"Description\":\"\",\"Website\":\"\",\"record\":{\"offset\":4198,\"size\":44}},"
            "\"images\":[{\"Offset\":4096,\"Size\":102,\"Ext\":\".bmp\",\"name\":\"a.bmp\",\"original_size\":null,"
            "\"kind\":\"BMP\","
            "\"width\":4,\"height\":4}],\"texture\":null,"
            "\"sound\":{\"offset\":4258,\"size\":44}}\n");
}

// The second build takes a finished screen saver as its stub. Only the program at its front may be
// carried over.
TEST_F(Sspack, PackageOnTheStubIsReplacedNotStacked) {
  const std::string First = (Dir / "first.scr").string();
  const std::string Second = (Dir / "second.scr").string();
  ASSERT_EQ(Run(BuildArgs(First) + std::vector<std::string>{"--sound", Wav, Bmp, Gif}).Code, 0);
  ASSERT_EQ(Run({"build", "-o", Second, "--stub", First, Jpeg}).Code, 0);
  const TPackageInfo Info = InspectPackage(Second);
  ASSERT_EQ(Info.Images.size(), 1u);
  // Had the old package stayed in front, the new picture would begin behind it, past 4096. The
  // size below has no term for the first build's sound and pictures either.
  EXPECT_EQ(Info.Images[0].Offset, 4096);
  // The record holds the picture's name, "b.JPEG", and what its header says.
  EXPECT_EQ(Info.FileSize, 4096 + std::int64_t(fs::file_size(Jpeg)) + ExtensionSize + ExtensionItemHeaderSize + 2 + 6 +
                               ExtensionItemHeaderSize + PictureFactsSize + 16 + TrailerSize);
}

TEST_F(Sspack, TheOutputIsNeverAnInputOrTheStub) {
  const std::string Built = (Dir / "built.scr").string();
  ASSERT_EQ(Run(BuildArgs(Built) + std::vector<std::string>{Bmp}).Code, 0);
  // A comparison of path strings would miss both links. The symbolic link leads to a picture and
  // the hard link is a second name of the stub, so the tool has to recognise the same file under
  // another name.
  fs::create_symlink(Bmp, Dir / "link.bmp");
  fs::create_hard_link(Stub, Dir / "hard.scr");
  const std::string Link = (Dir / "link.bmp").string(), Hard = (Dir / "hard.scr").string();
  struct Case {
    // The output path must stay the third argument in every row, because the loop reads it as
    // Args[2].
    std::vector<std::string> Args;
    std::string Needle;
  } Cases[] = {
      {{"build", "-o", Bmp, "--stub", Stub, Bmp}, "picture"},
      {{"build", "-o", Link, "--stub", Stub, Gif, Bmp}, "picture"},
      {{"build", "-o", Stub, "--stub", Stub, Bmp}, "stub"},
      {{"build", "-o", Hard, "--stub", Stub, Bmp}, "stub"},
      {{"build", "-o", Built, "--stub", Built, Bmp}, "stub"},
      {{"build", "-o", Gif, "--stub", Stub, "--texture", Gif, Bmp}, "texture"},
      {{"build", "-o", Wav, "--stub", Stub, "--sound", Wav, Bmp}, "sound"},
  };
  for (const auto& C : Cases) {
    // The output exists before the run in all these cases, so its absence proves nothing; only
    // unchanged contents show that the refusal came before any write.
    const std::string Before = Slurp(C.Args[2]);
    const auto R = Run(C.Args);
    EXPECT_EQ(R.Code, 1) << C.Args[2];
    EXPECT_NE(R.Err.find("it is the " + C.Needle), std::string::npos) << R.Err;
    EXPECT_EQ(Slurp(C.Args[2]), Before) << C.Args[2];
  }
}

TEST_F(Sspack, TheStubMustBeAThirtyTwoBitWindowsGuiProgram) {
  // Overwrites two bytes of a valid stub, low byte first as the PE format stores its numbers.
  // Everything else stays valid, so a refusal can be put down to that one field.
  const auto Patched = [&](std::size_t At, unsigned Value) {
    std::string S = GuiProgramStub(4096);
    S[At] = char(Value);
    S[At + 1] = char(Value >> 8);
    return S;
  };
  // The patched offsets assume that the stub's PE header starts at 0x80: the machine is then at
  // 0x84, the characteristics at 0x96 and the optional header at 0x98 with the subsystem 68 bytes
  // in. If GuiProgramStub moves its header, these have to move with it. The last row points the
  // header's own offset past the 4096 bytes, so a check that trusts it would read outside the
  // file.
  const struct {
    const char* Name;
    std::string Content;
  } Cases[] = {
      {"a picture", Slurp(Jpeg)},
      {"MZ alone", "MZ" + std::string(200, '\0')},
      {"64-bit machine", Patched(0x84, 0x8664)},
      {"PE32+", Patched(0x98, 0x020B)},
      {"console program", Patched(0x98 + 68, 3)},
      {"a DLL", Patched(0x96, 0x2102)},
      {"header beyond the file", Patched(0x3C, 0xFFF0)},
  };
  const std::string Out = (Dir / "out.scr").string();
  for (const auto& C : Cases) {
    const std::string Bad = Put("bad.stub", C.Content);
    const auto R = Run({"build", "-o", Out, "--stub", Bad, Bmp});
    EXPECT_EQ(R.Code, 1) << C.Name;
    EXPECT_NE(R.Err.find("not a 32-bit Windows GUI program"), std::string::npos) << C.Name << ": " << R.Err;
    EXPECT_FALSE(fs::exists(Out)) << C.Name;
  }
}

TEST_F(Sspack, TheTemporaryFileIsNobodysToPlantOrFind) {
  // A link planted where a predictable temporary name would be is left alone, and so is its
  // target; after the build nothing but the output is new.
  const std::string Out = (Dir / "o.scr").string();
  // The links below point here, so a build that opened one of those names for writing would
  // destroy this text.
  const std::string Victim = Put("victim.txt", "precious");
  for (const char* Name : {"o.scr.sspack-tmp", ".o.scr.sspack-tmp", "o.scr.tmp"})
    fs::create_symlink(Victim, Dir / Name);
  for (const auto& Kind : KTempKinds) {
    const TTempKindScope Scope(Kind);
    // Taken after the links are planted and anew for each kind. In the second round the output
    // exists already, so that build replaces a file instead of creating one.
    std::set<fs::path> Before;
    for (const auto& E : fs::directory_iterator(Dir)) Before.insert(E.path());
    ASSERT_EQ(Run(BuildArgs(Out) + std::vector<std::string>{Bmp}).Code, 0) << Kind.Name;
    EXPECT_EQ(Slurp(Victim), "precious") << Kind.Name;
    for (const auto& E : fs::directory_iterator(Dir)) {
      const std::string Name = E.path().filename().string();
      // Run itself writes out.txt and err.txt, so these two may be new although the tool did not
      // make them.
      if (E.path() != Out && Name != "out.txt" && Name != "err.txt") {
        EXPECT_TRUE(Before.count(E.path())) << Kind.Name << " " << E.path();
      }
    }
  }
}

TEST_F(Sspack, BuildsToOneOutputAtOnceEachSucceed) {
  const std::string Out = (Dir / "same.scr").string();
  // Six builds start in the background with the same output, so they overlap. Each writes its
  // messages to a file of its own, o0 to o5, since a shared one would mix them.
  std::string Script;
  for (int I = 0; I < 6; ++I)
    Script += std::string(SSPACK) + " build -o " + Quote(Out) + " --stub " + Quote(Stub) + " " + Quote(Bmp) + " " +
              Quote(Gif) + " >" + Quote((Dir / ("o" + std::to_string(I))).string()) + " 2>&1 & ";
  // Waiting for each process by its id gives that process's exit status; a bare wait would return
  // 0 whatever happened. One failed build makes the script exit with 1.
  Script += "fail=0; for j in $(jobs -p); do wait $j || fail=1; done; exit $fail";
  for (const auto& Kind : KTempKinds) {
    const TTempKindScope Scope(Kind);
    // Each kind begins without an output, so the package checked below was made in this round.
    fs::remove(Out);
    EXPECT_EQ(std::system(("bash -c " + Quote(Script)).c_str()), 0) << Kind.Name;
    for (int I = 0; I < 6; ++I) EXPECT_EQ(Slurp(Dir / ("o" + std::to_string(I))), "") << Kind.Name << " " << I;
    // Whichever build finishes last, the file must be one complete package: a mix of two writers
    // would break the format or the count of pictures.
    const TPackageInfo Info = InspectPackage(Out);
    EXPECT_TRUE(Info.Valid) << Kind.Name;
    EXPECT_EQ(Info.Images.size(), 2u) << Kind.Name;
    for (const auto& E : fs::directory_iterator(Dir))
      EXPECT_EQ(E.path().string().find("sspack-tmp"), std::string::npos) << Kind.Name << " " << E.path();
  }
}

TEST_F(Sspack, AnInterruptedBuildLeavesNothingBehind) {
  // A sound of 1 GiB takes long enough to copy for the signal to arrive while writing.
  const std::string Big = Put("big.wav", "RIFF");
  // Growing the file by resizing writes no data, so it is quick to make on file systems with
  // sparse files, while the build still has the full 2^30 bytes to copy.
  fs::resize_file(Big, std::uintmax_t(1) << 30);
  const std::string Out = (Dir / "i.scr").string();
  const std::string Listing = (Dir / "listing.txt").string();
  for (const auto& Kind : KTempKinds) {
    const TTempKindScope Scope(Kind);
    // The empty string stands for no earlier output. An interrupted build must leave the absence,
    // or the old file, exactly as it was.
    for (const char* Old : {"", "the old output"}) {
      for (const char* Signal : {"INT", "TERM"}) {
        const std::string Case = std::string(Kind.Name) + " " + Signal + (*Old ? " over an old output" : "");
        if (*Old) Put("i.scr", Old);
        // A background job of a script starts with SIGINT ignored; a user's Ctrl-C meets a
        // build that has it at its default. What the directory holds just before the signal
        // tells that the build was writing then.
        const std::string Script = std::string("env --default-signal=INT ") + SSPACK + " build -o " + Quote(Out) +
                                   " --stub " + Quote(Stub) + " --sound " + Quote(Big) + " " + Quote(Bmp) +
                                   " & p=$!; sleep 0.3; ls -a " + Quote(Dir.string()) + " >" + Quote(Listing) +
                                   "; kill -" + Signal + " $p; wait $p; exit 0";
        // The script ends with exit 0 whatever the build returned, so this only checks that a
        // shell could be started. What the signal did is judged by the files alone.
        ASSERT_NE(std::system(("bash -c " + Quote(Script)).c_str()), -1);
        if (*Old) {
          EXPECT_EQ(Slurp(Out), Old) << Case;
        } else {
          EXPECT_FALSE(fs::exists(Out)) << Case;
        }
        // Only a named temporary file can appear in the listing, so the proof that the build was
        // under way when the signal came exists for this kind alone.
        if (Kind.Named) {
          EXPECT_NE(Slurp(Listing).find("sspack-tmp"), std::string::npos) << Case;
        }
        // The next round may expect no output, so an old one put there in this round must go.
        fs::remove(Out);
        for (const auto& E : fs::directory_iterator(Dir))
          EXPECT_EQ(E.path().string().find("sspack-tmp"), std::string::npos) << Case << " " << E.path();
      }
    }
  }
}

TEST_F(Sspack, BadBuildInputIsRefusedWithoutOutput) {
  const std::string Out = (Dir / "bad.scr").string();
  // These inputs fail for different reasons: an extension that is no known picture, a signature
  // with nothing behind it, an extension too long for its field, a sound of another format and a
  // file with no content.
  const std::string Odd = Put("p.tga", "TGA");
  const std::string DamagedPng = Put("d.png", "\x89PNG\r\n\x1A\n");
  // The limit of five includes the dot: \".jpeg\" just fits and \".jpegx\" is one too long.
  const std::string Long = Put("p.jpegx", "JPEG");
  const std::string Ogg = Put("s.ogg", "OggS");
  const std::string Empty = Put("e.bmp", "");
  const std::string Huge = Put("huge.bmp", "BM");
  // 2^31 bytes is one more than a signed 32-bit size can hold, so this is the smallest size that
  // has to be refused.
  fs::resize_file(Huge, std::uintmax_t(1) << 31);  // sparse: costs no disk
  // Many rows sit just outside a limit: 65 characters for a title of 64, 0 and 61 for seconds of 1
  // to 60, 5.25 for a fade of at most 5. The row that must mention \"65 characters\" has 67 bytes,
  // so it fails if the message counts bytes.
  struct Case {
    std::vector<std::string> Args;
    std::string Needle;  // what the one line must mention
  } Cases[] = {
      {{}, "at least one picture"},
      {{"--title", std::string(65, 'x'), Bmp}, "title"},
      {{"--title", "\xE5\x86\x99" + std::string(64, 'x'), Bmp}, "65 characters"},
      {{"--title", "a\xC3", Bmp}, "UTF-8"},
      {{"--description", std::string(401, 'x'), Bmp}, "description"},
      {{"--website", std::string(102, 'x'), Bmp}, "website"},
      {{"--seconds", "0", Bmp}, "seconds"},
      {{"--seconds", "61", Bmp}, "seconds"},
      {{"--seconds", "five", Bmp}, "seconds"},
      {{"--fade", "5.25", Bmp}, "fade"},
      {{"--fade", "0.1", Bmp}, "fade"},
      {{"--fade", "-1", Bmp}, "fade"},
      {{"--fade", "1e0", Bmp}, "fade"},
      {{"--fade", "1.", Bmp}, "fade"},
      {{"--fade", "", Bmp}, "fade"},
      {{"--fade", "10", Bmp}, "fade"},
      {{"--color-start", "#12345", Bmp}, "color-start"},
      {{Odd}, ".tga"},
      {{DamagedPng}, "d.png"},
      {{"--size", "huge", Bmp}, "size"},
      {{Long}, "longer than 5"},
      {{"--texture", Odd, Bmp}, "texture"},
      {{"--sound", Ogg, Bmp}, "would not play"},
      {{Empty}, "empty"},
      {{Huge}, "below 2 GiB"},
      {{(Dir / "missing.gif").string()}, "no such file"},
      {{"--stub", (Dir / "nostub").string(), Bmp}, "nostub"},
  };
  for (const auto& C : Cases) {
    const auto R = Run(BuildArgs(Out) + C.Args);
    EXPECT_EQ(R.Code, 1) << C.Needle;
    // One newline means one line: a message that wraps, or a second error reported after the
    // first, fails here.
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_NE(R.Err.find(C.Needle), std::string::npos) << R.Err;
    EXPECT_FALSE(fs::exists(Out)) << C.Needle;
  }
  // Refused builds must not leave a half-made temporary file either; checking once after the loop
  // covers all of them.
  for (const auto& Entry : fs::directory_iterator(Dir))
    EXPECT_EQ(Entry.path().string().find("sspack-tmp"), std::string::npos) << Entry.path();
}

// What is not a picture file, each named for what it is, all in one run and each on one line.
TEST_F(Sspack, EveryInputThatIsNoPictureFileIsNamedInOneRun) {
  const std::string Out = (Dir / "bad.scr").string();
  fs::create_directories(Dir / "folder.png");
  // Opening a pipe that has no writer would block the tool for good, and /dev/zero never ends.
  // Both have to be refused by their kind of file before anything is read from them.
  ASSERT_EQ(::mkfifo((Dir / "fifo.png").c_str(), 0600), 0);
  // A file name may contain a newline. The message must show it as \n in quotes, or one problem
  // would take two lines.
  const std::string NewLine = Put("two\nlines.gif", "");
  const std::string DamagedPng = Put("d.png", "\x89PNG\r\n\x1A\n");
  // Four of these six are bad, and the good ones stand at both ends, so the tool has to carry on
  // past each problem to count them all.
  const auto R = Run(BuildArgs(Out) + std::vector<std::string>{"--title", "T", Bmp, (Dir / "fifo.png").string(),
                                                                "/dev/zero", DamagedPng, NewLine, Gif});
  EXPECT_EQ(R.Code, 1);
  const std::vector<std::string> Needles = {
      "fifo.png: is not a regular file", "picture /dev/zero: is not a regular file",
      "two\\nlines.gif\": the file is empty", "d.png: ", "4 problems; nothing was written (--keep-going"};
  for (const auto& N : Needles) EXPECT_NE(R.Err.find(N), std::string::npos) << N << "\n" << R.Err;
  // Four lines for the problems and one for the summary.
  EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 5) << R.Err;
  EXPECT_FALSE(fs::exists(Out));
  // A folder given as a picture of a build is read as a folder; in a folder one is passed over.
  const auto K = Run(BuildArgs(Out) + std::vector<std::string>{"--keep-going", "--", Bmp, (Dir / "fifo.png").string(), DamagedPng});
  // With --keep-going the same kinds of problem become notes: the pipe and the damaged picture are
  // left out and the build succeeds with the one picture that remains.
  EXPECT_EQ(K.Code, 0) << K.Err;
  EXPECT_EQ(InspectPackage(Out).Images.size(), 1u);
  EXPECT_NE(K.Err.find("fifo.png: is not a regular file; left out"), std::string::npos) << K.Err;
}

// The names are chosen so that the order shows how digits compare: img2 comes before img10 because
// the numbers are compared, while plain character order would put img10 first.
TEST_F(Sspack, FoldersGiveTheirPicturesInNameOrder) {
  fs::create_directories(Dir / "pics" / "sub");
  fs::copy_file(Bmp, Dir / "pics" / "img10.bmp");
  fs::copy_file(Gif, Dir / "pics" / "img2.gif");
  fs::copy_file(Jpeg, Dir / "pics" / "sub" / "img1.jpeg");
  Put("pics/readme.txt", "not a picture");
  const std::string Out = (Dir / "f.scr").string();
  // Without -r the subfolder is not entered; with it, its pictures follow those of the folder
  // itself. The last row names the subfolder and then its parent, and img1.jpeg is stored twice: a
  // picture reached by two arguments is not merged into one.
  const struct {
    std::vector<std::string> Args;
    std::vector<std::string> Exts;  // of the pictures stored, in order
  } Cases[] = {
      {{(Dir / "pics").string()}, {".gif", ".bmp"}},
      {{"-r", (Dir / "pics").string()}, {".gif", ".bmp", ".jpeg"}},
      {{"--recursive", (Dir / "pics" / "sub").string(), (Dir / "pics").string()}, {".jpeg", ".gif", ".bmp", ".jpeg"}},
  };
  for (const auto& C : Cases) {
    const auto R = Run(BuildArgs(Out) + C.Args);
    // The text file in the folder is skipped with a warning and does not turn the build into a
    // failure, unlike a file of the wrong kind named directly on the command line.
    EXPECT_EQ(R.Code, 0) << R.Err;
    EXPECT_NE(R.Err.find("warning: skipped " + (Dir / "pics" / "readme.txt").string() + ": not a kind of picture"),
              std::string::npos)
        << R.Err;
    std::vector<std::string> Exts;
    for (const auto& E : InspectPackage(Out).Images) Exts.push_back(FieldText(E.Ext));
    EXPECT_EQ(Exts, C.Exts);
  }
  // A folder without pictures is bad input and exits with 1, while the --sort below is an error of
  // usage and exits with 2.
  fs::create_directories(Dir / "empty");
  const auto E = Run(BuildArgs(Out) + std::vector<std::string>{(Dir / "empty").string()});
  EXPECT_EQ(E.Code, 1);
  EXPECT_NE(E.Err.find("holds no pictures"), std::string::npos) << E.Err;
  const auto S = Run(BuildArgs(Out) + std::vector<std::string>{"--sort", "size", Bmp});
  EXPECT_EQ(S.Code, 2) << S.Err;
}

TEST_F(Sspack, OutputNamesAreCheckedAndOptionsEndAtTheDoubleDash) {
  // The empty file is made only to get the path; the copy below then replaces it, which needs
  // overwrite_existing because copy_file otherwise fails on an existing target.
  const std::string Dash = Put("-o.bmp", "");
  fs::copy_file(Bmp, Dash, fs::copy_options::overwrite_existing);
  // Run in Dir, so that the picture is named "-o.bmp" itself.
  const auto Within = [&](const std::vector<std::string>& Args) {
    // The working directory belongs to the whole process and the started tool inherits it, so it
    // is put back right after the run. The stub can still be found because its path is absolute.
    const std::string Cwd = fs::current_path().string();
    fs::current_path(Dir);
    const auto R = Run(Args);
    fs::current_path(Cwd);
    return R;
  };
  const auto R = Within({"build", "-o", "x.scr", "--stub", Stub, "--", "-o.bmp"});
  EXPECT_EQ(R.Code, 0) << R.Err;
  EXPECT_EQ(InspectPackage((Dir / "x.scr").string()).Images.size(), 1u);
  // Without the double dash the same word is taken for an option, and the command is refused as a
  // usage error.
  EXPECT_EQ(Within({"build", "-o", "y.scr", "--stub", Stub, "-o.bmp"}).Code, 2);

  // A missing .scr is worth a warning but no refusal; the file is written under the name as given,
  // and -q silences the warning in the run after this.
  const auto NoScr = Run({"build", "-o", (Dir / "mysaver").string(), "--stub", Stub, Bmp});
  EXPECT_EQ(NoScr.Code, 0) << NoScr.Err;
  EXPECT_NE(NoScr.Err.find("does not end in .scr"), std::string::npos) << NoScr.Err;
  EXPECT_TRUE(fs::exists(Dir / "mysaver"));
  const auto Quiet = Run({"build", "-q", "-o", (Dir / "mysaver2").string(), "--stub", Stub, Bmp});
  EXPECT_EQ(Quiet.Code, 0);
  EXPECT_EQ(Quiet.Err, "");
  const auto Missing = Run({"build", "-o", (Dir / "newdir" / "a.scr").string(), "--stub", Stub, Bmp});
  EXPECT_EQ(Missing.Code, 1);
  EXPECT_NE(Missing.Err.find("the folder " + (Dir / "newdir").string() + " does not exist"), std::string::npos) << Missing.Err;
  const auto Folder = Run({"build", "-o", Dir.string() + "/", "--stub", Stub, Bmp});
  EXPECT_EQ(Folder.Code, 1);
  EXPECT_NE(Folder.Err.find("is a folder"), std::string::npos) << Folder.Err;
  EXPECT_EQ(std::count(Folder.Err.begin(), Folder.Err.end(), '\n'), 1) << Folder.Err;
}

// The folder gives the project its contents: the output is named after it, and the pictures are
// listed in number order, img9 before img10.
TEST_F(Sspack, AProjectForAFolderBuildsWhatItLists) {
  fs::create_directories(Dir / "Holiday");
  fs::copy_file(Bmp, Dir / "Holiday" / "img10.bmp");
  fs::copy_file(Gif, Dir / "Holiday" / "img9.gif");
  const auto Init = Run({"project", "init", (Dir / "Holiday").string()});
  ASSERT_EQ(Init.Code, 0) << Init.Err;
  const fs::path Project = Dir / "Holiday" / "show.json";
  EXPECT_EQ(Init.Out, Project.string() + "\n");
  const std::string Json = Slurp(Project);
  EXPECT_NE(Json.find("\"output\": \"Holiday.scr\""), std::string::npos) << Json;
  EXPECT_LT(Json.find("\"img9.gif\""), Json.find("\"img10.bmp\"")) << Json;
  // A second init must not overwrite a project that may have been edited; only --force does. Json
  // was read before, so the edits below start from the text of the first init.
  EXPECT_EQ(Run({"project", "init", (Dir / "Holiday").string()}).Code, 1);  // kept
  EXPECT_EQ(Run({"project", "init", "--force", (Dir / "Holiday").string()}).Code, 0);

  // Edited by hand: a stored name and a setting; the command line adds a picture and a title.
  std::string Edited = Json;
  // The lengths count the quotes: \"img9.gif\" has 10 characters and \"seconds\": 5 has 12. If
  // init writes its JSON differently, find returns npos and replace throws, so a change of layout
  // shows up here.
  Edited.replace(Edited.find("\"img9.gif\""), 10, "{\"path\": \"img9.gif\", \"name\": \"Sunset.gif\"}");
  Edited.replace(Edited.find("\"seconds\": 5"), 12, "\"seconds\": 9");
  std::ofstream(Project, std::ios::binary) << Edited;
  // No -o is given: the output comes from the project and is taken relative to the project's
  // folder, not to the working directory. The title on the command line is used, and the picture
  // there is added behind the listed ones.
  const auto Build = Run({"build", "--project", Project.string(), "--stub", Stub, "--title", "Sea", Jpeg});
  ASSERT_EQ(Build.Code, 0) << Build.Err;
  const TPackageInfo Info = InspectPackage((Dir / "Holiday" / "Holiday.scr").string());
  EXPECT_EQ(Info.Header.Seconds, 9);
  EXPECT_EQ(FieldText(Info.Header.Title), "Sea");
  EXPECT_EQ(Info.Extension.PictureNames, (std::vector<std::string>{"Sunset.gif", "img10.bmp", "b.JPEG"}));

  // The key is misspelt on purpose. It has to be refused by name, since silently ignoring it would
  // drop the settings the user wrote.
  std::ofstream(Project, std::ios::binary) << "{\"pictures\": [\"img9.gif\"], \"setings\": {}}";
  const auto Bad = Run({"build", "--project", Project.string(), "--stub", Stub});
  EXPECT_EQ(Bad.Code, 1);
  EXPECT_NE(Bad.Err.find("show.json: setings: unknown key"), std::string::npos) << Bad.Err;
}

// Exit code 2 is kept for command lines that make no sense, whatever the files contain: no command
// or an unknown one, a build without -o, an option without its value, an extract without a target
// folder.
TEST_F(Sspack, UsageErrorsExitWithTwo) {
  for (const auto& Args : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"build", Bmp}, {"build", "-o"}, {"build", "-o", "x.scr", "--bogus", Bmp},
           {"info"}, {"extract", Bmp}}) {
    const auto R = Run(Args);
    EXPECT_EQ(R.Code, 2) << (Args.empty() ? "" : Args[0]);
  }
  for (const char* Command : {"build", "info", "extract"}) EXPECT_EQ(Run({Command, "--help"}).Code, 0);
}

// Every option in a command's list is one the command reads, and as the list says: with a value
// or as a flag (a wrong entry would let sspack.exe expand a value as a file name, or swallow a
// file name as a flag's value).
TEST_F(Sspack, EachListedOptionIsReadAsListed) {
  // The options are tried one at a time, so a failing entry is named in the message.
  for (const char* Command : {"build", "project", "info", "extract", "install", "uninstall", "decode", "render"})
    for (const TOption& O : CommandOptions(Command)) {
      const std::string Name(O.Name);
      std::vector<std::string> Args = {Command};
      // project needs a subcommand before its options.
      if (std::string(Command) == "project") Args.push_back("init");
      Args.push_back(Name);
      // The 1 is just a placeholder, and most of these commands lack other arguments. They may
      // well fail, so the exit code is not checked, only that neither complaint about the option
      // itself appears.
      if (O.TakesValue) Args.push_back("1");
      const auto R = Run(Args);
      EXPECT_EQ(R.Err.find("unknown option"), std::string::npos) << Command << " " << Name << ": " << R.Err;
      EXPECT_EQ(R.Err.find("command's options"), std::string::npos) << Command << " " << Name << ": " << R.Err;
      // A flag given a value with "=" says that it takes none; an option with a value is not one.
      if (Name.rfind("--", 0) == 0 && !O.TakesValue) {
        // No value was pushed for a flag, so the last argument is the flag itself. Short flags are
        // left out because the \"=\" form is tried with names that begin with two dashes.
        Args.back() = Name + "=1";
        EXPECT_NE(Run(Args).Err.find(Name + " takes no value"), std::string::npos) << Command << " " << Name;
      }
    }
}

// Reading the value of an option the list gives none, or the other way round, is a slip of the
// program, never taken for what the user meant.
TEST(ArgReader, ValuesAndFlagsAsTheListSays) {
  // Each row pairs a command line with the way the program reads it. Where the two disagree with
  // the option list the slip is the program's, even for an option that is not listed at all.
  struct {
    std::vector<std::string> Args;
    bool ReadValue;  // else read as a flag
    const char* Want;  // the value, or the start of the error
  } Cases[] = {
      {{"-o", "x.scr"}, true, "x.scr"},
      {{"--output=x.scr"}, true, "x.scr"},
      {{"--title="}, true, ""},
      {{"-o"}, true, "-o needs a value"},
      {{"--shuffle"}, false, ""},
      {{"--shuffle=1"}, false, "--shuffle takes no value"},
      {{"--shuffle", "a.jpg"}, true, "--shuffle is read with a value"},
      {{"--title", "x"}, false, "--title is read as a flag"},
      {{"--bogus", "x"}, true, "--bogus is read with a value"},
  };
  for (const auto& C : Cases) {
    TArgReader R(C.Args, "build");
    // Next moves to the option, and Value or NoValue then reads what belongs to it, so it has to
    // come first.
    ASSERT_TRUE(R.Next());
    std::string Got;
    try {
      if (C.ReadValue) Got = R.Value();
      else R.NoValue();
    } catch (const TCommandUsageError& E) {
      // A user's mistake arrives as TCommandUsageError with a message that is compared in full. A
      // slip of the program is a std::logic_error, of which only the beginning is compared, cut to
      // the length of the expected text.
      Got = E.Message;
    } catch (const std::logic_error& E) {
      Got = std::string(E.what()).substr(0, std::strlen(C.Want));
    }
    EXPECT_EQ(Got, C.Want) << C.Args[0];
  }
}

TEST_F(Sspack, InfoNamesWhatIsWrong) {
  const auto None = Run({"info", Stub});
  EXPECT_EQ(None.Code, 1);
  EXPECT_EQ(None.Err, "sspack: " + Stub + " carries no screen saver package\n");

  const std::string Out = (Dir / "d.scr").string();
  // No texture and no sound, so that the picture table lies directly before the trailer and its
  // place can be counted from the end of the file.
  ASSERT_EQ(Run(BuildArgs(Out) + std::vector<std::string>{Bmp, Gif}).Code, 0);
  std::string File = Slurp(Out);
  // Picture 1 now claims far more bytes than the file has.
  const std::size_t Entry1 = File.size() - TrailerSize - 2 * ImageEntrySize + ImageEntrySize;
  File[Entry1 + 4] = '\x00';
  File[Entry1 + 5] = '\x00';
  File[Entry1 + 6] = '\x10';
  std::ofstream(Out, std::ios::binary | std::ios::trunc) << File;
  const auto R = Run({"info", Out});
  EXPECT_EQ(R.Code, 1);
  EXPECT_NE(R.Err.find("picture 1"), std::string::npos) << R.Err;
  // extract has to refuse the damaged package as well, and name the same picture, instead of
  // writing what it can.
  const auto X = Run({"extract", Out, (Dir / "x").string()});
  EXPECT_EQ(X.Code, 1);
  EXPECT_NE(X.Err.find("picture 1"), std::string::npos) << X.Err;
}

TEST_F(Sspack, VersionNamesThisRelease) {
  const auto R = Run({"--version"});
  EXPECT_EQ(R.Code, 0);
  // The expected version is joined to the text by the compiler, so the macro must be a string
  // literal.
  EXPECT_EQ(R.Out, "sspack " SS_EXPECTED_VERSION "\n");
}

// The stub of an unpacked zip lies in stub/ beside the tool, one put beside it is found next,
// that of an installed package in ../share/screensaver/; --stub wins over all, and without any
// the build is refused.
TEST_F(Sspack, StubBesideTheToolThenInTheShareDirectory) {
  const fs::path Bin = Dir / "usr" / "bin", Share = Dir / "usr" / "share" / "screensaver";
  fs::create_directories(Bin);
  fs::create_directories(Share);
  const std::string Tool = (Bin / "sspack").string();
  // The tool looks for its stub relative to where it lies itself, so it is copied into a directory
  // tree that the test controls.
  fs::copy_file(SSPACK, Tool);
  // Each stub is the fixture's with a mark behind it, so that the output tells which it copied.
  fs::create_directories(Bin / "stub");
  const std::string InStub = Put("usr/bin/stub/saver.scr", Slurp(Stub) + "in-stub");
  const std::string Beside = Put("usr/bin/saver.scr", Slurp(Stub) + "beside");
  const std::string Shared = Put("usr/share/screensaver/saver.scr", Slurp(Stub) + "shared");
  const std::string Out = (Dir / "out.scr").string();
  // Tells by the start of the output which stub was copied. The marked ones are tried first,
  // because each of them begins with the plain stub and would otherwise be reported as \"given\".
  const auto StubOf = [&](const std::vector<std::string>& Extra) -> std::string {
    const auto R = RunTool(Tool, std::vector<std::string>{"build", "-o", Out, Bmp} + Extra);
    EXPECT_EQ(R.Code, 0) << R.Err;
    const std::string Built = Slurp(Out), Given = Slurp(Stub);
    for (const char* Mark : {"in-stub", "beside", "shared"})
      if (Built.rfind(Given + Mark, 0) == 0) return Mark;
    return Built.rfind(Given, 0) == 0 ? "given" : "none";
  };
  EXPECT_EQ(StubOf({}), "in-stub");
  EXPECT_EQ(StubOf({"--stub", Stub}), "given");
  // The stubs are removed from the first choice to the last, so each step shows the next place in
  // line.
  fs::remove(InStub);
  EXPECT_EQ(StubOf({}), "beside");
  fs::remove(Beside);
  EXPECT_EQ(StubOf({}), "shared");
  fs::remove(Shared);
  // The earlier builds left an output here. It has to go, or the final check could not tell
  // whether the refused build wrote one.
  fs::remove(Out);
  const auto R = RunTool(Tool, {"build", "-o", Out, Bmp});
  EXPECT_EQ(R.Code, 1);
  EXPECT_NE(R.Err.find("--stub"), std::string::npos) << R.Err;
  EXPECT_FALSE(fs::exists(Out));
}

TEST(Fade, SecondsInQuarterStepsOnly) {
  // An empty optional means refused. 0 to 5 in quarters is accepted with up to three decimals, so
  // 4.750 passes and 0.2500 does not. Signs, spaces, exponents, a comma, a leading zero or a
  // missing digit before the point are refused, even where the number would be in range.
  const std::pair<const char*, std::optional<std::int32_t>> Cases[] = {
      {"0", 0},          {"1", 1000},          {"0.25", 250},     {"2.5", 2500},   {"4.750", 4750},
      {"5", 5000},       {"5.00", 5000},       {"5.25", {}},      {"0.1", {}},     {"0.125", {}},
      {"01", {}},        {"+1", {}},           {"1e0", {}},       {" 1", {}},      {"1,5", {}},
      {"0.2500", {}},    {".5", {}},           {"", {}},
  };
  for (const auto& [Text, Ms] : Cases) EXPECT_EQ(ParseFadeSeconds(Text), Ms) << Text;
}

TEST(Codepage, Windows1252BothWays) {
  // The euro sign and the Y with diaeresis sit at 0x80 and 0x9F, where Windows-1252 differs from
  // Latin-1; a plain copy of the code point would get them wrong.
  EXPECT_EQ(Utf8ToCp1252("A\xC3\xA9\xE2\x82\xAC\xC5\xB8"), std::optional<std::string>("A\xE9\x80\x9F"));
  EXPECT_EQ(Cp1252ToUtf8("A\xE9\x80\x9F"), "A\xC3\xA9\xE2\x82\xAC\xC5\xB8");
  // The first is a valid character that the code page does not have. The others are no valid
  // UTF-8: a cut sequence, an overlong form, a surrogate and a byte that starts nothing.
  for (const char* Bad : {"\xE2\x98\x83", "\xC3", "\xC0\x80", "\xED\xA0\x80", "\xFF"})
    EXPECT_FALSE(Utf8ToCp1252(Bad).has_value()) << Bad;
  // The second character takes two UTF-16 units, which must be joined into one four-byte sequence
  // and not converted one by one.
  EXPECT_EQ(Utf16ToUtf8(u"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
}

// Texts in several scripts: UTF-16 both ways, their length in characters, and the fixed
// header's Windows-1252 form with '?' for each character it cannot store.
TEST(Codepage, TextsInAnyScript) {
  struct TCase {
    const char* Utf8;
    std::u16string Utf16;
    std::size_t Characters;
    const char* Cp1252;
  };
  // Some literals are split, as in \"\x9F\" \"e\", because a hex escape takes every hex digit that
  // follows and would swallow the e. The picture character in \"Beach\" counts as one of 7
  // characters although it has four bytes and two UTF-16 units.
  const TCase Cases[] = {
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", u"Gr\u00fc\u00dfe \u20ac", 7, "Gr\xFC\xDF" "e \x80"},
      {"\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", u"\u0424\u043e\u0442\u043e", 4, "????"},
      {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", u"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", 6, "??????"},
      {"\xE5\x86\x99\xE7\x9C\x9F 1", u"\u5199\u771f 1", 4, "?? 1"},
      {"Beach \xF0\x9F\x8F\x96", u"Beach \U0001F3D6", 7, "Beach ?"},
      {"", u"", 0, ""},
  };
  for (const TCase& C : Cases) {
    EXPECT_TRUE(IsValidUtf8(C.Utf8)) << C.Utf8;
    EXPECT_EQ(Utf8ToUtf16(C.Utf8), C.Utf16) << C.Utf8;
    EXPECT_EQ(Utf16ToUtf8(C.Utf16), C.Utf8) << C.Utf8;
    EXPECT_EQ(Utf8Length(C.Utf8), C.Characters) << C.Utf8;
    EXPECT_EQ(Utf8ToCp1252Lossy(C.Utf8), C.Cp1252) << C.Utf8;
    const auto Exact = Utf8ToCp1252(C.Utf8);
    // Where the header holds the text, its form is the exact one and comes back unchanged.
    if (Exact) {
      EXPECT_EQ(Cp1252ToUtf8(*Exact), C.Utf8) << C.Utf8;
    }
    // A question mark in the expected form means that something was lost, so the exact conversion
    // must have failed. This works because none of the texts contains a question mark of its own.
    EXPECT_EQ(Exact.has_value(), std::string(C.Cp1252).find('?') == std::string::npos) << C.Utf8;
  }
  // Bytes that start no valid sequence: one replacement each, and never valid.
  for (const char* Bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xFF", "a\x80"}) {
    EXPECT_FALSE(IsValidUtf8(Bad)) << Bad;
    // The lenient conversions do not fail on broken input; they mark the spot, with U+FFFD here
    // and with a question mark in the Windows-1252 form.
    EXPECT_EQ(Utf8ToUtf16(Bad).find(u'\uFFFD') != std::u16string::npos, true) << Bad;
    EXPECT_NE(Utf8ToCp1252Lossy(Bad).find('?'), std::string::npos) << Bad;
  }
}

TEST(Inspect, ExtractedNamesAreSafe) {
  // The extension is read from the package and ends up in a file name. A known shape is kept in
  // lower case; anything with a path separator, a further dot, a byte outside ASCII, or without a
  // leading dot and letters is replaced by .bin, so it cannot lead out of the target folder.
  EXPECT_EQ(SafeExtension(".JPG"), ".jpg");
  EXPECT_EQ(SafeExtension(".jpeg"), ".jpeg");
  for (const char* Bad : {"", ".", "jpg", "./../", ".a/b", ".a\\b", ".\xE9"}) EXPECT_EQ(SafeExtension(Bad), ".bin") << Bad;
}
