// The slideshow window built as the program builds it, in every mode, over packages made in the
// test: what the start-up applies, the picture rotation, the activity watch and the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "SlideshowTestKit.h"
#include "graphics/Compositor.h"
#include "package/PackageReader.h"
#include "tests/unit/gif/GifFixtures.h"
#include "package/SystemFiles.h"
#include "slideshow/settings.h"

namespace {

// Paths of three one-colour pictures, written again by SetUp for each test. Their widths 40, 20
// and 8 all differ, so a test can tell which picture is on screen from the width alone.
std::string BlueBmp, RedBmp, GreenBmp;

class SlideshowWindow : public TSlideshowTest {
 protected:
  void SetUp() override {
    TSlideshowTest::SetUp();
    BlueBmp = Put("blue.bmp", SolidBmp(40, 30, 0, 0, 255));
    RedBmp = Put("red.bmp", SolidBmp(20, 10, 255, 0, 0));
    GreenBmp = Put("green.bmp", SolidBmp(8, 6, 0, 255, 0));
  }
  // Gives the picture's own width, not the size it is drawn at: a 40 pixel picture still reports
  // 40 when stretched over the screen. Needs a window from Start and a view to look at.
  int ShownWidth() { return Window->Picture->View().DisplayWidth(); }
};

}  // namespace

TEST_F(SlideshowWindow, FullScreenStartUpAppliesThePackageAndShowsTheFirstPicture) {
  const std::string Texture = Put("tex.bmp", SolidBmp(4, 4, 9, 9, 9));
  Package({BlueBmp, RedBmp}, [&](TShowProject& O) {
    O.Website = "example.com";
    O.Seconds = 7;
    O.Stretch = true;
    O.ColorStart = 0x112233;
    O.ColorStop = 0x445566;
    O.Texture = Texture;
  });
  TSSWindow& W = Start("/s");
  EXPECT_EQ(Application->Title(), Title);
  EXPECT_EQ(W.Caption(), Title);
  EXPECT_TRUE(W.btnWebsite->Visible());
  EXPECT_EQ(W.Color(), 0x112233);
  EXPECT_EQ(W.Bg->GradientColorStart(), 0x112233);
  EXPECT_EQ(W.Bg->GradientColorStop(), 0x445566);
  EXPECT_TRUE(W.Bg->ShowTexture());
  EXPECT_TRUE(W.Picture->Stretch());
  EXPECT_EQ(W.edSeconds->Value(), 7);
  EXPECT_EQ(W.Timer->Interval(), 7000u);
  EXPECT_TRUE(W.Timer->Enabled());
  EXPECT_EQ(W.cbStretch->ItemIndex(), smStretch);
  EXPECT_TRUE(bool(Application->OnMessage));
  ASSERT_EQ(ImageTable.size(), 2u);
  EXPECT_EQ(ShownWidth(), 40);  // picture 0
  EXPECT_EQ(CurrentImage, 1);
  EXPECT_TRUE(W.adLabel->Visible());
  EXPECT_FALSE(Application->Terminated());
  EXPECT_TRUE(TempFiles().empty());  // the picture and the texture files are gone again
}

TEST_F(SlideshowWindow, PreviewStretchesAndHidesTheNotice) {
  Package({GreenBmp}, [](TShowProject& O) { O.Stretch = smCentre; });
  TSSWindow& W = Start("/p 1234");
  EXPECT_TRUE(W.Picture->Stretch());
  EXPECT_FALSE(W.adLabel->Visible());
  EXPECT_TRUE(W.Timer->Enabled());
  EXPECT_EQ(ShownWidth(), 8);
}

// The small preview scales every picture: centred ones are stretched, fit and fill kept.
TEST_F(SlideshowWindow, PreviewShowsFitAndFillAsChosen) {
  const std::pair<TSizeMode, TSizeMode> Cases[] = {
      {smStretch, smStretch}, {smFit, smFit}, {smFill, smFill}};
  for (const auto& [Stored, Shown] : Cases) {
    Package({GreenBmp}, [&](TShowProject& O) { O.Stretch = Stored; });
    TSSWindow& W = Start("/p 1234");
    EXPECT_EQ(W.Picture->SizeMode(), Shown) << Stored;
    EXPECT_EQ(W.cbStretch->ItemIndex(), Stored);
    Window.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title).c_str());
  }
}

// Every choice's text fits the closed drop-down beside its arrow, at 96 DPI and scaled up.
TEST_F(SlideshowWindow, PictureSizeTextsFitAtEveryScale) {
  Package({GreenBmp});
  TSSWindow& W = Start("/c");
  for (const auto& [M, D] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{2, 1}}) {
    // The scaling is undone at the end of the pass by the inverse ratio, 3/2 by 2/3, so each ratio
    // is measured from the 96 DPI layout and not on top of the last one.
    if (M != 1) W.ScaleBy(M, D);
    HWND Box = reinterpret_cast<HWND>(W.cbStretch->Handle());
    COMBOBOXINFO Info{};
    // GetComboBoxInfo fails unless the structure's size is filled in first.
    Info.cbSize = sizeof Info;
    ASSERT_TRUE(GetComboBoxInfo(Box, &Info));
    // rcItem is the text part of the closed box, without the arrow button, so this is the width a
    // text may really take.
    const int Room = Info.rcItem.right - Info.rcItem.left;
    HDC Dc = GetDC(Box);
    // A fresh device context carries the system font. The box's own font must be selected, or the
    // texts would be measured in a font they are not drawn in; the old one goes back before the
    // context is released.
    HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HGDIOBJ>(SendMessageA(Box, WM_GETFONT, 0, 0)));
    for (const std::string& Text : W.cbStretch->Items()) {
      SIZE Size{};
      GetTextExtentPoint32A(Dc, Text.c_str(), int(Text.size()), &Size);
      EXPECT_LE(Size.cx, Room) << Text << " at " << M << "/" << D;
    }
    SelectObject(Dc, Old);
    ReleaseDC(Box, Dc);
    if (M != 1) W.ScaleBy(D, M);
  }
}

// The settings panel's "Picture size" stores the value of each choice and shows it again.
TEST_F(SlideshowWindow, PictureSizeChoicesAreStoredAndRestored) {
  Package({GreenBmp});
  // Each choice makes the full round: set in the panel, saved by the close, read from the
  // registry, then shown by a new window. The key is kept between passes, so every later choice
  // also has to overwrite the one before.
  for (const int Choice : {smCentre, smStretch, smFit, smFill}) {
    TSSWindow& W = Start("/c");
    ASSERT_EQ(W.cbStretch->Items().size(), 4u);
    W.cbStretch->SetItemIndex(Choice);
    W.Close();
    Window.reset();
    // 99 is none of the choices, so a read that leaves the variable alone can not pass for a
    // stored value.
    DWORD Stored = 99;
    ASSERT_TRUE(StoredDword("Stretch", Stored));
    EXPECT_EQ(Stored, DWORD(Choice));
    EXPECT_EQ(Start("/c").cbStretch->ItemIndex(), Choice);
    Window.reset();
  }
}

TEST_F(SlideshowWindow, ConfigurationReadsOnlyTheHeaderAndSettings) {
  Package({BlueBmp}, [&](TShowProject& O) {
    O.ColorStart = 0x0000FF;
    O.Sound = Put("s.wav", "RIFF0000WAVEfmt ");
  });
  TSSWindow& W = Start("/c");
  EXPECT_EQ(W.Caption(), Title);
  EXPECT_FALSE(W.btnWebsite->Visible());  // the package has no address
  EXPECT_TRUE(ImageTable.empty());
  EXPECT_EQ(W.Bg->GradientColorStart(), clBtnFace);
  EXPECT_FALSE(W.Timer->Enabled());
  EXPECT_TRUE(PlayerLog.empty());
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(W.CfgBox->Visible());
}

TEST_F(SlideshowWindow, ThePanelShowsAndSavesTheFadeAndTheOrder) {
  Package({BlueBmp}, [](TShowProject& O) { O.FadeMs = 2750, O.Shuffle = false; });
  TSSWindow& W = Start("/c");
  ASSERT_EQ(W.cbFade->Items().size(), 21u);
  EXPECT_EQ(W.cbFade->Items()[0], "Off");
  EXPECT_EQ(W.cbFade->Items()[20], "5 s");
  EXPECT_EQ(W.cbFade->Items()[W.cbFade->ItemIndex()], "2.75 s");
  EXPECT_FALSE(W.cbShuffle->Checked());
  W.cbFade->SetItemIndex(2);
  W.cbShuffle->SetChecked(true);
  W.btnCloseClick(W.btnClose);
  DWORD Stored = 0;
  ASSERT_TRUE(StoredDword("Fade", Stored));
  EXPECT_EQ(Stored, 500u);
  ASSERT_TRUE(StoredDword("Shuffle", Stored));
  EXPECT_EQ(Stored, 1u);

  // A fade stored by hand between the steps shows the nearest one.
  Window.reset();
  Application->CancelTerminate();
  const DWORD Odd = 1130;
  StoreValue("Fade", REG_DWORD, &Odd, 4);
  EXPECT_EQ(Start("/c").cbFade->ItemIndex(), 5);  // 1.25 s
}

// A package laid out as before the extension record (the pieces and the trailer alone, its
// title in Windows-1252) shows as it always did: its title, a cut between pictures, the table's
// order, and its settings under the title's key.
TEST_F(SlideshowWindow, APackageWithoutTheRecordShowsAsBefore) {
  Title = "Sommer in K\xC3\xB6ln";  // the key and the caption as UTF-8
  const std::string File = Package({BlueBmp, RedBmp}, [](TShowProject& O) { O.FadeMs = 2000, O.Shuffle = true; });
  std::string Bytes;
  {
    std::ifstream In(File, std::ios::binary);
    Bytes.assign(std::istreambuf_iterator<char>(In), {});
  }
  TPackageHeader H;
  std::int64_t RecordAt = 0, RecordSize = 0;
  {
    const TPackageReader Reader(File);
    ASSERT_TRUE(Reader.ReadTrailer(H));
    const auto Record = Reader.FindExtension(H);
    ASSERT_TRUE(Record);
    RecordAt = Record->Offset;
    RecordSize = Record->Size;
  }
  EXPECT_EQ(FieldText(H.Title), "Sommer in K\xF6ln");
  // The record lies before the table and after every picture: the offsets stay right without it.
  Bytes.erase(std::size_t(RecordAt), std::size_t(RecordSize));
  std::ofstream(File, std::ios::binary | std::ios::trunc) << Bytes;
  {
    const TPackageReader Reader(File);
    ASSERT_TRUE(Reader.ReadTrailer(H));
    EXPECT_FALSE(Reader.FindExtension(H));
  }
  TSSWindow& W = Start("/c");
  EXPECT_EQ(W.Caption(), Title);
  EXPECT_EQ(W.cbFade->ItemIndex(), 0);  // no fade
  EXPECT_FALSE(W.cbShuffle->Checked());
  W.edSeconds->SetValue(17);
  W.btnCloseClick(W.btnClose);
  HKEY K = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Veltoramix\\Sommer in K\u00f6ln", 0, KEY_READ, &K),
            ERROR_SUCCESS);
  RegCloseKey(K);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Veltoramix\\Sommer in K\u00f6ln");
}

// Cancel leaves the panel without saving what was changed; Close and Escape save.
TEST_F(SlideshowWindow, CancelLeavesTheSettingsUnsaved) {
  Package({BlueBmp});
  TSSWindow& W = Start("/c");
  ASSERT_TRUE(W.btnCancel->Visible());
  EXPECT_EQ(W.btnCancel->Caption(), "Cancel");
  EXPECT_FALSE(W.btnCancel->Cancel());  // Escape stays with Close
  EXPECT_TRUE(W.btnClose->Cancel());
  W.edSeconds->SetValue(42);
  W.btnCancelClick(W.btnCancel);
  EXPECT_TRUE(Application->Terminated());
  DWORD Stored = 0;
  EXPECT_FALSE(StoredDword("Seconds", Stored));

  Window.reset();
  Application->CancelTerminate();
  TSSWindow& Again = Start("/c");
  EXPECT_EQ(Again.edSeconds->Value(), 5);
  Again.edSeconds->SetValue(42);
  Again.btnCloseClick(Again.btnClose);
  ASSERT_TRUE(StoredDword("Seconds", Stored));
  EXPECT_EQ(Stored, 42u);
}

// The start-up has to find the missing package in each mode, the settings panel included, and tell
// the user before it ends.
TEST_F(SlideshowWindow, AProgramFileWithoutAPackageSaysSoAndEnds) {
  for (const char* Mode : {"/s", "/c", "/p 55"}) {
    TSSWindow::PackageFileName = Dir + "stub.scr";
    // Cleared on each pass, so the message found below belongs to this mode and not to the one
    // before.
    Calls.Calls.clear();
    Start(Mode);
    EXPECT_TRUE(Logged("MessageBoxA(Application,The screen saver can not run. The file is corrupted.,Screen Saver,0x10)")) << Mode;
    EXPECT_TRUE(Application->Terminated()) << Mode;
    EXPECT_TRUE(TempFiles().empty()) << Mode;
    Window.reset();
    // Without this the flag set by one mode would still be up in the next, and its check for
    // termination would pass whatever the start-up did.
    Application->CancelTerminate();
  }
}

TEST_F(SlideshowWindow, ADamagedPackageEndsTheSaverWithoutAWord) {
  const std::string File = Package({BlueBmp});
  // The image table now claims a thousand entries.
  std::fstream F(File, std::ios::in | std::ios::out | std::ios::binary);
  // The count lies four bytes into the last 394 bytes of the file, so it is reached from the end,
  // whatever the size of the pictures before it.
  F.seekp(-394 + 4, std::ios::end);
  // Low byte first: 0x03E8 is 1000. The cast is needed because 0xE8 does not fit a signed char,
  // and a braced list allows no narrowing.
  const char Count[4] = {char(0xE8), 3, 0, 0};
  F.write(Count, 4);
  // Closing flushes the change to disk; the window opens the file by itself and must find the new
  // count there.
  F.close();
  TSSWindow& W = Start("/s");
  EXPECT_TRUE(W.StartFailed);
  EXPECT_TRUE(Application->Terminated());
  // Unlike a program file with no package at all, a damaged one ends the saver with no message
  // box.
  for (const auto& L : Calls.Calls) EXPECT_EQ(L.find("MessageBoxA"), std::string::npos) << L;
}

TEST_F(SlideshowWindow, PicturesRotateInTableOrder) {
  Package({BlueBmp, RedBmp, GreenBmp});
  TSSWindow& W = Start("/s");
  std::vector<int> Shown = {ShownWidth()};
  for (int Tick = 0; Tick < 4; ++Tick) {
    // The next picture is prepared ahead of its tick. Waiting for it first makes the tick's result
    // certain; without the wait it would depend on how far the preparation had come.
    W.AwaitNextPicture();
    W.TimerTimer(W.Timer);
    Shown.push_back(ShownWidth());
  }
  // The start shows entry 0 and the four ticks show 1, 2, 0 and 1. Entry 1 was the last, so
  // CurrentImage stands at 2.
  EXPECT_EQ(Shown, (std::vector<int>{40, 20, 8, 40, 20}));
  EXPECT_EQ(CurrentImage, 2);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SlideshowWindow, ShuffledPicturesShowEachOncePerRound) {
  Package({BlueBmp, RedBmp, GreenBmp}, [](TShowProject& O) { O.Shuffle = true; });
  TSSWindow& W = Start("/s");
  std::vector<int> Shown = {ShownWidth()};
  for (int Tick = 0; Tick < 8; ++Tick) {
    W.AwaitNextPicture();
    W.TimerTimer(W.Timer);
    Shown.push_back(ShownWidth());
  }
  for (std::size_t Round = 0; Round < 3; ++Round) {
    std::vector<int> Widths(Shown.begin() + 3 * Round, Shown.begin() + 3 * Round + 3);
    std::sort(Widths.begin(), Widths.end());
    EXPECT_EQ(Widths, (std::vector<int>{8, 20, 40})) << Round;
  }
  EXPECT_EQ(std::adjacent_find(Shown.begin(), Shown.end()), Shown.end());
}

TEST_F(SlideshowWindow, ThePictureFadesInAndInputEndsTheFade) {
  Package({BlueBmp, RedBmp}, [](TShowProject& O) { O.FadeMs = 1000; });
  std::uint64_t Now = 50000;
  TImage::FadeClock = [&] { return Now; };
  TSSWindow& W = Start("/s");
  EXPECT_EQ(W.Picture->FadeMs(), 1000);
  EXPECT_FALSE(W.Picture->Fading());  // the first picture is simply there
  const auto Centre = [&] {
    const TBitmap& B = W.Picture->Shown();
    return B.Pixel(B.Width() / 2, B.Height() / 2) & 0x00FFFFFFu;
  };
  EXPECT_EQ(Centre(), PixelRGB(0, 0, 255) & 0x00FFFFFFu);
  W.AwaitNextPicture();
  W.TimerTimer(W.Timer);
  ASSERT_TRUE(W.Picture->Fading());
  EXPECT_EQ(Centre(), PixelRGB(0, 0, 255) & 0x00FFFFFFu);
  Now += 500;
  EXPECT_EQ(Centre(), PixelRGB(128, 0, 128) & 0x00FFFFFFu);
  Now += 600;  // a late frame: the fade's end, never skipped
  W.Picture->FadeTick();
  EXPECT_FALSE(W.Picture->Fading());
  EXPECT_EQ(Centre(), PixelRGB(255, 0, 0) & 0x00FFFFFFu);

  // A key in mid-fade ends the saver and the fade at once.
  W.AwaitNextPicture();
  W.TimerTimer(W.Timer);
  Now += 300;
  ASSERT_TRUE(W.Picture->Fading());
  TMsg Key;
  Key.Message = 0x0100;
  Key.WParam = 'A';
  bool Handled = false;
  Application->OnMessage(Key, Handled);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(W.Picture->Fading());
}

TEST_F(SlideshowWindow, WithoutAFadePicturesCut) {
  Package({BlueBmp, RedBmp}, [](TShowProject& O) { O.FadeMs = 0; });
  TSSWindow& W = Start("/p 77");
  W.AwaitNextPicture();
  W.TimerTimer(W.Timer);
  EXPECT_FALSE(W.Picture->Fading());
  EXPECT_EQ(ShownWidth(), 20);  // the cut came: the second picture shows
  Window.reset();
  const DWORD Half = 500;
  StoreValue("Fade", REG_DWORD, &Half, 4);  // the user's fade over the package's cut
  TSSWindow& Again = Start("/p 77");
  Again.AwaitNextPicture();
  Again.TimerTimer(Again.Timer);
  EXPECT_TRUE(Again.Picture->Fading());  // the preview fades too
}

// Entry 0 can not be decoded. The start moves on to entry 1, the first tick shows entry 2, and the
// second comes round to entry 0, fails again and shows entry 1: widths 20, 8, 20.
TEST_F(SlideshowWindow, APictureThatFailsIsPassedOver) {
  const std::string Broken = Put("broken.bmp", "BM not really");
  Package({Broken, RedBmp, GreenBmp});
  TSSWindow& W = Start("/s");
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(ShownWidth(), 20);  // the first picture that loads
  EXPECT_EQ(CurrentImage, 2);
  W.AwaitNextPicture();
  W.TimerTimer(W.Timer);
  EXPECT_EQ(ShownWidth(), 8);
  W.AwaitNextPicture();
  W.TimerTimer(W.Timer);  // the broken one again, passed over, silently
  EXPECT_EQ(ShownWidth(), 20);
  for (const auto& L : Calls.Calls) EXPECT_EQ(L.find("MessageBoxA"), std::string::npos) << L;
  EXPECT_TRUE(TempFiles().empty());  // the broken picture's file too
}

TEST_F(SlideshowWindow, AGradientOfNoColourIsBlackAsSspackRendersIt) {
  // The window layer resolves colours for its controls by a function of its own; the picture
  // layer's gradient must not end up with that one in this program.
  EXPECT_EQ(GradientRowColor(clNone, clNone, 0, 10), PixelRGB(0, 0, 0));
  EXPECT_EQ(GradientRowColor(clNone, clNone, 9, 10), PixelRGB(0, 0, 0));
}

TEST_F(SlideshowWindow, ATextureIsReadFromThePackageAndLeavesAnotherInstancesFileAlone) {
  Package({BlueBmp}, [&](TShowProject& O) { O.Texture = Put("tex.bmp", SolidBmp(4, 4, 9, 9, 9)); });
  // What a saver starting beside this one would have put in the temporary directory.
  Put("tmp\\SSBG.bmp", "another instance's");
  TSSWindow& W = Start("/s");
  EXPECT_TRUE(W.Bg->ShowTexture());
  EXPECT_EQ(TempFiles(), std::vector<std::string>{"SSBG.bmp"});
  std::ifstream Theirs(GetTempDirectory() + "SSBG.bmp", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(Theirs), {}), "another instance's");
}

TEST_F(SlideshowWindow, ATextureThatFailsLeavesTheGradientAndNoFile) {
  const std::string Broken = Put("tex.bmp", "BM not really");
  Package({BlueBmp}, [&](TShowProject& O) {
    O.Texture = Broken;
    O.ColorStart = 0x112233;
  });
  TSSWindow& W = Start("/s");
  EXPECT_FALSE(W.StartFailed);
  EXPECT_FALSE(Application->Terminated());
  EXPECT_FALSE(W.Bg->ShowTexture());
  EXPECT_EQ(W.Bg->GradientColorStart(), 0x112233);
  EXPECT_EQ(ShownWidth(), 40);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SlideshowWindow, AnExtensionThatIsNoPlainExtensionFailsThatPictureAndWritesNothing) {
  const std::string File = Package({BlueBmp, RedBmp});
  // Entry 0's extension becomes "\..\x": the temporary name would leave the stem behind.
  std::int64_t ExtAt = 0;
  {
    // The reader lives in its own block, so it is gone before the file is opened for writing.
    const TPackageReader Reader(File);
    TPackageHeader H;
    ASSERT_TRUE(Reader.ReadTrailer(H));
    // DataOffset counts back from the end of the file, so the size less the offset is where the
    // data begins. The extension of entry 0 is 8 bytes further on.
    ExtAt = Reader.FileSize() - H.DataOffset + 8;
  }
  std::fstream F(File, std::ios::in | std::ios::out | std::ios::binary);
  F.seekp(ExtAt);
  F.write("\\..\\x", 5);
  F.close();
  Start("/s");
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(ShownWidth(), 20);  // passed over to the next
  EXPECT_TRUE(TempFiles().empty());
  // A name with a way out of its directory could land outside the temporary one, so the directory
  // above is checked too.
  EXPECT_EQ(GetFileAttributesA((Dir + "x").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The file ends right after the GIF signature and is the only entry. With nothing that loads, the
// search for a picture must come to an end, at the start and again on the tick, and leave the view
// empty.
TEST_F(SlideshowWindow, NoPictureThatLoadsLeavesTheBackgroundAlone) {
  const std::string Broken = Put("broken.gif", "GIF89a");
  Package({Broken});
  TSSWindow& W = Start("/s");
  EXPECT_FALSE(Application->Terminated());
  EXPECT_TRUE(W.Picture->View().Empty());
  W.AwaitNextPicture();
  W.TimerTimer(W.Timer);
  EXPECT_TRUE(W.Picture->View().Empty());
}

TEST_F(SlideshowWindow, StoredSettingsOverlayThePackage) {
  Package({BlueBmp}, [](TShowProject& O) { O.Seconds = 5; });
  const DWORD Ninety = 90, Seven = 7, Zero = 0;
  StoreValue("Seconds", REG_DWORD, &Ninety, 4);
  StoreValue("Stretch", REG_DWORD, &Seven, 4);
  StoreValue("Loop", REG_DWORD, &Zero, 4);
  StoreValue("Mute", REG_SZ, "yes", 4);  // the wrong type: the package's value stays
  const DWORD Quarter = 250;
  StoreValue("Fade", REG_DWORD, &Quarter, 4);
  StoreValue("Shuffle", REG_SZ, "yes", 4);
  TSSWindow& W = Start("/s");
  // Over the package's 1 s, in order.
  EXPECT_EQ(PackageExtension.FadeMs, 250);
  EXPECT_EQ(PackageExtension.Shuffle, 0);
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(W.edSeconds->Value(), 60);     // the box shows at most 60 ...
  EXPECT_EQ(W.Timer->Interval(), 90000u);  // ... while the pictures change every 90 seconds
  EXPECT_EQ(W.cbStretch->ItemIndex(), smStretch);  // 7 counts as stretch
  EXPECT_TRUE(W.Picture->Stretch());
  EXPECT_FALSE(W.cbLoop->Checked());
  EXPECT_FALSE(W.cbMute->Checked());
}

// A stored 0 is raised to one second for both the box and the timer, so the interval is 1000 ms
// and not 0.
TEST_F(SlideshowWindow, AStoredZeroStillChangesPictures) {
  Package({BlueBmp});
  const DWORD Zero = 0;
  StoreValue("Seconds", REG_DWORD, &Zero, 4);
  TSSWindow& W = Start("/s");
  EXPECT_EQ(W.edSeconds->Value(), 1);
  EXPECT_EQ(W.Timer->Interval(), 1000u);
}

TEST_F(SlideshowWindow, ActivityClosesAndTheCloseSavesTheSettings) {
  Package({BlueBmp}, [](TShowProject& O) { O.Seconds = 9, O.FadeMs = 1500, O.Shuffle = true; });
  Calls.CursorX = 100;
  Calls.CursorY = 100;
  TSSWindow& W = Start("/s");
  W.FormShow(&W);
  EXPECT_EQ(ShowCursorPos.X, 100);
  auto Deliver = [&](std::uint32_t Message, std::uintptr_t WParam, std::intptr_t LParam) {
    TMsg M;
    M.Message = Message;
    M.WParam = WParam;
    M.LParam = LParam;
    bool Handled = false;
    Application->OnMessage(M, Handled);
    EXPECT_FALSE(Handled);
  };
  Deliver(0x0200, 0, MAKELPARAM(105, 95));  // 5 pixels: nothing
  Deliver(0x020A, 0x00780000, 0);           // the wheel: nothing
  EXPECT_FALSE(Application->Terminated());
  DWORD Stored = 0;
  EXPECT_FALSE(StoredDword("Seconds", Stored));
  Deliver(0x0200, 0, MAKELPARAM(106, 100));  // 6 pixels: the close
  EXPECT_TRUE(Application->Terminated());
  ASSERT_TRUE(StoredDword("Seconds", Stored));
  EXPECT_EQ(Stored, 9u);
  ASSERT_TRUE(StoredDword("Loop", Stored));
  EXPECT_EQ(Stored, 1u);
  ASSERT_TRUE(StoredDword("Fade", Stored));
  EXPECT_EQ(Stored, 1500u);
  ASSERT_TRUE(StoredDword("Shuffle", Stored));
  EXPECT_EQ(Stored, 1u);
}

TEST_F(SlideshowWindow, F1OpensTheBuildersWebsiteAndCloses) {
  Package({BlueBmp});
  Start("/s");
  TMsg M;
  M.Message = 0x0100;
  // 0x70 is the F1 key. It closes the saver like another key but opens the builder's address
  // first.
  M.WParam = 0x70;
  bool Handled = false;
  Application->OnMessage(M, Handled);
  EXPECT_TRUE(Logged(std::string("ShellExecuteA(0,,") + BuilderWebsite + ",,,1)"));
  EXPECT_TRUE(Application->Terminated());
}

// Without the notice F1 is a key like any other: it ends the show and opens nothing.
TEST_F(SlideshowWindow, WithoutTheNoticeF1OnlyCloses) {
  Package({BlueBmp}, [](TShowProject& O) { O.Notice = false; });
  TSSWindow& W = Start("/s");
  EXPECT_FALSE(W.adLabel->Visible());
  TMsg M;
  M.Message = 0x0100;
  M.WParam = 0x70;
  bool Handled = false;
  Application->OnMessage(M, Handled);
  for (const auto& Call : Calls.Calls) EXPECT_EQ(Call.rfind("ShellExecute", 0), std::string::npos) << Call;
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(SlideshowWindow, TheCloseStopsAndDeletesTheSoundInEveryMode) {
  const std::string Wav = Put("s.wav", "RIFF0000WAVEfmt ");
  for (const char* Mode : {"/s", "/p 9", "/c"}) {
    Package({BlueBmp}, [&](TShowProject& O) { O.Sound = Wav; O.Loop = true; });
    PlayerLog.clear();
    TSSWindow& W = Start(Mode);
    const std::string SoundFile = GetTempDirectory() + "SSSND.wav";
    const bool Plays = std::string(Mode) != "/c";
    EXPECT_EQ(GetFileAttributesA(SoundFile.c_str()) != INVALID_FILE_ATTRIBUTES, Plays) << Mode;
    if (Plays) {
      EXPECT_EQ(PlayerLog, (std::vector<std::string>{"Open(" + SoundFile + ")", "Notify(1)", "Play"})) << Mode;
    }
    W.Close();
    EXPECT_EQ(PlayerLog.back(), "Close") << Mode;
    EXPECT_EQ(GetFileAttributesA(SoundFile.c_str()), INVALID_FILE_ATTRIBUTES) << Mode;
    DWORD Stored = 0;
    EXPECT_TRUE(StoredDword("Mute", Stored)) << Mode;
    Window.reset();
    Application->CancelTerminate();
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title).c_str());
  }
}

TEST_F(SlideshowWindow, MuteInTheRegistryWritesNoSoundFile) {
  Package({BlueBmp}, [&](TShowProject& O) { O.Sound = Put("s.mid", "MThd"); });
  const DWORD One = 1;
  StoreValue("Mute", REG_DWORD, &One, 4);
  Start("/s");
  EXPECT_TRUE(PlayerLog.empty());
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SlideshowWindow, WebsiteButtonOpensOnlyWebAddresses) {
  struct Case {
    const char* Website;
    const char* Opened;
  } Cases[] = {{"example.com/x", "http://example.com/x"}, {"https://a.example/", "https://a.example/"},
               {"C:\\Windows\\notepad.exe", nullptr}};
  for (const auto& C : Cases) {
    Package({BlueBmp}, [&](TShowProject& O) { O.Website = C.Website; });
    TSSWindow& W = Start("/c");
    EXPECT_TRUE(W.btnWebsite->Visible());
    Calls.Calls.clear();
    W.btnWebsiteClick(W.btnWebsite);
    if (C.Opened)
      EXPECT_TRUE(Logged(std::string("ShellExecuteA(SSWindow,,") + C.Opened + ",,,1)")) << C.Website;
    else
      EXPECT_TRUE(Calls.Calls.empty()) << C.Website;
    Window.reset();
  }
}

// The count is set to 0 in the finished file. An empty table is no damage: the saver runs on with
// its background, and a tick has to cope with having no entry to choose.
TEST_F(SlideshowWindow, AnEmptyTableShowsTheBackgroundAlone) {
  const std::string File = Package({BlueBmp});
  std::fstream F(File, std::ios::in | std::ios::out | std::ios::binary);
  F.seekp(-394 + 4, std::ios::end);
  const char Count[4] = {0, 0, 0, 0};
  F.write(Count, 4);
  F.close();
  TSSWindow& W = Start("/s");
  EXPECT_FALSE(Application->Terminated());
  EXPECT_TRUE(ImageTable.empty());
  EXPECT_TRUE(W.Picture->View().Empty());
  W.AwaitNextPicture();
  W.TimerTimer(W.Timer);
}

TEST_F(SlideshowWindow, AFailedSaveIsReportedOnlyAtTheSettingsPanel) {
  // A non-volatile key cannot be made under a volatile one: the save fails.
  const std::string Parent = "Vol" + Id;
  HKEY K = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Parent).c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &K, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(K);
  const std::string SavedTitle = Title;
  // The settings key is named after the title, so this title puts the settings below the volatile
  // key. The old title comes back at the end, when the volatile key is deleted.
  Title = Parent + "\\Sub";
  for (const char* Mode : {"/c", "/s"}) {
    Package({BlueBmp});
    TSSWindow& W = Start(Mode);
    // Only calls made by the close are to be searched for a message.
    Calls.Calls.clear();
    W.Close();
    EXPECT_TRUE(Application->Terminated()) << Mode;  // the close goes on
    bool Reported = false;
    for (const auto& L : Calls.Calls) Reported = Reported || L.find("MessageBoxA(") == 0;
    // Someone at the settings panel expects the choices to be kept and must hear of the failure. A
    // saver ended by a key or the mouse closes without a message.
    EXPECT_EQ(Reported, std::string(Mode) == "/c") << Mode;
    if (std::string(Mode) == "/c") {
      ASSERT_FALSE(Calls.Calls.empty());
      EXPECT_NE(Calls.Calls.back().find("The settings could not be saved"), std::string::npos) << Calls.Calls.back();
      EXPECT_NE(Calls.Calls.back().find(",Error,0x10)"), std::string::npos) << Calls.Calls.back();
    }
    Window.reset();
    Application->CancelTerminate();
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Parent).c_str());
  Title = SavedTitle;
}

TEST_F(SlideshowWindow, AnAnimatedGifPlaysUntilTheNextPicture) {
  // Two frames of 100 ms, the second covering the right pixel only, looping forever.
  fixture::Gif Anim(2, 1, 2);
  Anim.Loop(0).Control(-1, 10).Image(2, 1, {1, 1}).Control(-1, 10).Image(1, 1, {2}, 0, false, 1);
  const fixture::Bytes Bytes = Anim.Trailer().Take();
  const std::string Gif = Put("anim.gif", std::string(Bytes.begin(), Bytes.end()));
  const fixture::Bytes& P = Anim.GlobalPalette;
  const TPixel Second = PixelRGB(P[6], P[7], P[8]);
  Package({Gif, RedBmp});
  TSSWindow& W = Start("/s");
  EXPECT_TRUE(W.AnimationTimer->Enabled());
  EXPECT_LE(W.AnimationTimer->Interval(), 100u);
  // The frames follow each other while messages flow: both states are seen (the bound is only
  // there so that a fault fails rather than hangs).
  bool SawFirst = false, SawSecond = false;
  const DWORD Until = GetTickCount() + 20000;
  while (!(SawFirst && SawSecond) && GetTickCount() < Until) {
    MSG M;
    while (PeekMessageA(&M, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&M);
    const TPixel Right = W.Picture->View().DisplayBitmap().Pixel(1, 0);
    (Right == Second ? SawSecond : SawFirst) = true;
    Sleep(5);
  }
  EXPECT_TRUE(SawFirst);
  EXPECT_TRUE(SawSecond);
  EXPECT_TRUE(W.Timer->Enabled());
  W.AwaitNextPicture();
  W.TimerTimer(W.Timer);
  EXPECT_EQ(ShownWidth(), 20);
  EXPECT_FALSE(W.AnimationTimer->Enabled());
}

TEST_F(SlideshowWindow, AnAnimatedGifLargerThanTheScreenPlaysAtTheSizeShown) {
  // A 2400 x 2000 screen, centred: its second frame covers the middle. The window's view holds
  // what shows of it, never the whole screen.
  const int SW = 2400, SH = 2000;
  fixture::Gif Anim(SW, SH, 2);
  Anim.Loop(0).Control(-1, 10).Image(SW, SH, fixture::Bytes(std::size_t(SW * SH), 1));
  Anim.Control(-1, 10).Image(1000, 1000, fixture::Bytes(1000 * 1000, 2), 0, false, 700, 500);
  const fixture::Bytes Bytes = Anim.Trailer().Take();
  const std::string Gif = Put("big.gif", std::string(Bytes.begin(), Bytes.end()));
  const fixture::Bytes& P = Anim.GlobalPalette;
  const TPixel First = PixelRGB(P[3], P[4], P[5]), Second = PixelRGB(P[6], P[7], P[8]);
  Package({Gif, RedBmp});
  TSSWindow& W = Start("/s");
  TPictureView& View = W.Picture->View();
  EXPECT_EQ(View.DisplayWidth(), SW);
  bool SawFirst = false, SawSecond = false;
  const DWORD Until = GetTickCount() + 20000;  // a fault fails rather than hangs
  while (!(SawFirst && SawSecond) && GetTickCount() < Until) {
    MSG M;
    while (PeekMessageA(&M, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&M);
    const std::shared_ptr<TBitmap> Canvas = TDisplayBitmap::CanvasOf(View.Display());
    ASSERT_TRUE(Canvas);
    EXPECT_LE(Canvas->Width(), View.ViewWidth());
    EXPECT_LE(Canvas->Height(), View.ViewHeight());
    const TViewImage& Image = View.ViewImage();
    ASSERT_FALSE(Image.Image.Empty());
    const TPixel Middle = Image.Image.Pixel(Image.Image.Width() / 2, Image.Image.Height() / 2);
    SawFirst = SawFirst || Middle == First;
    SawSecond = SawSecond || Middle == Second;
    Sleep(5);
  }
  EXPECT_TRUE(SawFirst);
  EXPECT_TRUE(SawSecond);
}

// --- Several monitors ---------------------------------------------------------------------------

namespace {

// Bounds takes a width and a height while Rect takes the right and bottom edges: Mon(0, 600, 1024,
// 768) is the rectangle 0, 600, 1024, 1368.
TMonitor Mon(int X, int Y, int W, int H, bool Primary = false) { return {Bounds(X, Y, W, H), Primary, 96}; }

class SlideshowMonitors : public SlideshowWindow {
 protected:
  // The picture each view shows, by its width (blue 40, red 20, green 8).
  std::vector<int> ShownWidths() {
    std::vector<int> Widths;
    for (int I = 0; I < Window->Picture->ViewCount(); ++I) Widths.push_back(Window->Picture->View(I).DisplayWidth());
    return Widths;
  }
  // The rectangles count from the window's corner, which lies at the leftmost and topmost edge of
  // all monitors together, so they are not negative even where a monitor's place on the desktop
  // is.
  std::vector<TRect> ViewRects() {
    std::vector<TRect> Rects;
    for (int I = 0; I < Window->Picture->ViewCount(); ++I) Rects.push_back(Window->Picture->ViewRect(I));
    return Rects;
  }
  // The notice as designed, 16 pixels in from its monitor's top-left corner at 96 DPI.
  static int NoticeInset() { return ::MulDiv(16, Screen->PixelsPerInch(), 96); }
};

}  // namespace

TEST_F(SlideshowMonitors, EachMonitorStartsFurtherOnAndTheNoticeIsOnThePrimary) {
  const std::string Broken = Put("broken.bmp", "BM not really");
  struct TCase {
    const char* Name;
    std::vector<std::string> Pictures;
    std::vector<TMonitor> Monitors;
    std::vector<TRect> Views;        // in the window's client pixels, primary first
    std::vector<int> First, Second;  // widths shown per view at start-up and after one tick
  };
  // With a monitor at x = -640 the window begins there, so the primary at 0 is found at 640. In
  // the case of three, the top edge is -480, which moves the primary down to 480. The primary is
  // view 0 wherever it was reported, and the others follow from left to right.
  const std::vector<TCase> Cases = {
      {"none reported: one view over the window", {BlueBmp, RedBmp}, {}, {}, {40}, {20}},
      {"second left of the primary",
       {BlueBmp, RedBmp, GreenBmp},
       {Mon(0, 0, 800, 600, true), Mon(-640, 0, 640, 480)},
       {Rect(640, 0, 1440, 600), Rect(0, 0, 640, 480)},
       {40, 20},
       {20, 8}},
      {"three monitors, two pictures: they repeat",
       {BlueBmp, RedBmp},
       {Mon(1024, 0, 640, 480), Mon(0, 0, 1024, 768, true), Mon(0, -480, 640, 480)},
       {Rect(0, 480, 1024, 1248), Rect(0, 0, 640, 480), Rect(1024, 480, 1664, 960)},
       {40, 20, 40},
       {20, 40, 20}},
      {"one picture on every monitor", {GreenBmp}, {Mon(0, 0, 300, 200, true), Mon(300, 0, 300, 200)},
       {Rect(0, 0, 300, 200), Rect(300, 0, 600, 200)}, {8, 8}, {8, 8}},
      {"a picture that fails is passed over on its monitor",
       {BlueBmp, Broken, RedBmp},
       {Mon(0, 0, 300, 200, true), Mon(300, 0, 300, 200), Mon(600, 0, 300, 200)},
       {Rect(0, 0, 300, 200), Rect(300, 0, 600, 200), Rect(600, 0, 900, 200)},
       {40, 20, 20},
       // Asked for ahead, each monitor from its own start, each passing over the failure alone.
       {20, 20, 40}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Window.reset();  // it holds the package it shows
    Package(C.Pictures);
    Calls.Monitors = C.Monitors;
    TSSWindow& W = Start("/s");
    // An empty list means the case has no rectangles to compare, not that there are no views.
    if (!C.Views.empty()) {
      EXPECT_EQ(ViewRects(), C.Views);
    }
    EXPECT_EQ(ShownWidths(), C.First);
    const TRect Primary = W.Picture->ViewRect(0);
    EXPECT_EQ(W.adLabel->Left(), Primary.Left + NoticeInset());
    EXPECT_EQ(W.adLabel->Top(), Primary.Top + NoticeInset());
    W.AwaitNextPicture();
    W.TimerTimer(W.Timer);
    // In the case with the failure, view 0 goes from entry 0 to the broken 1 and on to 2, width
    // 20. View 1, which started at 1, goes to 2, and view 2 wraps to 0: 20, 20, 40.
    EXPECT_EQ(ShownWidths(), C.Second);
    EXPECT_TRUE(TempFiles().empty());
  }
}

TEST_F(SlideshowMonitors, AChangeOfMonitorsLaysTheShowOutAgain) {
  Package({BlueBmp, RedBmp, GreenBmp});
  Calls.Monitors = {Mon(0, 0, 800, 600, true)};
  TSSWindow& W = Start("/s");
  W.AwaitNextPicture();
  W.TimerTimer(W.Timer);
  EXPECT_EQ(ShownWidths(), std::vector<int>{20});
  // The monitors exist only in the recorded calls, so Windows sends no message when the list
  // changes. The test hands the change to the window's method itself.
  TWindowMethod& Hook = Calls.Methods.begin()->second;
  auto DisplayChange = [&] {
    TMessage Change{WM_DISPLAYCHANGE, 32, 0, 0};
    Hook(Change);
  };
  Calls.Monitors = {Mon(0, 0, 800, 600, true), Mon(0, 600, 1024, 768)};
  DisplayChange();
  EXPECT_EQ(ViewRects(), (std::vector<TRect>{Rect(0, 0, 800, 600), Rect(0, 600, 1024, 1368)}));
  // The new monitor joins where the show is, its picture prepared by the worker, not decoded
  // while the change is handled: the window thread takes it when it is ready.
  EXPECT_TRUE(W.Picture->View(1).Empty());
  // Neither picture is animated. The timer runs here because the new view is waiting for its
  // picture.
  EXPECT_TRUE(W.AnimationTimer->Enabled());
  W.AwaitNextPicture();
  // The primary is at entry 1, so the monitor that joins takes entry 2, width 8. The next tick
  // moves both on by one, to entries 2 and 0.
  EXPECT_EQ(ShownWidths(), (std::vector<int>{20, 8}));
  W.TimerTimer(W.Timer);
  EXPECT_EQ(ShownWidths(), (std::vector<int>{8, 40}));
  // The primary moved right of the other one: the notice follows it.
  Calls.Monitors = {Mon(0, 0, 640, 480, true), Mon(-1024, 0, 1024, 768)};
  DisplayChange();
  // The left edge is now -1024, so the primary's rectangle starts at 1024 in the window although
  // the monitor itself has not moved from 0.
  EXPECT_EQ(ViewRects(), (std::vector<TRect>{Rect(1024, 0, 1664, 480), Rect(0, 0, 1024, 768)}));
  EXPECT_EQ(W.adLabel->Left(), 1024 + NoticeInset());
  Calls.Monitors = {Mon(0, 0, 640, 480, true)};
  DisplayChange();
  // When a monitor goes, the primary keeps the picture it was showing and does not start the show
  // over.
  EXPECT_EQ(ShownWidths(), std::vector<int>{8});
  EXPECT_EQ(W.adLabel->Left(), NoticeInset());
  EXPECT_FALSE(Application->Terminated());
}

// The new monitor would begin at entry 1, which is broken, so it ends on entry 2, width 20, while
// the primary stays on entry 0.
TEST_F(SlideshowMonitors, AMonitorThatJoinsPassesOverAPictureThatFails) {
  Package({BlueBmp, Put("broken.bmp", "BM not really"), RedBmp});
  Calls.Monitors = {Mon(0, 0, 800, 600, true)};
  TSSWindow& W = Start("/s");
  EXPECT_EQ(ShownWidths(), std::vector<int>{40});
  Calls.Monitors = {Mon(0, 0, 800, 600, true), Mon(800, 0, 640, 480)};
  TMessage Change{WM_DISPLAYCHANGE, 32, 0, 0};
  Calls.Methods.begin()->second(Change);
  W.AwaitNextPicture();
  EXPECT_EQ(ShownWidths(), (std::vector<int>{40, 20}));
  // The show goes on from where it was, the joined monitor with it (each passing over the
  // failure from its own start).
  W.TimerTimer(W.Timer);
  EXPECT_EQ(ShownWidths(), (std::vector<int>{20, 20}));
  EXPECT_TRUE(TempFiles().empty());
}

// The window begins at -640, so client and screen positions differ by 640. Without the conversion
// a pointer at rest on the primary would seem to have jumped by 640 pixels and would end the
// saver.
TEST_F(SlideshowMonitors, PointerMovesCountFromWhereTheyAreOnTheScreen) {
  Package({BlueBmp});
  Calls.Monitors = {Mon(0, 0, 800, 600, true), Mon(-640, 0, 640, 480)};
  Calls.CursorX = 100;
  Calls.CursorY = 100;
  TSSWindow& W = Start("/s");
  W.Show();
  // The rest of the test has no meaning unless the window really starts at the left monitor.
  ASSERT_EQ(W.Left(), -640);
  auto Move = [&](int ClientX, int ClientY) {
    TMsg M;
    M.Hwnd = W.Picture->Handle();
    M.Message = WM_MOUSEMOVE;
    M.LParam = MAKELPARAM(ClientX, ClientY);
    bool Handled = false;
    Application->OnMessage(M, Handled);
  };
  // Client 745 is 105 on the screen, 5 from the start at 100; the next move, to 746, is 106 and
  // goes over the limit.
  Move(640 + 105, 95);  // 5 pixels on the primary: nothing
  EXPECT_FALSE(Application->Terminated());
  Move(640 + 106, 100);
  EXPECT_TRUE(Application->Terminated());
}
