#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "journal/journal_store.h"
#include "journal/journal_types.h"
#include "journal/sqlite_journal_store.h"
#include "ui/history_window.h"

// A small journal for the call history's tests, pointed at by LINNET_JOURNAL
// for as long as the fixture lives, and a fixed "now": 2026-12-12 12:00 local
// time. Its six calls, newest first:
//   1 today 10:00        In, answered, 201, 0301234567, "Anna Müller", ring 5 s, talk 120 s
//   2 today 09:00        In, missed (not handled), 202, 0307654321, "Bob"
//   3 yesterday 15:00    Out, answered, 201, 0401112222, "Carla"
//   4 3 days ago 11:00   In, missed and handled, 203, 0309998888, "Dora, \"D\"" (a comma, quotes)
//   5 10 days ago 08:30  Out, not answered, 202, 0115550000, "Eve"
//   6 40 days ago 16:45  In, answered, 204, 0301234000, "Frank"
namespace linnet::guitest {

// The journal alone, for fixtures of their own (the main window's).
class FixtureJournal {
 public:
  FixtureJournal();   // points LINNET_JOURNAL at it
  ~FixtureJournal();  // and back
  FixtureJournal(const FixtureJournal&) = delete;
  FixtureJournal& operator=(const FixtureJournal&) = delete;

  // The fixed "now" and a local time relative to today.
  static int64_t NowUtcMs();
  static int64_t LocalMs(int daysAgo, int hour, int minute = 0);

  // Writes the six calls (call n has the key n.2.1), here or into `store`.
  void WriteCalls() const;
  static void WriteCallsTo(JournalStore& store);
  std::string Path() const;
  QString Folder() const { return folder_.path(); }
  std::unique_ptr<SqliteJournalStore> Open() const;
  int64_t Count() const;

 private:
  QTemporaryDir folder_;
  QByteArray previous_;
  bool hadPrevious_ = false;
};

// Waits (real time, bounded) until the window has nothing left to do.
bool WaitIdle(const HistoryWindow& window);
// The Number column, top to bottom.
QStringList Numbers(const HistoryWindow& window);
QString Cell(const HistoryWindow& window, int row, int column);
void SelectRows(HistoryWindow& window, const std::vector<int>& rows);
// The row showing `number`, or -1.
int RowOf(const HistoryWindow& window, const QString& number);

class HistoryFixture : public ::testing::Test {
 protected:
  static int64_t NowUtcMs() { return FixtureJournal::NowUtcMs(); }
  static int64_t LocalMs(int daysAgo, int hour, int minute = 0) {
    return FixtureJournal::LocalMs(daysAgo, hour, minute);
  }
  void WriteCalls() { journal_.WriteCalls(); }
  std::string JournalPath() const { return journal_.Path(); }
  std::unique_ptr<SqliteJournalStore> OpenJournal() const { return journal_.Open(); }
  int64_t JournalCount() const { return journal_.Count(); }

  // A history window on the journal with the fixed clock, its first page read.
  std::unique_ptr<HistoryWindow> OpenWindow(HistoryServices services = {});

  FixtureJournal journal_;
  QTemporaryDir folder_;  // for what the tests write
};

}  // namespace linnet::guitest
