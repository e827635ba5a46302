#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "link/link_host.h"
#include "session/session.h"
#include "shell/connection_status.h"
#include "shell/preferences.h"
#include "ui/notification_client.h"

// The desktop notifications of the calls and the connection: a ringing
// incoming call (with "Pick up"), a missed call (with "Call back", and a
// click that shows it in the window), and a connection lost for longer than
// the preference, then restored. At most one notification per call; when more
// than a few arrive within a second, the rest of that second goes out as one
// summary at the next tick. A ringing call's notification is withdrawn when
// the call is answered, ends or is picked up elsewhere.
namespace linnet {

// What the notifier asks of the window. Each may be left empty.
struct CallNotifierHooks {
  // Sends `text` to a sibling application on `topic` (Recall: pick up, Dial:
  // call back); false when none answered.
  std::function<bool(const char* topic, const std::string& text)> sendToSibling;
  // Shows the window with this missed-calls row (caption and cells, as the
  // list holds them) selected.
  std::function<void(const std::vector<std::string>& row)> showMissedCall;
  // Shows the window.
  std::function<void()> showWindow;
  // The taskbar entry asks for attention (a new missed call).
  std::function<void()> alert;
  // A name for a number (UTF-8), e.g. from a phonebook; "" for none.
  std::function<std::string(const std::string& number)> displayName;
  // The connection's state in the window's words (default: the status
  // unit's own).
  std::function<QString()> connectionText;
  // A missed call was called back: it has been dealt with.
  std::function<void(const std::vector<std::string>& row)> missedCallHandled;
};

class CallNotifier : public QObject, public SessionObserver {
  Q_OBJECT

 public:
  // More than this many notifications within a second are summed up.
  static constexpr int kBurst = 3;
  static constexpr const char* kPickUp = "pick-up";
  static constexpr const char* kCallBack = "call-back";

  // Subscribes to `session`; `clock` is the window's (tick count and date);
  // `status` the connection's words. All must outlive the notifier.
  CallNotifier(Session& session, LinkHost& clock, ConnectionStatus& status,
               NotificationClient& client, CallNotifierHooks hooks, QObject* parent = nullptr);
  ~CallNotifier() override;

  void SetPreferences(const NotificationPreferences& preferences);
  // The hooks, for those who fill them in later (a phonebook's names, a
  // journal's handled marks).
  CallNotifierHooks& Hooks() { return hooks_; }
  const NotificationPreferences& GetPreferences() const { return preferences_; }

  // Whether a ringing call's notification is open, by the call key's text.
  bool IsRingingShown(const std::string& key) const;
  bool ConnectionLostShown() const { return lostShown_; }

  // The texts of the notifications (UTF-8 cells of the lists).
  static QString CallLine(const QString& number, const QString& name);

 private:
  enum class Kind { Incoming, Missed, Connection };
  struct Pending {
    Kind kind;
    std::string key;
    std::vector<std::string> row;  // the missed row, or number/other party/extension
    QString number, name, extension;
  };
  struct Target {
    Kind kind;
    std::string key;               // a single incoming call, or empty
    std::vector<std::string> row;  // a single missed call, or empty
    QString number;
    bool summary = false;
  };

  void OnCallShown(const CallShown& event) override;
  void OnCallChanged(const CallChanged& event) override;
  void OnCallRemoved(const CallRemoved& event) override;
  void OnMissedCallAdded(const MissedCallAdded& event) override;
  void OnTick(const SessionTick& tick) override;

  void Consider(const CallRecord& record, const CallKey& key, const CallView* view);
  void StopRinging(const std::string& key);
  bool Quiet() const { return preferences_.quiet; }
  bool MayNotifyNow();
  void Send(const Pending& pending);
  void SendSummary(Kind kind, const std::vector<Pending>& entries);
  void FlushPending();
  void WatchConnection();
  void OnAction(int ticket, const QString& action);
  void OnClosed(int ticket);
  void FollowUp(const QString& summary, const QString& body);
  QString NameOf(const QString& number, const QString& otherParty) const;
  QString ConnectionText() const;
  bool StillRinging(const std::string& key) const;

  Session& session_;
  LinkHost& clock_;
  ConnectionStatus& status_;
  NotificationClient& client_;
  CallNotifierHooks hooks_;
  NotificationPreferences preferences_;

  std::set<std::string> notified_;      // calls that had their notification
  std::map<std::string, int> ringing_;  // ringing call -> its notification
  std::map<int, int> ringingOfTicket_;  // notification -> calls of it still ringing
  std::map<int, Target> targets_;       // notification -> what its actions act on
  std::deque<int> withdrawn_;           // withdrawn notifications whose actions still count
  static constexpr size_t kWithdrawnKept = 64;
  std::deque<uint32_t> sentAt_;         // tick counts of the last second's notifications
  std::vector<Pending> pending_;        // held back for the summary
  std::optional<double> notLiveSince_;  // when the connection stopped being live
  bool lostShown_ = false;              // said lost, not yet restored
  int lostTicket_ = 0;
};

}  // namespace linnet
