// The sound step of the start-up and the repetition on the player's reports, against a player
// that records what it is asked to do. The package is a real file in a scratch directory that
// is also the temporary directory, so what lands on disk is checked too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>

#include "SoundPackage.h"
#include "package/PackageReader.h"
#include "rtl/SysUtils.h"
#include "slideshow/sound.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Stands in for the real player. The logged operations append to Calls before they may throw, so a
// failing call still shows in the log and the tests can check both the order and where a sequence
// broke off. Reading the file name or the notify value leaves no entry.
class TRecordingPlayer : public IMediaPlayer {
 public:
  std::vector<std::string> Calls;
  // Each flag makes one operation throw EMCIDeviceError after it has been logged.
  bool OpenFails = false, PlayFails = false, CloseFails = false;
  // What the player reports as the outcome of the last play; MPlayNotify decides by it.
  TMPNotifyValues Value = nvSuccessful;

  void SetFileName(const std::string& Name) override {
    FName = Name;
    Calls.push_back("FileName " + Name);
  }
  const std::string& FileName() const override { return FName; }
  void Open() override {
    Calls.push_back("Open");
    if (OpenFails) throw EMCIDeviceError("cannot open");
  }
  void SetNotify(bool Notify) override { Calls.push_back(Notify ? "Notify on" : "Notify off"); }
  void Play() override {
    Calls.push_back("Play");
    if (PlayFails) throw EMCIDeviceError("No MCI device open");
  }
  void Close() override {
    Calls.push_back("Close");
    if (CloseFails) throw EMCIDeviceError("cannot close");
  }
  TMPNotifyValues NotifyValue() const override { return Value; }
  // The handler is dropped, so no report ever arrives by itself; the tests call MPlayNotify
  // directly.
  void SetOnNotify(TNotifyEvent) override {}

 private:
  std::string FName;
};

// Not a playable sound. The tests compare these bytes only, and the same content goes out under
// each of the extensions.
const std::string Sound = "RIFF....WAVEfmt the sound's own bytes";

// Every test gets its own scratch directory: the program file lies at its top, and the extracted
// sound is expected in tmp below it.
class StartSoundTest : public ::testing::Test {
 protected:
  // Runs the sound step over a package built from Header and Sound.
  void Start(TPackageHeader Header, const std::string& Content = Sound) {
    const std::string Program = (Dir / "saver.scr").string();
    // SoundPackage also fills the layout fields of Header, so it has to run before Header reaches
    // StartSound; the caller's header is untouched because Start works on a copy.
    SaveFile(Program, SoundPackage(Content, Header));
    const TPackageReader Reader(Program);
    StartSound(Header, Reader, Player);
  }
  std::string TempPath(const std::string& Name) const { return (Dir / "tmp" / Name).string(); }
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir / "tmp")) Names.push_back(E.path().filename().string());
    return Names;
  }
  static std::string Slurp(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  }

  // Must stay declared before Dir, which is initialised from it.
  TScratchDir Scratch{"soundtest"};
  const fs::path Dir = Scratch.Path();
  TRecordingPlayer Player;
};

// The comparison is case-sensitive and includes the dot. An unknown extension is passed over
// without an error, before a file is written or the player is touched.
TEST_F(StartSoundTest, OnlyTheThreeExtensionsAsSpelledArePlayed) {
  const struct {
    const char* Ext;
    bool Played;
  } Cases[] = {
      {".mid", true},   {".mp3", true},   {".wav", true},  {".MP3", false}, {".Wav", false},
      {".midi", false}, {".ogg", false},  {"mid", false},  {".mi", false},  {"", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Ext);
    // Empties the directory for each row; otherwise the sound file of an earlier row would be
    // found where none is expected.
    fs::remove_all(Dir / "tmp");
    fs::create_directories(Dir / "tmp");
    Player.Calls.clear();
    Start(SoundHeader(Sound, C.Ext));
    if (C.Played) {
      const std::string File = TempPath(std::string("SSSND") + C.Ext);
      EXPECT_EQ(Slurp(File), Sound);
      EXPECT_THAT(TempFiles(), ElementsAre(std::string("SSSND") + C.Ext));
      // The name has to be set before Open, and the wish for a report stated before Play.
      EXPECT_THAT(Player.Calls, ElementsAre("FileName " + File, "Open", "Notify off", "Play"));
    } else {
      EXPECT_THAT(TempFiles(), IsEmpty());
      EXPECT_THAT(Player.Calls, IsEmpty());
    }
  }
}

// Any non-zero Mute silences the show, not just 1, and a sound of size zero counts as none even
// with Loop set. The log isn't cleared between the rows, so one stray call would fail the rows
// after it too.
TEST_F(StartSoundTest, NothingIsWrittenOrOpenedWithoutASoundToPlay) {
  TPackageHeader Muted = SoundHeader(Sound, ".wav", 1, 1);
  TPackageHeader MutedOtherwise = SoundHeader(Sound, ".wav", 0, 0x80);
  TPackageHeader NoSound = SoundHeader("", ".wav", 1);
  for (const TPackageHeader* H : {&Muted, &MutedOtherwise, &NoSound}) {
    Start(*H);
    EXPECT_THAT(TempFiles(), IsEmpty());
    EXPECT_THAT(Player.Calls, IsEmpty());
  }
}

// Loop is compared with exactly 1, unlike Mute: 2 and 255 play the sound once.
TEST_F(StartSoundTest, AReportIsAskedForExactlyWhenLoopIsOne) {
  const struct {
    std::uint8_t Loop;
    const char* Notify;
  } Cases[] = {{0, "Notify off"}, {1, "Notify on"}, {2, "Notify off"}, {255, "Notify off"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(int(C.Loop));
    Player.Calls.clear();
    Start(SoundHeader(Sound, ".mp3", C.Loop));
    EXPECT_THAT(Player.Calls, ElementsAre("FileName " + TempPath("SSSND.mp3"), "Open", C.Notify, "Play"));
  }
}

// A failed Open ends the sequence, so neither the report nor Play is asked for. The exception
// stays inside StartSound and the extracted file stays on disk.
TEST_F(StartSoundTest, PlayerFailuresLeaveTheShowSilentAndTheFileForTheCloseHandler) {
  Player.OpenFails = true;
  EXPECT_NO_THROW(Start(SoundHeader(Sound, ".wav", 1)));
  EXPECT_THAT(Player.Calls, ElementsAre("FileName " + TempPath("SSSND.wav"), "Open"));
  EXPECT_EQ(Slurp(TempPath("SSSND.wav")), Sound);

  // A fresh player clears the log and the OpenFails flag together.
  Player = TRecordingPlayer();
  Player.PlayFails = true;
  EXPECT_NO_THROW(Start(SoundHeader(Sound, ".wav", 1)));
  EXPECT_THAT(Player.Calls, ElementsAre("FileName " + TempPath("SSSND.wav"), "Open", "Notify on", "Play"));
}

TEST_F(StartSoundTest, ASoundOutsideThePackageFailsTheStartUp) {
  // The header claims more sound than the package holds: the bytes would run into the trailer.
  TPackageHeader H = SoundHeader(Sound, ".wav");
  const std::string Program = (Dir / "saver.scr").string();
  SaveFile(Program, SoundPackage(Sound, H));
  // Raised only after the file is saved: the package itself is sound, and only the header handed
  // to StartSound claims one byte too many.
  H.SoundSize += 1;
  const TPackageReader Reader(Program);
  // Unlike a player failure this one reaches the caller, and it comes before anything is written
  // or opened.
  EXPECT_THROW(StartSound(H, Reader, Player), EReadError);
  EXPECT_THAT(TempFiles(), IsEmpty());
  EXPECT_THAT(Player.Calls, IsEmpty());
}

// The directory makes opening the file fail; /dev/full opens normally and fails when data is
// written. Both must end before the player gets a file name.
TEST_F(StartSoundTest, ASoundFileThatCannotBeWrittenLeavesTheShowSilent) {
  // Something else stands where the file goes (on Windows: another instance playing it), or the
  // disk is full.
  const std::function<void(const fs::path&)> Obstacles[] = {
      [](const fs::path& P) { fs::create_directory(P); },
      [](const fs::path& P) { fs::create_symlink("/dev/full", P); },
  };
  for (const auto& Obstruct : Obstacles) {
    // Clears what the previous obstacle left; for a symlink this removes the link and not its
    // target.
    fs::remove_all(TempPath("SSSND.wav"));
    Obstruct(TempPath("SSSND.wav"));
    Player.Calls.clear();
    EXPECT_NO_THROW(Start(SoundHeader(Sound, ".wav", 1)));
    EXPECT_THAT(Player.Calls, IsEmpty());
  }
}

// The older file is longer than the new sound, so a write that did not truncate would leave a tail
// of x behind.
TEST_F(StartSoundTest, TheSoundFileReplacesAnOlderOne) {
  SaveFile(TempPath("SSSND.wav"), std::string(1000, 'x'));
  Start(SoundHeader(Sound, ".wav"));
  EXPECT_EQ(Slurp(TempPath("SSSND.wav")), Sound);
}

// The restart needs no new Open, but the report is asked for again before Play, or the repetition
// would end after one more round. Any other outcome leaves the player alone.
TEST(MPlayNotifyTest, OnlyASuccessfulEndStartsTheSoundAgain) {
  const struct {
    TMPNotifyValues Value;
    bool Again;
  } Cases[] = {{nvSuccessful, true}, {nvSuperseded, false}, {nvAborted, false}, {nvFailure, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(int(C.Value));
    TRecordingPlayer Player;
    Player.Value = C.Value;
    MPlayNotify(Player);
    if (C.Again)
      EXPECT_THAT(Player.Calls, ElementsAre("Notify on", "Play"));
    else
      EXPECT_THAT(Player.Calls, IsEmpty());
  }
}

// Value keeps its default of nvSuccessful, without which Play would not be reached.
TEST(MPlayNotifyTest, AFailedRestartIsSwallowed) {
  TRecordingPlayer Player;
  Player.PlayFails = true;
  EXPECT_NO_THROW(MPlayNotify(Player));
  EXPECT_THAT(Player.Calls, ElementsAre("Notify on", "Play"));
}

// The codes are matched as whole values and not as bits: 3 is not read as 1 and 2 together but as
// a failure.
TEST(NotifyValueTest, MCIOutcomesMapToTheirValuesAndAnythingElseToFailure) {
  EXPECT_EQ(NotifyValueFromMCI(1), nvSuccessful);
  EXPECT_EQ(NotifyValueFromMCI(2), nvSuperseded);
  EXPECT_EQ(NotifyValueFromMCI(4), nvAborted);
  EXPECT_EQ(NotifyValueFromMCI(8), nvFailure);
  EXPECT_EQ(NotifyValueFromMCI(0), nvFailure);
  EXPECT_EQ(NotifyValueFromMCI(3), nvFailure);
}

// Close is logged before it throws, which shows that it was attempted and that the exception came
// no further.
TEST(StopSoundTest, ClosesThePlayerAndSwallowsItsComplaint) {
  TRecordingPlayer Player;
  Player.CloseFails = true;
  EXPECT_NO_THROW(StopSound(Player));
  EXPECT_THAT(Player.Calls, ElementsAre("Close"));
}

}  // namespace
