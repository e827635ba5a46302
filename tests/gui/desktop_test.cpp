// Linnet on a desktop of its own (with_desktop.sh: Xvfb, a private session
// bus, dunst and trayer): a ringing call from the simulator reaches dunst as
// a notification, dunst's "Pick up" reaches linnet-sibling with that call's
// key, and the tray icon is embedded by trayer and answers a click.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "gui_fixture.h"
#include "ui/call_notifier.h"
#include "ui/notification_client.h"
#include "ui/tray_icon.h"

namespace linnet::guitest {
namespace {

constexpr int kDesktopWaitMs = 20000;  // real time: other processes take their turns
constexpr int kClickWaitMs = 1000;

QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(kDesktopWaitMs);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class DesktopTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    if (qEnvironmentVariableIsEmpty("LINNET_DESKTOP_BUS")) {
      GTEST_SKIP() << "runs under with_desktop.sh";
    }
    bus_ = QDBusConnection::sessionBus();
  }
  void TearDown() override {
    if (sibling_.state() != QProcess::NotRunning) {
      sibling_.terminate();
      sibling_.waitForFinished(kDesktopWaitMs);
    }
    GuiFixture::TearDown();
  }

  QProcess sibling_;
  QTemporaryDir siblingDir_;
};

TEST_F(DesktopTest, DunstShowsARingingCallAndItsPickUpReachesTheSibling) {
  const QString log = siblingDir_.filePath("sibling.log");
  sibling_.start(QStringLiteral(LINNET_SIBLING_EXE), {"--service", "Dialpoint", "--log", log});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return bus_.interface()->isServiceRegistered("dde.Dialpoint").value(); },
      kDesktopWaitMs));

  auto& sim = StartSimulator();
  pbxsim::SimCall call;
  call.key = {40, 2, 1};
  call.stateB = 1;
  call.aName = "Line 2";
  call.aKind = 2;
  call.bName = "Sales";
  call.calledNumber = "305";
  call.callingNumber = "01632960456";
  call.callingName = "Harper";
  call.inFlag = 1;
  call.stateA = 1;
  sim.AddCall(call);
  CreateForm();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return form_->Notifications().CapabilitiesKnown(); }, kDesktopWaitMs));
  EXPECT_TRUE(form_->Notifications().HasActions()) << "dunst shows actions";
  ShowForm();
  ASSERT_TRUE(PumpUntil([&] { return form_->Notifier().IsRingingShown("40.2.1"); }));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return RunTool("dunstctl", {"count", "displayed"}) == "1";
      },
      kDesktopWaitMs));

  // dunst's context menu, answered with "Pick up" by with_desktop.sh's chooser.
  RunTool("dunstctl", {"context"});
  QFile file(log);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QCoreApplication::processEvents();
        return file.exists() && file.size() > 0;
      },
      kDesktopWaitMs));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed(), "Recall 40.2.1");
}

TEST_F(DesktopTest, TheTrayHostEmbedsTheIconAndAClickHidesTheWindow) {
  StartSimulator();
  CreateForm();
  ShowForm();
  ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
  ASSERT_TRUE(form_->Tray().IsShown());
  QSystemTrayIcon& icon = form_->Tray().Icon();
  ASSERT_TRUE(QTest::qWaitFor([&] { return icon.geometry().isValid(); }, kDesktopWaitMs));
  // The host may still be placing the icon when the first click comes (a
  // busy machine): click where it is now until the window has gone.
  QElapsedTimer waited;
  waited.start();
  while (!form_->InTray() && waited.elapsed() < kDesktopWaitMs) {
    const QPoint centre = icon.geometry().center();
    RunTool("xdotool",
            {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    (void)QTest::qWaitFor([&] { return form_->InTray(); }, kClickWaitMs);
  }
  ASSERT_TRUE(form_->InTray());
  QTest::qWait(kClickWaitMs);  // no click of the loop comes late and brings it back
  EXPECT_TRUE(form_->InTray());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(form_->GetSession().IsLoggedIn());
}

}  // namespace
}  // namespace linnet::guitest
