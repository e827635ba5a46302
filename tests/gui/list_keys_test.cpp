// The lists' keys: Return steals the selected call (after the same question
// as a double-click) or calls the selected missed caller back; Shift+F10 and
// the Menu key open the pop-up; and the header's arrow shows the sort.
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "bus_fixture.h"
#include "recording_sibling.h"
#include "ui/message_boxes.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

constexpr int kBusWaitMs = 5000;

class ListKeysTest : public BusFixture {
 protected:
  void SetUp() override {
    BusFixture::SetUp();
    if (IsSkipped()) return;
    CreateForm();
    form_->show();
    sibling = std::make_unique<RecordingSibling>(bus.Connect("Dialpoint"), "Dialpoint");
    ASSERT_TRUE(sibling->registered);
  }
  QTreeView* List1() { return form_->Form().ListView1; }
  QTreeView* List2() { return form_->Form().ListView2; }
  bool Receive() {
    return QTest::qWaitFor([&] { return !sibling->received.isEmpty(); }, kBusWaitMs);
  }

  std::unique_ptr<RecordingSibling> sibling;
};

TEST_F(ListKeysTest, ReturnStealsTheSelectedCallAfterTheQuestion) {
  FeedCall("7.8", "555");
  FeedCall("9.1", "556");
  SelectRow(List1(), 1);
  MessageBoxes::QueueAnswer(MessageBoxAnswer::Cancel);
  QTest::keyClick(List1(), Qt::Key_Return);
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_EQ(MessageBoxes::Shown().at(0).buttons, MessageBoxButtons::OkCancel);
  QTest::qWait(50);
  EXPECT_TRUE(sibling->received.isEmpty()) << "cancelled";

  MessageBoxes::QueueAnswer(MessageBoxAnswer::Ok);
  QTest::keyClick(List1(), Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(Receive());
  EXPECT_EQ(sibling->received, QStringList{"Recall:9.1.0"});
  EXPECT_EQ(MessageBoxes::Shown().size(), 2u);
}

TEST_F(ListKeysTest, ReturnCallsTheSelectedMissedCallerBack) {
  AddMissedRow("12/12/2026 - 10:00", "0301234567");
  QTest::keyClick(List2(), Qt::Key_Return);  // nothing selected: nothing happens
  QTest::qWait(50);
  EXPECT_TRUE(sibling->received.isEmpty());
  SelectRow(List2(), 0);
  QTest::keyClick(List2(), Qt::Key_Return);
  ASSERT_TRUE(Receive());
  EXPECT_EQ(sibling->received, QStringList{"Dial:0301234567"});
  EXPECT_TRUE(MessageBoxes::Shown().empty()) << "a call back asks nothing";
}

TEST_F(ListKeysTest, ShiftF10AndTheMenuKeyOpenThePopUp) {
  FeedCall("7.8", "555");
  SelectRow(List1(), 0);
  AddMissedRow("12/12/2026 - 10:00", "0301234567");
  struct Case {
    QTreeView* list;
    QMenu* popup;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  for (const Case& c : {Case{List1(), form_->Form().PopupMenu1, Qt::Key_F10, Qt::ShiftModifier},
                        Case{List1(), form_->Form().PopupMenu1, Qt::Key_Menu, Qt::NoModifier},
                        Case{List2(), form_->Form().PopupMenu2, Qt::Key_F10, Qt::ShiftModifier}}) {
    QTest::keyClick(c.list, c.key, c.modifiers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.popup->isVisible(); }, 1000));
    c.popup->hide();
  }
  QTest::keyClick(List1(), Qt::Key_F10);  // F10 alone is not the pop-up's
  QTest::qWait(20);
  EXPECT_FALSE(form_->Form().PopupMenu1->isVisible());
}

TEST_F(ListKeysTest, TheHeaderShowsTheSortArrowOfTheManagersToggle) {
  FeedCall("7.8", "555");
  FeedCall("9.1", "556");
  QHeaderView* header = List1()->header();
  EXPECT_FALSE(header->isSortIndicatorShown());
  const int column = 2;
  for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder, Qt::AscendingOrder}) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), column);
    EXPECT_EQ(header->sortIndicatorOrder(), order);
    EXPECT_EQ(form_->Manager().SortDirection1(column), order == Qt::AscendingOrder);
  }
  ShowLists();
  EXPECT_EQ(TextShown(List1(), 0, column), "555") << "the rows follow the arrow";
}

}  // namespace
}  // namespace linnet::guitest
