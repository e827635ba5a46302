#include "journal/journal_open.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "journal/journal_fixture.h"

namespace linnet {
namespace {

using namespace linnet::testing;

TEST(JournalOpenTest, ServersAreToldFromFilesByTheirLocation) {
  struct Case {
    const char* location;
    bool server;
  };
  const Case cases[] = {
      {"postgresql://desk@office/linnet", true},
      {"postgresql://", true},
      {"postgres://office:5433/linnet?sslmode=require", true},
      {"service=office", true},
      {"host=office dbname=linnet", true},
      {" service = office", true},
      {"/home/anna/.local/share/linnet/journal.sqlite3", false},
      {"journal.sqlite3", false},
      {"./a=b/journal.sqlite3", false},
      {"/tmp/x=y", false},
      {"=x", false},
      {"", false},
      {"postgresql:/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JournalIsServerLocation(c.location), c.server) << c.location;
  }
}

TEST(JournalOpenTest, MessagesNeverShowAPassword) {
  struct Case {
    const char* conninfo;
    const char* shown;
    bool hasPassword;
  };
  const Case cases[] = {
      {"postgresql://desk@office/linnet", "postgresql://desk@office/linnet", false},
      {"postgresql://desk:s3cret@office:5433/linnet", "postgresql://desk@office:5433/linnet", true},
      {"postgresql://desk@office/linnet?password=s3cret&sslmode=require",
       "postgresql://desk@office/linnet?sslmode=require", true},
      {"postgres://office/linnet?password=x", "postgres://office/linnet", true},
      {"host=office password='s 3' dbname=linnet", "host=office dbname=linnet", true},
      {"service=office", "service=office", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JournalServerDisplayName(c.conninfo), c.shown) << c.conninfo;
    EXPECT_EQ(JournalServerLocationHasPassword(c.conninfo), c.hasPassword) << c.conninfo;
  }
}

TEST(JournalOpenTest, TheSearchFoldsEveryCapitalASystemTextCanHold) {
  EXPECT_EQ(JournalFoldCase("M\u00dcLLER & S\u00d6HNE"), "m\u00fcller & s\u00f6hne");
  EXPECT_EQ(JournalFoldCase("\u00c0\u00de\u00d7\u0160\u0152\u017d\u0178"),
            "\u00e0\u00fe\u00d7\u0161\u0153\u017e\u00ff");
  EXPECT_EQ(JournalFoldCase("ABC xyz 0301 [201] \u20ac"), "abc xyz 0301 [201] \u20ac");
  EXPECT_EQ(JournalFoldCase("\xC3"), "\xC3");  // a stray byte stays
}

TEST(JournalOpenTest, AFileLocationOpensTheFileJournal) {
  TempJournal journal;
  JournalStatus status;
  auto store = JournalOpenStore(journal.Path(), {}, status);
  ASSERT_NE(store, nullptr) << status.message;
  EXPECT_NE(dynamic_cast<SqliteJournalStore*>(store.get()), nullptr);
  JournalOpenOptions reading;
  reading.createIfMissing = false;
  EXPECT_EQ(JournalOpenStore(journal.Path() + "-missing", reading, status), nullptr);
  EXPECT_EQ(status.error, JournalError::NotFound);
}

TEST(JournalOpenTest, AServerLocationThatLibpqCannotReadIsOneClearMessage) {
  JournalStatus status;
  EXPECT_EQ(JournalOpenStore("host=office dbname", {}, status), nullptr);
  EXPECT_EQ(status.error, JournalError::Invalid);
  EXPECT_EQ(status.message.rfind("\"host=office dbname\" is not a journal server's address: ", 0),
            0u)
      << status.message;
}

TEST(JournalOpenTest, TheSpoolLivesBesideTheJournal) {
  const char* saved = getenv("XDG_DATA_HOME");
  const std::string before = saved != nullptr ? saved : "";
  const std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(JournalDefaultSpoolLocation("monitor"),
            "/srv/data/linnet/office-spool-monitor.sqlite3");
  setenv("XDG_DATA_HOME", "relative", 1);
  setenv("HOME", "/home/anna", 1);
  EXPECT_EQ(JournalDefaultSpoolLocation("window"),
            "/home/anna/.local/share/linnet/office-spool-window.sqlite3");
  setenv("HOME", home.c_str(), 1);
  if (saved != nullptr) {
    setenv("XDG_DATA_HOME", before.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace linnet
