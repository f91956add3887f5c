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

class AboutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Saved = PackageHeader;
    SetFieldText(PackageHeader.Title, "Holiday");
    SetFieldText(PackageHeader.Description, "Pictures of the summer");
  }
  void TearDown() override {
    Window.reset();
    PackageHeader = Saved;
  }
  TAboutWindow& Build() {
    Window.reset(Application->CreateForm<TAboutWindow>());
    return *Window;
  }
  TPackageHeader Saved;
  TRecordingSystemCalls Calls;
  TInstalledSystemCalls Installed{&Calls};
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
  W.Label3Click(W.Label3);
  ASSERT_FALSE(Calls.Calls.empty());
  EXPECT_EQ(Calls.Calls.back(), std::string("ShellExecuteA(AboutWindow,,") + BuilderWebsite + ",,,1)");
}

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
    Title = "SettingsTest " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Serial);
    SetFieldText(Header.Title, Title);
    Header.Seconds = 7;
    Header.Stretch = 0;
    Header.Loop = 1;
    Header.Mute = 0;
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title).c_str());
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title).c_str()); }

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
    RegSetValueExA(K, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value), DWORD(strlen(Value) + 1));
    RegCloseKey(K);
  }
  bool Stored(const char* Name, DWORD& Value) {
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
  struct Case {
    const char* Name;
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
         T.StoreString("Seconds", "fast"); T.StoreDword("Loop", 0);
       }, 7, 0, 0, 0},
      {"Fade and Shuffle", [](UserSettingsTest& T) { T.StoreDword("Fade", 2250); T.StoreDword("Shuffle", 3); },
       7, 0, 1, 0, {2250, 1}},
      {"Fade 0 cuts, Shuffle 0 is in order", [](UserSettingsTest& T) {
         T.StoreDword("Fade", 0); T.StoreDword("Shuffle", 0);
       }, 7, 0, 1, 0, {0, 0}},
      {"Fade as text is ignored", [](UserSettingsTest& T) { T.StoreString("Fade", "slow"); T.StoreDword("Shuffle", 1); },
       7, 0, 1, 0, {1000, 1}},
  };
  for (const auto& C : Cases) {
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
  TPackageExtension Package{1000, 0};
  Package.Motion = TMotion::Gentle;
  Package.Transition = TTransition::Wipe;
  Package.CaptionTexts = {"a", ""};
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
  SaveUserSettings(Header, TUserSettings{60, 1, false, true, 4750, true});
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
  SetFieldText(Deeper.Title, Title + "\\Sub");
  SaveUserSettings(Deeper, TUserSettings{3, 0, true, false});
  DWORD V = 0;
  EXPECT_FALSE(Stored("Seconds", V));  // the parent key holds no values of its own
  HKEY Sub = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title + "\\Sub").c_str(), 0, KEY_READ, &Sub),
            ERROR_SUCCESS);
  RegCloseKey(Sub);
}
