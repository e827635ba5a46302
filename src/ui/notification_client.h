#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <deque>
#include <map>
#include <utility>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// The desktop's notification server (org.freedesktop.Notifications) over
// D-Bus. Every call is asynchronous: a missing or slow server never holds the
// window up, and without one nothing happens at all. A notification is known
// here by a ticket of ours, valid at once; the server's id follows when it
// answers, and a withdrawal asked for before that is sent as soon as it does.
namespace linnet {

class NotificationClient : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kInterface = "org.freedesktop.Notifications";
  static constexpr const char* kDefaultAction = "default";

  struct Message {
    QString summary;
    QString body;                // plain text; escaped here where the server reads markup
    QStringList actions;         // pairs: key, label ("default" for a click on the bubble)
    QString urgency = "normal";  // "low", "normal", "critical"
    QString category;            // e.g. "call.incoming"
    int timeoutMs = -1;          // -1: the server's default; 0: until closed
    int replaces = 0;            // a ticket of ours to replace, 0: none
  };

  explicit NotificationClient(QDBusConnection bus, const QString& applicationName,
                              QObject* parent = nullptr);

  // Sends `message`; the ticket names it from now on (0 when the bus is not
  // connected). Actions are left out when the server said it cannot show
  // them (servers ignore actions they cannot show, so before it said, they go).
  int Notify(const Message& message);
  // Withdraws a notification (nothing when already closed or unknown).
  void Close(int ticket);
  // Whether a ticket is still shown as far as we know.
  bool IsOpen(int ticket) const;

  // What the server said it can do; empty until it answered.
  const QStringList& Capabilities() const { return capabilities_; }
  bool CapabilitiesKnown() const { return capabilitiesKnown_; }
  bool HasActions() const { return capabilities_.contains(QStringLiteral("actions")); }
  bool HasBodyMarkup() const { return capabilities_.contains(QStringLiteral("body-markup")); }
  // Asks the server again (also done whenever a server appears on the bus).
  void QueryCapabilities();

  static QString EscapeMarkup(const QString& text);

 signals:
  void ActionInvoked(int ticket, const QString& action);
  void Closed(int ticket);
  void CapabilitiesChanged();

 private slots:
  void OnActionInvoked(uint id, const QString& action);
  void OnNotificationClosed(uint id, uint reason);

 private:
  struct Entry {
    uint id = 0;               // the server's, once known
    bool closeWanted = false;  // withdrawn before the server's id came
  };
  void Answered(int ticket, QDBusPendingCallWatcher* watcher);
  int TicketOf(uint id) const;
  void Forget(std::map<int, Entry>::iterator entry);
  void SendClose(uint id);

  QDBusConnection bus_;
  QString applicationName_;
  QStringList capabilities_;
  bool capabilitiesKnown_ = false;
  bool mayStartServer_ = true;
  QDBusServiceWatcher* serverWatcher_ = nullptr;
  std::map<int, Entry> open_;
  // Closed ones still answer a click that crossed the withdrawal.
  std::deque<std::pair<uint, int>> recentlyClosed_;
  static constexpr size_t kRecentlyClosedKept = 64;
  int nextTicket_ = 1;
};

}  // namespace linnet
