/*
 * Tests how linnet-monitor reads its command line and settings. ParseMonitorOptions turns
 * arguments into MonitorOptions or an error string. ResolveSettings merges those with settings
 * stored in a per-test registry folder and with the environment's ports. RunMonitor and
 * RunMonitorWith are checked to stop before any login on bad input or a failed socket. The fixture
 * gives each test a virtual host and clock plus output streams, and clock.Elapsed() staying 0 is
 * the sign that nothing was sent.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/monitor_program.h"
#include "monitor/virtual_monitor_host.h"
#include "platform/registry/registry.h"
#include "shell/app_settings.h"
#include "shell/distribution.h"
#include "shell/ip_address.h"
#include "shell/preferences.h"
#include "shell/settings_store.h"
#include "support/temp_registry.h"

namespace linnet::monitor {
namespace {

// The timeout is given in seconds and may have a fraction: 2.5 becomes 2500 ms. The password keeps
// its space because it is a single argument.
TEST(MonitorOptionsTest, ReadsOptionsAndTheTwoPositionalArguments) {
  const ParsedOptions parsed =
      ParseMonitorOptions({"--once", "--format=jsonl", "--tftp-port", "6969", "--event-port=50795",
                           "--timeout=2.5", "--ticks", "127.0.0.1", "secret word"});
  ASSERT_EQ(parsed.error, "");
  const MonitorOptions& o = parsed.options;
  EXPECT_TRUE(o.once);
  EXPECT_TRUE(o.reportTicks);
  EXPECT_EQ(o.format, OutputFormat::Jsonl);
  EXPECT_EQ(o.tftpPort, std::optional<uint16_t>(6969));
  EXPECT_EQ(o.eventPort, std::optional<uint16_t>(50795));
  EXPECT_EQ(o.onceTimeoutMs, 2500u);
  EXPECT_EQ(o.address, std::optional<std::string>("127.0.0.1"));
  EXPECT_EQ(o.password, std::optional<std::string>("secret word"));

  // "--" ends the options, so "-odd-password" is read as the first positional argument, which is
  // the address.
  const ParsedOptions plain = ParseMonitorOptions({"--format", "table", "--", "-odd-password"});
  ASSERT_EQ(plain.error, "");
  EXPECT_EQ(plain.options.format, OutputFormat::Table);
  EXPECT_EQ(plain.options.address, std::optional<std::string>("-odd-password"));
  // With no arguments the format is Automatic rather than either explicit format.
  EXPECT_EQ(ParseMonitorOptions({}).options.format, OutputFormat::Automatic);
}

// Each bad input must give exactly this message, including its hint in parentheses.
TEST(MonitorOptionsTest, RejectsWhatItCannotUse) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{"--format=xml"}, "unknown format 'xml' (table or jsonl)"},
      {{"--format"}, "--format needs a value"},
      {{"--tftp-port=0"}, "bad --tftp-port '0' (a port from 1 to 65535)"},
      {{"--event-port=65536"}, "bad --event-port '65536' (a port from 1 to 65535)"},
      {{"--event-port=12ab"}, "bad --event-port '12ab' (a port from 1 to 65535)"},
      {{"--timeout=0"}, "bad --timeout '0' (seconds, more than 0)"},
      {{"--once=yes"}, "--once takes no value"},
      {{"--verbose"}, "unknown option --verbose"},
      {{"-x"}, "unknown option -x"},
      {{"1.2.3.4", "pw", "extra"}, "too many arguments (address and password at most)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMonitorOptions(c.arguments).error, c.error);
  }
}

// The settings a run takes, with a registry folder of its own.
class MonitorSettingsTest : public ::testing::Test {
 protected:
  MonitorEnvironment Environment() {
    MonitorEnvironment env;
    env.host = &host;
    env.out = &out;
    env.err = &err;
    env.registryDirectory = registry.Directory();
    // Empty environment ports, so any port in the settings comes from the options or the defaults.
    env.ports = LinkPorts{};
    return env;
  }
  ResolvedSettings Resolve(std::vector<std::string> arguments) {
    const ParsedOptions parsed = ParseMonitorOptions(arguments);
    EXPECT_EQ(parsed.error, "");
    return ResolveSettings(parsed.options, Environment());
  }
  // Stores these settings the way the window does at exit.
  void Store(const char* address, const char* password) {
    // Loads the stored settings first so that the values not changed here are saved as they were.
    // showRasCalls is set to false so a test can tell that the value came from the store.
    SettingsStore store(registry.GetRegistry(), {}, nullptr);
    AppSettings settings;
    store.loadSettings(settings);
    settings.systemAddress = IpAddress::parse(address).value;
    settings.SetPassword(password);
    settings.showRasCalls = false;
    store.saveSettings(settings);
  }

  testsupport::TempRegistry registry;
  testing::VirtualMonitorHost host;
  // Declared after host, so the reference is bound to a clock that already exists.
  testsupport::VirtualClock& clock = host.Clock();
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(MonitorSettingsTest, BadAddressTextsAreRefused) {
  // Each of these is refused, including the empty text and the all-zero address.
  for (const char* text : {"10.0.0.300", "1.2.x", "hello", "", "0.0.0.0", "..."}) {
    EXPECT_EQ(Resolve({text}).error,
              std::string("not a system address: '") + text + "' (dotted IPv4, a.b.c.d)");
  }
  // The program's own reading of addresses: radix prefixes, trailing text ignored.
  EXPECT_EQ(Resolve({"0x7f.0.0.1"}).settings.address, 0x7F000001u);
  // Parsing stops after the fourth part, and the parts are packed with the first part as the high
  // byte: 10, 0, 0, 1 gives 0x0A000001.
  EXPECT_EQ(Resolve({"10.0.0.1xyz"}).settings.address, 0x0A000001u);
}

// Each positional argument overrides only its own stored value: an address alone keeps the stored
// password.
TEST_F(MonitorSettingsTest, TheCommandLineWinsOverTheStoredSettings) {
  Store("127.0.0.2", "stored pw");
  ResolvedSettings fromStore = Resolve({});
  ASSERT_EQ(fromStore.error, "");
  EXPECT_EQ(fromStore.settings.address, 0x7F000002u);
  EXPECT_EQ(fromStore.settings.password, "stored pw");
  EXPECT_FALSE(fromStore.settings.showRasCalls);

  ResolvedSettings addressOnly = Resolve({"127.0.0.3"});
  EXPECT_EQ(addressOnly.settings.address, 0x7F000003u);
  EXPECT_EQ(addressOnly.settings.password, "stored pw");

  ResolvedSettings both = Resolve({"127.0.0.3", "typed"});
  EXPECT_EQ(both.settings.password, "typed");
}

// Resolving only reads. Without stored settings the defaults apply and the registry folder is not
// created; with stored settings the hive file's bytes are left unchanged even when the arguments
// differ.
TEST_F(MonitorSettingsTest, ReadingTheSettingsCreatesAndWritesNothing) {
  // No settings at all: the defaults, and the folder stays untouched.
  ResolvedSettings defaults = Resolve({"127.0.0.1"});
  EXPECT_EQ(defaults.settings.password, "lanterns");
  EXPECT_FALSE(std::filesystem::exists(registry.Directory()));

  Store("127.0.0.2", "pw");
  const std::string before =
      testsupport::ReadFileBytes(registry.HiveFile(RegistryHive::LocalMachine));
  Resolve({"127.0.0.9", "other"});
  EXPECT_EQ(testsupport::ReadFileBytes(registry.HiveFile(RegistryHive::LocalMachine)), before);
}

// The limit is 255 characters: 255 passes and 256 is refused.
TEST_F(MonitorSettingsTest, TooLongAPasswordIsRefused) {
  EXPECT_EQ(Resolve({"127.0.0.1", std::string(256, 'p')}).error,
            "the password is longer than 255 characters");
  EXPECT_EQ(Resolve({"127.0.0.1", std::string(255, 'p')}).error, "");
}

// The option replaces the event port only; the TFTP port still comes from the environment.
TEST_F(MonitorSettingsTest, EnvironmentPortsGiveWayToTheOptions) {
  MonitorEnvironment env = Environment();
  env.ports = LinkPorts{6969, 50795};
  ParsedOptions parsed = ParseMonitorOptions({"--event-port=40000", "127.0.0.1"});
  const ResolvedSettings resolved = ResolveSettings(parsed.options, env);
  EXPECT_EQ(resolved.settings.ports.tftp, 6969);
  EXPECT_EQ(resolved.settings.ports.event, 40000);
}

// A bad address returns kExitUsage with the message and a pointer to --help on err, nothing on
// out, and no time spent on the clock.
TEST_F(MonitorSettingsTest, ABadAddressEndsTheRunBeforeAnythingIsSent) {
  MonitorEnvironment env = Environment();
  MonitorOptions options = ParseMonitorOptions({"--once", "10.0.0.300", "pw"}).options;
  EXPECT_EQ(RunMonitor(options, env), kExitUsage);
  EXPECT_EQ(err.str(),
            "linnet-monitor: not a system address: '10.0.0.300' (dotted IPv4, a.b.c.d) "
            "(see --help)\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(clock.Elapsed(), 0u) << "no login was tried";
}

TEST_F(MonitorSettingsTest, ASocketThatCannotBeMadeEndsTheRunWithItsReason) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer build's type checks probe memory through a pipe, which
  // they cannot make with every descriptor gone: they would fail, not us.
  GTEST_SKIP() << "needs a build without sanitizers";
#endif
  MonitorEnvironment env = Environment();
  MonitorOptions options = ParseMonitorOptions({"--once", "127.0.0.1", "pw"}).options;
  const ResolvedSettings resolved = ResolveSettings(options, env);
  ASSERT_EQ(resolved.error, "");
  // No descriptor left: the lowest free one is the limit.
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  // The settings were resolved before the limit was lowered, so only the run itself meets the
  // missing descriptors.
  const int code = RunMonitorWith(options, resolved.settings, env);
  // The limit is restored before any check that could end the test early, so a failure does not
  // leave the process without descriptors.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_EQ(code, kExitSocket);
  EXPECT_NE(err.str().find("linnet-monitor: cannot open the UDP socket: "), std::string::npos)
      << err.str();
  EXPECT_EQ(clock.Elapsed(), 0u) << "no login was tried";
}

// The help text includes the usage line and each exit code from 0 to 4, set off by two spaces on
// each side.
TEST_F(MonitorSettingsTest, HelpListsTheExitCodes) {
  MonitorEnvironment env = Environment();
  EXPECT_EQ(RunMonitor(ParseMonitorOptions({"--help"}).options, env), kExitOk);
  EXPECT_NE(out.str().find("Usage: linnet-monitor [options] [address [password]]"),
            std::string::npos);
  for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  "}) {
    EXPECT_NE(out.str().find(code), std::string::npos) << code;
  }
}

// --contacts may repeat, and its files are kept in order. The region is uppercased. The Given
// flags record which parts came from the command line, so resolving knows which stored values to
// replace.
TEST(MonitorOptionsTest, TakesThePhonebookOptionsBesideItsOwn) {
  const ParsedOptions parsed =
      ParseMonitorOptions({"--contacts=/srv/a.vcf", "--once", "--contacts", "/srv/b.csv",
                           "--region=gb", "--outside-prefix=9", "127.0.0.1", "pw"});
  ASSERT_EQ(parsed.error, "");
  const MonitorOptions& options = parsed.options;
  EXPECT_TRUE(options.once);
  EXPECT_EQ(options.address, "127.0.0.1");
  EXPECT_EQ(options.password, "pw");
  EXPECT_EQ(options.contacts.files,
            (std::vector<std::filesystem::path>{"/srv/a.vcf", "/srv/b.csv"}));
  EXPECT_EQ(options.contacts.region, "GB");
  EXPECT_EQ(options.contacts.outsidePrefix, "9");
  EXPECT_TRUE(options.contactFilesGiven && options.regionGiven && options.outsidePrefixGiven);

  const MonitorOptions none = ParseMonitorOptions({"127.0.0.1"}).options;
  EXPECT_FALSE(none.contactFilesGiven || none.regionGiven || none.outsidePrefixGiven);

  // Refused inputs: a three-letter region, a prefix containing a letter, and --contacts with no
  // value or an empty one.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--region=XYZ"},
                                              {"--outside-prefix=9a"},
                                              {"--contacts"},
                                              {"--contacts="}}) {
    EXPECT_NE(ParseMonitorOptions(bad).error, "") << bad[0];
  }
}

// The stored preferences supply the files, region, outside prefix and own entries. Each
// command-line option replaces only its own part, and own entries always come from the
// preferences.
TEST_F(MonitorSettingsTest, ThePreferencesNameTheContactsUnlessTheCommandLineDoes) {
  Store("127.0.0.2", "pw");
  Preferences preferences;
  preferences.phonebook.contactFiles = {"/srv/office.vcf"};
  preferences.phonebook.region = "DE";
  preferences.phonebook.outsidePrefix = "0";
  preferences.phonebook.ownEntries = {{"201", "Reception", ""}};
  ASSERT_EQ(PreferencesStore(registry.GetRegistry()).Save(preferences), "");

  ContactSettings stored = Resolve({}).settings.contacts;
  EXPECT_EQ(stored.config.files, preferences.phonebook.contactFiles);
  EXPECT_EQ(stored.config.region, "DE");
  EXPECT_EQ(stored.config.outsidePrefix, "0");
  EXPECT_EQ(stored.ownEntries, preferences.phonebook.ownEntries);

  // Each option replaces its own part only; an empty region is none.
  ContactSettings files = Resolve({"--contacts=/srv/mine.csv"}).settings.contacts;
  EXPECT_EQ(files.config.files, (std::vector<std::filesystem::path>{"/srv/mine.csv"}));
  EXPECT_EQ(files.config.region, "DE");
  // Unlike --contacts, an empty --region or --outside-prefix is accepted, and it clears the stored
  // value.
  ContactSettings region = Resolve({"--region=", "--outside-prefix="}).settings.contacts;
  EXPECT_EQ(region.config.files, preferences.phonebook.contactFiles);
  EXPECT_EQ(region.config.region, "");
  EXPECT_EQ(region.config.outsidePrefix, "");
  EXPECT_EQ(region.ownEntries, preferences.phonebook.ownEntries);
}

}  // namespace
}  // namespace linnet::monitor
