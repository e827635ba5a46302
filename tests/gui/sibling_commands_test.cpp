// Steal Call and Call reach a sibling telephony application over D-Bus: the
// services are tried in their fixed order and the first that answers gets the
// command text; nobody answering ends the command silently.
#include <QTest>
#include <QTreeWidget>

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
    auto sibling = std::make_unique<RecordingSibling>(bus.Connect(service), service);
    EXPECT_TRUE(sibling->registered);
    return sibling;
  }

  QTreeWidget* List1() { return form_->Form().ListView1; }
  QTreeWidget* List2() { return form_->Form().ListView2; }

  void SelectRow(QTreeWidget* list, int row) { list->topLevelItem(row)->setSelected(true); }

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
    SelectRow(List1(), List1()->topLevelItemCount() - 1);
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
  EXPECT_EQ(List2()->topLevelItemCount(), 3);  // the rows stay
}

TEST_F(SiblingCommandsTest, DoubleClickOnActiveCallAsksFirst) {
  auto dialpoint = Sibling("Dialpoint");
  form_->show();
  FeedCall("21.22", "555");
  const QRect rect = List1()->visualItemRect(List1()->topLevelItem(0));

  MessageBoxes::QueueAnswer(MessageBoxAnswer::Cancel);
  QTest::mouseDClick(List1()->viewport(), Qt::LeftButton, {}, rect.center());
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
  QTest::mouseDClick(List1()->viewport(), Qt::LeftButton, {}, rect.center());
  QCoreApplication::processEvents();
  ASSERT_TRUE(Receive(*dialpoint));
  EXPECT_EQ(dialpoint->received, QStringList{"Recall:21.22.0"});
}

TEST_F(SiblingCommandsTest, DoubleClickOnEmptyAreaWithoutSelectionDoesNothing) {
  form_->show();
  FeedCall("21.22", "555");
  QTest::mouseDClick(List1()->viewport(), Qt::LeftButton, {},
                     QPoint(5, List1()->viewport()->height() - 5));
  QCoreApplication::processEvents();
  EXPECT_TRUE(MessageBoxes::Shown().empty());
}

TEST_F(SiblingCommandsTest, DoubleClickOnMissedCallCallsAtOnce) {
  auto dialpoint = Sibling("Dialpoint");
  form_->show();
  AddMissedRow("12/12/2026 - 10:00", "0301234567");
  const QRect rect = List2()->visualItemRect(List2()->topLevelItem(0));
  QTest::mouseDClick(List2()->viewport(), Qt::LeftButton, {}, rect.center());
  QCoreApplication::processEvents();
  ASSERT_TRUE(Receive(*dialpoint));
  EXPECT_EQ(dialpoint->received, QStringList{"Dial:0301234567"});
  EXPECT_TRUE(MessageBoxes::Shown().empty());
}

}  // namespace
}  // namespace linnet::guitest
