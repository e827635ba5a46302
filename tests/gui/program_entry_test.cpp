// The `linnet` program itself, started as a process on Qt's offscreen
// platform against an in-process simulator on 127.0.0.1: its command line
// reaches the settings exactly as typed.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include "base/string_table.h"
#include "pbxsim/pbx_simulator.h"
#include "platform/registry/registry.h"
#include "shell/distribution.h"

namespace linnet::guitest {
namespace {

constexpr int kLoginWaitMs = 20000;  // real time: a whole program starts meanwhile

// A settings folder whose system address is already 127.0.0.1, so the
// program never talks to its default address.
void StoreLoopbackAddress(const QString& folder) {
  Registry registry(folder.toStdString());
  const std::string path = registryRoot(registry) + "Linnet";
  registry.CreateKey(RegistryHive::LocalMachine, path);
  auto key = registry.OpenKey(RegistryHive::LocalMachine, path, false);
  ASSERT_TRUE(key.has_value());
  key->WriteString("ipaddr", "127.0.0.1");
}

// Arguments spelled like Qt's own options are the program's password, not
// options: the system must see a login with exactly that password.
TEST(ProgramEntryTest, ArgumentsThatLookLikeQtOptionsAreThePrograms) {
  // Only as the first argument are --help and --version the program's options.
  for (const char* password : {"-reverse", "-widgetcount", "-style", "--help", "--version"}) {
    SCOPED_TRACE(password);
    pbxsim::SimulatorOptions options;
    options.password = password;
    pbxsim::PbxSimulator sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    StoreLoopbackAddress(settings.path());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LINNET_REGISTRY_DIR", settings.path());
    env.insert("LINNET_TFTP_PORT", QString::number(sim.TftpPort()));
    env.insert("LINNET_EVENT_PORT", QString::number(sim.EventPort()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(LINNET_EXE, {"127.0.0.1", password});
    ASSERT_TRUE(program.waitForStarted());

    const QDeadlineTimer deadline(kLoginWaitMs);
    while (sim.Stats().loginsAccepted + sim.Stats().loginsRefused == 0 && !deadline.hasExpired() &&
           program.state() == QProcess::Running) {
      sim.Poll();
      QThread::msleep(5);
    }
    EXPECT_EQ(sim.Stats().loginsAccepted, 1u);
    EXPECT_EQ(sim.Stats().loginsRefused, 0u);
    program.terminate();
    if (!program.waitForFinished(5000)) program.kill();
    program.waitForFinished();
  }
}

// --help and --version print and end before anything starts: no display is
// needed (Qt would end the program without one), and no settings are read or
// written.
TEST(ProgramEntryTest, HelpAndVersionPrintAndEndWithoutAWindow) {
  struct Case {
    QStringList arguments;
    QString startsWith;
  };
  const Case cases[] = {
      {{"--help"},
       "Usage: linnet [address [password]]\n"
       "       linnet --history | --preferences [address [password]]\n"
       "       linnet --help | --version\n"},
      {{"--help", "127.0.0.1"}, "Usage: linnet [address [password]]\n"},
      {{"--version"}, "linnet " + QString::fromStdString(versionText()) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("LINNET_REGISTRY_DIR", settings.path() + "/linnet");
    env.insert("XDG_CONFIG_HOME", settings.path());
    program.setProcessEnvironment(env);
    program.start(LINNET_EXE, c.arguments);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(c.startsWith)) << out.toStdString();
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()), "");
    EXPECT_TRUE(QDir(settings.path()).isEmpty());  // nothing written anywhere
  }
}

}  // namespace
}  // namespace linnet::guitest
