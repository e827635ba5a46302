#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

// A notification server for tests: owns org.freedesktop.Notifications on its
// own connection, answers GetCapabilities with what the test says, and
// records every Notify and CloseNotification with their exact arguments. It
// can click an action (ActionInvoked) as a user would.
namespace linnet::guitest {

struct RecordedNotification {
  QString application;
  uint replaces = 0;
  QString icon;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
  int timeout = 0;
  uint id = 0;
};

class RecordingNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  RecordingNotifications(QDBusConnection connection, QStringList capabilities)
      : capabilities(std::move(capabilities)), connection_(std::move(connection)) {
    connection_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    registered = connection_.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }

  // As a user clicking the action `key` of notification `id`.
  void Click(uint id, const QString& key) { emit ActionInvoked(id, key); }
  // As a user dismissing it.
  void Dismiss(uint id) { emit NotificationClosed(id, 2); }

  QStringList capabilities;
  std::vector<RecordedNotification> shown;
  std::vector<uint> closed;
  bool registered = false;

 public Q_SLOTS:
  QStringList GetCapabilities() { return capabilities; }
  uint Notify(const QString& application, uint replaces, const QString& icon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int timeout) {
    const uint id = replaces != 0 ? replaces : ++lastId_;
    shown.push_back({application, replaces, icon, summary, body, actions, hints, timeout, id});
    return id;
  }
  void CloseNotification(uint id) {
    closed.push_back(id);
    emit NotificationClosed(id, 3);
  }
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("recording");
  }

 Q_SIGNALS:
  void ActionInvoked(uint id, const QString& key);
  void NotificationClosed(uint id, uint reason);

 private:
  QDBusConnection connection_;
  uint lastId_ = 0;
};

}  // namespace linnet::guitest
