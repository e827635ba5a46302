// The window's call journal: the missed calls of earlier days back in the
// missed-calls list at start, exactly as live rows, and the journal's marks
// from Clear Missed Calls and from calling a missed caller back.
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

#include "calls/call_time_text.h"
#include "gui_fixture.h"
#include "history_fixture.h"
#include "journal/journal_time.h"
#include "journal/sqlite_journal_store.h"
#include "recording_sibling.h"
#include "support/private_bus.h"
#include "ui/history_journal.h"
#include "ui/history_model.h"
#include "ui/history_window.h"
#include "ui/journal_desk.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

constexpr int kBusWaitMs = 5000;

class JournalWindowTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    journalPath_ = QDir(journalDir_.path()).filePath("journal.sqlite3").toStdString();
    qputenv("LINNET_JOURNAL", QByteArray::fromStdString(journalPath_));
    recordJournal_ = true;
  }
  void TearDown() override {
    GuiFixture::TearDown();
    qunsetenv("LINNET_JOURNAL");
  }

  // An unanswered incoming call of system `address`, `ago` ms before the
  // window's clock, that made one missed row.
  JournalCall Missed(uint32_t id, int64_t ago, const std::string& number,
                     const std::string& address = "127.0.0.1") {
    JournalCall call;
    call.idFirst = id;
    call.idSecond = 2;
    call.idFlag = true;
    call.direction = JournalDirection::In;
    call.firstState = call.lastState = 1;
    call.startUtcMs = JournalUtcFromLocalDateTime(clock_.DateTime()) - ago;
    call.ringMs = 9000;
    call.endUtcMs = call.startUtcMs + 9000;
    call.systemAddress = address;
    call.extension = "Sales";
    call.number = number;
    call.otherParty = "M\xFCller";
    call.missed.push_back({JournalDirection::In, "Sales", number, "M\xFCller", 9000});
    return call;
  }

  void Seed(std::vector<JournalCall> calls) {
    JournalStatus status;
    auto store = SqliteJournalStore::Open(journalPath_, {}, status);
    ASSERT_TRUE(store) << status.message;
    JournalBatch batch;
    batch.calls = std::move(calls);
    ASSERT_TRUE(store->Write(batch).IsOk());
  }

  std::vector<JournalMissedEntry> Unhandled() {
    EXPECT_TRUE(form_->Journal()->Recording().Writer().Flush());
    JournalStatus status;
    auto store = SqliteJournalStore::Open(journalPath_, {}, status);
    std::vector<JournalMissedEntry> missed;
    EXPECT_TRUE(store && store->UnhandledMissed(0, missed).IsOk());
    return missed;
  }

  QTreeView* List2() { return form_->Form().ListView2; }

  QTemporaryDir journalDir_;
  std::string journalPath_;
};

TEST_F(JournalWindowTest, MissedCallsOfTheLastDaysComeBackAndClearingHandlesThem) {
  const int64_t day = 86400000;
  Seed({Missed(71, 2 * day, "0301111"), Missed(72, 3600000, "0302222"),
        Missed(73, 8 * day, "0303333"),                 // older than the 7 days
        Missed(74, 3600000, "0304444", "127.0.0.2")});  // another system
  CreateForm();
  ShowForm();
  ASSERT_NE(form_->Journal(), nullptr);
  ShowLists();
  ASSERT_EQ(RowsShown(List2()), 2);
  // The same texts a live missed row has: its own date and time, the wait.
  const double first = JournalLocalDateTime(Missed(71, 2 * day, "").startUtcMs);
  EXPECT_EQ(TextShown(List2(), 0, 0).toStdString(), DateTimeText(first));
  EXPECT_EQ(TextShown(List2(), 0, 1), QStringLiteral("Sales"));
  EXPECT_EQ(TextShown(List2(), 0, 2), QStringLiteral("0301111"));
  EXPECT_EQ(TextShown(List2(), 0, 3), QStringLiteral("M\u00fcller"));
  EXPECT_EQ(TextShown(List2(), 0, 4), QStringLiteral("00:09"));
  EXPECT_EQ(TextShown(List2(), 1, 2), QStringLiteral("0302222"));
  EXPECT_TRUE(form_->Form().CallsClearMissedAction->isEnabled());

  form_->CallsClearMissedActionExecute();
  ShowLists();
  EXPECT_EQ(RowsShown(List2()), 0);
  // Handled in the journal; the old one and the other system's stay as they were.
  std::vector<std::string> left;
  for (const JournalMissedEntry& entry : Unhandled()) left.push_back(entry.number);
  EXPECT_EQ(left, (std::vector<std::string>{"0303333", "0304444"}));
  JournalStatus status;
  auto store = SqliteJournalStore::Open(journalPath_, {}, status);
  std::vector<JournalEntry> calls;
  JournalPageQuery query;
  query.filter.kind = JournalKind::Handled;
  ASSERT_TRUE(store->Query(query, calls).IsOk());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].handledBy, DesktopUserName());
  EXPECT_FALSE(calls[0].handledBy.empty());
}

TEST_F(JournalWindowTest, AnOpenHistoryShowsWhatOtherDesksRecordAndMarkKeepingTheSelection) {
  Seed({Missed(91, 7200000, "0307777"), Missed(92, 3600000, "0308888")});
  CreateForm();
  ShowForm();
  ASSERT_NE(form_->Journal(), nullptr);
  form_->CallsHistoryActionExecute();
  HistoryWindow* history = form_->GetHistoryWindow();
  ASSERT_NE(history, nullptr);
  history->ChangedTimer()->setInterval(0);  // the pause is not what this test is about
  ASSERT_TRUE(WaitIdle(*history));
  ASSERT_EQ(history->Model().rowCount(), 2);
  SelectRows(*history, {RowOf(*history, "0307777")});

  // Another desk records a call and marks the selected one handled.
  Seed({Missed(93, 60000, "0309999")});
  {
    JournalStatus status;
    auto store = SqliteJournalStore::Open(journalPath_, {}, status);
    ASSERT_TRUE(store) << status.message;
    std::vector<JournalEntry> rows;
    ASSERT_TRUE(store->Query({}, rows).IsOk());
    std::vector<int64_t> ids;
    for (const JournalEntry& row : rows) {
      if (row.number == "0307777") ids.push_back(row.id);
    }
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(store->SetHandled(ids, {true, JournalNowUtcMs(), "Anna at reception"}).IsOk());
  }
  // The window's watch sees the change: no F5.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const int row = RowOf(*history, "0307777");
        return history->Idle() && history->Model().rowCount() == 3 && row >= 0 &&
               history->Model().Entry(row).handledBy == "Anna at reception";
      },
      kBusWaitMs));
  EXPECT_EQ(history->SelectedRows(), std::vector<int>{RowOf(*history, "0307777")});
  EXPECT_EQ(Cell(*history, RowOf(*history, "0307777"), kHistoryHandled),
            QStringLiteral("Handled by Anna at reception"));
  // The missed-calls list is this desk's: a mark made elsewhere leaves it alone.
  ShowLists();
  EXPECT_EQ(RowsShown(List2()), 2);
}

TEST_F(JournalWindowTest, CallingAMissedCallerBackHandlesThatCallOnly) {
  testsupport::PrivateBus bus;
  if (!bus.IsRunning()) GTEST_SKIP() << "no dbus-daemon";
  bus_ = bus.Connect(QStringLiteral("linnet"));
  Seed({Missed(81, 7200000, "0305555"), Missed(82, 3600000, "0306666")});
  CreateForm();
  ShowForm();
  ShowLists();
  ASSERT_EQ(RowsShown(List2()), 2);
  RecordingSibling dialpoint(bus.Connect(QStringLiteral("Dialpoint")), QStringLiteral("Dialpoint"));
  ASSERT_TRUE(dialpoint.registered);
  SelectRow(List2(), 1);
  form_->CallsMakeCallActionExecute();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialpoint.received.isEmpty(); }, kBusWaitMs));
  EXPECT_EQ(dialpoint.received, QStringList{"Dial:0306666"});
  // The row stays in the list (the list is as it always was); the journal knows.
  EXPECT_EQ(RowsShown(List2()), 2);
  const std::vector<JournalMissedEntry> left = Unhandled();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].number, "0305555");
}

TEST_F(JournalWindowTest, NoSiblingNoMarkAndAJournalThatCannotBeWrittenIsSaidOnce) {
  // The journal's folder cannot be made: a file stands where it would go.
  const QString blocker = QDir(journalDir_.path()).filePath("data");
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  journalPath_ = (blocker + "/linnet/journal.sqlite3").toStdString();
  qputenv("LINNET_JOURNAL", QByteArray::fromStdString(journalPath_));
  pbxsim::PbxSimulator& sim = StartSimulator();
  CreateForm();
  ShowForm();
  ASSERT_NE(form_->Journal(), nullptr);
  pbxsim::SimCall call;
  call.key = {91, 2, 1};
  call.stateB = 1;
  call.stateA = 2;
  call.aName = "Line 2";
  call.aKind = 2;
  call.bName = "Sales";
  call.bKind = 1;
  call.callingNumber = "0307777";
  sim.AddCall(call);
  ASSERT_TRUE(PumpUntil([&] { return form_->Manager().RecordCount() == 1; }));
  sim.DeleteCall(call.key);
  ASSERT_TRUE(PumpUntil([&] { return form_->Manager().RecordCount() == 0; }));
  EXPECT_FALSE(form_->Journal()->Recording().Writer().Flush());
  auto* label = form_->findChild<QLabel*>(QStringLiteral("JournalStatus"));
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->isVisible(); }, 5000));
  EXPECT_TRUE(label->text().contains(blocker)) << label->text().toStdString();
  EXPECT_TRUE(form_->statusBar()->currentMessage().contains(blocker));
  // Monitoring goes on: the missed call is in the list, the writer holds the call.
  ShowLists();
  EXPECT_EQ(RowsShown(List2()), 1);
  EXPECT_EQ(form_->Journal()->Recording().Writer().Pending(), 1u);
  // Calling back with no telephony application sends nothing and marks nothing.
  SelectRow(List2(), 0);
  form_->CallsMakeCallActionExecute();
  EXPECT_EQ(form_->Journal()->Recording().Writer().Pending(), 1u);
}

}  // namespace
}  // namespace linnet::guitest
