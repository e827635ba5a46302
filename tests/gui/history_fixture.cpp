/*
 * Gives the call-history tests a journal of their own. FixtureJournal points $LINNET_JOURNAL at a
 * temporary SQLite file for its lifetime and puts back the earlier value or unset state
 * afterwards. It writes six fixed calls dated back from one fixed day, with "now" at noon of that
 * day. OpenWindow gives a window that clock unless the test supplies one, then shows it and waits
 * until the journal's thread is idle. The free helpers read the model's Number column, select
 * table rows, and find a row by its number.
 */
#include "history_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>

#include "ui/history_model.h"
#include "ui_history_window.h"

namespace linnet::guitest {

namespace {

constexpr int kIdleWaitMs = 10000;  // real time: the journal's own thread answers
const QDate kToday(2026, 12, 12);

// `missed` gives a call a missed record; `handled` also marks that record as handled. Calls 2 and
// 4 are missed, and only call 4 is handled.
struct FixtureCall {
  uint32_t id;
  int daysAgo, hour, minute;
  JournalDirection direction;
  bool answered;
  std::string extension, number, otherParty;  // Windows-1252 bytes
  uint32_t ringMs, talkMs;
  bool missed, handled;
};

const std::vector<FixtureCall>& FixtureCalls() {
  static const std::vector<FixtureCall> calls = {
      {1, 0, 10, 0, JournalDirection::In, true, "201", "0301234567", "Anna M\xFCller", 5000, 120000,
       false, false},
      {2, 0, 9, 0, JournalDirection::In, false, "202", "0307654321", "Bob", 20000, 0, true, false},
      {3, 1, 15, 0, JournalDirection::Out, true, "201", "0401112222", "Carla", 8000, 300000, false,
       false},
      {4, 3, 11, 0, JournalDirection::In, false, "203", "0309998888", "Dora, \"D\"", 31000, 0, true,
       true},
      {5, 10, 8, 30, JournalDirection::Out, false, "202", "0115550000", "Eve", 40000, 0, false,
       false},
      {6, 40, 16, 45, JournalDirection::In, true, "204", "0301234000", "Frank", 3000, 61000, false,
       false},
  };
  return calls;
}

}  // namespace

FixtureJournal::FixtureJournal() {
  EXPECT_TRUE(folder_.isValid());
  // Set-but-empty and unset are told apart so that the destructor restores the exact earlier
  // state.
  hadPrevious_ = qEnvironmentVariableIsSet("LINNET_JOURNAL");
  previous_ = qgetenv("LINNET_JOURNAL");
  qputenv("LINNET_JOURNAL", QByteArray::fromStdString(Path()));
}

FixtureJournal::~FixtureJournal() {
  if (hadPrevious_) {
    qputenv("LINNET_JOURNAL", previous_);
  } else {
    qunsetenv("LINNET_JOURNAL");
  }
}

// Noon of kToday, so call 1, at 10:00 the same day, is two hours old.
int64_t FixtureJournal::NowUtcMs() { return LocalMs(0, 12); }

// Local time, so LocalMs(1, 15) is 15:00 local on the day before kToday.
int64_t FixtureJournal::LocalMs(int daysAgo, int hour, int minute) {
  return QDateTime(kToday.addDays(-daysAgo), QTime(hour, minute)).toMSecsSinceEpoch();
}

std::string FixtureJournal::Path() const {
  return (folder_.path() + "/journal.sqlite3").toStdString();
}

std::unique_ptr<SqliteJournalStore> FixtureJournal::Open() const {
  JournalStatus status;
  auto store = SqliteJournalStore::Open(Path(), {}, status);
  EXPECT_TRUE(store) << status.message;
  return store;
}

// Gives -1 when the store does not open, to tell that case apart from an empty journal's 0. The
// empty filter counts every call.
int64_t FixtureJournal::Count() const {
  auto store = Open();
  int64_t count = -1;
  if (store) {
    EXPECT_TRUE(store->Count({}, count).IsOk());
  }
  return count;
}

void FixtureJournal::WriteCalls() const {
  auto store = Open();
  ASSERT_TRUE(store);
  WriteCallsTo(*store);
}

// All six calls go in one batch and differ only by idFirst. An answered call ends in state 3. End
// = start + ring + talk, so call 1 ends at 10:02:05.
void FixtureJournal::WriteCallsTo(JournalStore& store) {
  JournalBatch batch;
  for (const FixtureCall& c : FixtureCalls()) {
    JournalCall call;
    call.idFirst = c.id;
    call.idSecond = 2;
    call.idFlag = true;
    call.direction = c.direction;
    call.firstState = 1;
    call.lastState = c.answered ? 3 : 1;
    call.startUtcMs = LocalMs(c.daysAgo, c.hour, c.minute);
    call.answered = c.answered;
    call.ringMs = c.ringMs;
    call.talkMs = c.talkMs;
    call.endUtcMs = call.startUtcMs + c.ringMs + c.talkMs;
    call.systemName = "Front Desk";
    call.systemAddress = "127.0.0.1";
    call.extension = c.extension;
    call.number = c.number;
    call.otherParty = c.otherParty;
    if (c.missed) {
      call.missed.push_back({JournalDirection::In, c.extension, c.number, c.otherParty, c.ringMs});
    }
    batch.calls.push_back(call);
    if (c.handled) {
      JournalMissedRef ref{call.systemAddress, call.idFirst,    call.idSecond,
                           call.idFlag,        call.startUtcMs, JournalDirection::In};
      // Marks the missed call handled by "Reception", one minute after it ended.
      batch.marks.push_back({{ref}, {true, call.endUtcMs + 60000, "Reception"}});
    }
  }
  const JournalStatus status = store.Write(batch);
  ASSERT_TRUE(status.IsOk()) << status.message;
}

// A timeout only fails the expectation; the window is still returned.
std::unique_ptr<HistoryWindow> HistoryFixture::OpenWindow(HistoryServices services) {
  if (!services.nowUtcMs) services.nowUtcMs = [] { return NowUtcMs(); };
  auto window = std::make_unique<HistoryWindow>(std::move(services));
  window->resize(1000, 500);
  window->show();
  EXPECT_TRUE(WaitIdle(*window));
  return window;
}

// Waits up to 10 s of real time, then runs one more event pass so work queued when the window went
// idle reaches the view. Returns only whether idle was reached.
bool WaitIdle(const HistoryWindow& window) {
  const bool idle = QTest::qWaitFor([&] { return window.Idle(); }, kIdleWaitMs);
  QCoreApplication::processEvents();
  return idle;
}

QStringList Numbers(const HistoryWindow& window) {
  QStringList numbers;
  for (int row = 0; row < window.Model().rowCount(); ++row) {
    numbers << Cell(window, row, kHistoryNumber);
  }
  return numbers;
}

QString Cell(const HistoryWindow& window, int row, int column) {
  return window.Model().index(row, column).data().toString();
}

// The selection is cleared first, so the given rows replace it; an empty list leaves nothing
// selected.
void SelectRows(HistoryWindow& window, const std::vector<int>& rows) {
  QTableView* table = window.Form().CallsTable;
  table->clearSelection();
  for (int row : rows) {
    table->selectionModel()->select(window.Model().index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

// Gives -1 for a number that is not shown; Cell on row -1 reads an invalid index and gives an
// empty string.
int RowOf(const HistoryWindow& window, const QString& number) {
  return static_cast<int>(Numbers(window).indexOf(number));
}

}  // namespace linnet::guitest
