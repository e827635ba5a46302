/*
 * Turns session events into desktop notifications through the NotificationClient and answers their
 * actions. Call events go through Consider, which checks the ringing rule, the preferences and the
 * once-per-call set. It then sends at once or, when MayNotifyNow finds the second's burst used or
 * something already held, queues into pending_. OnTick flushes that queue as single notifications
 * or per-kind summaries and watches the connection. Each sent ticket maps to a Target in targets_,
 * which OnAction uses to route clicks, while ringing_ and ringingOfTicket_ count how many calls of
 * a ticket still ring.
 */
#include "ui/call_notifier.h"

#include <QCoreApplication>
#include <algorithm>

#include "base/list_columns.h"
#include "base/qt_windows_1252.h"
#include "calls/call_record.h"
#include "platform/dde_client/dde_service_names.h"

namespace linnet {

namespace {

// MayNotifyNow counts sends within this many tick-count milliseconds.
constexpr uint32_t kBurstWindowMs = 1000;
// DateTime values count days, so seconds are divided by this and day differences multiplied by it.
constexpr double kSecondsPerDay = 86400.0;

// Cells and call views hold Windows-1252 bytes; every displayed text goes through here.
QString Text(const std::string& bytes) { return DecodeWindows1252(bytes); }

}  // namespace

CallNotifier::CallNotifier(Session& session, LinkHost& clock, ConnectionStatus& status,
                           NotificationClient& client, CallNotifierHooks hooks, QObject* parent)
    : QObject(parent),
      session_(session),
      clock_(clock),
      status_(status),
      client_(client),
      hooks_(std::move(hooks)) {
  // Paired with Unsubscribe in the destructor, so the session must outlive the notifier.
  session_.Subscribe(*this);
  connect(&client_, &NotificationClient::ActionInvoked, this, &CallNotifier::OnAction);
  connect(&client_, &NotificationClient::Closed, this, &CallNotifier::OnClosed);
}

CallNotifier::~CallNotifier() { session_.Unsubscribe(*this); }

void CallNotifier::SetPreferences(const NotificationPreferences& preferences) {
  preferences_ = preferences;
}

// Examples: ("123", "") and ("123", "123") give "123"; ("", "Ann") gives "Ann"; ("123", "Ann")
// gives "123 — Ann".
QString CallNotifier::CallLine(const QString& number, const QString& name) {
  if (name.isEmpty() || name == number) return number;
  if (number.isEmpty()) return name;
  return number + QString::fromUtf8(" \u2014 ") + name;
}

QString CallNotifier::ConnectionText() const {
  if (hooks_.connectionText) return hooks_.connectionText();
  return QString::fromStdString(status_.Text());
}

QString CallNotifier::NameOf(const QString& number, const QString& otherParty) const {
  // A non-empty name from the hook wins over the other party's text from the record.
  if (hooks_.displayName) {
    const std::string name = hooks_.displayName(number.toStdString());
    if (!name.empty()) return QString::fromStdString(name);
  }
  return otherParty;
}

bool CallNotifier::IsRingingShown(const std::string& key) const { return ringing_.count(key) != 0; }

// ---------------------------------------------------------------- the calls

// An incoming call (seen from its B end) that was never answered rings.
static bool Rings(const CallRecord& record) {
  return record.key.idFlag && !record.everConnected && !record.deleted;
}

void CallNotifier::OnCallShown(const CallShown& event) {
  Consider(event.record, event.key, &event.view);
}

void CallNotifier::OnCallChanged(const CallChanged& event) {
  if (event.source == CallChangeSource::Tick) return;  // only the length moved
  Consider(event.record, event.key, event.view);
}

void CallNotifier::OnCallRemoved(const CallRemoved& event) {
  // Forgetting the key in notified_ lets a later call with the same key text notify again.
  const std::string key = event.key.Text();
  StopRinging(key);
  notified_.erase(key);
}

void CallNotifier::OnMissedCallAdded(const MissedCallAdded& event) {
  StopRinging(event.key.Text());
  // The ringing notification is withdrawn even in quiet mode; the taskbar alert is skipped only
  // when quiet, not because of the missed-calls preference.
  if (Quiet()) return;
  if (hooks_.alert) hooks_.alert();
  if (!preferences_.missedCalls) return;
  const QString extension = Text(event.row.Text(kMissedExtensionColumn));
  if (!preferences_.NotifiesFor(extension.toStdString())) return;
  // The whole row is kept so that Show and Call back can find it later.
  Pending missed{Kind::Missed,
                 event.key.Text(),
                 event.row.texts,
                 Text(event.row.Text(kMissedNumberColumn)),
                 NameOf(Text(event.row.Text(kMissedNumberColumn)),
                        Text(event.row.Text(kMissedOtherPartyColumn))),
                 extension};
  if (MayNotifyNow()) {
    Send(missed);
  } else {
    pending_.push_back(std::move(missed));
  }
}

void CallNotifier::Consider(const CallRecord& record, const CallKey& key, const CallView* view) {
  const std::string keyText = key.Text();
  // Answered, deleted or outgoing calls withdraw any open or held notification and go no further.
  if (!Rings(record)) {
    StopRinging(keyText);
    return;
  }
  // A change without a view cannot supply the texts; notified_ keeps each key to one notification.
  if (view == nullptr || notified_.count(keyText) != 0) return;
  if (Quiet() || !preferences_.incomingCalls) return;
  const QString extension = Text(view->extension);
  if (!preferences_.NotifiesFor(extension.toStdString())) return;
  // Inserted before sending, so a Notify that returns 0 is not retried.
  notified_.insert(keyText);  // at most one per call, also when summed up
  const QString number = Text(view->number);
  Pending incoming{Kind::Incoming, keyText, {}, number, NameOf(number, Text(view->otherParty)),
                   extension};
  if (MayNotifyNow()) {
    Send(incoming);
  } else {
    pending_.push_back(std::move(incoming));
  }
}

void CallNotifier::StopRinging(const std::string& key) {
  // Held back for a summary: it no longer belongs in one.
  pending_.erase(
      std::remove_if(pending_.begin(), pending_.end(),
                     [&key](const Pending& p) { return p.kind == Kind::Incoming && p.key == key; }),
      pending_.end());
  // A summary's ticket is shared by all its keys; ringingOfTicket_ counts those still ringing, and
  // the notification closes only when the last one stops.
  auto shown = ringing_.find(key);
  if (shown == ringing_.end()) return;
  const int ticket = shown->second;
  ringing_.erase(shown);
  auto left = ringingOfTicket_.find(ticket);
  if (left != ringingOfTicket_.end() && --left->second > 0)
    return;  // a summary's others still ring
  ringingOfTicket_.erase(ticket);
  client_.Close(ticket);
  // Its actions may still come (the user clicked as it went): they are
  // answered, so only the oldest withdrawn ones are forgotten.
  withdrawn_.push_back(ticket);
  // With kWithdrawnKept at 64, the 65th withdrawal drops the oldest withdrawn ticket's target, so
  // its late actions are ignored.
  if (withdrawn_.size() > kWithdrawnKept) {
    targets_.erase(withdrawn_.front());
    withdrawn_.pop_front();
  }
}

bool CallNotifier::StillRinging(const std::string& key) const {
  // Scans the session's records for the key; a key that is no longer present counts as not
  // ringing.
  const CallRecordMgr& calls = session_.Calls();
  for (size_t i = 0; i < calls.RecordCount(); ++i) {
    const CallRecord& record = calls.RecordAt(i);
    if (record.key.Text() == key) return Rings(record);
  }
  return false;
}

// ---------------------------------------------------------------- sending

bool CallNotifier::MayNotifyNow() {
  // Timestamps 1000 ms old or more are dropped, and the unsigned subtraction still holds across a
  // tick-count wrap. Example: sends at 100, 400 and 900 fill the burst of 3, so at 1050 the next
  // one is held; at 1150 the 100 is gone, but the entry in pending_ still blocks, so nothing
  // overtakes what is already queued.
  const uint32_t now = clock_.TickCount();
  while (!sentAt_.empty() && now - sentAt_.front() >= kBurstWindowMs) sentAt_.pop_front();
  if (static_cast<int>(sentAt_.size()) >= kBurst || !pending_.empty()) return false;
  // The send is counted before Notify, even if Notify then returns 0.
  sentAt_.push_back(now);
  return true;
}

void CallNotifier::Send(const Pending& pending) {
  NotificationClient::Message message;
  message.body = CallLine(pending.number, pending.name);
  Target target{pending.kind, {}, {}, pending.number};
  // Incoming notifications stay open (timeout 0) and record the call key for Pick up; missed ones
  // record the row for Show and Call back, and show the row's first cell after the extension.
  if (pending.kind == Kind::Incoming) {
    message.summary = tr("Incoming call");
    message.body += "\n" + tr("Ringing at %1").arg(pending.extension);
    message.actions = {QString::fromLatin1(NotificationClient::kDefaultAction), tr("Show Linnet"),
                       QString::fromLatin1(kPickUp), tr("Pick up")};
    message.category = QStringLiteral("call.incoming");
    message.urgency = QStringLiteral("critical");  // stays until the call stops ringing
    message.timeoutMs = 0;
    target.key = pending.key;
  } else {
    message.summary = tr("Missed call");
    message.body +=
        "\n" + tr("At %1, %2")
                   .arg(pending.extension,
                        Text(pending.row.empty() ? std::string() : pending.row.front()));
    message.actions = {QString::fromLatin1(NotificationClient::kDefaultAction), tr("Show"),
                       QString::fromLatin1(kCallBack), tr("Call back")};
    message.category = QStringLiteral("call.unanswered");
    target.row = pending.row;
  }
  const int ticket = client_.Notify(message);
  // A ticket of 0 records nothing, so the call gets no ringing entry to withdraw.
  if (ticket == 0) return;
  targets_[ticket] = target;
  if (pending.kind == Kind::Incoming) {
    ringing_[pending.key] = ticket;
    ringingOfTicket_[ticket] = 1;
  }
}

void CallNotifier::SendSummary(Kind kind, const std::vector<Pending>& entries) {
  NotificationClient::Message message;
  // One line per entry; only the default action is offered, and the target has neither key nor
  // row, so a click just shows the window.
  QStringList lines;
  for (const Pending& entry : entries) {
    lines << tr("%1 at %2").arg(CallLine(entry.number, entry.name), entry.extension);
  }
  message.body = lines.join('\n');
  message.actions = {QString::fromLatin1(NotificationClient::kDefaultAction), tr("Show Linnet")};
  if (kind == Kind::Incoming) {
    message.summary = tr("%1 incoming calls").arg(entries.size());
    message.category = QStringLiteral("call.incoming");
    message.urgency = QStringLiteral("critical");
    message.timeoutMs = 0;
  } else {
    message.summary = tr("%1 missed calls").arg(entries.size());
    message.category = QStringLiteral("call.unanswered");
  }
  const int ticket = client_.Notify(message);
  if (ticket == 0) return;
  Target target{kind, {}, {}, {}};
  target.summary = true;
  targets_[ticket] = target;
  if (kind == Kind::Incoming) {
    // Every key points at the shared ticket, and the count covers all entries: three summed calls
    // close the notification only when the third stops ringing.
    for (const Pending& entry : entries) ringing_[entry.key] = ticket;
    ringingOfTicket_[ticket] = static_cast<int>(entries.size());
  }
}

void CallNotifier::FlushPending() {
  // Splits the held entries by kind; a kind with one entry goes out as a normal notification, more
  // than one as a summary. These sends bypass MayNotifyNow and are not added to sentAt_.
  if (pending_.empty()) return;
  std::vector<Pending> incoming, missed;
  for (Pending& entry : pending_) {
    (entry.kind == Kind::Incoming ? incoming : missed).push_back(std::move(entry));
  }
  pending_.clear();
  for (const auto& [kind, entries] :
       {std::pair{Kind::Incoming, &incoming}, std::pair{Kind::Missed, &missed}}) {
    if (entries->size() == 1) {
      Send(entries->front());
    } else if (!entries->empty()) {
      SendSummary(kind, *entries);
    }
  }
}

void CallNotifier::FollowUp(const QString& summary, const QString& body) {
  // No target is recorded, so no actions are routed back from this notification.
  NotificationClient::Message message;
  message.summary = summary;
  message.body = body;
  client_.Notify(message);
}

// ---------------------------------------------------------------- the connection

void CallNotifier::OnTick(const SessionTick&) {
  // Held notifications go out first, at most one batch per tick.
  FlushPending();
  WatchConnection();
}

void CallNotifier::WatchConnection() {
  // Without a link, the lost timer is reset and nothing is said.
  const double now = clock_.DateTime();
  if (!session_.HasLink()) {
    notLiveSince_.reset();
    return;
  }
  if (!status_.Stale()) {
    notLiveSince_.reset();
    // The restored message replaces the lost one; with the preference off or quiet mode on, the
    // lost notification is only closed.
    if (lostShown_) {
      lostShown_ = false;
      NotificationClient::Message message;
      message.summary = tr("Connection restored");
      message.body = ConnectionText();
      message.replaces = lostTicket_;
      message.category = QStringLiteral("network.connected");
      lostTicket_ = 0;
      // The lost ticket's target is dropped before the replacement is sent.
      targets_.erase(message.replaces);
      if (preferences_.connection && !Quiet()) {
        const int ticket = client_.Notify(message);
        if (ticket != 0) targets_[ticket] = Target{Kind::Connection, {}, {}, {}, true};
      } else {
        client_.Close(message.replaces);
      }
    }
    return;
  }
  if (!notLiveSince_) {
    // Still logged in but quiet: lost since the last word.
    const bool quiet = status_.Phase() == ConnectionPhase::LoggedIn;
    // Example: 45 quiet seconds set the start to now minus 45/86400 days; in the other stale
    // phases it starts now.
    notLiveSince_ = now - (quiet ? status_.QuietSeconds() / kSecondsPerDay : 0.0);
  }
  if (lostShown_ || Quiet() || !preferences_.connection) return;
  // Elapsed seconds are rounded: with lostAfterSeconds at 30, 29.4 s waits (29.9 < 30) but 29.6 s
  // shows (30.1).
  if ((now - *notLiveSince_) * kSecondsPerDay + 0.5 < preferences_.lostAfterSeconds) return;
  NotificationClient::Message message;
  message.summary = tr("Connection lost");
  message.body = ConnectionText();
  message.category = QStringLiteral("network.disconnected");
  message.actions = {QString::fromLatin1(NotificationClient::kDefaultAction), tr("Show Linnet")};
  // Set even if Notify returns 0, so a failed notice is not retried on every tick.
  lostShown_ = true;
  lostTicket_ = client_.Notify(message);
  if (lostTicket_ != 0) targets_[lostTicket_] = Target{Kind::Connection, {}, {}, {}, true};
}

// ---------------------------------------------------------------- actions

void CallNotifier::OnAction(int ticket, const QString& action) {
  // Tickets without a target, such as follow-ups and forgotten withdrawals, are ignored.
  auto found = targets_.find(ticket);
  if (found == targets_.end()) return;
  // Copied, because the map entry may be erased before the method finishes.
  const Target target = found->second;
  if (action == QLatin1String(NotificationClient::kDefaultAction)) {
    // Summaries and connection notices carry no row, so they fall through to showing the window.
    if (!target.row.empty() && hooks_.showMissedCall) {
      hooks_.showMissedCall(target.row);
    } else if (hooks_.showWindow) {
      hooks_.showWindow();
    }
    return;
  }
  if (action == QLatin1String(kPickUp) && !target.key.empty()) {
    // The session is checked again because the notification may have outlived the ringing; a stale
    // one is withdrawn.
    if (!StillRinging(target.key)) {
      FollowUp(tr("Not picked up"), tr("The call %1 is no longer ringing.").arg(target.number));
      StopRinging(target.key);
      return;
    }
    // An empty hook counts as no application answering.
    const bool sent = hooks_.sendToSibling && hooks_.sendToSibling(kDdeTopicRecall, target.key);
    if (!sent) {
      FollowUp(tr("Not picked up"),
               tr("No telephony application answered to pick up the call %1.").arg(target.number));
    }
    return;
  }
  if (action == QLatin1String(kCallBack) && !target.row.empty()) {
    // A row too short to hold the number column sends an empty number.
    const bool sent = hooks_.sendToSibling &&
                      hooks_.sendToSibling(kDdeTopicDial, target.row.size() > kMissedNumberColumn
                                                              ? target.row[kMissedNumberColumn]
                                                              : std::string());
    if (sent) {
      if (hooks_.missedCallHandled) hooks_.missedCallHandled(target.row);
      // Only a successful call back closes and forgets the notification; a failure leaves it for
      // another try.
      client_.Close(ticket);
      targets_.erase(ticket);
    } else {
      FollowUp(tr("Not called back"),
               tr("No telephony application answered to call %1.").arg(target.number));
    }
  }
}

void CallNotifier::OnClosed(int ticket) {
  // Closed by the user or the server: every key that pointed at this ticket is dropped, so a later
  // StopRinging will not close it again.
  targets_.erase(ticket);
  if (ticket == lostTicket_) lostTicket_ = 0;
  auto left = ringingOfTicket_.find(ticket);
  if (left == ringingOfTicket_.end()) return;
  ringingOfTicket_.erase(left);
  for (auto it = ringing_.begin(); it != ringing_.end();) {
    it = it->second == ticket ? ringing_.erase(it) : std::next(it);
  }
}

}  // namespace linnet
