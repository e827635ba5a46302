/*
 * Talks to the desktop notification server through asynchronous D-Bus calls. Notify returns a
 * ticket at once and records it in open_ with server id 0. Answered then stores the id from the
 * reply; on an error it drops the entry and stops auto-starting the server. Close on a ticket that
 * has no id yet only sets closeWanted, and Answered sends the withdrawal once the id arrives.
 * Forget moves closed ids into the bounded recentlyClosed_, so TicketOf still maps a late
 * ActionInvoked signal to its ticket. A server that registers on the bus re-enables auto-start and
 * is asked again for its capabilities.
 */
#include "ui/notification_client.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace linnet {

NotificationClient::NotificationClient(QDBusConnection bus, const QString& applicationName,
                                       QObject* parent)
    : QObject(parent), bus_(std::move(bus)), applicationName_(applicationName) {
  // Without a connected bus, no signals are subscribed and no watcher is made. Notify then returns
  // 0 and QueryCapabilities does nothing.
  if (!bus_.isConnected()) return;
  const QString service = QString::fromLatin1(kService);
  // The empty service name matches these signals from any sender on this path and interface.
  bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(OnActionInvoked(uint, QString)));
  bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(OnNotificationClosed(uint, uint)));
  // A server that starts (or restarts) later may do other things.
  serverWatcher_ =
      new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForRegistration, this);
  // A server that registers again lifts the auto-start ban that a failed Notify set in Answered.
  connect(serverWatcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    mayStartServer_ = true;
    QueryCapabilities();
  });
  QueryCapabilities();
}

void NotificationClient::QueryCapabilities() {
  if (!bus_.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("GetCapabilities"));
  // Asking starts no server: one that is started for a notification is
  // asked when it appears.
  call.setAutoStartService(false);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  // A failed reply leaves the earlier capabilities and capabilitiesKnown_ as they were.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QStringList> reply = *w;
    if (reply.isError()) return;
    capabilities_ = reply.value();
    capabilitiesKnown_ = true;
    emit CapabilitiesChanged();
  });
}

QString NotificationClient::EscapeMarkup(const QString& text) { return text.toHtmlEscaped(); }

int NotificationClient::Notify(const Message& message) {
  if (!bus_.isConnected()) return 0;
  // Tickets start at 1 and count up, so 0 stays free to mean "no ticket".
  const int ticket = nextTicket_++;
  uint replacesId = 0;
  // When the replaced ticket has no server id yet, 0 is passed and the server shows a new bubble.
  // The old entry leaves open_ either way.
  if (message.replaces != 0) {
    auto replaced = open_.find(message.replaces);
    if (replaced != open_.end()) {
      replacesId = replaced->second.id;
      open_.erase(replaced);
    }
  }
  QVariantMap hints;
  // For example, "low" gives 0, "critical" gives 2, and any other text, "normal" included, gives
  // 1.
  const uchar urgency = message.urgency == QLatin1String("low")        ? 0
                        : message.urgency == QLatin1String("critical") ? 2
                                                                       : 1;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgency));
  if (!message.category.isEmpty()) hints.insert(QStringLiteral("category"), message.category);
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("linnet"));

  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << applicationName_ << replacesId << QStringLiteral("linnet") << message.summary
       << (HasBodyMarkup() ? EscapeMarkup(message.body) : message.body)
       << (HasActions() || !capabilitiesKnown_ ? message.actions : QStringList()) << hints
       << static_cast<int>(message.timeoutMs);
  // A notification may start a server the bus knows how to start (many
  // desktops start theirs so); one that failed to start is not tried again
  // until a server appears.
  call.setAutoStartService(mayStartServer_);
  // The entry exists before the reply, so Close and IsOpen work on the ticket straight away.
  open_[ticket] = Entry{};
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, ticket](QDBusPendingCallWatcher* w) { Answered(ticket, w); });
  return ticket;
}

void NotificationClient::Answered(int ticket, QDBusPendingCallWatcher* watcher) {
  watcher->deleteLater();
  const QDBusPendingReply<uint> reply = *watcher;
  auto entry = open_.find(ticket);
  // A ticket that a later Notify replaced is no longer in open_, so its reply is ignored.
  if (entry == open_.end()) return;
  if (reply.isError()) {
    open_.erase(entry);  // no server: nothing is shown
    mayStartServer_ = false;
    return;
  }
  entry->second.id = reply.value();
  // A Close asked for while the reply was pending is carried out now that the id is known.
  if (entry->second.closeWanted) {
    const uint id = entry->second.id;
    Forget(entry);
    SendClose(id);
  }
}

void NotificationClient::Close(int ticket) {
  auto entry = open_.find(ticket);
  if (entry == open_.end()) return;
  // Id 0 means the server has not answered yet.
  if (entry->second.id == 0) {
    entry->second.closeWanted = true;
    return;
  }
  const uint id = entry->second.id;
  Forget(entry);
  SendClose(id);
}

void NotificationClient::SendClose(uint id) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("CloseNotification"));
  call << id;
  bus_.asyncCall(call);
}

bool NotificationClient::IsOpen(int ticket) const {
  auto entry = open_.find(ticket);
  // A ticket that is waiting to be withdrawn already counts as closed.
  return entry != open_.end() && !entry->second.closeWanted;
}

int NotificationClient::TicketOf(uint id) const {
  // Pending entries all hold 0, so 0 must never match one of them.
  if (id == 0) return 0;
  for (const auto& [ticket, entry] : open_) {
    if (entry.id == id) return ticket;
  }
  // Open entries are searched first, then the recently closed ids.
  for (const auto& [closedId, ticket] : recentlyClosed_) {
    if (closedId == id) return ticket;
  }
  return 0;
}

void NotificationClient::Forget(std::map<int, Entry>::iterator entry) {
  if (entry->second.id != 0) {
    recentlyClosed_.emplace_back(entry->second.id, entry->first);
    // Only the last kRecentlyClosedKept ids are kept, and the oldest drops out first.
    if (recentlyClosed_.size() > kRecentlyClosedKept) recentlyClosed_.pop_front();
  }
  open_.erase(entry);
}

void NotificationClient::OnActionInvoked(uint id, const QString& action) {
  const int ticket = TicketOf(id);
  if (ticket != 0) emit ActionInvoked(ticket, action);
}

void NotificationClient::OnNotificationClosed(uint id, uint) {
  for (auto entry = open_.begin(); entry != open_.end(); ++entry) {
    // Entries still waiting for their id never match. Withdrawals made through Close were already
    // forgotten, so the server's close signal for them emits no Closed.
    if (entry->second.id != id || id == 0) continue;
    const int ticket = entry->first;
    Forget(entry);
    emit Closed(ticket);
    return;
  }
}

}  // namespace linnet
