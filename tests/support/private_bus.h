#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A D-Bus daemon of the test's own, so tests neither need nor disturb a session bus that
// other test programs running in parallel share.
namespace linnet::testsupport {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // False when no dbus-daemon could be started; the tests then skip.
  bool IsRunning() const;
  const QString& Address() const;

  // A new connection to the daemon, with a bus name of its own.
  QDBusConnection Connect(const QString& connectionName);

 private:
  QProcess daemon_;
  QString address_;
  QStringList connectionNames_;
};

}  // namespace linnet::testsupport
