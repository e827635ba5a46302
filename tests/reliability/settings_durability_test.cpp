/*
 * Checks that saved settings stay whole when the saving process is killed at random moments or
 * when two processes save at once, and that a damaged or unusual hive file is reported and left in
 * place. SettingsA and SettingsB differ in every saved value; StoredFor derives what a save writes
 * for one set, and CheckComplete accepts the hive only when it holds one of the two sets whole.
 * SetUp saves A first, so each test starts from a complete set. StartSaver forks children that
 * alternate the two sets until they are killed, and each signals through a pipe once it has
 * loaded.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "link/password_scrambler.h"
#include "platform/registry/regedit_file.h"
#include "shell/app_settings.h"
#include "shell/ip_address.h"
#include "shell/settings_store.h"
#include "support/temp_registry.h"

// The settings survive whatever happens to the program while it saves them:
// a kill at any moment, a second program saving at the same time. A hive file
// the user damaged is reported and left as it is.
namespace linnet {
namespace {

using testsupport::FilesIn;
using testsupport::ReadFileBytes;
using testsupport::TempRegistry;

constexpr auto HKLM = RegistryHive::LocalMachine;

// Two complete sets of settings that differ in every saved value.
AppSettings SettingsA() {
  AppSettings s;
  s.systemAddress = 0x0A000001;
  s.SetPassword("alpha-pass");
  s.broadcastMask = 0xFFFFFF00;
  s.showRasCalls = true;
  s.showMissedCalls = false;
  s.layout.SetTop(11);
  s.layout.SetLeft(12);
  return s;
}

AppSettings SettingsB() {
  AppSettings s;
  s.systemAddress = 0xC0A80102;
  s.SetPassword("bravo");
  s.broadcastMask = 0xFFFF0000;
  s.showRasCalls = false;
  s.showMissedCalls = true;
  s.layout.SetTop(300);
  s.layout.SetLeft(400);
  return s;
}

// The six values as the hive holds them.
struct Stored {
  // Named after the hive's value names, which CheckComplete reads.
  std::string ipaddr, key, showhistory, showras, bcastmask;
  std::vector<uint8_t> rdata;
};

Stored StoredFor(const AppSettings& s) {
  Stored out;
  out.ipaddr = IpAddress(s.systemAddress).format();
  // All but the last byte of the stored password are copied, so the buffer keeps a closing zero;
  // the buffer as ScramblePassword leaves it is the expected key.
  char scrambled[kPasswordBufferSize] = {};
  std::memcpy(scrambled, s.systemPassword.data(), kPasswordBufferSize - 1);
  ScramblePassword(scrambled);
  out.key = scrambled;
  out.showhistory = s.showMissedCalls ? "y" : "n";
  out.showras = s.showRasCalls ? "y" : "n";
  out.bcastmask = IpAddress(s.broadcastMask).format();
  // The layout's bytes are what a save writes as rdata.
  const WindowLayout::Bytes bytes = s.layout.GetBytes();
  out.rdata.assign(bytes.begin(), bytes.end());
  return out;
}

// "" when the hive parses and holds all six values of A or all six of B (a
// save writes them together, so one cut short leaves the old set whole);
// otherwise what is wrong.
std::string CheckComplete(Registry& registry, const std::string& path) {
  // A RegistryError becomes a message rather than an exception, so the caller's assertion can
  // report it together with the round or kill.
  try {
    auto key = registry.OpenKeyReadOnly(HKLM, path);
    if (!key) return "the settings key is gone";
    auto problemsAgainst = [&key](const Stored& set) {
      std::string problems;
      // Missing and differing values are collected rather than stopping at the first, so the
      // message lists each one.
      auto same = [&](const char* name, const std::string& expected) {
        if (!key->ValueExists(name)) {
          problems += std::string(name) + " is missing; ";
        } else if (key->ReadString(name) != expected) {
          problems += std::string(name) + " is " + key->ReadString(name) + "; ";
        }
      };
      same("ipaddr", set.ipaddr);
      same("key", set.key);
      same("showhistory", set.showhistory);
      same("showras", set.showras);
      same("bcastmask", set.bcastmask);
      std::vector<uint8_t> rdata(100);
      // The buffer shrinks to the length ReadBinary reports, so a stored value of another length
      // compares unequal to the expected bytes.
      rdata.resize(key->ReadBinary("rdata", rdata.data(), rdata.size()));
      if (rdata != set.rdata) problems += "rdata differs; ";
      return problems;
    };
    const std::string notA = problemsAgainst(StoredFor(SettingsA()));
    const std::string notB = problemsAgainst(StoredFor(SettingsB()));
    // One whole set is enough; a mixture, such as A's address with B's key, fails against both
    // sets.
    if (notA.empty() || notB.empty()) return "";
    return "neither set A (" + notA + ") nor set B (" + notB + ")";
  } catch (const RegistryError& error) {
    return std::string("the hive cannot be read: ") + error.what();
  }
}

class SettingsDurability : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading before saving creates the key and gives the path the checks use.
    SettingsStore store(temp.GetRegistry(), {},
                        [this](const std::string& e) { errors.push_back(e); });
    AppSettings settings;
    store.loadSettings(settings);  // creates the key
    path = store.settingsKeyPath();
    store.saveSettings(SettingsA());
    ASSERT_EQ(CheckComplete(temp.GetRegistry(), path), "");
    ASSERT_TRUE(errors.empty());
  }

  // A child that saves A and B in turn, for ever; it has begun once the
  // returned pipe delivers a byte.
  pid_t StartSaver(int* ready) {
    int fds[2];
    // A failed pipe or fork gives -1, which the tests assert against.
    if (::pipe(fds) != 0) return -1;
    pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      // A Registry of its own on the same directory, as a second program would open it.
      Registry registry(temp.Directory());
      SettingsStore store(registry, {}, [](const std::string&) {});
      AppSettings loaded;
      store.loadSettings(loaded);
      const AppSettings sets[2] = {SettingsA(), SettingsB()};
      char one = 1;
      // The byte is written only after loading, so a kill after it lands in the save loop; the
      // child ends only by a signal, or with status 2 when the write fails.
      if (::write(fds[1], &one, 1) != 1) ::_exit(2);
      for (unsigned i = 0;; ++i) store.saveSettings(sets[i % 2]);
    }
    ::close(fds[1]);
    *ready = fds[0];
    return child;
  }

  TempRegistry temp;
  std::string path;
  std::vector<std::string> errors;
};

TEST_F(SettingsDurability, KillingTheProgramWhileItSavesNeverDamagesTheHive) {
  // How long one save takes here, to spread the kills over it.
  const auto begin = std::chrono::steady_clock::now();
  SettingsStore store(temp.GetRegistry(), {},
                      [this](const std::string& e) { errors.push_back(e); });
  AppSettings loaded;
  store.loadSettings(loaded);
  store.saveSettings(SettingsB());
  // One timed save sizes the kill delays, drawn evenly from zero to twice a save plus 1000 µs, so
  // kills fall before, during and between writes.
  const long saveMicros = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - begin)
                                                .count());
  // A fixed seed makes the kill times repeat from run to run.
  std::mt19937 random(2024);
  std::uniform_int_distribution<long> delay(0, 2 * saveMicros + 1000);

  constexpr int kKills = 120;
  int insideAWrite = 0;
  for (int i = 0; i < kKills; ++i) {
    int ready = -1;
    const pid_t child = StartSaver(&ready);
    ASSERT_GT(child, 0);
    char byte = 0;
    ASSERT_EQ(::read(ready, &byte, 1), 1);
    ::close(ready);
    const long micros = delay(random);
    // Microseconds split into seconds and nanoseconds: 1,234,567 gives {1, 234,567,000}.
    timespec pause{micros / 1000000, (micros % 1000000) * 1000};
    ::nanosleep(&pause, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child died by the signal, not by its own exit in the saver.
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string problems = CheckComplete(temp.GetRegistry(), path);
    ASSERT_EQ(problems, "") << "after the kill " << i << " at " << micros << " us";
    // More than the hive and its lock means a temporary file was left behind, counted as a kill
    // inside a write.
    if (FilesIn(temp.Directory()).size() > 2) ++insideAWrite;
  }
  // Not asserted (it depends on the machine's speed), but shows that the
  // kills land inside the writes.
  std::printf("%d of %d kills left a half-written temporary file; one save takes %ld us\n",
              insideAWrite, kKills, saveMicros);
  // A later save takes the lock the dead writers left and clears away their
  // temporary files.
  store.saveSettings(SettingsA());
  EXPECT_TRUE(errors.empty());
  std::vector<std::string> files = FilesIn(temp.Directory());
  std::sort(files.begin(), files.end());
  // After the final save only the hive and the lock remain.
  EXPECT_EQ(files,
            (std::vector<std::string>{"HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.reg.lock"}));
  AppSettings reread;
  SettingsStore again(temp.GetRegistry(), {},
                      [this](const std::string& e) { errors.push_back(e); });
  again.loadSettings(reread);
  // Reading back A shows the final save landed over whatever the killed children left.
  EXPECT_EQ(reread, SettingsA());
}

TEST_F(SettingsDurability, TwoProgramsSavingAtOnceLeaveOneCompleteFile) {
  for (int round = 0; round < 10; ++round) {
    int readyA = -1;
    int readyB = -1;
    const pid_t a = StartSaver(&readyA);
    const pid_t b = StartSaver(&readyB);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    char byte = 0;
    ASSERT_EQ(::read(readyA, &byte, 1), 1);
    ASSERT_EQ(::read(readyB, &byte, 1), 1);
    ::close(readyA);
    ::close(readyB);
    // 20 ms is 20,000,000 ns.
    timespec pause{0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);  // both save, again and again, meanwhile
    ::kill(a, SIGKILL);
    ::kill(b, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(a, &status, 0), a);
    ASSERT_EQ(::waitpid(b, &status, 0), b);
    ASSERT_EQ(CheckComplete(temp.GetRegistry(), path), "") << "round " << round;
  }
  // Two whole saves one after the other, from two programs: the later one wins.
  SettingsStore first(temp.GetRegistry(), {},
                      [this](const std::string& e) { errors.push_back(e); });
  // A second Registry on the same directory stands for the other program; both stores load before
  // either saves, and B, saved last, is what is read back.
  Registry otherRegistry(temp.Directory());
  SettingsStore second(otherRegistry, {}, [this](const std::string& e) { errors.push_back(e); });
  AppSettings ignored;
  first.loadSettings(ignored);
  second.loadSettings(ignored);
  first.saveSettings(SettingsA());
  second.saveSettings(SettingsB());
  AppSettings reread;
  first.loadSettings(reread);
  EXPECT_EQ(reread, SettingsB());
  EXPECT_TRUE(errors.empty());
}

TEST_F(SettingsDurability, ADamagedHiveIsReportedAndNotOverwritten) {
  const std::string good = ReadFileBytes(temp.HiveFile(HKLM));
  // The rdata name with its quotes and "=hex:" is 12 characters, so +19 keeps 7 characters of the
  // bytes. The other cases cut inside a value, hold binary bytes, leave a key's bracket unclosed,
  // or change the first line.
  const std::vector<std::string> damaged = {
      good.substr(0, good.find("\"rdata\"=hex:") + 19),  // cut inside a layout byte
      good.substr(0, good.size() / 2) + "\n\"tail",      // cut inside a value
      std::string("\x00\x01\x02\xff garbage", 13),
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + path + "\n\"ipaddr\"=\"1.2.3.4\"\n",
      "REGEDIT5\n" + good.substr(9),
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    { std::ofstream(temp.HiveFile(HKLM), std::ios::binary | std::ios::trunc) << text; }
    errors.clear();
    SettingsStore store(temp.GetRegistry(), {},
                        [this](const std::string& e) { errors.push_back(e); });
    AppSettings settings;
    store.loadSettings(settings);
    // The load reports the damage and leaves the defaults; the refused save adds a second error,
    // and the file's bytes stay exactly as written.
    ASSERT_FALSE(errors.empty()) << "the damage was not reported";
    EXPECT_NE(errors[0].find("damaged"), std::string::npos) << errors[0];
    EXPECT_EQ(settings, AppSettings::Defaults());
    store.saveSettings(SettingsB());
    EXPECT_EQ(errors.size(), 2u);  // the save is refused and says so
    EXPECT_EQ(ReadFileBytes(temp.HiveFile(HKLM)), text);
  }
}

TEST_F(SettingsDurability, HiveFilesThatAreNoFilesOrTooLargeAreReportedAndKept) {
  // The hive path becomes a FIFO, links to /dev/zero or to a FIFO, or a file of 17 << 20 bytes of
  // semicolons; reading a FIFO with no writer waits, and /dev/zero never ends.
  const std::filesystem::path hive = temp.HiveFile(HKLM);
  const std::filesystem::path elsewhere = temp.Directory().parent_path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", hive); }},
      {"a link to a FIFO elsewhere",
       [&] {
         ASSERT_EQ(::mkfifo((elsewhere / "fifo").c_str(), 0600), 0);
         std::filesystem::create_symlink(elsewhere / "fifo", hive);
       }},
      {"17 MiB of settings",
       [&] {
         std::ofstream(hive, std::ios::binary)
             << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + path + "]\n\"ipaddr\"=\"10.1.1.1\"\n"
             << std::string(17 << 20, ';') << "\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are removed first so each case starts without the last one's file; removing a path that
    // does not exist only returns false.
    std::filesystem::remove(hive);
    std::filesystem::remove(elsewhere / "fifo");
    c.make();
    // The path's own type, not that of its link target, is kept to check that the store left the
    // FIFO or link as it was.
    const std::filesystem::file_type type = std::filesystem::symlink_status(hive).type();
    const std::filesystem::path folder = temp.Directory();
    EXPECT_TRUE(linnet::testsupport::PassesWithinLimits([&] {
      // The Registry is made inside the checked call, so all opening and reading happens within
      // it.
      Registry child(folder);
      std::vector<std::string> reported;
      SettingsStore store(child, {}, [&](const std::string& e) { reported.push_back(e); });
      AppSettings settings = SettingsB();
      // The read must fail and reset the settings from B to the defaults.
      if (store.ReadStoredSettings(settings) || settings != AppSettings::Defaults()) return false;
      store.loadSettings(settings);
      if (settings != AppSettings::Defaults()) return false;
      store.saveSettings(SettingsA());  // refused, and said so
      // Three reports: the read, the load (the same words as the read) and the refused save.
      return reported.size() == 3 && reported[0].find("damaged") != std::string::npos &&
             reported[1] == reported[0] && reported[2].find("damaged") != std::string::npos;
    }));
    EXPECT_EQ(std::filesystem::symlink_status(hive).type(), type);
  }
}

}  // namespace
}  // namespace linnet
