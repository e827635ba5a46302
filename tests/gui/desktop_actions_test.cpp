// The desktop file's "Call History" and "Preferences": the options as the
// first argument, the running Linnet opening the window another start asks
// for over the session bus, and the real program forwarding or starting.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "gui_fixture.h"
#include "history_fixture.h"
#include "pbxsim/pbx_simulator.h"
#include "platform/registry/registry.h"
#include "shell/distribution.h"
#include "support/private_bus.h"
#include "ui/desktop_actions.h"
#include "ui/history_window.h"
#include "ui/preferences_dialog.h"

namespace linnet::guitest {
namespace {

TEST(StartCommandTest, TheWindowOptionsCountOnlyFirst) {
  using Args = std::vector<std::string>;
  struct Case {
    Args typed;
    StartWindow open;
    Args arguments;
  };
  const std::vector<Case> cases = {
      {{}, StartWindow::None, {}},
      {{"--history"}, StartWindow::History, {}},
      {{"--preferences"}, StartWindow::Preferences, {}},
      {{"--history", "10.0.0.1", "secret"}, StartWindow::History, {"10.0.0.1", "secret"}},
      {{"10.0.0.1", "--history"}, StartWindow::None, {"10.0.0.1", "--history"}},  // a password
      {{"--History"}, StartWindow::None, {"--History"}},
      {{"--history=1"}, StartWindow::None, {"--history=1"}},
  };
  for (const Case& c : cases) {
    const StartCommand command = ParseStartCommand(c.typed);
    EXPECT_EQ(command.open, c.open);
    EXPECT_EQ(command.arguments, c.arguments);
  }
}

class DesktopActionsTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    if (!bus.IsRunning()) GTEST_SKIP() << "no dbus-daemon";
    CreateForm();
    ShowForm();
  }

  testsupport::PrivateBus bus;
  FixtureJournal journal_;
};

TEST_F(DesktopActionsTest, TheRunningLinnetOpensTheWindowAnotherStartAsksFor) {
  EXPECT_FALSE(AskRunningProgram(bus.Connect("early"), StartWindow::History));  // nobody yet
  WindowBusService door(*form_, bus.Connect("window"));
  EXPECT_TRUE(door.Registered());
  // A second Linnet of the session goes without.
  WindowBusService second(*form_, bus.Connect("another"));
  EXPECT_FALSE(second.Registered());

  const QDBusConnection caller = bus.Connect("caller");
  EXPECT_FALSE(AskRunningProgram(caller, StartWindow::None));
  ASSERT_TRUE(AskRunningProgram(caller, StartWindow::History));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->GetHistoryWindow() != nullptr; }, 5000));
  EXPECT_TRUE(form_->GetHistoryWindow()->isVisible());

  // The Preferences dialog; asked again while it is open, no second one.
  int dialogs = 0;
  auto* watch = new QTimer(qApp);  // until the dialog is there
  QObject::connect(watch, &QTimer::timeout, qApp, [&, watch] {
    auto* dialog = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    watch->deleteLater();
    watch->stop();
    ++dialogs;
    EXPECT_TRUE(AskRunningProgram(caller, StartWindow::Preferences));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    dialog->ButtonBox()->button(QDialogButtonBox::Cancel)->click();
  });
  watch->start(5);
  ASSERT_TRUE(AskRunningProgram(caller, StartWindow::Preferences));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs == 1; }, 5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(dialogs, 1);
}

// The real program on a bus of the test's own: `linnet --history` alone
// reaches the Linnet running and ends; with a system to monitor, or with no
// Linnet running, it starts one (which logs in with the arguments after it).
TEST(DesktopActionsProgramTest, TheDesktopsCallHistoryReachesTheRunningLinnet) {
  testsupport::PrivateBus bus;
  if (!bus.IsRunning()) GTEST_SKIP() << "no dbus-daemon";
  pbxsim::SimulatorOptions options;
  options.password = "lanterns";
  pbxsim::PbxSimulator sim(options);
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  {
    Registry registry(home.path().toStdString() + "/settings");
    const std::string path = registryRoot(registry) + "Linnet";
    registry.CreateKey(RegistryHive::LocalMachine, path);
    auto key = registry.OpenKey(RegistryHive::LocalMachine, path, false);
    ASSERT_TRUE(key.has_value());
    key->WriteString("ipaddr", "127.0.0.1");
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LINNET_REGISTRY_DIR", home.path() + "/settings");
  env.insert("XDG_CONFIG_HOME", home.path() + "/config");
  env.insert("LINNET_JOURNAL", home.path() + "/journal.sqlite3");
  env.insert("LINNET_TFTP_PORT", QString::number(sim.TftpPort()));
  env.insert("LINNET_EVENT_PORT", QString::number(sim.EventPort()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  const auto start = [&](QProcess& program, const QStringList& arguments) {
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(LINNET_EXE, arguments);
    ASSERT_TRUE(program.waitForStarted());
  };
  const auto logins = [&] { return sim.Stats().loginsAccepted + sim.Stats().loginsRefused; };
  const auto serveUntil = [&](const std::function<bool()>& done) {
    const QDeadlineTimer deadline(20000);  // real time: whole programs start meanwhile
    while (!done() && !deadline.hasExpired()) {
      sim.Poll();
      QThread::msleep(5);
    }
    return done();
  };

  QProcess running;
  start(running, {"--history", "127.0.0.1", "lanterns"});  // starts, with the history open
  ASSERT_TRUE(serveUntil([&] { return logins() == 1; }));
  EXPECT_EQ(sim.Stats().loginsAccepted, 1u);

  QProcess asking;
  start(asking, {"--history"});
  ASSERT_TRUE(asking.waitForFinished(20000));
  EXPECT_EQ(asking.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(asking.exitCode(), 0);
  EXPECT_EQ(running.state(), QProcess::Running);
  EXPECT_EQ(logins(), 1u);  // no second Linnet logged in

  running.terminate();
  if (!running.waitForFinished(5000)) running.kill();
  running.waitForFinished();
  // The running Linnet records from its first connection on; that the history's
  // reading alone creates no journal is HistoryFromMainFormTest's.
  EXPECT_TRUE(QFile::exists(home.path() + "/journal.sqlite3"));
}

}  // namespace
}  // namespace linnet::guitest
