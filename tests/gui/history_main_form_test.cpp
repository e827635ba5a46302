// The call history from the main window: File > Call History... and Ctrl+H
// open one window, the preferences point it at their journal, and Call Back
// goes the Call command's way to a sibling telephony application.
#include <QAction>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "gui_fixture.h"
#include "history_fixture.h"
#include "journal/journal_open.h"
#include "journal/pg_test_server.h"
#include "recording_sibling.h"
#include "support/private_bus.h"
#include "ui/history_journal.h"
#include "ui/history_model.h"
#include "ui/history_window.h"
#include "ui/message_boxes.h"
#include "ui_history_window.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

constexpr int kBusWaitMs = 5000;  // real time: the message travels through dbus-daemon

class HistoryFromMainFormTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    journal_.WriteCalls();
  }

  HistoryWindow& OpenHistory() {
    form_->Form().CallHistory1->trigger();
    HistoryWindow* window = form_->GetHistoryWindow();
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(window && WaitIdle(*window));
    return *window;
  }

  FixtureJournal journal_;
};

TEST_F(HistoryFromMainFormTest, CtrlHOpensOneHistoryWindowAndClosingEndsIt) {
  CreateForm();
  ShowForm();
  EXPECT_EQ(form_->GetHistoryWindow(), nullptr);
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  QTest::keyClick(form_.get(), Qt::Key_H, Qt::ControlModifier);
  QPointer<HistoryWindow> window = form_->GetHistoryWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(window->Model().rowCount(), 6);
  // Asked again, the same window comes to the front.
  form_->Form().CallsHistoryAction->trigger();
  EXPECT_EQ(form_->GetHistoryWindow(), window);
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(form_->GetHistoryWindow(), nullptr);
  // The main window closing takes an open history with it.
  window = &OpenHistory();
  form_.reset();
  EXPECT_TRUE(window.isNull());
}

TEST_F(HistoryFromMainFormTest, TheHistoryReadsTheJournalThePreferencesName) {
  CreateForm();
  ShowForm();
  HistoryWindow& window = OpenHistory();
  EXPECT_EQ(window.Location(), "");
  // A server that is not there (a socket folder where nothing listens): its
  // own answer, once, and no rows.
  const std::string away =
      "host=" + journal_.Folder().toStdString() + " port=5432 user=desk dbname=linnet";
  Preferences server = form_->GetPreferences();
  server.journal.location = away;
  form_->ApplyPreferences(server);
  EXPECT_EQ(window.Location(), away);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window.Model().rowCount(), 0);
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  const QString said = MessageBoxes::Shown()[0].text;
  EXPECT_TRUE(said.startsWith(
      QString::fromStdString("The office journal server " + away + " cannot be reached: ")))
      << said.toStdString();
  form_->ApplyPreferences(Preferences::Defaults());
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window.Model().rowCount(), 6);
}

// The office's journal on a PostgreSQL server of the test's own: the history
// shows its calls as it shows the file's, and a mark made there is the
// server's, not the file's.
TEST_F(HistoryFromMainFormTest, TheHistoryReadsAndMarksTheOfficeJournalOnItsServer) {
  ::linnet::testing::PgTestServer* server = nullptr;
  LINNET_REQUIRE_PG_SERVER(server);
  const std::string office = server->NewDatabase();
  ASSERT_FALSE(office.empty());
  {
    JournalStatus status;
    auto store = JournalOpenStore(office, {}, status);
    ASSERT_TRUE(store) << status.message;
    FixtureJournal::WriteCallsTo(*store);
  }
  CreateForm();
  ShowForm();
  HistoryWindow& window = OpenHistory();
  const QStringList fromFile = Numbers(window);
  ASSERT_EQ(fromFile.size(), 6);
  Preferences preferences = form_->GetPreferences();

  // A database without a journal yet: an empty history, no box, and reading
  // it creates nothing.
  const std::string empty = server->NewDatabase();
  preferences.journal.location = empty;
  form_->ApplyPreferences(preferences);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window.Model().rowCount(), 0);
  EXPECT_EQ(window.Form().MessageLabel->text().toStdString(),
            "No calls have been recorded yet: there is no call journal at " + empty + ".");
  EXPECT_TRUE(MessageBoxes::Shown().empty());
  JournalStatus emptyStatus;
  JournalOpenOptions readOnly;
  readOnly.createIfMissing = false;
  EXPECT_EQ(JournalOpenStore(empty, readOnly, emptyStatus), nullptr);
  EXPECT_EQ(emptyStatus.error, JournalError::NotFound);

  preferences.journal.location = office;
  form_->ApplyPreferences(preferences);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(Numbers(window), fromFile);
  EXPECT_TRUE(MessageBoxes::Shown().empty());

  const int missed = RowOf(window, "0307654321");
  ASSERT_GE(missed, 0);
  SelectRows(window, {missed});
  window.Form().MarkHandledAction->trigger();
  ASSERT_TRUE(WaitIdle(window));
  JournalPageQuery query;
  query.filter.search = "0307654321";
  std::vector<JournalEntry> rows;
  JournalStatus status;
  auto store = JournalOpenStore(office, {}, status);
  ASSERT_TRUE(store) << status.message;
  ASSERT_TRUE(store->Query(query, rows).IsOk());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].unhandledCount, 0);
  EXPECT_EQ(rows[0].handledBy, DesktopUserName());
  ASSERT_TRUE(journal_.Open()->Query(query, rows).IsOk());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].unhandledCount, 1);
}

class HistoryCallBackTest : public HistoryFromMainFormTest {
 protected:
  void SetUp() override {
    HistoryFromMainFormTest::SetUp();
    if (!bus.IsRunning()) GTEST_SKIP() << "no dbus-daemon";
    bus_ = bus.Connect(QStringLiteral("linnet"));
    CreateForm();
  }

  testsupport::PrivateBus bus;
};

TEST_F(HistoryCallBackTest, CallBackDialsTheNumberAndHandlesTheMissedCall) {
  auto dialpoint = StartSibling(bus, "Dialpoint");
  HistoryWindow& window = OpenHistory();
  Ui::HistoryWindow& ui = window.Form();
  EXPECT_FALSE(ui.CallBackAction->isEnabled());  // nothing selected
  SelectRows(window, {0, 1});
  EXPECT_FALSE(ui.CallBackAction->isEnabled());  // one call at a time
  const int missed = RowOf(window, "0307654321");
  SelectRows(window, {missed});
  ASSERT_TRUE(ui.CallBackAction->isEnabled());
  ui.CallBackAction->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialpoint->received.isEmpty(); }, kBusWaitMs));
  EXPECT_EQ(dialpoint->received, QStringList{"Dial:0307654321"});
  EXPECT_EQ(ui.NoticeLabel->text(), "Calling 0307654321.");
  // Calling a missed caller back deals with the missed call.
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(Cell(window, missed, kHistoryHandled),
            "Handled by " + QString::fromStdString(DesktopUserName()));

  // A double-click on the selected row calls too; an answered call stays as it is.
  dialpoint->received.clear();
  SelectRows(window, {0});
  QTableView* table = ui.CallsTable;
  const QPoint center = table->visualRect(window.Model().index(0, kHistoryNumber)).center();
  // As the window system delivers it: a click, then the second press as a
  // double-click, and its release.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, center);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, center);
  QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, center);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialpoint->received.isEmpty(); }, kBusWaitMs));
  EXPECT_EQ(dialpoint->received, QStringList{"Dial:0301234567"});
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(Cell(window, 0, kHistoryHandled), "");
}

TEST_F(HistoryCallBackTest, NobodyToCallOrARowNoLongerChosenSendsNothing) {
  HistoryWindow& window = OpenHistory();
  Ui::HistoryWindow& ui = window.Form();
  SelectRows(window, {1});
  ui.CallBackAction->trigger();
  EXPECT_EQ(ui.NoticeLabel->text(), "No telephony application answered; nothing was dialled.");
  EXPECT_EQ(Cell(window, 1, kHistoryHandled), "Not handled");

  // The selection moves while the sibling answers: nothing goes out.
  auto dialpoint = StartSibling(bus, "Dialpoint");
  onSiblingOpened_ = [&] { SelectRows(window, {2}); };
  SelectRows(window, {1});
  ui.CallBackAction->trigger();
  onSiblingOpened_ = nullptr;
  EXPECT_EQ(ui.NoticeLabel->text(), "The call is no longer selected.");
  QTest::qWait(200);  // real time: let a stray message arrive, if there were one
  EXPECT_TRUE(dialpoint->received.isEmpty());
  // And the main window's status bar is not the history's.
  EXPECT_TRUE(form_->statusBar()->currentMessage().isEmpty());
}

}  // namespace
}  // namespace linnet::guitest
