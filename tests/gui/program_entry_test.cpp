// The `linnet` program itself, started as a process on Qt's offscreen
// platform against an in-process simulator on 127.0.0.1: its command line
// reaches the settings exactly as typed.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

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
  registry.createKey(RegistryHive::LocalMachine, path);
  auto key = registry.openKey(RegistryHive::LocalMachine, path, false);
  ASSERT_TRUE(key.has_value());
  key->writeString("ipaddr", "127.0.0.1");
}

// Arguments spelled like Qt's own options are the program's password, not
// options: the system must see a login with exactly that password.
TEST(ProgramEntryTest, ArgumentsThatLookLikeQtOptionsAreThePrograms) {
  for (const char* password : {"-reverse", "-widgetcount", "-style"}) {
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
    env.insert("LINNET_TFTP_PORT", QString::number(sim.tftpPort()));
    env.insert("LINNET_EVENT_PORT", QString::number(sim.eventPort()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(LINNET_EXE, {"127.0.0.1", password});
    ASSERT_TRUE(program.waitForStarted());

    const QDeadlineTimer deadline(kLoginWaitMs);
    while (sim.stats().loginsAccepted + sim.stats().loginsRefused == 0 && !deadline.hasExpired() &&
           program.state() == QProcess::Running) {
      sim.Poll();
      QThread::msleep(5);
    }
    EXPECT_EQ(sim.stats().loginsAccepted, 1u);
    EXPECT_EQ(sim.stats().loginsRefused, 0u);
    program.terminate();
    if (!program.waitForFinished(5000)) program.kill();
    program.waitForFinished();
  }
}

}  // namespace
}  // namespace linnet::guitest
