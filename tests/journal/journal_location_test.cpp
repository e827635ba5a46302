#include "journal/journal_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "journal/journal_fixture.h"

namespace linnet {
namespace {

using namespace linnet::testing;

// Sets (or, with no value, unsets) an environment variable for one test.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(JournalLocationTest, TheEnvironmentNamesTheFile) {
  struct Case {
    std::optional<std::string> journal;
    std::optional<std::string> dataHome;
    const char* expected;
  };
  const Case cases[] = {
      {"/srv/office.sqlite3", "/data", "/srv/office.sqlite3"},
      {"", "/data", "/data/linnet/journal.sqlite3"},
      {std::nullopt, "/data", "/data/linnet/journal.sqlite3"},
      {std::nullopt, "relative/data", "/home/desk/.local/share/linnet/journal.sqlite3"},
      {std::nullopt, "", "/home/desk/.local/share/linnet/journal.sqlite3"},
      {std::nullopt, std::nullopt, "/home/desk/.local/share/linnet/journal.sqlite3"},
  };
  ScopedEnvironment home("HOME", "/home/desk");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnvironment journal(kJournalEnvironment, c.journal);
    ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
    EXPECT_EQ(JournalDefaultLocation(), c.expected);
  }
}

TEST(JournalLocationTest, CreatesMissingFoldersAndAnEmptyPrivateFile) {
  TempDirectory temp;
  const std::filesystem::path path = temp.Path() / "a" / "b" / "journal.sqlite3";
  ASSERT_TRUE(JournalCreateFile(path.string()).IsOk());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_size, 0);
  ASSERT_EQ(stat(path.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // Once it exists, creating it again changes nothing.
  temp.WriteFile("a/b/journal.sqlite3", "kept");
  ASSERT_TRUE(JournalCreateFile(path.string()).IsOk());
  EXPECT_EQ(ReadFileBytes(path), "kept");
}

TEST(JournalLocationTest, AFileInTheWayOfAFolderIsReported) {
  TempDirectory temp;
  temp.WriteFile("a", "not a folder");
  const std::string path = (temp.Path() / "a" / "journal.sqlite3").string();
  JournalStatus status = JournalCreateFile(path);
  EXPECT_EQ(status.error, JournalError::CannotOpen);
  EXPECT_EQ(status.message, "Cannot create the folder for the call journal " +
                                (temp.Path() / "a").string() + ": Not a directory.");
}

}  // namespace
}  // namespace linnet
