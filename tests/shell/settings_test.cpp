/*
 * Tests the settings layer of the shell. IpAddress reads dotted text number by number, the way
 * strtoul does, and formats the most significant byte first. WindowLayout packs sixteen-bit slots
 * into a 42-byte record. SettingsStore loads AppSettings from a temporary registry backed by hive
 * files and picks its key path from a brand file in the current directory. It prefers an older
 * location under the current-config hive, lets command-line arguments replace the address and
 * password, reports problems through a callback, and writes back at save. A store must load before
 * it saves, because the save uses the key path and state that the load found.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include <cstring>
#include <string>
#include <vector>

#include "link/password_scrambler.h"
#include "shell/app_settings.h"
#include "shell/ip_address.h"
#include "shell/settings_store.h"
#include "shell/window_layout.h"
#include "support/temp_registry.h"

namespace linnet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::ReadFileBytes;
using testsupport::ScopedCurrentDirectory;
using testsupport::TempDirectory;
using testsupport::TempRegistry;

// Short names for the three hives the tests touch, matching the usual registry abbreviations.
constexpr auto HKLM = RegistryHive::LocalMachine;
constexpr auto HKCU = RegistryHive::CurrentUser;
constexpr auto HKCC = RegistryHive::CurrentConfig;
// No distribution file or value: the Velmora root.
constexpr const char* kKeyPath = "Software\\Velmora\\VX900\\Linnet";

// ---- IpAddress ---------------------------------------------------------------

TEST(IpAddress, ParsesLikeStrtoulPerNumber) {
  struct Case {
    const char* text;
    uint32_t value;
    bool valid;
  };
  // Each case traces strtoul per number. "012" is octal, so 10. " 1.+2. 3.4" accepts spaces and a
  // sign. "-1" wraps to a huge value and is rejected. "1.2.3" fails because the third number must
  // be followed by a dot. An invalid result always carries value 0.
  const Case cases[] = {
      {"192.168.42.1", 0xC0A82A01, true},
      {"10.0.0.300", 0, false},  // a number above 255
      {"0x0A.0.0.1", 0x0A000001, true},
      {"10.0.0.1xyz", 0x0A000001, true},  // trailing text ignored
      {"...", 0, true},                   // no digits read as 0
      {"012.0.0.1", 0x0A000001, true},    // octal
      {" 1.+2. 3.4", 0x01020304, true},   // white space and a sign
      {"255.255.255.255", 0xFFFFFFFF, true},
      {"-1.2.3.4", 0, false},  // wraps far above 255
      {"256.1.1.1", 0, false},
      {"99999999999999999999.1.1.1", 0, false},
      {"1.2.3", 0, false},  // "." missing after the third number
      {"1,2.3.4", 0, false},
      {"0x.1.2.3", 0, false},  // "0x" without digits reads 0 and stops before "x"
      {"", 0, false},
  };
  // Both value and validity are checked, and the streamed text names the failing input in the
  // report.
  for (const auto& c : cases) {
    IpAddress address = IpAddress::parse(c.text);
    EXPECT_EQ(address.value, c.value) << c.text;
    EXPECT_EQ(address.valid, c.valid) << c.text;
  }
}

// 0xC0A82A01 splits into the bytes 0xC0, 0xA8, 0x2A and 0x01, printed as 192.168.42.1. A
// default-constructed address is invalid, while an explicit 0 is valid, so validity is stored
// apart from the number.
TEST(IpAddress, FormatsMostSignificantByteFirst) {
  EXPECT_EQ(IpAddress(0xC0A82A01).format(), "192.168.42.1");
  EXPECT_EQ(IpAddress(0).format(), "0.0.0.0");
  EXPECT_EQ(IpAddress(0xFFFFFFFF).format(), "255.255.255.255");
  EXPECT_TRUE(IpAddress(0).valid);
  EXPECT_FALSE(IpAddress().valid);
}

// ---- WindowLayout -------------------------------------------------------------

TEST(WindowLayout, DefaultBytesAreFixed) {
  // The record is checked both ways. Default must produce these exact bytes, and FromBytes must
  // rebuild an equal layout from them. The accessor checks below then tie each named field to its
  // place.
  const WindowLayout::Bytes expected = {
      0x0A, 0x00, 0x0A, 0x00, 0x7C, 0x01, 0x58, 0x02, 0x64, 0x00, 0x01, 0x00, 0x64, 0x00,
      0x01, 0x00, 0x3C, 0x00, 0x6E, 0x00, 0x6E, 0x00, 0x6E, 0x00, 0x28, 0x00, 0x50, 0x00,
      0x32, 0x00, 0xAA, 0x00, 0x6E, 0x00, 0x6E, 0x00, 0x6E, 0x00, 0x32, 0x00, 0x78, 0x00};
  WindowLayout layout = WindowLayout::Default();
  EXPECT_EQ(layout.GetBytes(), expected);
  EXPECT_EQ(WindowLayout::FromBytes(expected), layout);
  EXPECT_EQ(layout.Top(), 10);
  EXPECT_EQ(layout.Left(), 10);
  EXPECT_EQ(layout.Height(), 380);
  EXPECT_EQ(layout.Width(), 600);
  EXPECT_EQ(layout.MenuBandWidth(), 100);
  EXPECT_TRUE(layout.MenuBandBreak());
  EXPECT_EQ(layout.ToolBandWidth(), 100);
  EXPECT_TRUE(layout.ToolBandBreak());
  // Active column index 6 and missed column index 4 are in range, so the layout holds at least
  // seven active and five missed column widths.
  EXPECT_EQ(layout.ActiveColumnWidth(0), 60);
  EXPECT_EQ(layout.ActiveColumnWidth(6), 50);
  EXPECT_EQ(layout.MissedColumnWidth(0), 170);
  EXPECT_EQ(layout.MissedColumnWidth(4), 50);
  EXPECT_EQ(layout.MissedPanelHeight(), 120);
}

// Setters keep only the low 16 bits and getters read them back unsigned. -5 is stored as 0xFFFB
// and returns 65531. 70000 returns 70000 - 65536 = 4464.
TEST(WindowLayout, KeepsSixteenBitsAndOnlyTheLowByteOfBreaks) {
  WindowLayout layout = WindowLayout::Default();
  layout.SetTop(-5);
  layout.SetLeft(70000);
  EXPECT_EQ(layout.Top(), 65531);  // a negative position comes back as 32768 or more
  EXPECT_EQ(layout.Left(), 70000 - 65536);
  // The break flags look only at the slot's low byte: 0x0100 reads as no break. Setting the break
  // sets the low byte to 1 and keeps the high byte, giving 0x0101. Clearing the tool band break
  // zeroes slot 7 whole.
  layout.SetSlot(5, 0x0100);  // high byte set, low byte 0
  EXPECT_FALSE(layout.MenuBandBreak());
  layout.SetMenuBandBreak(true);
  EXPECT_EQ(layout.Slot(5), 0x0101);
  layout.SetToolBandBreak(false);
  EXPECT_EQ(layout.Slot(7), 0);
  layout.SetActiveColumnWidth(3, 123);
  layout.SetMissedColumnWidth(2, 77);
  layout.SetMissedPanelHeight(200);
  // Each slot is two bytes, low byte first, so 0xFFFB appears as FB then FF. Active column 3 lands
  // in byte 22 (slot 11), missed column 2 in byte 34 (slot 17), and the panel height in byte 40
  // (slot 20).
  WindowLayout::Bytes bytes = layout.GetBytes();
  EXPECT_EQ(bytes[0], 0xFB);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[22], 123);
  EXPECT_EQ(bytes[34], 77);
  EXPECT_EQ(bytes[40], 200);
  EXPECT_EQ(WindowLayout::FromBytes(bytes), layout);
}

// The cases show that a layout fits when top is between 1 and the desktop height and left is
// between 1 and the desktop width, both ends included. -5 fails because it reads back as 65531.
TEST(LayoutFits, NeedsTopAndLeftInsideTheDesktop) {
  struct Case {
    int top, left;
    bool fits;
  };
  const Case cases[] = {
      {10, 10, true},    {0, 10, false},    {10, 0, false},  {768, 1024, true},
      {769, 10, false},  {10, 1025, false}, {-5, 10, false},  // reads back as 65531
      {767, 1023, true},
  };
  for (const auto& c : cases) {
    WindowLayout layout = WindowLayout::Default();
    layout.SetTop(c.top);
    layout.SetLeft(c.left);
    // The huge size shows that width and height are not part of the check; only the top-left
    // corner must land on screen.
    layout.SetWidth(5000);  // size plays no part
    layout.SetHeight(5000);
    // The argument order is width then height, so left is compared with 1024 and top with 768.
    EXPECT_EQ(SettingsStore::layoutFits(layout, 1024, 768), c.fits) << c.top << "," << c.left;
  }
}

// ---- the settings store -------------------------------------------------------

std::string Scrambled(const std::string& plain) {
  // ScramblePassword works in place on a NUL-terminated buffer, so the text is copied and
  // terminated first. The returned string stops at the first NUL.
  std::vector<char> copy(plain.begin(), plain.end());
  copy.push_back('\0');
  ScramblePassword(copy.data());
  return copy.data();
}

// Every field differs from the defaults, so a reset or a round trip shows up in an equality check
// on any field.
AppSettings CustomSettings() {
  AppSettings settings;
  settings.systemAddress = 0x0A000102;
  settings.SetPassword("s3cret");
  settings.broadcastMask = 0xFFFFFF00;
  settings.showRasCalls = false;
  settings.showMissedCalls = false;
  settings.layout.SetTop(55);
  settings.layout.SetActiveColumnWidth(2, 99);
  settings.layout.SetMissedPanelHeight(300);
  return settings;
}

// Each test gets an empty current directory and its own registry. workDir_ is declared before
// cwd_, so the directory exists before it becomes current. It is also torn down only after the old
// directory is restored.
class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest() : cwd_(workDir_.Path()) {}

  // The message callback appends to messages, which lets tests assert on exactly which problems
  // were reported and how many.
  SettingsStore Store(std::vector<std::string> arguments = {}) {
    return SettingsStore(GetRegistry(), std::move(arguments),
                         [this](const std::string& text) { messages.push_back(text); });
  }
  Registry& GetRegistry() { return temp.GetRegistry(); }

  // Writes values into a key, creating it.
  void StoreValues(RegistryHive hive, const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& values) {
    // The true argument creates the key if needed. A failed ASSERT here returns only from this
    // helper, not from the test.
    auto key = GetRegistry().OpenKey(hive, path, true);
    ASSERT_TRUE(key);
    for (const auto& [name, value] : values) key->WriteString(name, value);
  }

  // A missing key gives "<no key>", which differs from the empty string returned for a missing
  // value, so tests can tell the two apart.
  std::string Stored(RegistryHive hive, const std::string& path, const std::string& name) {
    auto key = GetRegistry().OpenKeyReadOnly(hive, path);
    return key ? key->ReadString(name) : "<no key>";
  }

  TempDirectory workDir_;  // an empty current directory: no dstrbtn.if
  ScopedCurrentDirectory cwd_;
  TempRegistry temp;
  std::vector<std::string> messages;
};

// On an empty registry the load overwrites the passed custom settings with defaults. It creates
// the key with no values and marks first run. The save then writes every value, including 42 bytes
// of layout.
TEST_F(SettingsStoreTest, FirstRunCreatesTheKeyEmptyAndFillsItAtExit) {
  SettingsStore settingsStore = Store();
  AppSettings settings = CustomSettings();
  settingsStore.loadSettings(settings);
  EXPECT_EQ(settings, AppSettings::Defaults());
  EXPECT_EQ(settings.systemAddress, 0xC0A82A01u);
  EXPECT_EQ(settings.Password(), "lanterns");
  EXPECT_EQ(settings.broadcastMask, 0xFFFFFFFFu);
  EXPECT_TRUE(settings.showRasCalls && settings.showMissedCalls);
  EXPECT_EQ(settingsStore.settingsKeyPath(), kKeyPath);
  EXPECT_TRUE(settingsStore.firstRun());
  auto key = GetRegistry().OpenKeyReadOnly(HKLM, kKeyPath);
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->ValueExists("ipaddr"));  // created empty

  settingsStore.saveSettings(settings);
  key = GetRegistry().OpenKeyReadOnly(HKLM, kKeyPath);
  EXPECT_EQ(key->ReadString("ipaddr"), "192.168.42.1");
  EXPECT_EQ(key->ReadString("key"), Scrambled("lanterns"));
  EXPECT_EQ(key->ReadString("showhistory"), "y");
  EXPECT_EQ(key->ReadString("showras"), "y");
  EXPECT_EQ(key->ReadString("bcastmask"), "255.255.255.255");
  WindowLayout::Bytes bytes{};
  EXPECT_EQ(key->ReadBinary("rdata", bytes.data(), bytes.size()), 42u);
  EXPECT_EQ(bytes, WindowLayout::Default().GetBytes());
  EXPECT_THAT(messages, ElementsAre());
  // firstRun is set only by a load of the same store that created the key; a store that has not
  // loaded reports false.
  EXPECT_TRUE(Store().firstRun() == false);  // a fresh store has not created anything
}

// When the key already exists, even with no values, the defaults are used and firstRun stays
// false, because the load created nothing.
TEST_F(SettingsStoreTest, AKeyWithoutValuesGivesDefaultsWithoutFirstRun) {
  GetRegistry().CreateKey(HKLM, kKeyPath);
  SettingsStore settingsStore = Store();
  AppSettings settings = CustomSettings();
  settingsStore.loadSettings(settings);
  EXPECT_EQ(settings, AppSettings::Defaults());
  EXPECT_FALSE(settingsStore.firstRun());
}

TEST_F(SettingsStoreTest, EverySettingRoundTrips) {
  GetRegistry().CreateKey(HKLM, kKeyPath);
  const AppSettings saved = CustomSettings();
  AppSettings loaded;
  {
    SettingsStore first = Store();
    first.loadSettings(loaded);
    first.saveSettings(saved);
  }
  Store().loadSettings(loaded);
  EXPECT_EQ(loaded, saved);
  // showMissedCalls is stored under "showhistory", and false is written as "n".
  EXPECT_EQ(Stored(HKLM, kKeyPath, "showhistory"), "n");
  EXPECT_EQ(Stored(HKLM, kKeyPath, "bcastmask"), "255.255.255.0");
}

TEST_F(SettingsStoreTest, StoredTextsAreReadAsWritten) {
  struct Case {
    const char* name;
    const char* text;
    std::function<bool(const AppSettings&)> check;
  };
  // An unparsable address or mask becomes 0, while an empty value keeps the default. Only an exact
  // lowercase "n" turns a flag off: "N", "no" and "y " leave it on. The key is unscrambled on
  // load.
  const std::vector<Case> cases = {
      {"ipaddr", "10.0.0.300", [](auto& s) { return s.systemAddress == 0; }},
      {"ipaddr", "0x0A.0.0.1", [](auto& s) { return s.systemAddress == 0x0A000001; }},
      {"ipaddr", "10.0.0.1xyz", [](auto& s) { return s.systemAddress == 0x0A000001; }},
      {"ipaddr", "...", [](auto& s) { return s.systemAddress == 0; }},
      {"ipaddr", "", [](auto& s) { return s.systemAddress == 0xC0A82A01; }},
      {"bcastmask", "garbage", [](auto& s) { return s.broadcastMask == 0; }},
      {"bcastmask", "", [](auto& s) { return s.broadcastMask == 0xFFFFFFFF; }},
      {"showras", "n", [](auto& s) { return !s.showRasCalls; }},
      {"showras", "N", [](auto& s) { return s.showRasCalls; }},
      {"showras", "Y", [](auto& s) { return s.showRasCalls; }},
      {"showras", "no", [](auto& s) { return s.showRasCalls; }},
      {"showhistory", "n", [](auto& s) { return !s.showMissedCalls; }},
      {"showhistory", "y ", [](auto& s) { return s.showMissedCalls; }},
      {"key", "ppp", [](auto& s) { return s.Password() == "abc"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    // The key is deleted each round so values from the previous case cannot leak into this one.
    GetRegistry().DeleteKey(HKLM, kKeyPath);
    StoreValues(HKLM, kKeyPath, {{c.name, c.text}});
    AppSettings settings;
    Store().loadSettings(settings);
    EXPECT_TRUE(c.check(settings));
  }
  EXPECT_THAT(messages, ElementsAre());
}

TEST_F(SettingsStoreTest, ThePasswordIsStoredScrambled) {
  GetRegistry().CreateKey(HKLM, kKeyPath);
  AppSettings settings;
  settings.SetPassword("abc");
  // A store that never loaded has no key path, so its save writes nothing, neither under the real
  // path nor under an empty one.
  Store().saveSettings(settings);  // the key path comes from a load; this store had none
  EXPECT_EQ(Stored(HKLM, kKeyPath, "key"), "");
  EXPECT_EQ(Stored(HKLM, "", "key"), "");

  SettingsStore settingsStore = Store();
  AppSettings loaded;
  settingsStore.loadSettings(loaded);
  // After a load the same store knows the path, and the save writes the scrambled form, not the
  // plain password.
  settingsStore.saveSettings(settings);
  EXPECT_EQ(Stored(HKLM, kKeyPath, "key"), "ppp");

  // 8-bit passwords keep the scrambled form exactly, bytes >= 128 included.
  const std::string ansi = "p\xE4ss\xFCw\xF6rd\xA7";
  // The 8-bit password's scrambled form is compared with the stored value exactly, showing that no
  // byte is altered by text conversion on the way.
  settings.SetPassword(ansi);
  settingsStore.saveSettings(settings);
  const std::string scrambledAnsi = Scrambled(ansi);
  EXPECT_EQ(Stored(HKLM, kKeyPath, "key"), scrambledAnsi);
  Store().loadSettings(loaded);
  // The expected password is the stored form run through UnscramblePassword, so the check ties
  // loading to that function rather than to the original text.
  std::string expected = scrambledAnsi;
  UnscramblePassword(expected.data());
  EXPECT_EQ(loaded.Password(), expected);
}

TEST_F(SettingsStoreTest, LongPasswordsAreCutTo255) {
  // A 300-character password typed as the second argument is cut to 255, leaving room for the
  // terminator in the record.
  const std::string typed(300, 'q');
  GetRegistry().CreateKey(HKLM, kKeyPath);
  AppSettings settings;
  Store({"10.0.0.1", typed}).loadSettings(settings);
  EXPECT_EQ(settings.Password(), std::string(255, 'q'));

  // A stored form longer than the record is unscrambled whole, then cut.
  const std::string plain(300, 'a');
  // The whole 300-byte scrambled form is unscrambled first and only then cut to 255 characters;
  // the expected value is built in the same order.
  std::string whole = Scrambled(plain);
  StoreValues(HKLM, kKeyPath, {{"key", whole}});
  Store().loadSettings(settings);
  UnscramblePassword(whole.data());
  EXPECT_EQ(settings.Password(), whole.substr(0, 255));
}

TEST_F(SettingsStoreTest, LayoutNeedsAtLeastFortyTwoBytes) {
  const WindowLayout custom = CustomSettings().layout;
  const WindowLayout::Bytes customBytes = custom.GetBytes();
  struct Case {
    size_t length;
    WindowLayout expected;
  };
  // Records shorter than 42 bytes are ignored and the default layout stays. Longer records use
  // only their first 42 bytes.
  const Case cases[] = {
      {10, WindowLayout::Default()},  // too short to define a layout
      {41, WindowLayout::Default()},
      {42, custom},
      {100, custom},  // only the first 42 bytes count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // The padding byte 0x7E marks anything beyond the copied custom bytes, so a read past byte 42
    // would change the result.
    std::vector<uint8_t> data(c.length, 0x7E);
    std::memcpy(data.data(), customBytes.data(), std::min(c.length, customBytes.size()));
    // Opening with create reuses the key across rounds; each round overwrites rdata.
    auto key = GetRegistry().OpenKey(HKLM, kKeyPath, true);
    key->WriteBinary("rdata", data.data(), data.size());
    AppSettings settings;
    Store().loadSettings(settings);
    EXPECT_EQ(settings.layout, c.expected);
  }
}

TEST_F(SettingsStoreTest, ARegistryErrorStopsTheReadingAndIsShown) {
  StoreValues(HKLM, kKeyPath, {{"ipaddr", "10.9.8.7"}, {"showras", "n"}});
  // 4001 bytes is more than the read buffer holds, so reading rdata fails. The earlier values have
  // already been applied by then.
  std::vector<uint8_t> huge(4001, 1);  // longer than the 4000-byte buffer
  GetRegistry().OpenKey(HKLM, kKeyPath, false)->WriteBinary("rdata", huge.data(), huge.size());
  SettingsStore settingsStore = Store();
  AppSettings settings;
  // Values are read in a fixed order: ipaddr before showras, and showras before rdata. The first
  // failure ends the read with false and one message naming the value.
  EXPECT_FALSE(settingsStore.readSettingsFrom(HKLM, kKeyPath, true, settings));
  EXPECT_EQ(settings.systemAddress, 0x0A090807u);  // read before the error
  EXPECT_FALSE(settings.showRasCalls);
  EXPECT_EQ(settings.layout, WindowLayout::Default());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("rdata"));

  // A value of the wrong type stops the reading at that value.
  messages.clear();
  GetRegistry().DeleteKey(HKLM, kKeyPath);
  auto key = GetRegistry().OpenKey(HKLM, kKeyPath, true);
  key->WriteBinary("ipaddr", "\x01", 1);
  key->WriteString("showras", "n");
  EXPECT_FALSE(settingsStore.readSettingsFrom(HKLM, kKeyPath, true, settings));
  // showRasCalls was false after the first read. Finding it true shows the settings were reset to
  // defaults before reading, and showras was never reached.
  EXPECT_TRUE(settings.showRasCalls);  // never reached
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("ipaddr"));
}

// A hive file that cannot be parsed is reported once on load. The defaults are used and no key is
// created, so firstRun stays false. The failed save is reported again, and the file is left byte
// for byte.
TEST_F(SettingsStoreTest, ADamagedHiveIsReportedAndKept) {
  // The hive folder is made first so the damaged file exists before the registry reads it.
  std::filesystem::create_directories(temp.Directory());
  const std::string damaged = "this is not REGEDIT4\n";
  { std::ofstream(temp.HiveFile(HKLM)) << damaged; }
  SettingsStore settingsStore = Store();
  AppSettings settings = CustomSettings();
  settingsStore.loadSettings(settings);
  EXPECT_EQ(settings, AppSettings::Defaults());
  EXPECT_FALSE(settingsStore.firstRun());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("damaged"));
  settingsStore.saveSettings(CustomSettings());
  EXPECT_EQ(messages.size(), 2u);  // the failed save is reported too
  EXPECT_EQ(ReadFileBytes(temp.HiveFile(HKLM)), damaged);
}

TEST_F(SettingsStoreTest, FailingToCreateTheKeyIsShownAndKeepsFirstRunOff) {
  // A read-only folder makes creating the hive fail. Write permission is restored right after the
  // load so the temporary folder can be removed.
  std::filesystem::create_directories(temp.Directory());
  ::chmod(temp.Directory().c_str(), 0500);
  SettingsStore settingsStore = Store();
  AppSettings settings;
  settingsStore.loadSettings(settings);
  ::chmod(temp.Directory().c_str(), 0700);
  EXPECT_EQ(settings, AppSettings::Defaults());
  EXPECT_FALSE(settingsStore.firstRun());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("Failed to create key"));
}

// A read-only hive file makes the save fail without a message and without changing the file. A key
// deleted after the load is not recreated by the save, and that is silent too.
TEST_F(SettingsStoreTest, NothingIsSavedSilentlyWhenTheKeyCannotBeWritten) {
  StoreValues(HKLM, kKeyPath, {{"ipaddr", "10.0.0.1"}});
  SettingsStore settingsStore = Store();
  AppSettings settings;
  settingsStore.loadSettings(settings);
  const std::string before = ReadFileBytes(temp.HiveFile(HKLM));
  ::chmod(temp.HiveFile(HKLM).c_str(), 0400);
  settingsStore.saveSettings(CustomSettings());
  EXPECT_EQ(ReadFileBytes(temp.HiveFile(HKLM)), before);

  ::chmod(temp.HiveFile(HKLM).c_str(), 0600);
  GetRegistry().DeleteKey(HKLM, kKeyPath);  // removed while running
  settingsStore.saveSettings(CustomSettings());
  EXPECT_FALSE(GetRegistry().KeyExists(HKLM, kKeyPath));
  EXPECT_THAT(messages, ElementsAre());
}

// The first argument replaces the address and is parsed like stored text, so "bogus" gives 0. The
// second replaces the password as typed, and a third is ignored. Other settings still come from
// the registry, and the save leaves the hive file unchanged.
TEST_F(SettingsStoreTest, CommandLineReplacesAddressAndPasswordAndSavesNothing) {
  StoreValues(HKLM, kKeyPath, {{"ipaddr", "10.0.0.1"}, {"key", "ppp"}, {"showras", "n"}});
  const std::string before = ReadFileBytes(temp.HiveFile(HKLM));
  struct Case {
    std::vector<std::string> arguments;
    uint32_t address;
    std::string password;
  };
  const Case cases[] = {
      {{"10.1.2.3"}, 0x0A010203, "abc"},
      {{"10.1.2.3", "ppp"}, 0x0A010203, "ppp"},  // as typed, not unscrambled
      {{"bogus", "two words", "ignored"}, 0, "two words"},
  };
  for (const auto& c : cases) {
    SettingsStore settingsStore = Store(c.arguments);
    AppSettings settings;
    settingsStore.loadSettings(settings);
    EXPECT_EQ(settings.systemAddress, c.address);
    EXPECT_EQ(settings.Password(), c.password);
    EXPECT_FALSE(settings.showRasCalls);  // the rest still comes from the registry
    settingsStore.saveSettings(CustomSettings());
    EXPECT_EQ(ReadFileBytes(temp.HiveFile(HKLM)), before);
  }
}

// With no key, the arguments are not used. The load creates the key as on a first run, and the
// save still writes nothing because arguments were given.
TEST_F(SettingsStoreTest, CommandLineWithoutAKeyIsIgnored) {
  SettingsStore settingsStore = Store({"10.1.2.3", "secret"});
  AppSettings settings;
  settingsStore.loadSettings(settings);
  EXPECT_EQ(settings, AppSettings::Defaults());
  EXPECT_TRUE(settingsStore.firstRun());
  EXPECT_TRUE(GetRegistry().KeyExists(HKLM, kKeyPath));
  settingsStore.saveSettings(settings);
  EXPECT_EQ(Stored(HKLM, kKeyPath, "ipaddr"), "");  // still empty: arguments save nothing
}

// Settings at the older location are used when they can be read, and the load creates no new key.
// The save writes them under the new path and deletes only the older key, leaving its sibling in
// place.
TEST_F(SettingsStoreTest, OlderSettingsAreUsedAndMovedAtExit) {
  StoreValues(HKCC, kOlderSettingsKey, {{"ipaddr", "10.20.30.40"}, {"key", "ppp"}});
  GetRegistry().CreateKey(HKCC, "SOFTWARE\\Marrowgate\\Other");
  SettingsStore settingsStore = Store();
  AppSettings settings;
  settingsStore.loadSettings(settings);
  EXPECT_EQ(settings.systemAddress, 0x0A141E28u);
  EXPECT_EQ(settings.Password(), "abc");
  EXPECT_FALSE(settingsStore.firstRun());
  EXPECT_FALSE(GetRegistry().KeyExists(HKLM, kKeyPath));  // nothing created at load

  settingsStore.saveSettings(settings);
  EXPECT_EQ(Stored(HKLM, kKeyPath, "ipaddr"), "10.20.30.40");
  EXPECT_EQ(Stored(HKLM, kKeyPath, "key"), "ppp");
  EXPECT_FALSE(GetRegistry().KeyExists(HKCC, kOlderSettingsKey));
  EXPECT_TRUE(GetRegistry().KeyExists(HKCC, "SOFTWARE\\Marrowgate\\Other"));

  // The next run finds them at the new place.
  AppSettings next;
  Store().loadSettings(next);
  EXPECT_EQ(next.systemAddress, 0x0A141E28u);
  EXPECT_THAT(messages, ElementsAre());
}

// When the run saves nothing because of arguments, the older key stays and the new key is never
// created.
TEST_F(SettingsStoreTest, OlderSettingsStayWhenTheRunSavesNothing) {
  StoreValues(HKCC, kOlderSettingsKey, {{"ipaddr", "10.20.30.40"}});
  SettingsStore settingsStore = Store({"10.1.2.3"});
  AppSettings settings;
  settingsStore.loadSettings(settings);
  EXPECT_EQ(settings.systemAddress, 0x0A010203u);
  settingsStore.saveSettings(settings);
  EXPECT_TRUE(GetRegistry().KeyExists(HKCC, kOlderSettingsKey));
  EXPECT_FALSE(GetRegistry().KeyExists(HKLM, kKeyPath));
}

// An older key that cannot be read is reported once. The load falls back to the new key, and the
// save leaves the older key untouched.
TEST_F(SettingsStoreTest, UnreadableOlderSettingsAreKeptAndTheNewKeyUsed) {
  auto older = GetRegistry().OpenKey(HKCC, kOlderSettingsKey, true);
  older->WriteBinary("ipaddr", "\x01", 1);  // wrong type
  StoreValues(HKLM, kKeyPath, {{"ipaddr", "10.0.0.9"}});
  SettingsStore settingsStore = Store();
  AppSettings settings;
  settingsStore.loadSettings(settings);
  EXPECT_EQ(settings.systemAddress, 0x0A000009u);
  EXPECT_EQ(messages.size(), 1u);
  settingsStore.saveSettings(settings);
  EXPECT_TRUE(GetRegistry().KeyExists(HKCC, kOlderSettingsKey));
}

TEST_F(SettingsStoreTest, TheKeyPathFollowsTheBrand) {
  // A brand file in the current directory changes the key path to a different vendor root, and the
  // load creates the key there.
  workDir_.WriteFile("dstrbtn.if", "TD");
  SettingsStore settingsStore = Store();
  AppSettings settings;
  settingsStore.loadSettings(settings);
  EXPECT_EQ(settingsStore.settingsKeyPath(), "Software\\Tandry Flux\\Linnet");
  EXPECT_TRUE(GetRegistry().KeyExists(HKLM, "Software\\Tandry Flux\\Linnet"));
}

// registerRestart writes the quoted program path under RunOnce in the current-user hive on every
// call, even after the key was deleted. If the hive is read-only it returns false without
// reporting anything.
TEST_F(SettingsStoreTest, TheRestartEntryIsWrittenEveryTime) {
  SettingsStore settingsStore = Store();
  const char* runOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  EXPECT_TRUE(settingsStore.registerRestart("/opt/linnet/bin/linnet"));
  EXPECT_EQ(Stored(HKCU, runOnce, "MyApp"), "\"/opt/linnet/bin/linnet\"");
  GetRegistry().DeleteKey(HKCU, runOnce);
  EXPECT_TRUE(settingsStore.registerRestart("/usr/bin/linnet"));
  EXPECT_EQ(Stored(HKCU, runOnce, "MyApp"), "\"/usr/bin/linnet\"");

  ::chmod(temp.HiveFile(HKCU).c_str(), 0400);
  EXPECT_FALSE(settingsStore.registerRestart("/usr/bin/linnet"));
  EXPECT_THAT(messages, ElementsAre());
}

TEST_F(SettingsStoreTest, ALoadReadsEachHiveOnceAndASaveWritesOnce) {
  StoreValues(HKLM, kKeyPath, {{"ipaddr", "10.0.0.1"}});
  int saves = 0;
  // The hook runs once each time a hive file reaches its final rename, so it counts completed
  // writes.
  GetRegistry().SetBeforeRenameHook([&saves] { ++saves; });
  SettingsStore settingsStore = Store();
  AppSettings settings;
  size_t reads = GetRegistry().FileReads();
  settingsStore.loadSettings(settings);  // the brand, the older location, the key
  // Looking up the older location and the key reads only two hive files, each once.
  EXPECT_EQ(GetRegistry().FileReads() - reads, 2u);
  EXPECT_EQ(settings.systemAddress, 0x0A000001u);

  reads = GetRegistry().FileReads();
  settingsStore.saveSettings(CustomSettings());
  // A save writes the machine hive once and reads one file.
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(GetRegistry().FileReads() - reads, 1u);
  AppSettings loaded;
  Store().loadSettings(loaded);
  EXPECT_EQ(loaded, CustomSettings());

  // Moving older settings: one save of the new key, one of the older hive.
  StoreValues(HKCC, kOlderSettingsKey, {{"ipaddr", "10.20.30.40"}});
  SettingsStore moving = Store();
  moving.loadSettings(settings);
  saves = 0;
  moving.saveSettings(settings);
  EXPECT_EQ(saves, 2);
  EXPECT_FALSE(GetRegistry().KeyExists(HKCC, kOlderSettingsKey));
  EXPECT_EQ(Stored(HKLM, kKeyPath, "ipaddr"), "10.20.30.40");
  EXPECT_THAT(messages, ElementsAre());
}

// ReadStoredSettings follows the same lookup as a load but never writes. With nothing stored it
// returns false, resets to defaults, leaves firstRun off and creates no folder.
TEST_F(SettingsStoreTest, TheReadOnlyLoadFollowsTheSameRuleAndChangesNothing) {
  // Nothing stored: defaults, and not even the folder is made.
  SettingsStore reader = Store();
  AppSettings settings = CustomSettings();
  EXPECT_FALSE(reader.ReadStoredSettings(settings));
  EXPECT_EQ(settings, AppSettings::Defaults());
  EXPECT_FALSE(reader.firstRun());
  EXPECT_FALSE(std::filesystem::exists(temp.Directory()));

  StoreValues(HKLM, kKeyPath, {{"ipaddr", "10.0.0.9"}, {"showras", "n"}});
  EXPECT_TRUE(Store().ReadStoredSettings(settings));
  EXPECT_EQ(settings.systemAddress, 0x0A000009u);
  EXPECT_FALSE(settings.showRasCalls);

  // Older settings win while they can be read, and stay where they are.
  StoreValues(HKCC, kOlderSettingsKey, {{"ipaddr", "10.20.30.40"}});
  const std::string machine = ReadFileBytes(temp.HiveFile(HKLM));
  // Readable older settings win over the new key, as in a load.
  EXPECT_TRUE(Store().ReadStoredSettings(settings));
  EXPECT_EQ(settings.systemAddress, 0x0A141E28u);
  GetRegistry().OpenKey(HKCC, kOlderSettingsKey, false)->WriteBinary("ipaddr", "\x01", 1);
  const std::string unreadable = ReadFileBytes(temp.HiveFile(HKCC));
  // Once the older key is unreadable, the read reports it and falls back to the new key. It still
  // returns true and leaves both hive files exactly as they were.
  EXPECT_TRUE(Store().ReadStoredSettings(settings));
  EXPECT_EQ(settings.systemAddress, 0x0A000009u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("ipaddr"));
  EXPECT_EQ(ReadFileBytes(temp.HiveFile(HKLM)), machine);
  EXPECT_EQ(ReadFileBytes(temp.HiveFile(HKCC)), unreadable);

  // The brand picks the key as for the window.
  workDir_.WriteFile("dstrbtn.if", "TD");
  SettingsStore branded = Store();
  // With the brand file present, the branded path is chosen but not created, so nothing is found
  // and the result is false.
  EXPECT_FALSE(branded.ReadStoredSettings(settings));
  EXPECT_EQ(branded.settingsKeyPath(), "Software\\Tandry Flux\\Linnet");
  EXPECT_FALSE(GetRegistry().KeyExists(HKLM, "Software\\Tandry Flux\\Linnet"));
}

// SetPassword keeps at most 255 characters and keeps the record terminated at index 255. Text with
// an embedded NUL is cut at that NUL, so "ab\0cd" reads back as "ab".
TEST(AppSettings, SetPasswordKeepsTheRecordTerminated) {
  AppSettings settings;
  settings.SetPassword(std::string(400, 'x'));
  EXPECT_EQ(settings.Password().size(), 255u);
  EXPECT_EQ(settings.systemPassword[255], '\0');
  settings.SetPassword(std::string("ab\0cd", 5));
  EXPECT_EQ(settings.Password(), "ab");
}

}  // namespace
}  // namespace linnet
