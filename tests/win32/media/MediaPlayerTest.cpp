// The media player over Wine's MCI, alone and driven by the sound step: what is played lands in
// the ALSA file sink, which holds the samples of the last play (each play opens it afresh).
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "SoundPackage.h"
#include "TestSounds.h"
#include "package/PackageReader.h"
#include "platform/media/MediaPlayer.h"
#include "slideshow/sound.h"

namespace {


// Runs the message loop until Done() or Milliseconds have passed; returns Done().
bool PumpUntil(const std::function<bool()>& Done, DWORD Milliseconds) {
  // The elapsed time is an unsigned difference, so it stays right when the tick count wraps: from
  // 0xFFFFFFF0 to 0x10 it gives 32.
  const DWORD Start = GetTickCount();
  for (;;) {
    // The queue is emptied before Done() is asked, because MCI posts its notification as a window
    // message. A player's handler therefore runs inside this loop, and without the dispatch no
    // report would ever be counted.
    MSG Msg;
    while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&Msg);
    // Done() is asked before the clock, so a result that arrives in the last round still counts,
    // and even a limit of 0 gives one full round.
    if (Done()) return true;
    if (GetTickCount() - Start >= Milliseconds) return false;
    Sleep(5);
  }
}
// The condition is never true, so this runs for the whole time. The tests use it to give an
// unwanted report or sample the chance to show up.
void Pump(DWORD Milliseconds) { PumpUntil([] { return false; }, Milliseconds); }

// Wine maps drive Z: to the Unix root, so "/tmp/sound.raw" becomes "Z:\tmp\sound.raw". The path
// should be absolute: without a leading slash the result would depend on the current directory of
// Z:.
std::string WindowsPath(std::string UnixPath) {
  for (char& C : UnixPath)
    if (C == '/') C = '\\';
  return "Z:" + UnixPath;
}

// Where scripts/wine-run sends the samples.
std::string CapturePath() {
  // A variable that is set but empty counts as unset.
  if (const char* Out = std::getenv("SS_SOUND_OUT"); Out && *Out) return WindowsPath(Out);
  const char* Home = std::getenv("HOME");
  return WindowsPath(std::string(Home ? Home : "") + "/../sound.raw");
}

// A file that cannot be opened reads as an empty string, so a missing capture looks the same as a
// silent one.
std::string Slurp(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& Name) { return GetFileAttributesA(Name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Two bytes make one sample, and an odd last byte is dropped: 7 bytes give 3 samples.
TSamples Captured() {
  const std::string Bytes = Slurp(CapturePath());
  TSamples S(Bytes.size() / 2);
  std::memcpy(S.data(), Bytes.data(), S.size() * 2);
  return S;
}
// A file that is already missing is fine, so the result is ignored.
void ClearCapture() { DeleteFileA(CapturePath().c_str()); }

// The WAV files are made from this and IsOnePlay compares with it, so both must keep using the
// same samples.
const TSamples Sine = Tone();

// One play of Sine: all of it from its beginning in order, but for a short unplayed tail.
::testing::AssertionResult IsOnePlay(const TSamples& Captured) {
  const TSamples Got = Heard(Captured), Want = Heard(Sine);
  // The tail is added on the left because subtracting unsigned sizes could wrap. Were the tail 100
  // and a play 1000 samples, 900 to 1000 heard would pass, while 899 or 1001 would fail.
  if (Got.size() > Want.size() || Got.size() + UnplayedTail < Want.size())
    return ::testing::AssertionFailure() << Got.size() << " samples heard, one play has " << Want.size();
  // The length check above has shown that Got is no longer than Want, so the index stays inside
  // both.
  for (std::size_t I = 0; I < Got.size(); ++I)
    if (Got[I] != Want[I]) return ::testing::AssertionFailure() << "sample " << I << " is " << Got[I] << ", not " << Want[I];
  return ::testing::AssertionSuccess();
}

class MediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Samples left by an earlier test would otherwise break the tests that expect silence.
    ClearCapture();
    Temp = GetTempDirectory();
  }
  void TearDown() override {
    // The sound step extracts to a fixed stem, with the extension taken from the package. The
    // players are locals of the test bodies, so they are gone by now and no longer hold these
    // files.
    for (const char* Ext : {".wav", ".mp3", ".mid"}) DeleteTempFile(Temp + "SSSND" + Ext);
    for (const std::string& F : Files) DeleteTempFile(F);
  }
  std::string File(const std::string& Name, const std::string& Content) {
    // The name is noted before the file is written, so TearDown also removes a file whose writing
    // failed halfway.
    Files.push_back(Temp + Name);
    SaveFile(Files.back(), Content);
    return Files.back();
  }
  // The sound step over a package that carries Sound as Ext.
  TPackageHeader Start(IMediaPlayer& Player, const std::string& Sound, const std::string& Ext, std::uint8_t Loop) {
    TPackageHeader H = SoundHeader(Sound, Ext, Loop);
    const std::string Program = File("soundtest.scr", SoundPackage(Sound, H));
    // The reader lives only until Start returns. Later repeats must therefore do with the
    // extracted file, and a second Start in the same test can write soundtest.scr again.
    const TPackageReader Reader(Program);
    StartSound(H, Reader, Player);
    return H;
  }

  std::string Temp;
  std::vector<std::string> Files;
};

TEST_F(MediaPlayerTest, AWavPlaysOnceUnreportedThenRewindsAndReportsByDefault) {
  TMediaPlayer Player;
  int Reports = 0;
  Player.SetOnNotify([&](IMediaPlayer& Sender) {
    EXPECT_EQ(&Sender, &Player);
    ++Reports;
  });
  Player.SetFileName(File("tone.wav", WavFile(Sine)));
  Player.Open();
  ASSERT_NE(Player.DeviceID(), 0u);

  // This holds for the next command only: the second Play below is reported without any call to
  // turn reports back on.
  Player.SetNotify(false);
  Player.Play();
  EXPECT_EQ(Player.Error(), 0u) << Player.ErrorMessage();
  // With no report to wait for, the end is found by polling the mode. The 30 seconds are a
  // ceiling, not a fixed wait.
  ASSERT_TRUE(PumpUntil([&] { return Player.Mode() == mpStopped; }, 30000));
  // A report that was wrongly requested could arrive just after the stop, so the count is checked
  // only after this pause.
  Pump(200);
  EXPECT_EQ(Reports, 0);
  EXPECT_TRUE(IsOnePlay(Captured()));
  // The second play depends on this: it starts with the position at the end and has to rewind by
  // itself.
  EXPECT_EQ(Player.Position(), Player.Length());

  // From its end, a second play starts at the beginning; without a Notify it asks for a report.
  ClearCapture();
  Player.Play();
  ASSERT_TRUE(PumpUntil([&] { return Reports == 1; }, 30000));
  EXPECT_EQ(Player.NotifyValue(), nvSuccessful);
  EXPECT_TRUE(IsOnePlay(Captured()));
}

TEST_F(MediaPlayerTest, AFileMCICannotPlayFailsToOpenWithMCIsText) {
  // The first case has a known extension with bad content, the second has good content under an
  // unknown extension, so each fails for a single reason.
  const struct {
    const char* Name;
    std::string Content;
  } Cases[] = {{"damaged.wav", "RIFF, but not a wave at all"}, {"tone.xyz", WavFile(Sine)}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMediaPlayer Player;
    Player.SetFileName(File(C.Name, C.Content));
    try {
      Player.Open();
      ADD_FAILURE() << "opened";
    } catch (const EMCIDeviceError& E) {
      char Text[256] = {};
      // The expected text is looked up from the code the player kept after the failure, so the
      // test does not depend on the language of MCI's messages.
      ASSERT_TRUE(mciGetErrorStringA(Player.Error(), Text, sizeof Text));
      EXPECT_STREQ(E.what(), Text);
    }
    EXPECT_EQ(Player.DeviceID(), 0u);
    // With no device open, Play has to throw rather than quietly do nothing.
    EXPECT_THROW(Player.Play(), EMCIDeviceError);
  }
}

TEST_F(MediaPlayerTest, TheFileIsInUseUntilThePlayerClosesOrGoes) {
  const std::string Name = File("tone.wav", WavFile(Sine));
  for (const bool ByDestruction : {false, true}) {
    SCOPED_TRACE(ByDestruction ? "destroyed" : "closed");
    // The player is on the heap so that reset() fixes the moment of its destruction.
    auto Player = std::make_unique<TMediaPlayer>();
    Player->SetFileName(Name);
    Player->Open();
    Player->Play();
    // The refused delete proves that the player holds the file. It is still playing here, so the
    // release below is also tested in mid-play.
    EXPECT_FALSE(DeleteFileA(Name.c_str()));
    if (ByDestruction)
      Player.reset();
    else
      Player->Close();
    EXPECT_TRUE(DeleteFileA(Name.c_str()));
    // The second pass needs the file again, and TearDown removes the last copy.
    SaveFile(Name, WavFile(Sine));
  }
}

TEST_F(MediaPlayerTest, WithLoopOffTheSoundPlaysOnceAndIsNotReported) {
  TMediaPlayer Player;
  int Reports = 0;
  Player.SetOnNotify([&](IMediaPlayer&) { ++Reports; });
  Start(Player, WavFile(Sine), ".wav", 0);
  EXPECT_EQ(Player.FileName(), Temp + "SSSND.wav");
  ASSERT_TRUE(PumpUntil([&] { return Player.Mode() == mpStopped; }, 30000));
  Pump(300);
  EXPECT_EQ(Reports, 0);
  EXPECT_TRUE(IsOnePlay(Captured()));
}

TEST_F(MediaPlayerTest, WithLoopOnEachEndStartsTheSoundAgainFromItsBeginning) {
  TMediaPlayer Player;
  std::vector<TSamples> Plays;
  Player.SetOnNotify([&](IMediaPlayer& Sender) {
    // The samples are saved before MPlayNotify starts the next play, which would overwrite them.
    // Clearing comes in between, so a repeat that makes no sound shows up as an empty play.
    Plays.push_back(Captured());
    ClearCapture();
    // Reports 1 and 2 start the sound again and report 3 does not, so the count stops at exactly
    // 3.
    if (Plays.size() < 3) MPlayNotify(Sender);
  });
  Start(Player, WavFile(Sine), ".wav", 1);
  ASSERT_TRUE(PumpUntil([&] { return Plays.size() == 3; }, 30000)) << Plays.size() << " plays";
  for (const TSamples& P : Plays) EXPECT_TRUE(IsOnePlay(P));
}

TEST_F(MediaPlayerTest, StoppingBeforeTheCloseHandlerDeletesLetsTheFileGo) {
  TMediaPlayer Player;
  Player.SetOnNotify(MPlayNotify);
  const TPackageHeader H = Start(Player, WavFile(Sine), ".wav", 1);
  ASSERT_NE(Player.DeviceID(), 0u);
  // This lets the sound get under way, so that StopSound interrupts a running play.
  Pump(50);
  // The stop must come before the delete, since Windows refuses to delete the file while the
  // device has it open.
  StopSound(Player);
  DeleteTempFile(SoundFileName(H));
  EXPECT_FALSE(Exists(SoundFileName(H)));
  // The close handler may run again; so may a report that was on its way.
  StopSound(Player);
  Pump(100);
  // A late report reaches MPlayNotify during the pump, and it must not open the player again.
  EXPECT_EQ(Player.DeviceID(), 0u);
}

TEST_F(MediaPlayerTest, ASoundFileHeldByAnotherInstanceLeavesThisOneSilent) {
  TMediaPlayer First, Second;
  std::vector<TSamples> Plays;
  First.SetOnNotify([&](IMediaPlayer& Sender) {
    Plays.push_back(Captured());
    ClearCapture();
    MPlayNotify(Sender);
  });
  Start(First, WavFile(Sine), ".wav", 1);
  ASSERT_NE(First.DeviceID(), 0u);
  // Both players extract to the same name, which First holds open, so the second extraction fails
  // and the sound step must swallow that. The different tone matters: had it replaced the file,
  // First's later plays would no longer match Sine.
  EXPECT_NO_THROW(Start(Second, WavFile(Tone(800)), ".wav", 1));
  EXPECT_EQ(Second.DeviceID(), 0u);
  // The first one's sound is untouched and still repeats.
  ASSERT_TRUE(PumpUntil([&] { return Plays.size() >= 3; }, 30000)) << Plays.size() << " plays";
  for (const TSamples& P : Plays) EXPECT_TRUE(IsOnePlay(P));
}

TEST_F(MediaPlayerTest, ADamagedSoundLeavesTheShowSilentAndItsFileForTheClose) {
  TMediaPlayer Player;
  const TPackageHeader H = Start(Player, "RIFF, but not a wave at all", ".wav", 1);
  EXPECT_EQ(Player.DeviceID(), 0u);
  // The extraction worked and only the opening failed, so the file stays behind.
  EXPECT_TRUE(Exists(SoundFileName(H)));
  Pump(200);
  EXPECT_TRUE(Captured().empty());
}

TEST_F(MediaPlayerTest, AnMp3RepeatsOnItsReports) {
  // Wine's MPEGVideo device reads position 0 at the end of the medium, so only the player's
  // knowledge that the play ran to its end rewinds it; played on from there it never reports.
  TMediaPlayer Player;
  int Reports = 0;
  Player.SetOnNotify([&](IMediaPlayer& Sender) {
    ++Reports;
    EXPECT_EQ(Sender.NotifyValue(), nvSuccessful);
    // The count is raised first, so the third report starts nothing and the wait below can end on
    // exactly 3.
    if (Reports < 3) MPlayNotify(Sender);
  });
  const TPackageHeader H = Start(Player, Mp3File(10), ".mp3", 1);
  ASSERT_NE(Player.DeviceID(), 0u) << "no MPEG audio device: are the 32-bit GStreamer plugins installed?";
  EXPECT_TRUE(PumpUntil([&] { return Reports == 3; }, 30000)) << Reports << " reports";
  // Only the presence of sound is checked, as decoded MP3 samples are not expected to equal a
  // known sequence.
  EXPECT_FALSE(Slurp(CapturePath()).empty());
  StopSound(Player);
  DeleteTempFile(SoundFileName(H));
  EXPECT_FALSE(Exists(SoundFileName(H)));
}

TEST_F(MediaPlayerTest, MidiPlaysOnlyWhereThereIsASynthesizerAndIsSilentOtherwise) {
  TMediaPlayer Player;
  int Reports = 0;
  Player.SetOnNotify([&](IMediaPlayer&) { ++Reports; });
  const TPackageHeader H = Start(Player, MidiFile(), ".mid", 1);
  // The device opens with or without a synthesizer, so an open device does not tell the two cases
  // apart.
  ASSERT_NE(Player.DeviceID(), 0u);
  if (midiOutGetNumDevs() > 0) {
    EXPECT_TRUE(PumpUntil([&] { return Reports > 0; }, 30000));
    EXPECT_EQ(Player.NotifyValue(), nvSuccessful);
  } else {
    // No MIDI output: the sequencer accepts the play and never gets anywhere.
    Pump(1500);
    EXPECT_EQ(Reports, 0);
    EXPECT_EQ(Player.Position(), 0u);
    EXPECT_TRUE(Captured().empty());
  }
  StopSound(Player);
  DeleteTempFile(SoundFileName(H));
  EXPECT_FALSE(Exists(SoundFileName(H)));
}

}  // namespace
