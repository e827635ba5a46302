/*
 * Tests a registry that keeps each hive as REGEDIT4 text in one folder, and the choice of that
 * folder from environment variables. Most tests write through the fixture's Registry and read
 * through a second Registry on the same folder, so a value only passes if it reached the file.
 * Other tests fork child processes to check that concurrent saves lose nothing and that a writer
 * dying before its rename leaves the old file readable. Further tests cover the exact file text
 * and modes, hand-written and damaged files, name case, access modes, typed reads and read-only
 * files.
 */
#include "platform/registry/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/temp_registry.h"

namespace linnet {
namespace {

using ::testing::HasSubstr;
using testsupport::FilesIn;
using testsupport::ModeOf;
using testsupport::ReadFileBytes;
using testsupport::TempRegistry;

constexpr auto HKLM = RegistryHive::LocalMachine;
constexpr auto HKCU = RegistryHive::CurrentUser;

// Returns the 255 char values 1 to 255 in order; 0 is left out because a stored string ends in a
// NUL, as the hex(1) form in WritesReadableRegedit4Text shows.
std::string AllBytesFrom1() {
  std::string text;
  for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
  return text;
}

class RegistryTest : public ::testing::Test {
 protected:
  // The third argument true creates a missing key. OpeningFollowsTheRequestedAccess shows that
  // false returns an empty optional for a missing key.
  RegistryKey OpenForWrite(const std::string& path, RegistryHive hive = HKLM) {
    auto key = temp.GetRegistry().OpenKey(hive, path, true);
    EXPECT_TRUE(key.has_value());
    return std::move(*key);
  }
  // A second Registry on the same folder, as another program would have.
  Registry Other() { return Registry(temp.Directory()); }

  // Owns the folder and the fixture's Registry; the folder does not exist until something is
  // written.
  TempRegistry temp;
};

TEST_F(RegistryTest, ValuesRoundTripThroughTheFileWithTheirTypes) {
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"empty", ""},
      {"plain", "192.168.42.1"},
      {"escapes", "a\\b\"c\\\\\"\""},
      {"ansi", "Caf\xE9 \xBB\xA9\x80\xFF"},
      {"controls", "tab\tline\r\nbell\x07 del\x7F"},
      {"every byte", AllBytesFrom1()},
  };
  std::vector<uint8_t> everyByte(256);
  for (int i = 0; i < 256; ++i) everyByte[i] = static_cast<uint8_t>(i);
  {
    RegistryKey key = OpenForWrite("Software\\Test");
    for (const auto& [name, value] : strings) key.WriteString(name, value);
    key.WriteBinary("bytes", everyByte.data(), everyByte.size());
    key.WriteBinary("nothing", nullptr, 0);
  }
  Registry reader = Other();
  auto key = reader.OpenKeyReadOnly(HKLM, "Software\\Test");
  ASSERT_TRUE(key);
  for (const auto& [name, value] : strings) EXPECT_EQ(key->ReadString(name), value) << name;

  // 0xEE in every byte shows whether the read wrote past the 256 stored bytes.
  std::vector<uint8_t> buffer(300, 0xEE);
  ASSERT_EQ(key->ReadBinary("bytes", buffer.data(), buffer.size()), 256u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 256), everyByte);
  EXPECT_EQ(buffer[256], 0xEE);  // nothing written past the stored length
  // A zero-length binary written from nullptr still exists as a value and reads back as 0 bytes.
  EXPECT_TRUE(key->ValueExists("nothing"));
  EXPECT_EQ(key->ReadBinary("nothing", buffer.data(), buffer.size()), 0u);

  // The file stays plain ASCII: bytes >= 128 and control bytes go to hex(1).
  for (unsigned char c : ReadFileBytes(temp.HiveFile(HKLM))) {
    // Only '\n' and printable ASCII may appear, so '\r', tab and any byte of 0x80 or more must
    // have been hex-encoded.
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
  }
}

TEST_F(RegistryTest, WritesReadableRegedit4Text) {
  // The leading backslash is dropped. The expected text shows that parents get their own sections,
  // sections are sorted by path and values keep their write order.
  RegistryKey key = OpenForWrite("\\Software\\Marrow\\Linnet");
  key.WriteString("ipaddr", "10.0.0.1");
  key.WriteString("path", "C:\\x \"y\"");
  // The string is stored as hex(1) because it holds 0xE9: 'p' is 70, then e9, then the closing 00.
  key.WriteString("key", "p\xE9");
  const uint8_t bytes[] = {0x0A, 0x00, 0xFF};
  key.WriteBinary("rdata", bytes, sizeof bytes);
  // The key is created with no values, and its empty section still appears.
  OpenForWrite("Software\\Empty");
  EXPECT_EQ(ReadFileBytes(temp.HiveFile(HKLM)),
            "REGEDIT4\n"
            "\n[HKEY_LOCAL_MACHINE\\Software]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Empty]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Marrow]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Marrow\\Linnet]\n"
            "\"ipaddr\"=\"10.0.0.1\"\n"
            "\"path\"=\"C:\\\\x \\\"y\\\"\"\n"
            "\"key\"=hex(1):70,e9,00\n"
            "\"rdata\"=hex:0a,00,ff\n"
            "\n");
  EXPECT_EQ(ModeOf(temp.HiveFile(HKLM)), 0600u);
  EXPECT_EQ(ModeOf(temp.Directory()), 0700u);
}

TEST_F(RegistryTest, ReadsHandWrittenFiles) {
  // Nothing has created the folder yet, so the test makes it before writing the hive file by hand.
  std::filesystem::create_directories(temp.Directory());
  std::ofstream(temp.HiveFile(HKCU), std::ios::binary)
      << "REGEDIT4\r\n\r\n; a comment\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n"
         "@=\"default\"\r\n\"Count\"=dword:0000002a\r\n"
         "\"Long\"=hex:01,02,\\\r\n  03,04\r\n\"Raw\"=\"\xE9t\xE9\"\r\n";
  // The hand-written file uses CRLF, a ';' comment, the '@' default value, a dword, a hex line
  // continued with a backslash and raw 0xE9 bytes. The lowercase path still finds its section.
  auto key = temp.GetRegistry().OpenKeyReadOnly(HKCU, "software\\a");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadString(""), "default");
  EXPECT_EQ(key->ReadString("raw"), "\xE9t\xE9");
  uint8_t buffer[8] = {};
  EXPECT_EQ(key->ReadBinary("long", buffer, sizeof buffer), 4u);
  EXPECT_EQ(buffer[3], 4);
  // dword:0000002a comes back as 4 bytes with 0x2A first, so the low byte is stored first.
  EXPECT_EQ(key->ReadRaw("count", buffer, sizeof buffer), 4u);
  EXPECT_EQ(buffer[0], 0x2A);
  EXPECT_THROW(key->ReadString("Count"), RegistryError);
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  RegistryKey key = OpenForWrite("Software\\Marrow\\Linnet");
  key.WriteString("IpAddr", "1.2.3.4");
  // A name that differs only in case overwrites the same value. The file keeps the first spelling,
  // "IpAddr".
  key.WriteString("IPADDR", "5.6.7.8");  // the same value
  // Extra backslashes and another case still open the key, and Path() returns the stored spelling.
  auto again = Other().OpenKeyReadOnly(HKLM, "\\SOFTWARE\\marrow\\LINNET\\");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->ReadString("ipaddr"), "5.6.7.8");
  EXPECT_EQ(again->Path(), "Software\\Marrow\\Linnet");
  EXPECT_THAT(ReadFileBytes(temp.HiveFile(HKLM)), HasSubstr("\"IpAddr\"=\"5.6.7.8\""));
}

TEST_F(RegistryTest, OpeningFollowsTheRequestedAccess) {
  Registry& registry = temp.GetRegistry();
  EXPECT_FALSE(registry.OpenKeyReadOnly(HKLM, "Software\\Missing"));
  EXPECT_FALSE(registry.OpenKey(HKLM, "Software\\Missing", false));
  EXPECT_FALSE(std::filesystem::exists(temp.Directory()));  // nothing created by looking

  // CreateKey also makes each missing parent.
  registry.CreateKey(HKLM, "Software\\Made\\Deep");
  EXPECT_TRUE(registry.KeyExists(HKLM, "Software\\Made"));  // parents exist
  auto empty = registry.OpenKeyReadOnly(HKLM, "Software\\Made\\Deep");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->ReadString("anything"), "");  // missing values read empty
  uint8_t buffer[4];
  EXPECT_EQ(empty->ReadBinary("anything", buffer, sizeof buffer), 0u);
  EXPECT_THROW(empty->WriteString("x", "y"), RegistryError);  // opened read-only

  EXPECT_FALSE(registry.KeyExists(HKCU, "Software\\Made"));  // hives are separate
}

TEST_F(RegistryTest, WrongTypesAndShortBuffersRaise) {
  RegistryKey key = OpenForWrite("Software\\T");
  key.WriteString("text", "abc");
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  key.WriteBinary("bytes", bytes, sizeof bytes);
  uint8_t buffer[4] = {9, 9, 9, 9};
  EXPECT_THROW(key.ReadString("bytes"), RegistryError);
  EXPECT_THROW(key.ReadBinary("text", buffer, sizeof buffer), RegistryError);
  // try/catch rather than EXPECT_THROW, so the test can check that the message names the value.
  try {
    key.ReadBinary("bytes", buffer, sizeof buffer);
    ADD_FAILURE() << "a value longer than the buffer must raise";
  } catch (const RegistryError& error) {
    EXPECT_THAT(error.what(), HasSubstr("bytes"));
  }
  EXPECT_EQ(buffer[0], 9);  // untouched
  // The raw reader gives any type, a string with its NUL, and refuses what does not fit.
  char raw[8] = {};
  // 4 is "abc" plus its NUL.
  EXPECT_EQ(key.ReadRaw("text", raw, sizeof raw), 4u);
  EXPECT_STREQ(raw, "abc");
  // When the value does not fit, ReadRaw returns nullopt, where ReadBinary throws.
  EXPECT_EQ(key.ReadRaw("text", raw, 3), std::nullopt);
  EXPECT_EQ(key.ReadRaw("missing", raw, sizeof raw), std::nullopt);
}

TEST_F(RegistryTest, DeletingAKeyRemovesEverythingBelowIt) {
  Registry& registry = temp.GetRegistry();
  registry.CreateKey(HKLM, "Software\\A\\B\\C");
  // A space (0x20) sorts before a backslash (0x5C). Deleting "A" must therefore remove whole path
  // components and must skip siblings that only share the prefix.
  registry.CreateKey(HKLM, "Software\\A B");  // sorts between "A" and "A\B"
  registry.CreateKey(HKLM, "Software\\AB");
  auto parent = registry.OpenKey(HKLM, "Software", false);
  ASSERT_TRUE(parent);
  // "a" matches "A" without regard to case. The second delete returns false because the key is
  // already gone.
  EXPECT_TRUE(parent->DeleteKey("a"));
  EXPECT_FALSE(parent->DeleteKey("A"));
  EXPECT_FALSE(registry.KeyExists(HKLM, "Software\\A"));
  EXPECT_FALSE(registry.KeyExists(HKLM, "Software\\A\\B\\C"));
  EXPECT_TRUE(registry.KeyExists(HKLM, "Software\\A B"));
  EXPECT_TRUE(registry.KeyExists(HKLM, "Software\\AB"));
}

TEST_F(RegistryTest, TwoProgramsSeeEachOthersSaves) {
  RegistryKey mine = OpenForWrite("Software\\Shared");
  Registry theirs = Other();
  auto theirKey = theirs.OpenKey(HKLM, "Software\\Shared", false);
  ASSERT_TRUE(theirKey);
  theirKey->WriteString("theirs", "1");
  // mine was opened before theirs wrote, so its save must read the file again rather than write
  // back a copy held in memory.
  mine.WriteString("mine", "2");  // must not drop their value
  auto fresh = temp.GetRegistry().OpenKeyReadOnly(HKLM, "Software\\Shared");
  EXPECT_EQ(fresh->ReadString("theirs"), "1");
  EXPECT_EQ(fresh->ReadString("mine"), "2");
}

TEST_F(RegistryTest, ACrashBeforeTheRenameLeavesTheOldFileIntact) {
  OpenForWrite("Software\\T").WriteString("value", "old");
  const std::string before = ReadFileBytes(temp.HiveFile(HKLM));

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      Registry registry(temp.Directory());
      // The hook runs after the new file is written but before it replaces the hive. _exit(0)
      // there means exit code 0 proves the child died at exactly that point, and 1 means it never
      // got there.
      registry.SetBeforeRenameHook([] { ::_exit(0); });  // dies with the new file written
      auto key = registry.OpenKey(HKLM, "Software\\T", false);
      if (key) key->WriteString("value", "new");
    } catch (...) {
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(ReadFileBytes(temp.HiveFile(HKLM)), before);
  // The hive, its .lock file and the new file the child left behind.
  EXPECT_EQ(FilesIn(temp.Directory()).size(), 3u);  // hive, lock and the orphaned new file
  auto key = temp.GetRegistry().OpenKey(HKLM, "Software\\T", false);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadString("value"), "old");
  key->WriteString("value", "later");  // the lock died with the writer
  EXPECT_EQ(Other().OpenKeyReadOnly(HKLM, "Software\\T")->ReadString("value"), "later");
  // The dead writer's temporary file was cleared away by the next save.
  EXPECT_THAT(
      FilesIn(temp.Directory()),
      ::testing::UnorderedElementsAre("HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.reg.lock"));
}

TEST_F(RegistryTest, ADamagedFileIsReportedAndNeverOverwritten) {
  // Cases in order: no REGEDIT4 header, a value before any section, an unclosed section, a bad hex
  // digit, an unterminated string, and a section of another hive inside HKLM's file.
  const std::vector<std::string> damaged = {
      "not a registry file\n",
      "REGEDIT4\n\"orphan\"=\"value\"\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"x\"=hex:0g\n",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"x\"=\"unterminated\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n",
  };
  for (const auto& text : damaged) {
    SCOPED_TRACE(text);
    std::filesystem::create_directories(temp.Directory());
    { std::ofstream(temp.HiveFile(HKLM), std::ios::binary | std::ios::trunc) << text; }
    // The same Registry is used on each pass while the file text changes, so each open must parse
    // the file again.
    Registry& registry = temp.GetRegistry();
    try {
      registry.OpenKeyReadOnly(HKLM, "Software");
      ADD_FAILURE() << "reading a damaged hive must raise";
    } catch (const RegistryError& error) {
      EXPECT_THAT(error.what(), HasSubstr(temp.HiveFile(HKLM).string()));
      EXPECT_THAT(error.what(), HasSubstr("damaged"));
    }
    EXPECT_THROW(registry.OpenKey(HKLM, "Software", true), RegistryError);
    EXPECT_THROW(registry.CreateKey(HKLM, "Software\\New"), RegistryError);
    EXPECT_THROW(registry.DeleteKey(HKLM, "Software"), RegistryError);
    // A failed read or write leaves the damaged file byte for byte as it was.
    EXPECT_EQ(ReadFileBytes(temp.HiveFile(HKLM)), text);
    // Other hives are unaffected.
    EXPECT_NO_THROW(registry.CreateKey(HKCU, "Software\\New"));
  }
}

TEST_F(RegistryTest, AReadOnlyFileOrFolderRefusesWriting) {
  OpenForWrite("Software\\T").WriteString("value", "kept");
  const std::string before = ReadFileBytes(temp.HiveFile(HKLM));
  Registry& registry = temp.GetRegistry();

  ::chmod(temp.HiveFile(HKLM).c_str(), 0400);
  // On a 0400 hive, opening for writing returns an empty optional, while CreateKey throws.
  EXPECT_FALSE(registry.OpenKey(HKLM, "Software\\T", false));
  EXPECT_FALSE(registry.OpenKey(HKLM, "Software\\New", true));
  EXPECT_THROW(registry.CreateKey(HKLM, "Software\\New"), RegistryError);
  EXPECT_EQ(registry.OpenKeyReadOnly(HKLM, "Software\\T")->ReadString("value"), "kept");
  EXPECT_EQ(ReadFileBytes(temp.HiveFile(HKLM)), before);

  // A key opened before the file became read-only cannot save either.
  ::chmod(temp.HiveFile(HKLM).c_str(), 0600);
  RegistryKey open = OpenForWrite("Software\\T");
  ::chmod(temp.HiveFile(HKLM).c_str(), 0400);
  // A key that opened while the file was writable fails when it saves.
  EXPECT_THROW(open.WriteString("value", "lost"), RegistryError);
  EXPECT_EQ(ReadFileBytes(temp.HiveFile(HKLM)), before);

  // A read-only folder refuses new hives.
  ::chmod(temp.Directory().c_str(), 0500);
  // A 0500 folder cannot hold a new hive file, so opening a key in a missing hive with create set
  // returns nothing.
  EXPECT_FALSE(registry.OpenKey(HKCU, "Software\\X", true));
  EXPECT_FALSE(std::filesystem::exists(temp.HiveFile(HKCU)));
  ::chmod(temp.Directory().c_str(), 0700);
}

// Each child reopens the key for every write with its own Registry. Exit code 2 means the open
// failed and 3 means an exception. All 120 values must survive, which needs each save's
// read-modify-write to be serialised across processes.
TEST_F(RegistryTest, TwoWritersAtOnceLoseNothing) {
  temp.GetRegistry().CreateKey(HKLM, "Software\\Race");
  constexpr int kWrites = 60;
  std::vector<pid_t> children;
  for (int writer = 0; writer < 2; ++writer) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        Registry registry(temp.Directory());
        for (int i = 0; i < kWrites; ++i) {
          auto key = registry.OpenKey(HKLM, "Software\\Race", false);
          if (!key) ::_exit(2);
          key->WriteString("w" + std::to_string(writer) + "_" + std::to_string(i), "x");
        }
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto key = temp.GetRegistry().OpenKeyReadOnly(HKLM, "Software\\Race");
  ASSERT_TRUE(key);
  for (int writer = 0; writer < 2; ++writer) {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_EQ(key->ReadString("w" + std::to_string(writer) + "_" + std::to_string(i)), "x");
    }
  }
}

TEST(RegistryDirectory, ComesFromTheEnvironment) {
  struct Case {
    const char* registryDir;
    const char* xdgConfigHome;
    const char* expected;
  };
  // LINNET_REGISTRY_DIR wins when it is set. Otherwise the folder is XDG_CONFIG_HOME plus
  // "/linnet", or else HOME plus "/.config/linnet". The last case shows an empty override and a
  // relative XDG_CONFIG_HOME both fall through to HOME.
  const Case cases[] = {
      {"/srv/reg", "/cfg", "/srv/reg"},
      {nullptr, "/cfg", "/cfg/linnet"},
      {nullptr, nullptr, "/home/u/.config/linnet"},
      {"", "relative", "/home/u/.config/linnet"},
  };
  const char* savedHome = std::getenv("HOME");
  // HOME is copied now, because setenv may invalidate the pointer returned by getenv.
  std::string home = savedHome ? savedHome : "";
  ::setenv("HOME", "/home/u", 1);
  for (const auto& c : cases) {
    c.registryDir ? ::setenv("LINNET_REGISTRY_DIR", c.registryDir, 1)
                  : ::unsetenv("LINNET_REGISTRY_DIR");
    c.xdgConfigHome ? ::setenv("XDG_CONFIG_HOME", c.xdgConfigHome, 1)
                    : ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Registry::DefaultDirectory(), c.expected);
  }
  ::unsetenv("LINNET_REGISTRY_DIR");
  ::unsetenv("XDG_CONFIG_HOME");
  savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace linnet
