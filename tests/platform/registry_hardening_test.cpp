// Hive files and settings folders as a hostile or careless world leaves them:
// FIFOs and devices in place of a hive, files without end, links in place of
// the hive or its lock file, folders other users can write, the user's own
// files beside the hives, and a save that must stay one locked write.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry/regedit_file.h"
#include "platform/registry/registry.h"
#include "support/temp_registry.h"

namespace linnet {
namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using testsupport::FilesIn;
using testsupport::ModeOf;
using testsupport::PassesWithinLimits;
using testsupport::ReadFileBytes;
using testsupport::TempDirectory;
using testsupport::TempRegistry;

// Short names for the two hives these tests use.
constexpr auto HKLM = RegistryHive::LocalMachine;
constexpr auto HKCU = RegistryHive::CurrentUser;

// Only RegistryError is caught; any other exception leaves the test. The "(no error)" text makes a
// HasSubstr expectation fail visibly when nothing was thrown.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RegistryError& error) {
    return error.what();
  }
  return "(no error)";
}

// The fixture's temp owns the settings folder and the registry the tests share, which GetRegistry
// returns. elsewhere is a second folder outside it, for link targets and planted victims. A
// Registry built fresh on temp.Directory() stands for another program using the same folder.
class RegistryHardening : public ::testing::Test {
 protected:
  // The folder must exist before a test plants files, links or modes in it.
  void SetUp() override { std::filesystem::create_directories(temp.Directory()); }
  Registry& GetRegistry() { return temp.GetRegistry(); }
  std::filesystem::path HiveFile() const { return temp.HiveFile(HKLM); }
  // This writes the HKLM hive's bytes without going through Registry, so damaged or oversized
  // content can be planted. The temporary stream flushes and closes at the end of the statement.
  void WriteHive(const std::string& text) const {
    std::ofstream(HiveFile(), std::ios::binary | std::ios::trunc) << text;
  }

  TempRegistry temp;
  TempDirectory elsewhere;
};

// ---- what a hive file may be ---------------------------------------------------

TEST_F(RegistryHardening, AHiveThatIsNotARegularFileIsRefusedWithoutWaiting) {
  // make receives the hive path and the outside folder, in that order.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&, const std::filesystem::path&)> make;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const auto& hive, const auto&) { ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0); }},
      {"a link to /dev/zero",
       [](const auto& hive, const auto&) { std::filesystem::create_symlink("/dev/zero", hive); }},
      {"a link to a FIFO",
       [](const auto& hive, const auto& other) {
         // The FIFO lies outside the settings folder, so the hive is a link that leads out of it.
         ASSERT_EQ(::mkfifo((other / "fifo").c_str(), 0600), 0);
         std::filesystem::create_symlink(other / "fifo", hive);
       }},
      {"a folder", [](const auto& hive, const auto&) { std::filesystem::create_directory(hive); }},
  };
  // Each case first removes what the previous one made. remove_all is used because one case leaves
  // a folder in the hive's place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(HiveFile());
    std::filesystem::remove_all(elsewhere.Path() / "fifo");
    c.make(HiveFile(), elsewhere.Path());
    const std::filesystem::path file = HiveFile();
    const std::filesystem::path directory = temp.Directory();
    // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends, so the
    // checks run inside PassesWithinLimits. The read error must name the hive's path and the
    // reason; the write error only has to say "is damaged".
    EXPECT_TRUE(PassesWithinLimits([&] {
      // A new Registry is built for each case, so nothing read in an earlier case is reused.
      Registry registry(directory);
      const std::string read = ErrorOf([&] { registry.OpenKeyReadOnly(HKLM, "Software"); });
      const std::string write = ErrorOf([&] { registry.CreateKey(HKLM, "Software\\New"); });
      return read.find("is damaged (it is not a regular file)") != std::string::npos &&
             read.find(file.string()) != std::string::npos &&
             write.find("is damaged") != std::string::npos;
    }));
    // Left as it was, and the other hives still work.
    EXPECT_FALSE(std::filesystem::is_regular_file(HiveFile()));
    // Refusing the damaged HKLM must leave HKCU usable through the shared registry.
    EXPECT_NO_THROW(GetRegistry().CreateKey(HKCU, "Software\\Fine"));
  }
}

// fillTo pads with comment lines of 1024 bytes each. It then adds one last comment line that
// brings the text to exactly size bytes. For example, with 300 bytes left, the line is ";" plus
// 298 dots plus "\n".
TEST_F(RegistryHardening, AHiveLargerThanSixteenMebibytesIsRefused) {
  const std::string head = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"kept\"=\"yes\"\n";
  auto fillTo = [&head](size_t size) {
    std::string text = head;
    const std::string comment = ";" + std::string(1022, '.') + "\n";
    while (text.size() + comment.size() <= size) text += comment;
    text += ";" + std::string(size - text.size() - 2, '.') + "\n";
    return text;
  };
  // A hive of exactly kMaxHiveFileSize bytes is still read, and its value is found.
  WriteHive(fillTo(kMaxHiveFileSize));
  auto key = GetRegistry().OpenKeyReadOnly(HKLM, "Software");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadString("kept"), "yes");

  // One byte over the limit is refused for both reading and writing.
  const std::string tooLarge = fillTo(kMaxHiveFileSize + 1);
  WriteHive(tooLarge);
  EXPECT_THAT(ErrorOf([&] { GetRegistry().OpenKeyReadOnly(HKLM, "Software"); }),
              HasSubstr("is damaged (it is larger than 16 MiB)"));
  EXPECT_THAT(ErrorOf([&] { GetRegistry().CreateKey(HKLM, "Software\\New"); }),
              HasSubstr("larger than 16 MiB"));
  // The refused write must leave the oversized file at its full size, neither rewritten nor
  // truncated.
  EXPECT_EQ(std::filesystem::file_size(HiveFile()), tooLarge.size());
}

// ---- what a save removes --------------------------------------------------------

TEST_F(RegistryHardening, ASaveRemovesOnlyTheTemporaryFilesOfDeadSaves) {
  // This first save makes the hive and its lock exist before the planted files.
  GetRegistry().CreateKey(HKLM, "Software\\T");
  const std::string hiveName = HiveFile().filename().string();
  // The user's own files, whatever their names look like.
  const std::vector<std::string> users = {hiveName + ".backup", hiveName + ".before",
                                          hiveName + ".2024ok", hiveName + ".XXXXXX",
                                          "." + hiveName + ".linnet-save-toolong"};
  for (const auto& name : users) std::ofstream(temp.Directory() / name) << "mine";
  // A save that died before its rename, long ago; and one of another program that
  // is writing right now (its file is newer than our save's lock).
  const std::string dead = "." + hiveName + ".linnet-save-a1B2c3";
  const std::string running = "." + hiveName + ".linnet-save-Zz9Yy8";
  std::ofstream(temp.Directory() / dead) << "REGEDIT4\n";
  std::ofstream(temp.Directory() / running) << "REGEDIT4\n";
  // The dead save's access and modification times are set to second 1000000000 of the epoch. The
  // running save's times are set an hour into the future, so one is older and one newer than the
  // lock this save takes.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  const timespec future[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (temp.Directory() / dead).c_str(), past, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, (temp.Directory() / running).c_str(), future, 0), 0);
  // Something with our name that is not a file of ours.
  const std::string folder = "." + hiveName + ".linnet-save-folder";
  // A folder with a temporary file's name must be left alone.
  std::filesystem::create_directory(temp.Directory() / folder);

  // This save is the one expected to sweep up the dead temporary file.
  GetRegistry().OpenKey(HKLM, "Software\\T", false)->WriteString("value", "saved");

  // The expected files are the user's files, the hive, its lock, the running save's file and the
  // folder. The dead save's file is absent.
  std::vector<std::string> expected = users;
  expected.insert(expected.end(), {hiveName, hiveName + ".lock", running, folder});
  EXPECT_THAT(FilesIn(temp.Directory()), ::testing::UnorderedElementsAreArray(expected));
  for (const auto& name : users) EXPECT_EQ(ReadFileBytes(temp.Directory() / name), "mine");
}

// ---- links and the folder ----------------------------------------------------------

TEST_F(RegistryHardening, ASaveGoesThroughASymlinkedHiveAndKeepsTheLink) {
  // Each case points the hive at a file in dotfiles. A save must write the settings into the
  // link's final target and leave the link in place.
  const std::filesystem::path dotfiles = elsewhere.Path() / "dotfiles";
  std::filesystem::create_directories(dotfiles);
  struct Case {
    const char* name;
    std::filesystem::path link;    // what the hive file links to
    std::filesystem::path target;  // the file that must hold the settings
    bool exists;                   // the target has settings already
  };
  const std::vector<Case> cases = {
      {"absolute", dotfiles / "machine.reg", dotfiles / "machine.reg", true},
      {"relative", std::filesystem::relative(dotfiles / "machine.reg", temp.Directory()),
       dotfiles / "machine.reg", true},
      {"a link to a link", dotfiles / "current.reg", dotfiles / "machine.reg", true},
      {"dangling", dotfiles / "new.reg", dotfiles / "new.reg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // dotfiles and the hive link are rebuilt for every case. current.reg is a relative link to
    // machine.reg in the same folder, which gives the link-to-a-link case two steps to resolve.
    std::filesystem::remove_all(dotfiles);
    std::filesystem::create_directories(dotfiles);
    std::filesystem::remove(HiveFile());
    if (c.exists) {
      std::ofstream(dotfiles / "machine.reg")
          << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\T]\n\"old\"=\"1\"\n";
      std::filesystem::create_symlink("machine.reg", dotfiles / "current.reg");
    }
    // A relative link resolves from the folder that holds it. That is why the relative case is
    // computed against temp.Directory().
    std::filesystem::create_symlink(c.link, HiveFile());

    GetRegistry().CreateKey(HKLM, "Software\\T");
    auto key = GetRegistry().OpenKey(HKLM, "Software\\T", false);
    ASSERT_TRUE(key);
    key->WriteString("new", "2");

    // The hive must still be the same link with the same text, not a regular file that replaced
    // it.
    EXPECT_TRUE(std::filesystem::is_symlink(HiveFile()));
    EXPECT_EQ(std::filesystem::read_symlink(HiveFile()), c.link);
    // A registry with nothing cached must read the new value back through the link.
    Registry fresh(temp.Directory());
    EXPECT_EQ(fresh.OpenKeyReadOnly(HKLM, "Software\\T")->ReadString("new"), "2");
    EXPECT_THAT(ReadFileBytes(c.target), HasSubstr("\"new\"=\"2\""));
    if (c.exists) {
      EXPECT_THAT(ReadFileBytes(c.target), HasSubstr("\"old\"=\"1\""));
    }
    // Even the target created by the dangling case must end up with mode 0600.
    EXPECT_EQ(ModeOf(c.target), 0600u);
    // No temporary file stays, beside the target or in the settings folder.
    for (const auto& name : FilesIn(dotfiles))
      EXPECT_EQ(name.find("linnet-save"), std::string::npos);
    // Only the link and the lock stay in the settings folder.
    EXPECT_THAT(FilesIn(temp.Directory()),
                UnorderedElementsAre("HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.reg.lock"));
  }
}

// The lock file is replaced by a link to a file that does not exist, or by a FIFO. Taking the lock
// must neither create the victim through the link nor block on the FIFO. The save must fail with
// the expected reason.
TEST_F(RegistryHardening, APlantedLockFileIsNeverFollowed) {
  const std::filesystem::path lock = temp.Directory() / "HKEY_LOCAL_MACHINE.reg.lock";
  const std::filesystem::path victim = elsewhere.Path() / "victim";
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"a link to a new file", [&] { std::filesystem::create_symlink(victim, lock); },
       "it is a symbolic link; remove it"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(lock);
    c.plant();
    EXPECT_TRUE(PassesWithinLimits([&] {
      Registry registry(temp.Directory());
      return ErrorOf([&] { registry.CreateKey(HKLM, "Software\\T"); }).find(c.why) !=
             std::string::npos;
    }));
    // No file may be made through the link, and since the lock was never taken, no hive is
    // written.
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_FALSE(std::filesystem::exists(HiveFile()));
  }
}

// A folder anyone can write is narrowed to 0700 by the first save, not by a read.
TEST_F(RegistryHardening, AnOpenSettingsFolderOfOursIsMadePrivateAtTheFirstSave) {
  ::chmod(temp.Directory().c_str(), 0777);
  GetRegistry().OpenKeyReadOnly(HKLM, "Software");  // reading changes nothing
  EXPECT_EQ(ModeOf(temp.Directory()), 0777u);
  GetRegistry().CreateKey(HKLM, "Software\\T");
  EXPECT_EQ(ModeOf(temp.Directory()), 0700u);

  ::chmod(temp.Directory().c_str(), 0770);  // the group alone is enough
  GetRegistry().CreateKey(HKLM, "Software\\U");
  EXPECT_EQ(ModeOf(temp.Directory()), 0700u);
}

// A sticky world-writable folder is refused outright. Its mode is not changed and not even the
// lock file is made in it.
TEST_F(RegistryHardening, ASharedOrForeignSettingsFolderIsRefused) {
  // Sticky like /tmp: shared on purpose, so never changed, and never written.
  ::chmod(temp.Directory().c_str(), 01777);
  EXPECT_THAT(ErrorOf([&] { GetRegistry().CreateKey(HKLM, "Software\\T"); }),
              HasSubstr("can be changed by other users, so nothing is saved there"));
  EXPECT_EQ(ModeOf(temp.Directory()), 01777u);
  EXPECT_TRUE(FilesIn(temp.Directory()).empty());

  // The first half has already run when the test skips without root.
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  ::chmod(temp.Directory().c_str(), 0777);
  // The folder now belongs to a user other than the test's own, and is refused even though it is
  // the only one writing.
  ASSERT_EQ(::chown(temp.Directory().c_str(), 65534, 65534), 0);
  EXPECT_THAT(ErrorOf([&] { GetRegistry().CreateKey(HKLM, "Software\\T"); }),
              HasSubstr("can be changed by other users"));
  EXPECT_EQ(ModeOf(temp.Directory()), 0777u);
  EXPECT_TRUE(FilesIn(temp.Directory()).empty());
  // The folder goes back to root, the test's own user.
  ASSERT_EQ(::chown(temp.Directory().c_str(), 0, 0), 0);
}

// ---- reading and writing once -----------------------------------------------------

TEST_F(RegistryHardening, AReadScopeReadsEachHiveOnce) {
  GetRegistry().CreateKey(HKLM, "Software\\A");
  GetRegistry().CreateKey(HKLM, "Software\\B");
  const size_t before = GetRegistry().FileReads();
  for (int i = 0; i < 5; ++i) GetRegistry().OpenKeyReadOnly(HKLM, "Software\\A");
  EXPECT_EQ(GetRegistry().FileReads(), before + 5);  // without a scope: every open

  {
    // Inside the scope, the 15 calls cost two reads: one for HKLM and one for the missing HKCU
    // file.
    Registry::ReadScope scope(GetRegistry());
    const size_t start = GetRegistry().FileReads();
    for (int i = 0; i < 5; ++i) {
      GetRegistry().OpenKeyReadOnly(HKLM, "Software\\A");
      GetRegistry().KeyExists(HKLM, "Software\\B");
      GetRegistry().OpenKeyReadOnly(HKCU, "Software");  // a missing file is read once too
    }
    EXPECT_EQ(GetRegistry().FileReads(), start + 2);
    // Its own saves are seen; another program's are not, until the scope ends.
    GetRegistry().OpenKey(HKLM, "Software\\A", false)->WriteString("mine", "1");
    Registry(temp.Directory()).OpenKey(HKLM, "Software\\B", false)->WriteString("theirs", "2");
    EXPECT_EQ(GetRegistry().OpenKeyReadOnly(HKLM, "Software\\A")->ReadString("mine"), "1");
    EXPECT_EQ(GetRegistry().OpenKeyReadOnly(HKLM, "Software\\B")->ReadString("theirs"), "");
  }
  EXPECT_EQ(GetRegistry().OpenKeyReadOnly(HKLM, "Software\\B")->ReadString("theirs"), "2");

  // A damaged hive is read once as well, and every open says so.
  WriteHive("not REGEDIT4\n");
  // This scope lasts to the end of the test. The damaged hive is read once, and each of the three
  // opens still throws.
  Registry::ReadScope scope(GetRegistry());
  const size_t start = GetRegistry().FileReads();
  for (int i = 0; i < 3; ++i) {
    EXPECT_THAT(ErrorOf([&] { GetRegistry().OpenKeyReadOnly(HKLM, "Software"); }),
                HasSubstr("damaged"));
  }
  EXPECT_EQ(GetRegistry().FileReads(), start + 1);
}

TEST_F(RegistryHardening, WritingSeveralValuesIsOneLockedSave) {
  // The hook counts renames, and a finished save renames once.
  int renames = 0;
  GetRegistry().SetBeforeRenameHook([&renames] { ++renames; });
  const uint8_t bytes[] = {1, 2, 3};
  const std::vector<RegistryValue> values = {RegistryValue::String("a", "1"),
                                             RegistryValue::String("B", "2"),
                                             RegistryValue::Binary("c", bytes, sizeof bytes)};
  // With create false and no such key, WriteValues returns false without saving.
  EXPECT_FALSE(GetRegistry().WriteValues(HKLM, "Software\\T", values, false));  // no such key
  EXPECT_EQ(renames, 0);
  const size_t reads = GetRegistry().FileReads();
  // Three values go in one save, which costs one rename and one read of the file.
  EXPECT_TRUE(GetRegistry().WriteValues(HKLM, "Software\\T", values, true));
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(GetRegistry().FileReads(), reads + 1);
  auto key = GetRegistry().OpenKeyReadOnly(HKLM, "Software\\T");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadString("a"), "1");
  // Value names are found regardless of case: "b" finds "B" and "C" finds "c".
  EXPECT_EQ(key->ReadString("b"), "2");
  uint8_t buffer[3] = {};
  EXPECT_EQ(key->ReadBinary("C", buffer, sizeof buffer), 3u);

  // All or none: a bad name stops the whole save before anything is written.
  const std::string before = ReadFileBytes(HiveFile());
  // The valid change to "a" is not written either, because the newline in the second name throws
  // before the file is touched.
  EXPECT_THROW(
      GetRegistry().WriteValues(
          HKLM, "Software\\T",
          {RegistryValue::String("a", "changed"), RegistryValue::String("bad\nname", "x")}, false),
      RegistryError);
  EXPECT_EQ(ReadFileBytes(HiveFile()), before);
  // A read-only hive saves nothing and says no more than that.
  ::chmod(HiveFile().c_str(), 0400);
  EXPECT_FALSE(GetRegistry().WriteValues(HKLM, "Software\\T", values, false));
  EXPECT_EQ(ReadFileBytes(HiveFile()), before);
  EXPECT_EQ(renames, 1);
}

// In each WriteKeys entry, the third field false merges the given values into the key. true
// replaces the key's values but keeps its subkeys. An entry without it is written like false.
TEST_F(RegistryHardening, WritingSeveralKeysIsOneLockedSave) {
  // A key with values of its own and a subkey, as an earlier save left them.
  GetRegistry().WriteValues(HKLM, "Software\\P", {RegistryValue::String("kept", "1")}, true);
  GetRegistry().WriteValues(HKLM, "Software\\P\\List",
                            {RegistryValue::String("1", "a"), RegistryValue::String("2", "b"),
                             RegistryValue::String("3", "c")},
                            true);
  GetRegistry().WriteValues(HKLM, "Software\\P\\List\\Below", {RegistryValue::String("x", "y")},
                            true);
  int renames = 0;
  GetRegistry().SetBeforeRenameHook([&renames] { ++renames; });
  const size_t reads = GetRegistry().FileReads();
  // Three keys are written in one save, and the deep path Fresh\Deep is created along the way.
  EXPECT_TRUE(GetRegistry().WriteKeys(
      HKLM, {{"Software\\P", {RegistryValue::String("new", "2")}, false},
             {"Software\\P\\List", {RegistryValue::String("1", "z")}, true},
             {"Software\\P\\Fresh\\Deep", {RegistryValue::String("v", "w")}, false}}));
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(GetRegistry().FileReads(), reads + 1);

  auto merged = GetRegistry().OpenKeyReadOnly(HKLM, "Software\\P");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->ReadString("kept"), "1");  // merged: other values stay
  EXPECT_EQ(merged->ReadString("new"), "2");
  auto replaced = GetRegistry().OpenKeyReadOnly(HKLM, "Software\\P\\List");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->ReadString("1"), "z");
  EXPECT_FALSE(replaced->ValueExists("2"));  // replaced: the list shrank
  EXPECT_FALSE(replaced->ValueExists("3"));
  EXPECT_TRUE(GetRegistry().KeyExists(HKLM, "Software\\P\\List\\Below"));  // subkeys stay
  EXPECT_EQ(GetRegistry().OpenKeyReadOnly(HKLM, "Software\\P\\Fresh\\Deep")->ReadString("v"), "w");

  // All or none: a bad name in the last key stops the whole save.
  const std::string before = ReadFileBytes(HiveFile());
  // The tab in the second entry's value name throws before anything is written, including the
  // first entry.
  EXPECT_THROW(
      GetRegistry().WriteKeys(HKLM, {{"Software\\P", {RegistryValue::String("a", "b")}, true},
                                     {"Software\\Q", {RegistryValue::String("c\td", "e")}}}),
      RegistryError);
  // The limit applies to the whole path: "a\" plus 255 k's is 257 characters.
  EXPECT_THROW(GetRegistry().WriteKeys(HKLM, {{"a\\" + std::string(kMaxHiveKeyPath, 'k'), {}}}),
               RegistryError);
  EXPECT_EQ(ReadFileBytes(HiveFile()), before);
  // A read-only hive saves nothing and says no more than that.
  ::chmod(HiveFile().c_str(), 0400);
  // As with WriteValues, a read-only hive makes WriteKeys return false without saving.
  EXPECT_FALSE(GetRegistry().WriteKeys(HKLM, {{"Software\\P", {RegistryValue::String("a", "b")}}}));
  EXPECT_EQ(ReadFileBytes(HiveFile()), before);
  EXPECT_EQ(renames, 1);
}

TEST_F(RegistryHardening, AKeyPathTooLongToReadBackIsNotWritten) {
  // A single segment of exactly kMaxHiveKeyPath characters fits. One character more is refused,
  // and so is the same segment under "a\".
  const std::string fits(kMaxHiveKeyPath, 'k');
  EXPECT_NO_THROW(GetRegistry().CreateKey(HKLM, fits));
  EXPECT_THAT(ErrorOf([&] { GetRegistry().CreateKey(HKLM, fits + "k"); }),
              HasSubstr("longer than 255 characters"));
  EXPECT_THROW(
      GetRegistry().WriteValues(HKLM, "a\\" + fits, {RegistryValue::String("v", "x")}, true),
      RegistryError);
  // A registry with nothing cached must read back the key that fits, from the file itself.
  EXPECT_TRUE(Registry(temp.Directory()).KeyExists(HKLM, fits));
}

}  // namespace
}  // namespace linnet
