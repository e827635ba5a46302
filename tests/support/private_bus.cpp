/*
 * Starts a private dbus-daemon and reads the bus address it prints. It hands out uniquely named
 * connections to that address, and on destruction disconnects them and stops the daemon.
 */
#include "support/private_bus.h"

namespace linnet::testsupport {

PrivateBus::PrivateBus() {
  daemon_.start(
      QStringLiteral("dbus-daemon"),
      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
  // If the daemon does not start, or prints no line within 10 seconds, address_ stays empty and
  // IsRunning reports false.
  if (!daemon_.waitForStarted(10000)) return;
  while (!daemon_.canReadLine()) {
    if (!daemon_.waitForReadyRead(10000)) return;
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
  for (const QString& name : connectionNames_) QDBusConnection::disconnectFromBus(name);
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
    daemon_.waitForFinished(5000);
  }
}

bool PrivateBus::IsRunning() const { return !address_.isEmpty(); }

const QString& PrivateBus::Address() const { return address_; }

QDBusConnection PrivateBus::Connect(const QString& connectionName) {
  // Qt hands back an existing connection of the same name; every call gets a new one.
  const QString name = QStringLiteral("%1-%2").arg(connectionName).arg(connectionNames_.size());
  connectionNames_.append(name);
  return QDBusConnection::connectToBus(address_, name);
}

}  // namespace linnet::testsupport
