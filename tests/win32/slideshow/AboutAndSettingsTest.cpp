// The about window over the package header, and the user's settings in the real registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "package/common.h"
#include "platform/Registry.h"
#include "slideshow/saverabout.h"
#include "slideshow/settings.h"
#include "slideshow/usersettings.h"
#include "tests/win32/platform/RecordingSystemCalls.h"

namespace {

// The about window reads its texts from the package globals, so the fixture saves both, fills in
// known ones and restores them. System calls are recorded for as long as the fixture lives, which
// keeps the credit line from opening a browser.
class AboutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Saved = PackageHeader;
    SavedExtension = PackageExtension;
    // Emptied, so the header's texts are the ones shown unless a test fills in the record's.
    PackageExtension = TPackageExtension{};
    SetFieldText(PackageHeader.Title, "Holiday");
    SetFieldText(PackageHeader.Description, "Pictures of the summer");
  }
  void TearDown() override {
    // The window goes first, while the globals still hold what it was built from.
    Window.reset();
    PackageHeader = Saved;
    PackageExtension = SavedExtension;
  }
  TAboutWindow& Build() {
    Window.reset(Application->CreateForm<TAboutWindow>());
    return *Window;
  }
  TPackageHeader Saved;
  TPackageExtension SavedExtension;
  TRecordingSystemCalls Calls;
  TInstalledSystemCalls Installed{&Calls};
  // Declared last and so destroyed first, while the recorded system calls are still installed.
  std::unique_ptr<TAboutWindow, TFormDeleter> Window;
};

}  // namespace

TEST_F(AboutWindowTest, ShowsTheHeadersTitleAndDescription) {
  TAboutWindow& W = Build();
  EXPECT_EQ(W.Caption(), "About");
  EXPECT_EQ(W.Title->Caption(), "Holiday");
  EXPECT_EQ(W.Text->Caption(), "Pictures of the summer");
  EXPECT_EQ(W.Label3->Caption(), "Created with Veltoramix");
  EXPECT_FALSE(W.Visible());
  // The texts are taken once, at creation.
  SetFieldText(PackageHeader.Title, "Other");
  EXPECT_EQ(W.Title->Caption(), "Holiday");
}

TEST_F(AboutWindowTest, CreditLineOpensTheBuildersWebsite) {
  TAboutWindow& W = Build();
  // The handler is called directly; no click or visible window is needed.
  W.Label3Click(W.Label3);
  // back() on an empty vector is undefined, so the test has to stop here if nothing was recorded.
  ASSERT_FALSE(Calls.Calls.empty());
  // The record names the window instead of giving its handle. The verb, parameters and folder are
  // empty, and the final 1 is SW_SHOWNORMAL.
  EXPECT_EQ(Calls.Calls.back(), std::string("ShellExecuteA(AboutWindow,,") + BuilderWebsite + ",,,1)");
}

// Reads the text in its wide form, since the ANSI call would replace letters outside the code
// page. At most 511 characters fit beside the terminator; an empty text and a failed call both
// give an empty string.
std::wstring WindowText(TWinControl* Control) {
  wchar_t Text[512] = {};
  const int N = GetWindowTextW(reinterpret_cast<HWND>(Control->Handle()), Text, 512);
  return std::wstring(Text, std::size_t(N > 0 ? N : 0));
}

// A package of before shows its header's Windows-1252 texts; the record's texts in any script
// take their place, and reach the windows whole.
TEST_F(AboutWindowTest, TextsInAnyScriptReachTheWindows) {
  SetFieldText(PackageHeader.Title, "K\xF6ln \x80");
  SetFieldText(PackageHeader.Description, "Caf\xE9");
  {
    TAboutWindow& W = Build();
    // Captions are UTF-8 inside the program: the single byte F6 of the header becomes C3 B6, and
    // 80, the euro sign in Windows-1252, becomes E2 82 AC.
    EXPECT_EQ(W.Title->Caption(), "K\xC3\xB6ln \xE2\x82\xAC");
    EXPECT_EQ(WindowText(W.Title), L"K\u00f6ln \u20ac");
    EXPECT_EQ(WindowText(W.Text), L"Caf\u00e9");
  }
  // The texts are taken at creation, so the window has to be built anew to show the record's.
  Window.reset();
  PackageExtension.Title = "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x8F\x96";
  PackageExtension.Description = "\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1";
  TAboutWindow& W = Build();
  // The last character lies beyond U+FFFF and takes two wchar_t here, D83C and DFD6. A conversion
  // that handled one unit per character would lose it.
  EXPECT_EQ(WindowText(W.Title), L"\u0424\u043e\u0442\u043e \u5199\u771f \U0001F3D6");
  EXPECT_EQ(WindowText(W.Text), L"\u0398\u03ac\u03bb\u03b1\u03c3\u03c3\u03b1");
}

// The record is empty as well, so there is nothing to fall back on and the labels must stay blank.
TEST_F(AboutWindowTest, EmptyTextsGiveEmptyLabels) {
  SetFieldText(PackageHeader.Title, "");
  SetFieldText(PackageHeader.Description, "");
  TAboutWindow& W = Build();
  EXPECT_EQ(W.Title->Caption(), "");
  EXPECT_EQ(W.Text->Caption(), "");
}

namespace {

// Each test works under a key of its own and removes it afterwards.
class UserSettingsTest : public ::testing::Test {
 public:
  void SetUp() override {
    static int Serial = 0;
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // tests of one process apart, as in "SettingsTest 1234-2".
    Title = "SettingsTest " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Serial);
    SetFieldText(Header.Title, Title);
    Header.Seconds = 7;
    Header.Stretch = 0;
    Header.Loop = 1;
    Header.Mute = 0;
    // Process ids are used again, so a run that was cut short may have left a key of this very
    // name.
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title).c_str());
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title).c_str()); }

  // With Create the key is opened if it exists, its values kept, and made otherwise. Without it a
  // missing key gives null. The caller closes what it gets.
  HKEY Key(bool Create = true) {
    HKEY K = nullptr;
    const std::string Path = "Software\\Veltoramix\\" + Title;
    if (Create) RegCreateKeyExA(HKEY_CURRENT_USER, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &K, nullptr);
    else RegOpenKeyExA(HKEY_CURRENT_USER, Path.c_str(), 0, KEY_READ, &K);
    return K;
  }
  void StoreDword(const char* Name, DWORD Value) {
    HKEY K = Key();
    RegSetValueExA(K, Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value), sizeof Value);
    RegCloseKey(K);
  }
  void StoreString(const char* Name, const char* Value) {
    HKEY K = Key();
    // The size of a REG_SZ value counts its terminating zero.
    RegSetValueExA(K, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value), DWORD(strlen(Value) + 1));
    RegCloseKey(K);
  }
  // True when the value exists and is a REG_DWORD; one of another type counts as not stored. Value
  // means something only then.
  bool Stored(const char* Name, DWORD& Value) {
    // Opened without creating, so that looking for a value does not make the key whose absence may
    // be the point.
    HKEY K = Key(false);
    if (!K) return false;
    DWORD Type = 0, Size = sizeof Value;
    const bool Ok = RegQueryValueExA(K, Name, nullptr, &Type, reinterpret_cast<BYTE*>(&Value), &Size) == ERROR_SUCCESS &&
                    Type == REG_DWORD;
    RegCloseKey(K);
    return Ok;
  }

  std::string Title;
  TPackageHeader Header;
  // The first number is the fade and the second the shuffle flag, as the cases below show.
  TPackageExtension Extension{1000, 0};
};

}  // namespace

TEST_F(UserSettingsTest, NoKeyKeepsThePackageDefaults) {
  LoadUserSettings(Header, Extension);
  EXPECT_EQ(Extension, (TPackageExtension{1000, 0}));
  EXPECT_EQ(Header.Seconds, 7);
  EXPECT_EQ(Header.Stretch, 0);
  EXPECT_EQ(Header.Loop, 1);
  EXPECT_EQ(Header.Mute, 0);
}

TEST_F(UserSettingsTest, StoredValuesOverlayTheHeader) {
  // Seconds is taken as stored, even -4. Stretch keeps 0 to 3, and other numbers count as 1, so 7
  // and -1 both give 1. Shuffle becomes 0 or 1, so 3 gives 1. What a case does not store must stay
  // at the header's 7, 0, 1, 0.
  struct Case {
    const char* Name;
    // Given the fixture by reference, which is why its helpers are public.
    std::function<void(UserSettingsTest&)> Store;
    std::int32_t Seconds;
    std::uint8_t Stretch, Loop, Mute;
    TPackageExtension Extension = {1000, 0};
  } Cases[] = {
      {"only Mute", [](UserSettingsTest& T) { T.StoreDword("Mute", 1); }, 7, 0, 1, 1},
      {"all four", [](UserSettingsTest& T) {
         T.StoreDword("Seconds", 12); T.StoreDword("Stretch", 1); T.StoreDword("Loop", 0); T.StoreDword("Mute", 1);
       }, 12, 1, 0, 1},
      {"Stretch 7 counts as on", [](UserSettingsTest& T) { T.StoreDword("Stretch", 7); }, 7, 1, 1, 0},
      {"Stretch 2 is fit", [](UserSettingsTest& T) { T.StoreDword("Stretch", 2); }, 7, 2, 1, 0},
      {"Stretch 3 is fill", [](UserSettingsTest& T) { T.StoreDword("Stretch", 3); }, 7, 3, 1, 0},
      {"Stretch -1 counts as on", [](UserSettingsTest& T) { T.StoreDword("Stretch", DWORD(-1)); }, 7, 1, 1, 0},
      {"Seconds 90 unchanged", [](UserSettingsTest& T) { T.StoreDword("Seconds", 90); }, 90, 0, 1, 0},
      {"negative Seconds unchanged", [](UserSettingsTest& T) { T.StoreDword("Seconds", DWORD(-4)); }, -4, 0, 1, 0},
      {"a text value is ignored, the rest is read", [](UserSettingsTest& T) {
         // The bad value must not end the reading: Seconds stays 7 while Loop still goes from 1 to
         // 0.
         T.StoreString("Seconds", "fast"); T.StoreDword("Loop", 0);
       }, 7, 0, 0, 0},
      {"Fade and Shuffle", [](UserSettingsTest& T) { T.StoreDword("Fade", 2250); T.StoreDword("Shuffle", 3); },
       7, 0, 1, 0, {2250, 1}},
      {"Fade 0 cuts, Shuffle 0 is in order", [](UserSettingsTest& T) {
         // A stored zero is a value and not an absence: the fade of 1000 has to give way to 0.
         T.StoreDword("Fade", 0); T.StoreDword("Shuffle", 0);
       }, 7, 0, 1, 0, {0, 0}},
      {"Fade as text is ignored", [](UserSettingsTest& T) { T.StoreString("Fade", "slow"); T.StoreDword("Shuffle", 1); },
       7, 0, 1, 0, {1000, 1}},
  };
  for (const auto& C : Cases) {
    // Otherwise the values of the case before would still be there and be read as this one's.
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title).c_str());
    C.Store(*this);
    TPackageHeader H = Header;
    TPackageExtension E = Extension;
    LoadUserSettings(H, E);
    EXPECT_EQ(E, C.Extension) << C.Name;
    EXPECT_EQ(H.Seconds, C.Seconds) << C.Name;
    EXPECT_EQ(H.Stretch, C.Stretch) << C.Name;
    EXPECT_EQ(H.Loop, C.Loop) << C.Name;
    EXPECT_EQ(H.Mute, C.Mute) << C.Name;
  }
}

// The show's values overlay the package's one by one; a number out of range or of another type
// leaves the package's.
TEST_F(UserSettingsTest, ShowValuesOverlayThePackage) {
  // Motion and Transition are given values of their own, so that a loader falling back to defaults
  // would be told from one that keeps the package's. The caption texts are not among the stored
  // values and must come through unchanged.
  TPackageExtension Package{1000, 0};
  Package.Motion = TMotion::Gentle;
  Package.Transition = TTransition::Wipe;
  Package.CaptionTexts = {"a", ""};
  // Lets a case state just what differs from the package; the rest of the expected record is a
  // copy of it.
  const auto With = [&](auto Change) {
    TPackageExtension E = Package;
    Change(E);
    return E;
  };
  struct Case {
    const char* Name;
    std::function<void(UserSettingsTest&)> Store;
    TPackageExtension Expected;
  } Cases[] = {
      {"none stored", [](UserSettingsTest&) {}, Package},
      {"every value", [](UserSettingsTest& T) {
         T.StoreDword("Motion", 2); T.StoreDword("Transition", 1); T.StoreDword("TransitionSide", 3);
         T.StoreDword("Captions", 3); T.StoreDword("CaptionPlace", 3);
       }, With([](TPackageExtension& E) {
         E.Motion = TMotion::Lively, E.Transition = TTransition::Push, E.TransitionSide = TSide::Bottom;
         E.Captions = TCaptionSource::Date, E.CaptionPlace = TCaptionPlace::Top;
       })},
      {"motion off", [](UserSettingsTest& T) { T.StoreDword("Motion", 0); },
       With([](TPackageExtension& E) { E.Motion = TMotion::Off; })},
      {"out of range", [](UserSettingsTest& T) {
         // Numbers past the end of their ranges, and 0xFFFFFFFF, which is -1 when taken as signed
         // and would slip through a check of the upper end alone.
         T.StoreDword("Motion", 3); T.StoreDword("Transition", 6); T.StoreDword("TransitionSide", 0xFFFFFFFF);
         T.StoreDword("Captions", 4); T.StoreDword("CaptionPlace", 4);
       }, Package},
      {"as text", [](UserSettingsTest& T) { T.StoreString("Transition", "push"); }, Package},
  };
  for (const auto& C : Cases) {
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title).c_str());
    C.Store(*this);
    TPackageHeader H = Header;
    TPackageExtension E = Package;
    LoadUserSettings(H, E);
    EXPECT_EQ(E, C.Expected) << C.Name;
  }
}

TEST_F(UserSettingsTest, SavingCreatesTheKeyWithSixDwords) {
  StoreString("Seconds", "fast");  // a wrong type is replaced by a proper value
  StoreString("Fade", "slow");
  // The empty record has no title, so the key is named after the header's. The settings are in the
  // order Seconds, Stretch, Loop, Mute, Fade, Shuffle.
  SaveUserSettings(Header, TPackageExtension{}, TUserSettings{60, 1, false, true, 4750, true});
  DWORD V = 0;
  ASSERT_TRUE(Stored("Seconds", V));
  EXPECT_EQ(V, 60u);
  ASSERT_TRUE(Stored("Stretch", V));
  EXPECT_EQ(V, 1u);
  ASSERT_TRUE(Stored("Loop", V));
  EXPECT_EQ(V, 0u);
  ASSERT_TRUE(Stored("Mute", V));
  EXPECT_EQ(V, 1u);
  ASSERT_TRUE(Stored("Fade", V));
  EXPECT_EQ(V, 4750u);
  ASSERT_TRUE(Stored("Shuffle", V));
  EXPECT_EQ(V, 1u);
  // And they come back.
  TPackageHeader H = Header;
  // The starting values, 7, 0, 1, 0 in the header and 1000, 0 here, differ from the saved ones in
  // all six places, so a value that was not read back would show.
  TPackageExtension E = Extension;
  LoadUserSettings(H, E);
  EXPECT_EQ(E, (TPackageExtension{4750, 1}));
  EXPECT_EQ(H.Seconds, 60);
  EXPECT_EQ(H.Stretch, 1);
  EXPECT_EQ(H.Loop, 0);
  EXPECT_EQ(H.Mute, 1);
}

TEST_F(UserSettingsTest, TitlesKeepSeparateKeysAndABackslashGoesDeeper) {
  TPackageHeader Deeper = Header;
  // The backslash separates registry keys, so this title names a key below the one of Title.
  // TearDown removes the branch and this key with it.
  SetFieldText(Deeper.Title, Title + "\\Sub");
  SaveUserSettings(Deeper, TPackageExtension{}, TUserSettings{3, 0, true, false});
  DWORD V = 0;
  // The parent key exists by now, as the way to Sub, so false here means that it has no such
  // value.
  EXPECT_FALSE(Stored("Seconds", V));  // the parent key holds no values of its own
  HKEY Sub = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title + "\\Sub").c_str(), 0, KEY_READ, &Sub),
            ERROR_SUCCESS);
  RegCloseKey(Sub);
}

// The settings key of a title Windows-1252 holds is that title, as the header gives it; a title in
// another script names its key in Unicode.
TEST_F(UserSettingsTest, KeysOfTitlesInAnyScript) {
  const std::string Serial = std::to_string(GetCurrentProcessId());
  struct TCase {
    // The header has a question mark for each letter Windows-1252 lacks, and the record holds the
    // title in UTF-8. An empty record title leaves the header's to name the key.
    std::string HeaderTitle, RecordTitle;
    std::wstring Key;
  } Cases[] = {
      {"K\xF6ln " + Serial, "", L"K\u00f6ln " + std::wstring(Serial.begin(), Serial.end())},
      {"???? " + Serial, "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE " + Serial,
       L"\u0424\u043e\u0442\u043e " + std::wstring(Serial.begin(), Serial.end())},
      {"?? ? " + Serial, "\xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x8F\x96 " + Serial,
       L"\u5199\u771f \U0001F3D6 " + std::wstring(Serial.begin(), Serial.end())},
  };
  for (const TCase& C : Cases) {
    const std::wstring Path = L"Software\\Veltoramix\\" + C.Key;
    // These keys lie outside the fixture's own, so they are removed here, before and after use.
    RegDeleteTreeW(HKEY_CURRENT_USER, Path.c_str());
    TPackageHeader H = Header;
    SetFieldText(H.Title, C.HeaderTitle);
    TPackageExtension E = Extension;
    E.Title = C.RecordTitle;
    SaveUserSettings(H, E, TUserSettings{9, 1, true, false, 500, false});
    HKEY K = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Path.c_str(), 0, KEY_READ, &K), ERROR_SUCCESS) << C.RecordTitle;
    DWORD Value = 0, Type = 0, Size = sizeof Value;
    EXPECT_EQ(RegQueryValueExW(K, L"Seconds", nullptr, &Type, reinterpret_cast<BYTE*>(&Value), &Size), ERROR_SUCCESS);
    EXPECT_EQ(Value, 9u);
    RegCloseKey(K);
    TPackageHeader Loaded = H;
    // Set to zero so that the 9 can come only from the registry, which shows that loading finds
    // the same key as saving.
    Loaded.Seconds = 0;
    LoadUserSettings(Loaded, E);
    EXPECT_EQ(Loaded.Seconds, 9) << C.RecordTitle;
    RegDeleteTreeW(HKEY_CURRENT_USER, Path.c_str());
  }
}
