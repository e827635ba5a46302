#include "ui/row_list_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace linnet {
namespace {

class RowListModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.SetFrameInterval(16);
  }

  Row AddRow(const std::string& caption, const std::string& cell) {
    const Row row = list.AppendRow();
    list.SetCaption(row, caption);
    list.AppendCell(row, cell);
    return row;
  }

  // What the view shows in a cell.
  QString Shown(int row, int column) const { return list.index(row, column).data().toString(); }
  QIcon ShownIcon(int row) const {
    return list.index(row, 0).data(Qt::DecorationRole).value<QIcon>();
  }
  void Select(int row) {
    view.selectionModel()->select(list.index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  int64_t now = 1000;  // the batches' clock, in milliseconds
  QTreeView view;
  RowListModel list{
      view, {"Date/Time", "Extension", "Number", "Other Party", "Wait"}, [this] { return now; }};
};

TEST_F(RowListModelTest, KeepsTheBytesAndShowsTheirCharacters) {
  const Row row = AddRow("10:05",
                         "\xBB"
                         "Park");
  list.AppendCell(row, std::string("\x80\x81 \xE9", 4));
  list.Publish();
  EXPECT_EQ(list.Caption(row), "10:05");
  EXPECT_EQ(list.Cell(row, 0),
            "\xBB"
            "Park");
  EXPECT_EQ(list.Cell(row, 1), std::string("\x80\x81 \xE9", 4));
  EXPECT_EQ(list.CellCount(row), 2);
  EXPECT_EQ(Shown(0, 0), "10:05");
  EXPECT_EQ(Shown(0, 1), QString::fromUtf8("\u00bbPark"));
  // 0x81, undefined in the code page, is a control character: shown as U+FFFD.
  EXPECT_EQ(Shown(0, 2), QString::fromUtf8("\u20ac\ufffd \u00e9"));
  EXPECT_EQ(list.headerData(4, Qt::Horizontal).toString(), "Wait");
}

// Control characters from the system are shown as U+FFFD in every column,
// and only shown so: the row keeps the bytes (the Call command dials the
// Number cell as stored).
TEST_F(RowListModelTest, ControlCharactersAreShownAsReplacementsAndStoredAsSent) {
  const std::string caption("\x1B[2J10:05\x07", 10);
  const std::string number("0163\x00\x09\x0A\x7F", 8);
  const std::string name(
      "\x81\x8D\x8F\x90\x9D\x9B"
      "31m");
  const Row row = AddRow(caption, number);
  list.AppendCell(row, name);
  list.Publish();
  EXPECT_EQ(Shown(0, 0), QString::fromUtf8("\ufffd[2J10:05\ufffd"));
  EXPECT_EQ(Shown(0, 1), QString::fromUtf8("0163\ufffd\ufffd\ufffd\ufffd"));
  // 0x9B is a character of the code page ("›"), not a control.
  EXPECT_EQ(Shown(0, 2), QString::fromUtf8("\ufffd\ufffd\ufffd\ufffd\ufffd\u203a31m"));
  EXPECT_EQ(list.Caption(row), caption);
  EXPECT_EQ(list.Cell(row, 0), number);
  EXPECT_EQ(list.Cell(row, 1), name);
}

TEST_F(RowListModelTest, CellsAreReplacedOnlyWhereTheyExist) {
  const Row row = AddRow("a", "one");
  list.ReplaceCell(row, 0, "uno");
  list.ReplaceCell(row, 3, "never");
  list.ReplaceCell(row, -1, "never");
  list.Publish();
  EXPECT_EQ(list.Cell(row, 0), "uno");
  EXPECT_EQ(list.Cell(row, 3), "");
  EXPECT_EQ(list.CellCount(row), 1);
  EXPECT_TRUE(Shown(0, 4).isEmpty());
}

TEST_F(RowListModelTest, ItemDataImageAndRowsByIndex) {
  int record = 0;
  const Row first = AddRow("a", "1");
  const Row second = AddRow("b", "2");
  list.Publish();
  EXPECT_EQ(list.ItemData(first), nullptr);
  list.SetItemData(second, &record);
  EXPECT_EQ(list.ItemData(second), &record);
  EXPECT_EQ(list.ImageIndex(first), -1);
  list.SetImageIndex(first, 3);
  EXPECT_EQ(list.ImageIndex(first), 3);
  EXPECT_TRUE(ShownIcon(0).isNull());  // no images attached yet
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::blue);
  list.SetImages({QIcon(), QIcon(), QIcon(), QIcon(pixmap)});
  EXPECT_FALSE(ShownIcon(0).isNull());
  list.SetImageIndex(first, 99);  // outside the list: no picture
  EXPECT_TRUE(ShownIcon(0).isNull());
  EXPECT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.RowAt(1), second);
  EXPECT_EQ(list.RowAt(2), nullptr);
  list.DestroyRow(first);
  EXPECT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.RowAt(0), second);
  list.Clear();
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(list.rowCount(), 0);  // a clear reaches the view at once
  EXPECT_FALSE(list.Pending());
}

TEST_F(RowListModelTest, SortReordersAndKeepsTheSelection) {
  AddRow("c", "3");
  const Row a = AddRow("a", "1");
  list.Publish();
  Select(1);
  EXPECT_EQ(list.SelectedRow(), a);
  AddRow("b", "2");  // not in the view yet: the sort takes it along
  list.Sort([this](Row x, Row y) { return list.Caption(x) < list.Caption(y); });
  EXPECT_EQ(list.rowCount(), 3);
  EXPECT_EQ(list.Caption(list.RowAt(0)), "a");
  EXPECT_EQ(list.Caption(list.RowAt(1)), "b");
  EXPECT_EQ(list.Caption(list.RowAt(2)), "c");
  EXPECT_EQ(Shown(0, 0), "a");
  EXPECT_EQ(Shown(2, 0), "c");
  EXPECT_EQ(list.SelectedRow(), a);
  EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
}

// Whatever the manager writes between two batches reaches the view as one
// removal, one insertion and one change, while reading it back gives the
// newest state at once.
TEST_F(RowListModelTest, TheViewHearsOfABurstOfChangesInOneBatch) {
  const Row first = AddRow("a", "1");
  const Row second = AddRow("b", "2");
  const Row third = AddRow("c", "3");
  list.Publish();
  QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);

  for (const char* caption : {"d", "e", "f", "g"}) AddRow(caption, "new");
  const Row gone = AddRow("never shown", "x");
  list.ReplaceCell(first, 0, "one");
  list.ReplaceCell(third, 0, "three");
  list.DestroyRow(second);
  list.DestroyRow(gone);

  EXPECT_EQ(list.rowCount(), 3);  // the view still has its last batch
  EXPECT_EQ(Shown(0, 1), "one");  // whose cells it reads as they are now
  EXPECT_EQ(inserted.size() + removed.size() + changed.size(), 0);
  EXPECT_TRUE(list.Pending());
  ASSERT_EQ(list.RowCount(), 6);  // the manager's reading is up to date
  EXPECT_EQ(list.RowAt(1), third);
  EXPECT_EQ(list.Caption(list.RowAt(5)), "g");

  list.Publish();
  ASSERT_EQ(removed.size(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 1);
  EXPECT_EQ(removed[0][2].toInt(), 1);
  ASSERT_EQ(inserted.size(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 2);
  EXPECT_EQ(inserted[0][2].toInt(), 5);
  EXPECT_EQ(changed.size(), 1);
  EXPECT_FALSE(list.Pending());
  QStringList shown;
  for (int row = 0; row < list.rowCount(); ++row) shown << Shown(row, 0) + Shown(row, 1);
  EXPECT_EQ(shown, (QStringList{"aone", "cthree", "dnew", "enew", "fnew", "gnew"}));
}

// The one-second tick rewrites every row's last cell: the view hears of it as
// one change of that column. Writing a cell's own text again is no change.
TEST_F(RowListModelTest, RewritingAColumnIsOneChange) {
  std::vector<Row> rows;
  for (int i = 0; i < 50; ++i) {
    rows.push_back(AddRow("10:00", "201"));
    for (const char* cell : {"0301234567", "Caller", "0:12"}) list.AppendCell(rows.back(), cell);
  }
  list.Publish();
  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
  for (Row row : rows) list.ReplaceCell(row, 3, "0:13");
  list.Publish();
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>(), list.index(0, 4));
  EXPECT_EQ(changed[0][1].value<QModelIndex>(), list.index(49, 4));

  for (Row row : rows) list.ReplaceCell(row, 3, "0:13");
  list.SetCaption(rows[7], "10:00");
  EXPECT_FALSE(list.Pending());
}

TEST_F(RowListModelTest, BatchesComeAtMostOnceAFrame) {
  EXPECT_EQ(list.ScheduledDelay(), -1);
  const Row row = AddRow("a", "1");
  EXPECT_EQ(list.ScheduledDelay(), 0);  // the first change after a quiet frame: next pass
  list.Publish();                       // as the timer does
  EXPECT_EQ(list.ScheduledDelay(), -1);

  now += 4;
  list.ReplaceCell(row, 0, "2");
  EXPECT_EQ(list.ScheduledDelay(), 12);  // the rest of the frame
  now += 6;
  AddRow("b", "1");
  EXPECT_EQ(list.ScheduledDelay(), 12);  // already on its way
  now += 6;
  list.Publish();

  now += 40;
  list.ReplaceCell(row, 0, "3");
  EXPECT_EQ(list.ScheduledDelay(), 0);
  list.Publish();

  list.SetFrameInterval(0);
  list.ReplaceCell(row, 0, "4");
  EXPECT_EQ(list.ScheduledDelay(), 0);
}

TEST_F(RowListModelTest, TheBatchGoesOutFromTheEventLoop) {
  list.SetFrameInterval(0);
  AddRow("a", "1");
  EXPECT_EQ(list.rowCount(), 0);
  EXPECT_TRUE(QTest::qWaitFor([this] { return list.rowCount() == 1; }, 1000));
  EXPECT_FALSE(list.Pending());
}

// A selected row that goes takes the selection, and with it the commands
// that act on it, at once; others wait for the batch but lead to no record.
TEST_F(RowListModelTest, ARemovedRowLeavesTheSelectionAtOnceAndReachesNothing) {
  int records[3] = {};
  std::vector<Row> rows;
  for (int i = 0; i < 3; ++i) {
    rows.push_back(AddRow(std::string(1, static_cast<char>('a' + i)), "1"));
    list.SetItemData(rows.back(), &records[i]);
  }
  list.Publish();

  list.DestroyRow(rows[0]);  // not selected: it stays in the view until the batch
  EXPECT_EQ(list.rowCount(), 3);
  EXPECT_EQ(list.RowOfIndex(list.index(0, 0)), nullptr);
  EXPECT_EQ(list.RowOfIndex(list.index(1, 3)), rows[1]);
  EXPECT_EQ(list.RowAt(0), rows[1]);

  Select(2);
  EXPECT_EQ(list.SelectedRow(), rows[2]);
  list.DestroyRow(rows[2]);
  EXPECT_EQ(list.rowCount(), 1);
  EXPECT_FALSE(view.selectionModel()->hasSelection());
  EXPECT_EQ(list.SelectedRow(), nullptr);
  EXPECT_EQ(list.ItemData(list.RowOfIndex(list.index(0, 0))), &records[1]);
  EXPECT_FALSE(list.Pending());
}

// A new row is scrolled to with the batch that shows it, and not at all
// while a row is selected.
TEST_F(RowListModelTest, ScrollingToANewRowComesWithItsBatch) {
  view.resize(300, 120);
  view.show();
  for (int i = 0; i < 40; ++i) AddRow("row", std::to_string(i));
  list.Publish();
  QScrollBar* bar = view.verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);

  list.ScrollIntoView(AddRow("new", "40"));
  EXPECT_EQ(bar->value(), 0);
  list.Publish();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_GT(bar->value(), 0);

  bar->setValue(0);
  list.ScrollIntoView(AddRow("new", "41"));
  Select(0);  // before the batch
  list.Publish();
  EXPECT_EQ(bar->value(), 0);
  list.ScrollIntoView(AddRow("new", "42"));
  list.Publish();
  EXPECT_EQ(bar->value(), 0);
}

}  // namespace
}  // namespace linnet
