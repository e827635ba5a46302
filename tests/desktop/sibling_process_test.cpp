// linnet-sibling as a separate program, reached through the DDE client on a private bus.
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "platform/dde_client/dde_client_conv.h"
#include "support/private_bus.h"

namespace linnet {
namespace {

using testsupport::PrivateBus;

// Starts linnet-sibling processes whose only bus is the private one. A test is skipped when no
// dbus-daemon can be started.
class SiblingProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.IsRunning()) GTEST_SKIP() << "dbus-daemon is not available";
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override {
    // Each process is asked to terminate and is killed if it has not finished within five seconds.
    // It is then waited for again, so it has ended before it is deleted.
    for (QProcess* p : processes_) {
      p->terminate();
      if (!p->waitForFinished(5000)) p->kill();
      p->waitForFinished(5000);
      delete p;
    }
  }

  QProcess* StartSibling(const QStringList& arguments) {
    auto* process = new QProcess;
    processes_.append(process);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the session bus address is replaced, so the child reaches the private daemon while
    // inheriting everything else from this process.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.Address());
    process->setProcessEnvironment(env);
    process->start(QStringLiteral(LINNET_SIBLING_EXE), arguments);
    return process;
  }

  bool WaitForOwner(QDBusConnection& bus, const QString& name) {
    // The child takes its name at its own pace after starting, so this polls for up to 20 seconds
    // until some connection owns it.
    return QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered(name).value(); },
                           20000);
  }

  PrivateBus bus_;
  QTemporaryDir dir_;
  QList<QProcess*> processes_;
};

TEST_F(SiblingProcessTest, PrintsAndLogsEveryCommandAsOneLine) {
  const QString logPath = dir_.filePath(QStringLiteral("sibling.log"));
  QProcess* sibling = StartSibling(
      {QStringLiteral("--service"), QStringLiteral("Dialpoint"), QStringLiteral("--log"), logPath});
  QDBusConnection bus = bus_.Connect(QStringLiteral("client"));
  ASSERT_TRUE(WaitForOwner(bus, QStringLiteral("dde.Dialpoint")));

  DdeClientConv conv(bus);
  ASSERT_TRUE(conv.SetLink("Dialpoint", "Recall"));
  ASSERT_TRUE(conv.OpenLink());
  EXPECT_TRUE(conv.ExecuteMacro("12.34.0"));
  conv.CloseLink();
  ASSERT_TRUE(conv.SetLink("Dialpoint", "Dial"));
  ASSERT_TRUE(conv.OpenLink());
  EXPECT_TRUE(conv.ExecuteMacro("Sales \xBB Reception"));
  EXPECT_TRUE(conv.ExecuteMacro("line\nbreak \\ end"));
  conv.CloseLink();

  // The \xBB byte sent arrives as the UTF-8 pair C2 BB. The newline is written as \x0a and the
  // backslash is doubled, so each command still ends as exactly one line.
  const QByteArray expected =
      "Recall 12.34.0\n"
      "Dial Sales \xC2\xBB Reception\n"
      "Dial line\\x0abreak \\\\ end\n";
  QByteArray out;
  // Output can arrive in pieces, so it is gathered until it is at least as long as expected, or 20
  // seconds pass.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        sibling->waitForReadyRead(50);
        out += sibling->readAllStandardOutput();
        return out.size() >= expected.size();
      },
      20000));
  EXPECT_EQ(out, expected);

  // The sibling writes each line to its log after its output: the last one
  // may still be on its way.
  QFile log(logPath);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
  QByteArray logged;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        logged += log.readAll();
        return logged.size() >= expected.size();
      },
      20000));
  EXPECT_EQ(logged, expected);
}

TEST_F(SiblingProcessTest, SecondOwnerOfTheSameServiceIsRefused) {
  // With no arguments the sibling takes dde.SwitchboardDesk, as the wait below shows.
  StartSibling({});
  QDBusConnection bus = bus_.Connect(QStringLiteral("client"));
  ASSERT_TRUE(WaitForOwner(bus, QStringLiteral("dde.SwitchboardDesk")));

  QProcess* second = StartSibling({QStringLiteral("--service"), QStringLiteral("SwitchboardDesk")});
  // A second owner of a taken name ends by itself with exit code 1 and names the service on
  // standard error.
  ASSERT_TRUE(second->waitForFinished(20000));
  EXPECT_EQ(second->exitCode(), 1);
  EXPECT_TRUE(second->readAllStandardError().contains("cannot own dde.SwitchboardDesk"));
}

TEST_F(SiblingProcessTest, RejectsAServiceNameDBusCannotCarry) {
  // A space cannot appear in a D-Bus name. The sibling ends with code 2, which is distinct from
  // the 1 given for a name that is already owned.
  QProcess* sibling = StartSibling({QStringLiteral("--service"), QStringLiteral("Dial point")});
  ASSERT_TRUE(sibling->waitForFinished(20000));
  EXPECT_EQ(sibling->exitCode(), 2);
}

}  // namespace
}  // namespace linnet
