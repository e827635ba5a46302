#include "shell/preferences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "shell/app_settings.h"
#include "shell/settings_store.h"
#include "support/temp_registry.h"

namespace linnet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::ReadFileBytes;
using testsupport::ScopedCurrentDirectory;
using testsupport::TempDirectory;
using testsupport::TempRegistry;

constexpr auto HKLM = RegistryHive::LocalMachine;
// No distribution file or value: the Velmora root.
constexpr const char* kProgramKey = "Software\\Velmora\\VX900\\Linnet";
constexpr const char* kPreferencesKey = "Software\\Velmora\\VX900\\Linnet\\Preferences";

// Every setting away from its default.
Preferences ChangedPreferences() {
  Preferences preferences;
  preferences.notifications.incomingCalls = false;
  preferences.notifications.missedCalls = false;
  preferences.notifications.connection = false;
  preferences.notifications.myExtensions = {"201", "202", "*9"};
  preferences.notifications.quiet = true;
  preferences.notifications.lostAfterSeconds = 45;
  preferences.tray = {false, true, true};
  preferences.startAtLogin = true;
  preferences.journal.retentionDays = 30;
  preferences.journal.restoreMissedDays = 0;
  preferences.journal.location = "postgresql://desk@office.example/linnet";
  preferences.phonebook.contactFiles = {"/home/anna/contacts.vcf", "/srv/office/phone list.csv"};
  preferences.phonebook.region = "DE";
  preferences.phonebook.outsidePrefix = "0";
  preferences.phonebook.showContactColumn = true;
  preferences.phonebook.contactColumnWidth = 222;
  preferences.phonebook.ownEntries = {{"902079460871", "Anna Berg", "Harbour Marine"},
                                      {"201", "Reception", ""},
                                      {"0301234", "Jürgen Groß", "Müller & Söhne \"Nord\""}};
  return preferences;
}

class PreferencesTest : public ::testing::Test {
 protected:
  PreferencesTest() : cwd_(workDir_.Path()) {}

  Autostart GetAutostart() const {
    return Autostart(autostartDir_.Path() / "autostart", {autostartDir_.Path() / "system"},
                     "/usr/bin/linnet");
  }
  PreferencesStore Store() { return PreferencesStore(temp_.GetRegistry(), GetAutostart()); }
  Registry& GetRegistry() { return temp_.GetRegistry(); }

  void StoreValue(const std::string& name, const std::string& text,
                  const std::string& path = kPreferencesKey) {
    ASSERT_TRUE(GetRegistry().WriteValues(HKLM, path, {RegistryValue::String(name, text)}, true));
  }

  // The lines of one key's section in the settings file, header included.
  std::string Section(const std::string& path) const {
    const std::string text = ReadFileBytes(temp_.HiveFile(HKLM));
    const std::string header = "[HKEY_LOCAL_MACHINE\\" + path + "]\n";
    const size_t start = text.find(header);
    if (start == std::string::npos) return "<missing>";
    return text.substr(start, text.find("\n\n", start) - start);
  }

  TempDirectory workDir_;  // an empty current directory: no dstrbtn.if
  ScopedCurrentDirectory cwd_;
  TempDirectory autostartDir_;
  TempRegistry temp_;
};

TEST_F(PreferencesTest, NothingStoredGivesTheDefaultsAndCreatesNothing) {
  std::string error = "untouched";
  const Preferences loaded = Store().Load(&error);
  EXPECT_EQ(loaded, Preferences::Defaults());
  EXPECT_EQ(error, "untouched");
  EXPECT_FALSE(std::filesystem::exists(temp_.Directory()));

  const Preferences& defaults = Preferences::Defaults();
  EXPECT_TRUE(defaults.notifications.incomingCalls);
  EXPECT_TRUE(defaults.notifications.missedCalls);
  EXPECT_TRUE(defaults.notifications.connection);
  EXPECT_TRUE(defaults.notifications.myExtensions.empty());
  EXPECT_FALSE(defaults.notifications.quiet);
  EXPECT_EQ(defaults.notifications.lostAfterSeconds, 120);
  EXPECT_TRUE(defaults.tray.showIcon);
  EXPECT_FALSE(defaults.tray.closeToTray);
  EXPECT_FALSE(defaults.tray.startHidden);
  EXPECT_FALSE(defaults.startAtLogin);
  EXPECT_EQ(defaults.journal.retentionDays, 365);
  EXPECT_EQ(defaults.journal.restoreMissedDays, 7);
  EXPECT_EQ(defaults.journal.location, "");
  EXPECT_TRUE(defaults.phonebook.contactFiles.empty());
  EXPECT_EQ(defaults.phonebook.region, "");
  EXPECT_EQ(defaults.phonebook.outsidePrefix, "");
  EXPECT_FALSE(defaults.phonebook.showContactColumn);
  EXPECT_TRUE(defaults.phonebook.ownEntries.empty());
}

TEST_F(PreferencesTest, SaveAndLoadRoundTripInOneWrite) {
  int saves = 0;
  GetRegistry().SetBeforeRenameHook([&saves] { ++saves; });
  const Preferences preferences = ChangedPreferences();
  EXPECT_EQ(Store().Save(preferences), "");
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(Store().Load(), preferences);
  // Another program (a second window, the monitor) reads the same.
  Registry other(temp_.Directory());
  EXPECT_EQ(PreferencesStore(other, GetAutostart()).Load(), preferences);
  EXPECT_EQ(Section(kPreferencesKey),
            "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VX900\\Linnet\\Preferences]\n"
            "\"NotifyIncoming\"=\"n\"\n"
            "\"NotifyMissed\"=\"n\"\n"
            "\"NotifyConnection\"=\"n\"\n"
            "\"MyExtensions\"=\"201, 202, *9\"\n"
            "\"QuietMode\"=\"y\"\n"
            "\"LostAfterSeconds\"=\"45\"\n"
            "\"TrayIcon\"=\"n\"\n"
            "\"CloseToTray\"=\"y\"\n"
            "\"StartHidden\"=\"y\"\n"
            "\"JournalRetentionDays\"=\"30\"\n"
            "\"RestoreMissedDays\"=\"0\"\n"
            "\"JournalLocation\"=\"postgresql://desk@office.example/linnet\"\n"
            "\"Region\"=\"DE\"\n"
            "\"OutsidePrefix\"=\"0\"\n"
            "\"ContactColumn\"=\"y\"\n"
            "\"ContactColumnWidth\"=\"222\"");
  EXPECT_THAT(Section(std::string(kPreferencesKey) + "\\Contact files"),
              HasSubstr("\"File1\"=\"/home/anna/contacts.vcf\"\n"
                        "\"File2\"=\"/srv/office/phone list.csv\""));
  EXPECT_THAT(Section(std::string(kPreferencesKey) + "\\Names"),
              HasSubstr("\"Number1\"=\"902079460871\"\n\"Name1\"=\"Anna Berg\"\n"
                        "\"Company1\"=\"Harbour Marine\"\n"
                        "\"Number2\"=\"201\"\n\"Name2\"=\"Reception\"\n\"Number3\""));

  // Back to the defaults: the lists shrink to nothing.
  EXPECT_EQ(Store().Save(Preferences::Defaults()), "");
  EXPECT_EQ(Store().Load(), Preferences::Defaults());
  EXPECT_EQ(Section(std::string(kPreferencesKey) + "\\Names"),
            "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VX900\\Linnet\\Preferences\\Names]");
}

TEST_F(PreferencesTest, TheProgramsOwnKeyStaysByteForByteTheSame) {
  std::vector<std::string> messages;
  SettingsStore settingsStore(GetRegistry(), {},
                              [&messages](const std::string& text) { messages.push_back(text); });
  AppSettings settings;
  settingsStore.loadSettings(settings);  // first run: creates the key
  settings.systemAddress = 0x0A000102;
  settings.SetPassword("s3cret");
  settings.showRasCalls = false;
  settings.layout.SetTop(55);
  settingsStore.saveSettings(settings);
  const std::string before = Section(kProgramKey);
  ASSERT_THAT(before, HasSubstr("\"rdata\"=hex:37,00,"));

  ASSERT_EQ(Store().Save(ChangedPreferences()), "");
  EXPECT_EQ(Section(kProgramKey), before);  // still exactly its six values

  // A version without preferences loads and saves its six values as ever, and
  // what it saves leaves the preferences as they were.
  AppSettings loaded;
  SettingsStore older(GetRegistry(), {},
                      [&messages](const std::string& text) { messages.push_back(text); });
  older.loadSettings(loaded);
  EXPECT_EQ(loaded, settings);
  EXPECT_FALSE(older.firstRun());
  older.saveSettings(loaded);
  EXPECT_EQ(Section(kProgramKey), before);
  EXPECT_EQ(Store().Load(), ChangedPreferences());
  EXPECT_TRUE(messages.empty());
}

TEST_F(PreferencesTest, BadStoredValuesFallBackToTheirDefaultsOneByOne) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"NotifyIncoming", "Y"},  // "y" and "n" exactly, as the program's own switches
      {"NotifyMissed", "yes"},
      {"NotifyConnection", ""},
      {"QuietMode", "1"},
      {"TrayIcon", "n "},
      {"CloseToTray", "true"},
      {"StartHidden", "on"},
      {"LostAfterSeconds", "0"},
      {"LostAfterSeconds", "-5"},
      {"LostAfterSeconds", "86401"},
      {"LostAfterSeconds", "12x"},
      {"LostAfterSeconds", "99999999999999999999"},
      {"LostAfterSeconds", " 60"},
      {"JournalRetentionDays", "0"},
      {"JournalRetentionDays", "36501"},
      {"RestoreMissedDays", "3651"},
      {"RestoreMissedDays", "+7"},
      {"Region", "UK"},
      {"Region", "GBR"},
      {"OutsidePrefix", "12345"},
      {"OutsidePrefix", "9a"},
      {"ContactColumn", "Y"},
      {"ContactColumnWidth", "9"},
      {"ContactColumnWidth", "4001"},
      {"MyExtensions", "201, 0123456789012345678901234567890123"},  // one too long: all void
      {"JournalLocation", "mysql://office/linnet"},
      {"JournalLocation", "dbname='unterminated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    // A good value beside the bad one is still read.
    const bool hidden = std::string(c.name) == "StartHidden";
    const char* good = hidden ? "CloseToTray" : "StartHidden";
    TempRegistry fresh;
    ASSERT_TRUE(fresh.GetRegistry().WriteValues(
        HKLM, kPreferencesKey,
        {RegistryValue::String(c.name, c.text), RegistryValue::String(good, "y")}, true));
    Preferences expected = Preferences::Defaults();
    (hidden ? expected.tray.closeToTray : expected.tray.startHidden) = true;
    EXPECT_EQ(PreferencesStore(fresh.GetRegistry(), GetAutostart()).Load(), expected);
  }
}

TEST_F(PreferencesTest, GoodEdgeValuesAreTaken) {
  StoreValue("LostAfterSeconds", "86400");
  StoreValue("JournalRetentionDays", "1");
  StoreValue("RestoreMissedDays", "0");  // 0: no missed call is restored
  StoreValue("Region", "fr");
  StoreValue("OutsidePrefix", "");
  StoreValue("ContactColumnWidth", "10");
  StoreValue("MyExtensions", " 201;202  201,,\t203 ");
  const Preferences loaded = Store().Load();
  EXPECT_EQ(loaded.notifications.lostAfterSeconds, 86400);
  EXPECT_EQ(loaded.journal.retentionDays, 1);
  EXPECT_EQ(loaded.journal.restoreMissedDays, 0);
  EXPECT_EQ(loaded.phonebook.region, "FR");
  EXPECT_EQ(loaded.phonebook.outsidePrefix, "");
  EXPECT_EQ(loaded.phonebook.contactColumnWidth, 10);
  EXPECT_THAT(loaded.notifications.myExtensions, ElementsAre("201", "202", "203"));
}

TEST_F(PreferencesTest, AValueOfAnotherTypeCostsOnlyItsOwnSetting) {
  const uint8_t bytes[] = {'n', 0};
  ASSERT_TRUE(
      GetRegistry().WriteValues(HKLM, kPreferencesKey,
                                {RegistryValue::Binary("NotifyIncoming", bytes, sizeof bytes),
                                 RegistryValue::String("NotifyMissed", "n")},
                                true));
  const Preferences loaded = Store().Load();
  EXPECT_TRUE(loaded.notifications.incomingCalls);
  EXPECT_FALSE(loaded.notifications.missedCalls);
}

TEST_F(PreferencesTest, ListsSkipWhatTheyCannotUseAndEndAtAGap) {
  const std::string files = std::string(kPreferencesKey) + "\\Contact files";
  StoreValue("NotifyIncoming", "y");
  StoreValue("File1", "/home/anna/a.vcf", files);
  StoreValue("File2", "relative/b.vcf", files);           // depends on where Linnet starts
  StoreValue("File3", "/home/anna/./x/../a.vcf", files);  // the same file again
  StoreValue("File4", "/home/anna/c.csv", files);
  StoreValue("File6", "/home/anna/after-a-gap.vcf", files);
  const std::string names = std::string(kPreferencesKey) + "\\Names";
  StoreValue("Number1", "201", names);
  StoreValue("Name1", "Reception", names);
  StoreValue("Number2", "202", names);  // no name: nothing to show
  StoreValue("Number3", "201", names);  // the first name of a number wins
  StoreValue("Name3", "Front desk", names);
  StoreValue("Number4", "0301234", names);
  StoreValue("Name4", "Jürgen", names);
  StoreValue("Company4", "Nord", names);
  const Preferences loaded = Store().Load();
  EXPECT_THAT(loaded.phonebook.contactFiles,
              ElementsAre(std::filesystem::path("/home/anna/a.vcf"),
                          std::filesystem::path("/home/anna/c.csv")));
  EXPECT_THAT(loaded.phonebook.ownEntries,
              ElementsAre(phonebook::OwnEntry{"201", "Reception", ""},
                          phonebook::OwnEntry{"0301234", "Jürgen", "Nord"}));
}

TEST_F(PreferencesTest, ANewerVersionsValuesSurviveASave) {
  StoreValue("SomethingLater", "kept");
  ASSERT_EQ(Store().Save(ChangedPreferences()), "");
  EXPECT_EQ(GetRegistry().OpenKeyReadOnly(HKLM, kPreferencesKey)->ReadString("SomethingLater"),
            "kept");
}

TEST_F(PreferencesTest, ADamagedSettingsFileGivesDefaultsAndIsNeverOverwritten) {
  std::filesystem::create_directories(temp_.Directory());
  const std::string damaged = "this is not REGEDIT4\n";
  { std::ofstream(temp_.HiveFile(HKLM), std::ios::binary) << damaged; }
  std::string error;
  EXPECT_EQ(Store().Load(&error), Preferences::Defaults());
  EXPECT_THAT(error, HasSubstr("damaged"));
  const std::string problem = Store().Save(ChangedPreferences());
  EXPECT_THAT(problem, HasSubstr("The preferences cannot be saved"));
  EXPECT_THAT(problem, HasSubstr("damaged"));
  EXPECT_EQ(ReadFileBytes(temp_.HiveFile(HKLM)), damaged);
}

TEST_F(PreferencesTest, AReadOnlySettingsFileSaysSoAndStaysAsItWas) {
  ASSERT_EQ(Store().Save(Preferences::Defaults()), "");
  const std::string before = ReadFileBytes(temp_.HiveFile(HKLM));
  ::chmod(temp_.HiveFile(HKLM).c_str(), 0400);
  Preferences preferences = Preferences::Defaults();
  preferences.tray.closeToTray = true;
  EXPECT_THAT(Store().Save(preferences), HasSubstr("is read-only"));
  EXPECT_EQ(ReadFileBytes(temp_.HiveFile(HKLM)), before);
  ::chmod(temp_.HiveFile(HKLM).c_str(), 0600);
}

TEST_F(PreferencesTest, TheStartAtLoginIsTheAutostartEntry) {
  Preferences preferences = Preferences::Defaults();
  preferences.startAtLogin = true;
  ASSERT_EQ(Store().Save(preferences), "");
  EXPECT_EQ(ReadFileBytes(GetAutostart().UserFile()), GetAutostart().EntryText());
  EXPECT_TRUE(Store().Load().startAtLogin);

  // An entry the user wrote is left alone while the start stays on.
  const std::string own = "[Desktop Entry]\nType=Application\nName=Mine\nExec=linnet-wrapper\n";
  std::ofstream(GetAutostart().UserFile(), std::ios::trunc) << own;
  ASSERT_EQ(Store().Save(preferences), "");
  EXPECT_EQ(ReadFileBytes(GetAutostart().UserFile()), own);

  preferences.startAtLogin = false;
  ASSERT_EQ(Store().Save(preferences), "");
  EXPECT_FALSE(std::filesystem::exists(GetAutostart().UserFile()));
  EXPECT_FALSE(Store().Load().startAtLogin);
}

TEST(TrayPreferences, HideTheWindowOnlyWhileTheIconIsShown) {
  for (const bool icon : {false, true}) {
    for (const bool choice : {false, true}) {
      const TrayPreferences tray{icon, choice, choice};
      EXPECT_EQ(tray.ClosesToTray(), icon && choice);
      EXPECT_EQ(tray.StartsHidden(), icon && choice);
    }
  }
}

TEST(ExtensionList, ParsesWhatUsersType) {
  struct Case {
    const char* text;
    std::vector<std::string> extensions;
    bool error;
  };
  const Case cases[] = {
      {"", {}, false},
      {"201", {"201"}, false},
      {"201, 202", {"201", "202"}, false},
      {"201;202 203\t204\n205", {"201", "202", "203", "204", "205"}, false},
      {" ,201,, 201 ,", {"201"}, false},
      {"*9 #1 Hunt-1", {"*9", "#1", "Hunt-1"}, false},
      {"201 012345678901234567890123456789012", {}, true},  // 33 characters
      {"01234567890123456789012345678901", {"01234567890123456789012345678901"}, false},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ParseExtensionList(c.text, &error), c.extensions) << c.text;
    EXPECT_EQ(!error.empty(), c.error) << c.text;
  }
  EXPECT_EQ(ExtensionListText({"201", "202"}), "201, 202");
  EXPECT_EQ(ExtensionListText({}), "");
}

TEST(NotificationPreferences, MyExtensionsChooseWhichCallsNotify) {
  NotificationPreferences all;
  EXPECT_TRUE(all.NotifiesFor("201"));
  EXPECT_TRUE(all.NotifiesFor(""));
  NotificationPreferences mine;
  mine.myExtensions = {"201", "205"};
  EXPECT_TRUE(mine.NotifiesFor("205"));
  EXPECT_FALSE(mine.NotifiesFor("202"));
  EXPECT_FALSE(mine.NotifiesFor("2010"));
}

TEST(JournalLocation, KeepsTheConnectionWithoutItsPassword) {
  struct Case {
    const char* text;
    const char* stored;
    bool valid;
    bool hadPassword;
  };
  const Case cases[] = {
      {"", "", true, false},
      {"   ", "", true, false},
      {"postgresql://desk@office.example/linnet", "postgresql://desk@office.example/linnet", true,
       false},
      {"postgresql://desk:s3cret@office.example:5433/linnet",
       "postgresql://desk@office.example:5433/linnet", true, true},
      {"postgres://desk:p%40ss@h1:5432,h2:5433/db", "postgres://desk@h1:5432,h2:5433/db", true,
       true},
      {"postgresql://a:b@/db?host=/run/postgresql", "postgresql://a@/db?host=/run/postgresql", true,
       true},
      {"postgresql:///linnet?user=desk&password=x&sslmode=require",
       "postgresql:///linnet?user=desk&sslmode=require", true, true},
      {"postgresql://h/db?password=x", "postgresql://h/db", true, true},
      {"postgresql://", "postgresql://", true, false},
      {" service=office ", "service=office", true, false},
      {"host=db dbname=linnet password=s3cret user=desk", "host=db dbname=linnet user=desk", true,
       true},
      {"password = 'it''s' host=db", "", false, false},  // '' is no escape: unbalanced
      {"password = 'a b\\' c' host=db", "host=db", true, true},
      {"dbname='my db' user=desk", "dbname='my db' user=desk", true, false},
      {"mysql://office/linnet", "", false, false},
      {"just words", "", false, false},
      {"=value", "", false, false},
  };
  for (const Case& c : cases) {
    bool valid = !c.valid;
    bool hadPassword = !c.hadPassword;
    EXPECT_EQ(JournalLocationWithoutPassword(c.text, &valid, &hadPassword), c.stored) << c.text;
    EXPECT_EQ(valid, c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(hadPassword, c.hadPassword) << c.text;
    }
  }
}

TEST_F(PreferencesTest, APasswordIsNeverStored) {
  Preferences preferences = Preferences::Defaults();
  preferences.journal.location = "postgresql://desk:s3cret@office/linnet?password=again";
  ASSERT_EQ(Store().Save(preferences), "");
  EXPECT_EQ(ReadFileBytes(temp_.HiveFile(HKLM)).find("s3cret"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(temp_.HiveFile(HKLM)).find("again"), std::string::npos);
  EXPECT_EQ(Store().Load().journal.location, "postgresql://desk@office/linnet");
  // Nor used when someone wrote one in by hand.
  StoreValue("JournalLocation", "host=office password=s3cret");
  EXPECT_EQ(Store().Load().journal.location, "host=office");
}

TEST(PhonebookPreferences, GiveThePhonebookItsConfiguration) {
  PhonebookPreferences preferences;
  preferences.contactFiles = {"/a.vcf", "/b.csv"};
  preferences.region = "DE";
  preferences.outsidePrefix = "0";
  const phonebook::PhonebookConfig config = preferences.Config();
  EXPECT_EQ(config.files, preferences.contactFiles);
  EXPECT_EQ(config.region, "DE");
  EXPECT_EQ(config.outsidePrefix, "0");
  // No region chosen: the locale's.
  preferences.region.clear();
  EXPECT_EQ(preferences.Config().region, phonebook::DefaultRegion());
}

}  // namespace
}  // namespace linnet
