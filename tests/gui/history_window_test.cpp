// The call history window over a small journal: what it shows, the search
// as the user types, the periods and kinds, sorting by a header, marking
// handled and not handled, deleting after a question, exporting what is shown,
// the statistics, and a journal that is missing, damaged or too new.
#include <sqlite3.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <set>
#include <sstream>

#include "history_fixture.h"
#include "journal/journal_csv.h"
#include "ui/history_journal.h"
#include "ui/history_model.h"
#include "ui/history_statistics.h"
#include "ui/message_boxes.h"
#include "ui_history_window.h"

namespace linnet::guitest {
namespace {

class HistoryWindowTest : public HistoryFixture {
 protected:
  void SetUp() override {
    // The tests read what each box said from MessageBoxes::Shown() and answer questions through
    // QueueAnswer, so the scripted mode is switched on before any window is opened.
    MessageBoxes::SetScripted(true);
    // Every test starts on the six fixture calls; tests that need a missing or spoiled journal
    // remove or alter the file after this write.
    WriteCalls();
  }

  // setCurrentIndex alone never emits activated, which Qt sends only for a user's choice; emitting
  // it by hand lets a handler connected to activated run as if the user had picked the entry.
  static void Choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
};

// Reads the whole file as raw bytes, binary so no line endings are translated; a file that cannot
// be opened gives an empty string, because the failed stream yields an empty iterator range.
std::string FileText(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(HistoryWindowTest, OpensOnEveryCallNewestFirstWithTheCount) {
  auto window = OpenWindow();
  Ui::HistoryWindow& ui = window->Form();
  EXPECT_EQ(window->windowTitle(), "Linnet Call History");
  // Newest first, the fixture's own order, because the window opens sorted by Date/Time
  // descending.
  EXPECT_EQ(Numbers(*window), (QStringList{"0301234567", "0307654321", "0401112222", "0309998888",
                                           "0115550000", "0301234000"}));
  EXPECT_EQ(ui.CountLabel->text(), "6 calls");
  EXPECT_TRUE(ui.MessageLabel->isHidden());
  EXPECT_TRUE(MessageBoxes::Shown().empty());
  // The header's arrow must show that default sort too, not just the rows.
  QHeaderView* header = ui.CallsTable->horizontalHeader();
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), kHistoryDateTime);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  QStringList headers;
  // The expected list has ten names, so this also holds only while kHistoryColumnCount is ten.
  for (int column = 0; column < kHistoryColumnCount; ++column) {
    headers << window->Model().headerData(column, Qt::Horizontal).toString();
  }
  EXPECT_EQ(headers, (QStringList{"Date/Time", "Extension", "Number", "Other Party", "Direction",
                                  "Status", "Answered", "Wait", "Length", "Handled"}));
  // The cells of an answered, a missed and a handled call.
  const auto row = [&](int r) {
    QStringList cells;
    // Takes the cells from Extension to Handled, leaving the Date/Time column out.
    for (int column = kHistoryExtension; column < kHistoryColumnCount; ++column) {
      cells << Cell(*window, r, column);
    }
    return cells;
  };
  // Call 1 rang 5 s and talked 120 s, so Wait reads 00:05 and Length 02:00; an answered call has
  // an empty Handled cell, as it has nothing to handle.
  EXPECT_EQ(row(0), (QStringList{"201", "0301234567", "Anna Müller", "In", "Disc", "Yes", "00:05",
                                 "02:00", ""}));
  EXPECT_EQ(row(1), (QStringList{"202", "0307654321", "Bob", "In", "Ring", "No", "00:20", "00:00",
                                 "Not handled"}));
  // The name comes back exactly as stored, comma and quotes included, and a handled call names who
  // handled it.
  EXPECT_EQ(row(3), (QStringList{"203", "0309998888", "Dora, \"D\"", "In", "Ring", "No", "00:31",
                                 "00:00", "Handled by Reception"}));
  EXPECT_EQ(Cell(*window, 2, kHistoryDirection), "Out");
  // The missed call not handled stands out.
  EXPECT_TRUE(window->Model().index(1, 0).data(Qt::FontRole).value<QFont>().bold());
  // Call 4 is missed too, but it is handled, so only row 1 (missed and not handled) is bold.
  EXPECT_FALSE(window->Model().index(3, 0).data(Qt::FontRole).value<QFont>().bold());
}

TEST_F(HistoryWindowTest, TheSearchWaitsForAPauseInTypingThenFilters) {
  auto window = OpenWindow();
  Ui::HistoryWindow& ui = window->Form();
  QTest::keyClicks(ui.SearchEdit, "1234");
  // Nothing is asked while the user types.
  EXPECT_TRUE(window->SearchTimer()->isActive());
  // Typing four keys leaves the timer running with the window's delay, and Idle shows no query has
  // gone out yet.
  EXPECT_EQ(window->SearchTimer()->interval(), HistoryWindow::kSearchDelayMs);
  EXPECT_TRUE(window->Idle());
  EXPECT_EQ(window->Model().rowCount(), 6);
  // The pause ends.
  window->SearchTimer()->start(0);
  // start(0) made the timer fire on the next pass of the event loop instead of after
  // kSearchDelayMs; "1234" matches only 0301234567 and 0301234000, hence two rows, waited for up
  // to 10 s of real time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Model().rowCount() == 2; }, 10000));
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(Numbers(*window), (QStringList{"0301234567", "0301234000"}));
  EXPECT_EQ(ui.CountLabel->text(), "2 calls");

  struct Case {
    QString search;
    QStringList numbers;
  };
  // "20" matches every row because all six extensions (201 to 204) contain it, so two characters
  // are enough to search; "nobody" is last so the count line checked after the loop is the one for
  // no match.
  const std::vector<Case> cases = {
      {"müller", {"0301234567"}},  // a name, any case
      {"  bob ", {"0307654321"}},  // trimmed
      {"203", {"0309998888"}},     // an extension
      {"\"D\"", {"0309998888"}},   // quotes are text
      {"7654", {"0307654321"}},    // inside a number
      {"20",
       {"0301234567", "0307654321", "0401112222", "0309998888", "0115550000",
        "0301234000"}},  // two characters
      {"nobody", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search.toStdString());
    ui.SearchEdit->setText(c.search);
    // Enter runs the search at once, so no timer has to be forced here.
    emit ui.SearchEdit->returnPressed();  // Enter does not wait
    ASSERT_TRUE(WaitIdle(*window));
    EXPECT_EQ(Numbers(*window), c.numbers);
  }
  // The last case left nothing shown, so there is nothing to export and the button is off.
  EXPECT_EQ(ui.CountLabel->text(), "No calls match");
  EXPECT_FALSE(ui.ExportButton->isEnabled());
}

TEST_F(HistoryWindowTest, PeriodsCountWholeLocalDays) {
  auto window = OpenWindow();
  Ui::HistoryWindow& ui = window->Form();
  EXPECT_EQ(ui.RangeCombo->currentText(), "All");
  EXPECT_TRUE(ui.FromDate->isHidden());
  struct Case {
    int range;
    QStringList numbers;
  };
  // With now at 12 Dec 12:00 local: Today holds calls 1 and 2, seven days reach back to call 4
  // (three days ago) but not call 5 (ten days), and thirty days reach call 5 but not call 6 (forty
  // days).
  const std::vector<Case> cases = {
      {HistoryWindow::kToday, {"0301234567", "0307654321"}},
      {HistoryWindow::kLast7Days, {"0301234567", "0307654321", "0401112222", "0309998888"}},
      {HistoryWindow::kLast30Days,
       {"0301234567", "0307654321", "0401112222", "0309998888", "0115550000"}},
      {HistoryWindow::kAllDays,
       {"0301234567", "0307654321", "0401112222", "0309998888", "0115550000", "0301234000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    Choose(ui.RangeCombo, c.range);
    ASSERT_TRUE(WaitIdle(*window));
    EXPECT_EQ(Numbers(*window), c.numbers);
    // Only the custom period shows the date fields; every preset keeps them hidden.
    EXPECT_TRUE(ui.FromDate->isHidden());
  }
  // Custom: the last week to start with, then the days the user picks, both
  // included.
  Choose(ui.RangeCombo, HistoryWindow::kCustomDays);
  EXPECT_FALSE(ui.FromDate->isHidden());
  // Custom begins as the last seven days including today: 6 Dec to 12 Dec.
  EXPECT_EQ(ui.FromDate->date(), QDate(2026, 12, 6));
  EXPECT_EQ(ui.UntilDate->date(), QDate(2026, 12, 12));
  ui.FromDate->setDate(QDate(2026, 12, 2));
  ui.UntilDate->setDate(QDate(2026, 12, 9));
  ASSERT_TRUE(WaitIdle(*window));
  // Call 5 is on 2 Dec and call 4 on 9 Dec, the two edges of the chosen span, so both ends count
  // as whole days.
  EXPECT_EQ(Numbers(*window), (QStringList{"0309998888", "0115550000"}));
  const JournalFilter filter = window->Filter();
  // From is midnight starting 2 Dec (ten days ago) and Until is midnight starting 10 Dec (two days
  // ago), so the whole of 9 Dec lies inside the filter.
  EXPECT_EQ(filter.fromUtcMs, LocalMs(10, 0));
  EXPECT_EQ(filter.untilUtcMs, LocalMs(2, 0));
  // A start after the end moves the end along.
  ui.FromDate->setDate(QDate(2026, 12, 11));
  // A From of 11 Dec is after Until's 9 Dec, so Until is moved to 11 Dec, leaving only yesterday's
  // call 3.
  EXPECT_EQ(ui.UntilDate->date(), QDate(2026, 12, 11));
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(Numbers(*window), (QStringList{"0401112222"}));
}

TEST_F(HistoryWindowTest, KindsChooseTheirCalls) {
  auto window = OpenWindow();
  Ui::HistoryWindow& ui = window->Form();
  // Seven entries: the six kinds of the cases below plus All calls.
  EXPECT_EQ(ui.KindCombo->count(), 7);
  // Missed holds the unanswered incoming calls (2 and 4), Unanswered adds the unanswered outgoing
  // call 5, and handled or not handled splits the two missed calls.
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"Incoming", {"0301234567", "0307654321", "0309998888", "0301234000"}},
      {"Outgoing", {"0401112222", "0115550000"}},
      {"Missed", {"0307654321", "0309998888"}},
      {"Unanswered", {"0307654321", "0309998888", "0115550000"}},
      {"Handled", {"0309998888"}},
      {"Not handled", {"0307654321"}},
      {"All calls",
       {"0301234567", "0307654321", "0401112222", "0309998888", "0115550000", "0301234000"}},
  };
  for (const auto& [kind, numbers] : cases) {
    SCOPED_TRACE(kind.toStdString());
    Choose(ui.KindCombo, ui.KindCombo->findText(kind));
    ASSERT_TRUE(WaitIdle(*window));
    EXPECT_EQ(Numbers(*window), numbers);
  }
  // With the search and the period together.
  Choose(ui.KindCombo, ui.KindCombo->findText("Incoming"));
  // Incoming within seven days gives calls 1, 2 and 4, each number starting with 030, while call 6
  // also matches "030" but lies forty days back; ApplyFilter runs the search without waiting for
  // the timer.
  Choose(ui.RangeCombo, HistoryWindow::kLast7Days);
  ui.SearchEdit->setText("030");
  window->ApplyFilter();
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(Numbers(*window), (QStringList{"0301234567", "0307654321", "0309998888"}));
  EXPECT_EQ(ui.CountLabel->text(), "3 calls");
}

TEST_F(HistoryWindowTest, AHeaderClickSortsByItsColumnWithTheArrow) {
  auto window = OpenWindow();
  QHeaderView* header = window->Form().CallsTable->horizontalHeader();
  const QStringList byNumber = {"0115550000", "0301234000", "0301234567",
                                "0307654321", "0309998888", "0401112222"};
  // Ten pixels into the Number section at half the header's height lands the click on that
  // section.
  const int x = header->sectionViewportPosition(kHistoryNumber) + 10;
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(header->sortIndicatorSection(), kHistoryNumber);
  QStringList expected = byNumber;
  // The order a first click on a new section gets is left to Qt's header, so the expected list
  // follows whichever arrow it set.
  if (header->sortIndicatorOrder() == Qt::DescendingOrder)
    std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Numbers(*window), expected);
  // The second click turns the order round.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  ASSERT_TRUE(WaitIdle(*window));
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Numbers(*window), expected);
  // The model holds the sort as a journal column, not just the header's arrow.
  EXPECT_EQ(window->Model().SortColumn(), JournalColumn::Number);

  // Other columns, through the indicator as a click sets it.
  const std::vector<std::tuple<int, Qt::SortOrder, QStringList>> cases = {
      {kHistoryLength,
       Qt::DescendingOrder,
       {"0401112222", "0301234567", "0301234000", "0115550000", "0309998888", "0307654321"}},
      {kHistoryWait,
       Qt::AscendingOrder,
       {"0301234000", "0301234567", "0401112222", "0307654321", "0309998888", "0115550000"}},
      {kHistoryHandled,
       Qt::DescendingOrder,
       {"0307654321", "0309998888", "0301234000", "0115550000", "0401112222", "0301234567"}},
  };
  // setSortIndicator sends the same sortIndicatorChanged signal a click sends, so the window
  // re-sorts as it would for the user.
  for (const auto& [column, order, numbers] : cases) {
    SCOPED_TRACE(column);
    header->setSortIndicator(column, order);
    ASSERT_TRUE(WaitIdle(*window));
    EXPECT_EQ(Numbers(*window), numbers);
  }
}

TEST_F(HistoryWindowTest, PagesFollowAsTheListScrollsWithoutGapsOrRepeats) {
  // 650 more calls, a minute apart, this morning and the days before.
  JournalBatch batch;
  // Keys 100.1 to 749.1 never meet the fixture's n.2.1 keys; starts run back a minute at a time
  // from 08:00 today, so call 649 starts at 21:11 yesterday, and each lasts one second.
  for (uint32_t i = 0; i < 650; ++i) {
    JournalCall call;
    call.idFirst = 100 + i;
    call.idSecond = 1;
    call.direction = JournalDirection::Out;
    call.startUtcMs = LocalMs(0, 8) - static_cast<int64_t>(i) * 60000;
    call.endUtcMs = call.startUtcMs + 1000;
    call.systemAddress = "127.0.0.1";
    call.extension = "201";
    // Numbers 0800100000 to 0800100649, all different, so no search or sort can merge two of them.
    call.number = "0800" + std::to_string(100000 + i);
    batch.calls.push_back(call);
  }
  ASSERT_TRUE(OpenJournal()->Write(batch).IsOk());
  auto window = OpenWindow();
  QTableView* table = window->Form().CallsTable;
  // Only the first page is read, yet the count line gives all 650 plus the fixture's 6.
  EXPECT_EQ(window->Model().rowCount(), HistoryModel::kPageSize);  // one page to start with
  EXPECT_EQ(window->Form().CountLabel->text(), "656 calls");
  // Each scroll to the bottom lets the view ask for the next page; five rounds are the bound, and
  // the loop stops as soon as all 656 rows are in.
  for (int pages = 0; pages < 5 && window->Model().rowCount() < 656; ++pages) {
    table->scrollToBottom();
    // The view asks canFetchMore and fetchMore from events after the scroll, so they must be
    // processed before waiting.
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitIdle(*window));
  }
  ASSERT_EQ(window->Model().rowCount(), 656);
  // 656 distinct ids and start times that never rise from one row to the next show the pages were
  // joined with no gap and no repeat.
  std::set<int64_t> ids;
  for (int row = 0; row < window->Model().rowCount(); ++row) {
    ids.insert(window->Model().Entry(row).id);
    if (row > 0) {
      EXPECT_GE(window->Model().Entry(row - 1).startUtcMs, window->Model().Entry(row).startUtcMs);
    }
  }
  EXPECT_EQ(ids.size(), 656u);
  EXPECT_FALSE(window->Model().canFetchMore({}));
}

TEST_F(HistoryWindowTest, MarkingHandledAndNotHandledNamesTheUserAndTheTime) {
  auto window = OpenWindow();
  Ui::HistoryWindow& ui = window->Form();
  // An answered call has nothing to mark.
  SelectRows(*window, {RowOf(*window, "0301234567")});
  // An answered call offers neither mark.
  EXPECT_FALSE(ui.MarkHandledAction->isEnabled());
  EXPECT_FALSE(ui.MarkNotHandledAction->isEnabled());
  const int missed = RowOf(*window, "0307654321");
  SelectRows(*window, {missed});
  // A missed call not yet handled offers only Mark Handled.
  EXPECT_TRUE(ui.MarkHandledAction->isEnabled());
  EXPECT_FALSE(ui.MarkNotHandledAction->isEnabled());
  ui.MarkHandledAction->trigger();
  ASSERT_TRUE(WaitIdle(*window));
  const QString user = QString::fromStdString(DesktopUserName());
  EXPECT_EQ(Cell(*window, missed, kHistoryHandled), "Handled by " + user);
  EXPECT_FALSE(ui.MarkHandledAction->isEnabled());
  EXPECT_TRUE(ui.MarkNotHandledAction->isEnabled());
  EXPECT_EQ(ui.NoticeLabel->text(), "Marked 1 call handled.");
  {
    // In the journal, for every program.
    auto store = OpenJournal();
    JournalPageQuery query;
    query.filter.search = "0307654321";
    std::vector<JournalEntry> rows;
    ASSERT_TRUE(store->Query(query, rows).IsOk());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].unhandledCount, 0);
    EXPECT_EQ(rows[0].handledBy, user.toStdString());
    // The stored time is exactly the fixture's fixed now, since the window reads the time from
    // that clock.
    EXPECT_EQ(rows[0].handledUtcMs, NowUtcMs());
  }
  ui.MarkNotHandledAction->trigger();
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(Cell(*window, missed, kHistoryHandled), "Not handled");

  // Shown "not handled", a call marked handled leaves the list and the count.
  Choose(ui.KindCombo, ui.KindCombo->findText("Missed"));
  // Missed shows call 2 (not handled) and call 4 (handled) as rows 0 and 1.
  ASSERT_TRUE(WaitIdle(*window));
  SelectRows(*window, {0, 1});  // one handled, one not
  // A mixed selection enables both marks, each for the calls it applies to.
  EXPECT_TRUE(ui.MarkHandledAction->isEnabled());
  EXPECT_TRUE(ui.MarkNotHandledAction->isEnabled());
  Choose(ui.KindCombo, ui.KindCombo->findText("Not handled"));
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(Numbers(*window), QStringList{"0307654321"});
  SelectRows(*window, {0});
  ui.MarkHandledAction->trigger();
  ASSERT_TRUE(WaitIdle(*window));
  // Under Not handled, the freshly handled call no longer matches, so it leaves both the list and
  // the count.
  EXPECT_EQ(window->Model().rowCount(), 0);
  EXPECT_EQ(ui.CountLabel->text(), "No calls match");
}

TEST_F(HistoryWindowTest, DeletingAsksFirstAndRemovesFromTheJournal) {
  auto window = OpenWindow();
  Ui::HistoryWindow& ui = window->Form();
  EXPECT_FALSE(ui.DeleteAction->isEnabled());
  // Rows 0 and 2 are calls 1 and 3.
  SelectRows(*window, {0, 2});
  EXPECT_TRUE(ui.DeleteAction->isEnabled());
  // The first delete is cancelled: the question is asked, but neither the rows nor the journal
  // change.
  MessageBoxes::QueueAnswer(MessageBoxAnswer::Cancel);
  ui.DeleteAction->trigger();
  ASSERT_TRUE(WaitIdle(*window));
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_EQ(MessageBoxes::Shown()[0].text,
            "Delete the 2 selected calls from the call history? This cannot be undone.");
  EXPECT_EQ(MessageBoxes::Shown()[0].buttons, MessageBoxButtons::OkCancel);
  EXPECT_EQ(MessageBoxes::Shown()[0].icon, MessageBoxIcon::Question);
  EXPECT_EQ(window->Model().rowCount(), 6);
  EXPECT_EQ(JournalCount(), 6);

  MessageBoxes::QueueAnswer(MessageBoxAnswer::Ok);
  ui.DeleteAction->trigger();
  ASSERT_TRUE(WaitIdle(*window));
  // Calls 1 and 3 are gone, leaving 2, 4, 5 and 6 in their order.
  EXPECT_EQ(Numbers(*window),
            (QStringList{"0307654321", "0309998888", "0115550000", "0301234000"}));
  EXPECT_EQ(ui.CountLabel->text(), "4 calls");
  EXPECT_EQ(ui.NoticeLabel->text(), "Deleted 2 calls.");
  EXPECT_EQ(JournalCount(), 4);

  SelectRows(*window, {0});
  MessageBoxes::QueueAnswer(MessageBoxAnswer::Ok);
  ui.DeleteAction->trigger();
  // The question is already in Shown() before WaitIdle, so it is asked at the moment the action
  // triggers; one row gets the singular wording.
  EXPECT_EQ(MessageBoxes::Shown().back().text,
            "Delete the selected call from the call history? This cannot be undone.");
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(JournalCount(), 3);
}

TEST_F(HistoryWindowTest, CopyNumberPutsTheSelectedNumbersOnTheClipboard) {
  auto window = OpenWindow();
  // Rows 1 and 4 are calls 2 and 5; their numbers are joined by a newline with none after the
  // last.
  SelectRows(*window, {1, 4});
  window->Form().CopyNumberAction->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "0307654321\n0115550000");
  EXPECT_EQ(window->Form().NoticeLabel->text(), "Copied 2 numbers.");
}

TEST_F(HistoryWindowTest, ExportWritesTheCallsShownInTheirOrder) {
  const QString file = folder_.path() + "/missed.csv";
  QString suggested;
  HistoryServices services;
  // Stands in for the file dialog: keeps the offered name and answers with the test's path.
  services.chooseExportFile = [&](QWidget*, const QString& offered) {
    suggested = offered;
    return file;
  };
  auto window = OpenWindow(services);
  Ui::HistoryWindow& ui = window->Form();
  // Unanswered gives calls 2, 4 and 5, and the Number sort puts 0115550000 first.
  Choose(ui.KindCombo, ui.KindCombo->findText("Unanswered"));
  window->Form().CallsTable->horizontalHeader()->setSortIndicator(kHistoryNumber,
                                                                  Qt::AscendingOrder);
  ASSERT_TRUE(WaitIdle(*window));
  ASSERT_EQ(Numbers(*window), (QStringList{"0115550000", "0307654321", "0309998888"}));

  ui.ExportButton->click();
  ASSERT_TRUE(WaitIdle(*window));
  // The offered name carries the fixed clock's date, 12 Dec 2026.
  EXPECT_TRUE(suggested.endsWith("/calls-2026-12-12.csv")) << suggested.toStdString();
  // The file must hold three leading bytes, then JournalCsvHeader, then JournalCsvRow for each
  // shown row in the shown order; the name field is quoted because of its comma and each of its
  // quotes is doubled.
  std::string expected = "\xEF\xBB\xBF" + JournalCsvHeader();
  for (int row = 0; row < window->Model().rowCount(); ++row) {
    expected += JournalCsvRow(window->Model().Entry(row));
  }
  EXPECT_EQ(FileText(file), expected);
  // The name with a comma and quotes, escaped.
  EXPECT_NE(expected.find(",\"Dora, \"\"D\"\"\","), std::string::npos);
  EXPECT_EQ(ui.NoticeLabel->text(), "Exported 3 calls to " + file + ".");
  // No file ending in .part may remain in the folder once the export is done.
  EXPECT_EQ(QDir(folder_.path()).entryList({"*.part"}, QDir::Files), QStringList{});
  EXPECT_TRUE(MessageBoxes::Shown().empty());
}

TEST_F(HistoryWindowTest, AStoppedExportLeavesNoFile) {
  const QString file = folder_.path() + "/calls.csv";
  HistoryServices services;
  services.chooseExportFile = [&](QWidget*, const QString&) { return file; };
  HistoryWindow* shown = nullptr;
  // Stops the export from inside the hook once a page is written; shown is captured by reference
  // because the window does not exist yet when the services are built.
  services.exportPageWritten = [&](int64_t) { shown->CancelExport(); };
  auto window = OpenWindow(services);
  shown = window.get();
  window->Export();
  // Export returns with the work still running: the window reports Exporting and holds the button
  // off until it ends.
  EXPECT_TRUE(window->Exporting());
  EXPECT_FALSE(window->Form().ExportButton->isEnabled());
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_FALSE(QFile::exists(file));
  // The pattern also matches any file whose name only begins with the chosen one, so a partial
  // file beside it would show up here.
  EXPECT_EQ(QDir(folder_.path()).entryList({"*.csv*"}, QDir::Files), QStringList{});
  EXPECT_EQ(window->Form().NoticeLabel->text(), "The export was stopped; no file was written.");
  EXPECT_TRUE(MessageBoxes::Shown().empty());
  // Once the stopped export ends, the button is enabled again.
  EXPECT_TRUE(window->Form().ExportButton->isEnabled());

  // A file dialog closed without a name does nothing.
  services.chooseExportFile = [](QWidget*, const QString&) { return QString(); };
  // An empty name, as from a closed dialog, starts no export at all.
  auto other = OpenWindow(services);
  other->Export();
  EXPECT_FALSE(other->Exporting());
}

TEST_F(HistoryWindowTest, AnExportThatCannotBeWrittenSaysSo) {
  HistoryServices services;
  services.chooseExportFile = [&](QWidget*, const QString&) {
    // A folder that does not exist inside the test's folder, so the file cannot be created.
    return folder_.path() + "/no such folder/calls.csv";
  };
  auto window = OpenWindow(services);
  window->Export();
  ASSERT_TRUE(WaitIdle(*window));
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_TRUE(MessageBoxes::Shown()[0].text.startsWith("Cannot create " + folder_.path() +
                                                       "/no such folder/calls.csv"))
      << MessageBoxes::Shown()[0].text.toStdString();
  EXPECT_EQ(MessageBoxes::Shown()[0].icon, MessageBoxIcon::Warning);
}

TEST_F(HistoryWindowTest, StatisticsShowTheCallsOfTheFilter) {
  auto window = OpenWindow();
  Ui::HistoryWindow& ui = window->Form();
  // Statistics are not read until their tab is shown, so the total is still zero here.
  EXPECT_EQ(ui.Statistics->Shown().total.calls, 0);  // not read until looked at
  ui.Tabs->setCurrentWidget(ui.StatisticsPage);
  ASSERT_TRUE(WaitIdle(*window));
  const JournalStatistics& shown = ui.Statistics->Shown();
  EXPECT_EQ(shown.total.calls, 6);
  // Calls 1, 3 and 6 were answered, calls 2 and 4 missed, and outgoing call 5 not answered.
  EXPECT_EQ(shown.total.answered, 3);
  EXPECT_EQ(shown.total.missed, 2);
  // Call 2 at 09:00 is the one missed call of that hour.
  EXPECT_EQ(shown.perHour[9].missed, 1);
  // 31 s is call 4's wait, shown as 00:31 in its row.
  EXPECT_EQ(shown.longestWaitMs, 31000);
  EXPECT_TRUE(ui.Statistics->SummaryLabel()->text().startsWith(
      "<b>6</b> calls: <b>3</b> answered, <b>2</b> missed, 1 not answered"))
      << ui.Statistics->SummaryLabel()->text().toStdString();
  EXPECT_EQ(ui.Statistics->PerHourChart()->title(), "Calls per hour of the day");
  EXPECT_EQ(ui.Statistics->PerHourChart()->series().size(), 1);
  EXPECT_EQ(ui.Statistics->ExtensionsChart()->title(), "Busiest extensions");
  // 41 days from the first call to today: a line of calls and one of missed calls.
  EXPECT_EQ(ui.Statistics->PerDayChart()->series().size(), 2);
  // A month or less: a bar for every day from the first call to the last.
  const auto days = [&] {
    // Counts the categories on the per-day chart's horizontal axis, or gives -1 when it has no
    // category axis.
    const QList<QAbstractAxis*> axes = ui.Statistics->PerDayChart()->axes(Qt::Horizontal);
    auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
    return axis ? axis->count() : -1;
  };
  Choose(ui.RangeCombo, HistoryWindow::kLast30Days);
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(ui.Statistics->Shown().total.calls, 5);
  // Thirty days keep five calls, from call 5 ten days back to today: 2 Dec to 12 Dec is eleven
  // bars.
  EXPECT_EQ(days(), 11);

  // A filter changes them while they are shown.
  Choose(ui.RangeCombo, HistoryWindow::kToday);
  // Changing the filter while the tab is shown re-reads the statistics: today's two calls on one
  // day.
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(ui.Statistics->Shown().total.calls, 2);
  EXPECT_EQ(days(), 1);
}

TEST_F(HistoryWindowTest, AMissingJournalIsAnEmptyHistoryWithALine) {
  // Removing the file before the window opens makes it look for a journal that is not there.
  QFile::remove(QString::fromStdString(JournalPath()));
  auto window = OpenWindow();
  Ui::HistoryWindow& ui = window->Form();
  EXPECT_EQ(window->Model().rowCount(), 0);
  EXPECT_FALSE(ui.MessageLabel->isHidden());
  EXPECT_EQ(ui.MessageLabel->text(),
            "No calls have been recorded yet: there is no call journal at " +
                QString::fromStdString(JournalPath()) + ".");
  EXPECT_EQ(ui.CountLabel->text(), "No calls");
  EXPECT_FALSE(ui.ExportButton->isEnabled());
  EXPECT_TRUE(MessageBoxes::Shown().empty());
  // Reading a missing journal must not create one.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(JournalPath())));  // reading creates nothing

  // Once calls are recorded, Refresh finds them.
  WriteCalls();
  // WriteCalls has recreated the journal, and Refresh reads it again and hides the line.
  ui.RefreshButton->click();
  ASSERT_TRUE(WaitIdle(*window));
  EXPECT_EQ(window->Model().rowCount(), 6);
  EXPECT_TRUE(ui.MessageLabel->isHidden());
}

TEST_F(HistoryWindowTest, ADamagedOrNewerJournalIsOneClearMessage) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> spoil;
    QString says;
  };
  const std::vector<Case> cases = {
      {"another file",
       [](const std::string& path) {
         // 8192 bytes of text overwrite the file, so it no longer starts with SQLite's file
         // header.
         std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
       },
       "is not a Linnet call journal."},
      {"pages overwritten",
       [](const std::string& path) {
         // Opened for reading and writing without truncation, so the first 4096 bytes and the
         // header stay, and 16384 bytes after them are overwritten.
         std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
         file.seekp(4096);
         file << std::string(16384, '\x5A');
       },
       "is damaged"},
      {"a newer version's",
       [](const std::string& path) {
         sqlite3* db = nullptr;
         // Raises SQLite's user_version to 99, which the reader reports as written by a newer
         // version.
         ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
       },
       "was written by a newer version of Linnet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Boxes are cleared for each case so that exactly one box is counted per case.
    MessageBoxes::ClearShown();
    // Each case spoils a freshly written journal, not the one the previous case damaged.
    QFile::remove(QString::fromStdString(JournalPath()));
    WriteCalls();
    c.spoil(JournalPath());
    auto window = OpenWindow();
    Ui::HistoryWindow& ui = window->Form();
    ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
    EXPECT_TRUE(MessageBoxes::Shown()[0].text.contains(c.says))
        << MessageBoxes::Shown()[0].text.toStdString();
    EXPECT_EQ(MessageBoxes::Shown()[0].icon, MessageBoxIcon::Warning);
    // The box and the line in the window carry the same text.
    EXPECT_EQ(MessageBoxes::Shown()[0].text, ui.MessageLabel->text());
    EXPECT_FALSE(ui.MessageLabel->isHidden());
    EXPECT_EQ(window->Model().rowCount(), 0);
    // Asking again shows the line, not another box.
    window->Refresh();
    // Reading again after the box keeps the count of boxes at one; the failure then shows only as
    // the line.
    ASSERT_TRUE(WaitIdle(*window));
    EXPECT_EQ(MessageBoxes::Shown().size(), 1u);
  }
}

}  // namespace
}  // namespace linnet::guitest
