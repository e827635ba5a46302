// Steal Call and Call reach a sibling telephony application over D-Bus: the
// services are tried in their fixed order and the first that answers gets the
// command text; nobody answering ends the command silently.
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

#include "calls/call_record_mgr.h"
#include "gui_fixture.h"
#include "recording_sibling.h"
#include "support/private_bus.h"
#include "ui/message_boxes.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

constexpr int kBusWaitMs = 5000;  // real time: the message travels through dbus-daemon

class SiblingCommandsTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    if (!bus.IsRunning()) GTEST_SKIP() << "no dbus-daemon";
    bus_ = bus.Connect(QStringLiteral("linnet"));
    CreateForm();
  }

  std::unique_ptr<RecordingSibling> Sibling(const QString& service) {
    return StartSibling(bus, service);
  }

  QTreeView* List1() { return form_->Form().ListView1; }
  QTreeView* List2() { return form_->Form().ListView2; }

  // A double-click as the window system delivers it: the first click (press
  // and release), then the second press as a double-click event, and its
  // release. The first click selects the row under it.
  static void DoubleClick(QWidget* viewport, QPoint position) {
    QTest::mouseClick(viewport, Qt::LeftButton, {}, position);
    SecondClick(viewport, position);
  }
  static void SecondClick(QWidget* viewport, QPoint position) {
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, position);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, position);
  }

  static bool Receive(RecordingSibling& sibling, int count = 1) {
    return QTest::qWaitFor([&] { return sibling.received.size() >= count; }, kBusWaitMs);
  }

  testsupport::PrivateBus bus;
};

TEST_F(SiblingCommandsTest, StealSendsTheKeyOfTheSelectedCall) {
  auto dialpoint = Sibling("Dialpoint");
  struct Case {
    std::string key;
    QString sent;
  };
  const std::vector<Case> cases = {
      {"12.34", "Recall:12.34.0"},
      {"12.34.5", "Recall:12.34.1"},
      {"4294967295.2147483648.1", "Recall:-1.-2147483648.1"},
  };
  for (const Case& c : cases) {
    dialpoint->received.clear();
    FeedCall(c.key, "555");
    List1()->clearSelection();
    SelectRow(List1(), RowsShown(List1()) - 1);
    form_->Form().CallsStealAction->trigger();
    ASSERT_TRUE(Receive(*dialpoint)) << c.key;
    EXPECT_EQ(dialpoint->received, QStringList{c.sent});
  }
  EXPECT_TRUE(MessageBoxes::Shown().empty());  // the action asks nothing
}

TEST_F(SiblingCommandsTest, FirstAnsweringServiceInTableOrderWins) {
  auto tandry = Sibling("TandryDialDesk");
  auto dialpoint = Sibling("Dialpoint");
  FeedCall("7.8", "555");
  SelectRow(List1(), 0);
  form_->CallsStealActionExecute();
  ASSERT_TRUE(Receive(*tandry));
  EXPECT_EQ(tandry->received, QStringList{"Recall:7.8.0"});
  QTest::qWait(50);
  EXPECT_TRUE(dialpoint->received.isEmpty());
}

TEST_F(SiblingCommandsTest, NoServiceAnsweringEndsSilently) {
  FeedCall("7.8", "555");
  SelectRow(List1(), 0);
  form_->CallsStealActionExecute();
  AddMissedRow("12/12/2026 - 10:00", "0301234567");
  SelectRow(List2(), 0);
  form_->CallsMakeCallActionExecute();
  EXPECT_TRUE(MessageBoxes::Shown().empty());
  // A sibling that starts afterwards gets only what is sent from then on.
  auto dialpoint = Sibling("Dialpoint");
  form_->CallsMakeCallActionExecute();
  ASSERT_TRUE(Receive(*dialpoint));
  QTest::qWait(50);
  EXPECT_EQ(dialpoint->received, QStringList{"Dial:0301234567"});
}

TEST_F(SiblingCommandsTest, NothingSelectedSendsNothing) {
  auto dialpoint = Sibling("Dialpoint");
  FeedCall("7.8", "555");
  form_->CallsStealActionExecute();
  form_->CallsMakeCallActionExecute();
  form_->CalllsStealActionCheck();
  QTest::qWait(50);
  EXPECT_TRUE(dialpoint->received.isEmpty());
  EXPECT_TRUE(MessageBoxes::Shown().empty());
}

TEST_F(SiblingCommandsTest, CallSendsTheNumberCellAsShown) {
  auto dialpoint = Sibling("Dialpoint");
  AddMissedRow("12/12/2026 - 10:00", "0301234567");
  AddMissedRow("12/12/2026 - 10:05", "");
  AddMissedRow("12/12/2026 - 10:07",
               "\xBB"
               "42");
  const QStringList expected = {"Dial:0301234567", "Dial:", QString::fromUtf8("Dial:\u00bb42")};
  for (int row = 0; row < 3; ++row) {
    List2()->clearSelection();
    SelectRow(List2(), row);
    form_->Form().CallsMakeCallAction->trigger();
    ASSERT_TRUE(Receive(*dialpoint, row + 1));
  }
  EXPECT_EQ(dialpoint->received, expected);
  EXPECT_EQ(RowsShown(List2()), 3);  // the rows stay
}

TEST_F(SiblingCommandsTest, DoubleClickOnActiveCallAsksFirst) {
  auto dialpoint = Sibling("Dialpoint");
  form_->show();
  FeedCall("21.22", "555");
  const QRect rect = RowRect(List1(), 0);

  MessageBoxes::QueueAnswer(MessageBoxAnswer::Cancel);
  DoubleClick(List1()->viewport(), rect.center());
  QCoreApplication::processEvents();
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  const ShownMessageBox& box = MessageBoxes::Shown()[0];
  EXPECT_EQ(box.text, "Are you sure you want to steal this call?");
  EXPECT_EQ(box.caption, "Linnet");
  EXPECT_EQ(box.buttons, MessageBoxButtons::OkCancel);
  EXPECT_EQ(box.icon, MessageBoxIcon::Question);
  QTest::qWait(50);
  EXPECT_TRUE(dialpoint->received.isEmpty());

  MessageBoxes::QueueAnswer(MessageBoxAnswer::Ok);
  DoubleClick(List1()->viewport(), rect.center());
  QCoreApplication::processEvents();
  ASSERT_TRUE(Receive(*dialpoint));
  EXPECT_EQ(dialpoint->received, QStringList{"Recall:21.22.0"});
}

TEST_F(SiblingCommandsTest, DoubleClickOnEmptyAreaWithoutSelectionDoesNothing) {
  form_->show();
  FeedCall("21.22", "555");
  DoubleClick(List1()->viewport(), QPoint(5, List1()->viewport()->height() - 5));
  QCoreApplication::processEvents();
  EXPECT_TRUE(MessageBoxes::Shown().empty());
}

TEST_F(SiblingCommandsTest, DoubleClickOnMissedCallCallsAtOnce) {
  auto dialpoint = Sibling("Dialpoint");
  form_->show();
  AddMissedRow("12/12/2026 - 10:00", "0301234567");
  const QRect rect = RowRect(List2(), 0);
  DoubleClick(List2()->viewport(), rect.center());
  QCoreApplication::processEvents();
  ASSERT_TRUE(Receive(*dialpoint));
  EXPECT_EQ(dialpoint->received, QStringList{"Dial:0301234567"});
  EXPECT_TRUE(MessageBoxes::Shown().empty());
}

// ---- the command acts on the call the user chose -----------------------------

class ChosenCallTest : public SiblingCommandsTest {
 protected:
  void SetUp() override {
    SiblingCommandsTest::SetUp();
    if (IsSkipped()) return;
    dialpoint = Sibling("Dialpoint");
    form_->show();
    for (const char* key : {"24.3.1", "25.3.1", "26.1"}) FeedCall(key, "555");
  }

  QPoint RowCentre(QTreeView* list, int row) { return RowRect(list, row).center(); }
  QString StatusText() { return form_->statusBar()->currentMessage(); }
  // Nothing reached the sibling (a message on its way would arrive by then).
  void ExpectNothingSent() {
    QTest::qWait(100);
    EXPECT_TRUE(dialpoint->received.isEmpty()) << dialpoint->received.join(' ').toStdString();
  }

  std::unique_ptr<RecordingSibling> dialpoint;
};

// The call is chosen by the double-click: what happens while the question is
// open must not turn the steal onto another call.
TEST_F(ChosenCallTest, StealAfterTheQuestionSendsOnlyTheChosenCall) {
  struct Case {
    const char* name;
    std::function<void()> whileOpen;
    QString status;  // empty: the chosen call is sent
  };
  const std::vector<Case> cases = {
      {"nothing changes", [] {}, ""},
      {"the call ends and the next row gets selected",
       [this] {
         const std::string line = "CALL: 25.3.1 Deleted";
         form_->Manager().HandleCallLine(line.data(), line.size());
         if (!HasSelection(List1())) SelectRow(List1(), 1);
       },
       "The call has ended."},
      {"the list is built again",
       [this] {
         form_->Manager().ClearAll();
         for (const char* key : {"24.3.1", "25.3.1", "26.1"}) FeedCall(key, "555");
       },
       "The call is no longer selected."},
      {"another call is selected",
       [this] {
         List1()->clearSelection();
         SelectRow(List1(), 2);
       },
       "The call is no longer selected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form_->Manager().ClearAll();
    for (const char* key : {"24.3.1", "25.3.1", "26.1"}) FeedCall(key, "555");
    form_->statusBar()->clearMessage();
    dialpoint->received.clear();
    MessageBoxes::ClearShown();

    MessageBoxes::QueueAnswer(MessageBoxAnswer::Ok, c.whileOpen);
    DoubleClick(List1()->viewport(), RowCentre(List1(), 1));
    QCoreApplication::processEvents();
    ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
    if (c.status.isEmpty()) {
      ASSERT_TRUE(Receive(*dialpoint));
      EXPECT_EQ(dialpoint->received, QStringList{"Recall:25.3.1"});
      EXPECT_TRUE(StatusText().isEmpty());
    } else {
      ExpectNothingSent();
      EXPECT_EQ(StatusText(), c.status);
    }
  }
}

// The last moment to notice: the conversation with the sibling is open and
// nothing is sent yet. The same for Steal Call and for Call.
TEST_F(ChosenCallTest, NothingIsSentWhenTheRowWentWhileTheConversationOpened) {
  SelectRow(List1(), 1);
  onSiblingOpened_ = [this] {
    const std::string line = "CALL: 25.3.1 Deleted";
    form_->Manager().HandleCallLine(line.data(), line.size());
  };
  form_->Form().CallsStealAction->trigger();
  ExpectNothingSent();
  EXPECT_EQ(StatusText(), "The call has ended.");

  AddMissedRow("12/12/2026 - 10:00", "0301234567");
  AddMissedRow("12/12/2026 - 10:05", "0307654321");
  SelectRow(List2(), 0);
  onSiblingOpened_ = [this] { form_->Form().CallsClearMissedAction->trigger(); };
  form_->statusBar()->clearMessage();
  form_->Form().CallsMakeCallAction->trigger();
  ExpectNothingSent();
  EXPECT_EQ(StatusText(), "The call is no longer selected.");

  // Left alone, each sends what the user chose.
  onSiblingOpened_ = nullptr;
  AddMissedRow("12/12/2026 - 10:07", "0301112223");
  SelectRow(List2(), 0);
  form_->Form().CallsMakeCallAction->trigger();
  ASSERT_TRUE(Receive(*dialpoint));
  EXPECT_EQ(dialpoint->received, QStringList{"Dial:0301112223"});
}

// Rows that move between the two clicks of a double-click put another call
// under the second click: it selects that call and asks nothing.
TEST_F(ChosenCallTest, DoubleClickWhoseRowsMovedBetweenTheClicksOnlySelects) {
  AddMissedRow("12/12/2026 - 10:00", "0301");
  AddMissedRow("12/12/2026 - 10:05", "0302");
  struct Case {
    QTreeView* list;
    std::function<void()> between;
  };
  const std::vector<Case> cases = {
      {List2(),  // the list is sorted by its Number column, descending
       [this] {
         form_->Manager().ListView2ColumnClick(2);
         form_->Manager().ListView2ColumnClick(2);
       }},
      {List1(),  // the call above the chosen one ends
       [this] {
         const std::string line = "CALL: 24.3.1 Deleted";
         form_->Manager().HandleCallLine(line.data(), line.size());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list->objectName().toStdString());
    const QPoint pointer = RowCentre(c.list, 1);
    const QPersistentModelIndex aimedAt(c.list->model()->index(1, 0));
    QTest::mouseClick(c.list->viewport(), Qt::LeftButton, {}, pointer);
    ASSERT_TRUE(IsRowSelected(c.list, aimedAt.row()));
    c.between();
    ShowLists();  // the second click comes well after the list was redrawn
    const QPersistentModelIndex underPointer(c.list->indexAt(pointer).siblingAtColumn(0));
    ASSERT_TRUE(underPointer.isValid());
    ASSERT_NE(underPointer, aimedAt);
    SecondClick(c.list->viewport(), pointer);
    QCoreApplication::processEvents();
    EXPECT_TRUE(MessageBoxes::Shown().empty());
    EXPECT_TRUE(IsRowSelected(c.list, underPointer.row()));
    c.list->clearSelection();
  }
  ExpectNothingSent();
}

// While a call is selected new calls do not scroll the list: the chosen row
// stays under the pointer. Without a selection they come into view.
TEST_F(ChosenCallTest, NewCallsDoNotMoveTheSelectedRow) {
  for (int i = 0; i < 40; ++i) FeedCall("30." + std::to_string(i), "555");
  QTreeView* list = List1();
  int last = RowsShown(list) - 1;
  ASSERT_TRUE(list->viewport()->rect().contains(RowRect(list, last)));  // at the bottom
  ASSERT_GT(list->verticalScrollBar()->value(), 0);

  const QPersistentModelIndex chosen(list->model()->index(RowsShown(list) - 2, 0));
  const QRect before = RowRect(list, chosen.row());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, before.center());
  ASSERT_TRUE(IsRowSelected(list, chosen.row()));
  for (int i = 0; i < 3; ++i) FeedCall("31." + std::to_string(i), "555");
  EXPECT_EQ(RowRect(list, chosen.row()), before);

  list->clearSelection();
  FeedCall("32.1", "555");
  last = RowsShown(list) - 1;
  EXPECT_TRUE(list->viewport()->rect().contains(RowRect(list, last)));
}

}  // namespace
}  // namespace linnet::guitest
