#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "session/session.h"

// What the link is doing, in words for a status line or a tooltip, and
// whether the lists can be trusted right now. It follows the session's link
// events and ticks; the texts are worked out when asked, so a countdown reads
// the link's own schedule at that moment. Shared by the window and anything
// else that shows the connection (the tray's tooltip, a headless host).
namespace linnet {

enum class ConnectionPhase {
  LoggedOut,           // no link, or logged out and not trying
  Connecting,          // a login is out, its answer awaited
  Reconnecting,        // a re-login of the link's own (silence or the daily renewal)
  NoAnswer,            // the last login went unanswered; the link will try again
  WaitingForCallList,  // logged in, the call list not yet taken
  LoggedIn,            // logged in and following the live stream
};

// What a status text says, for hosts that phrase it themselves (a translated
// window): which text, and what goes into it.
enum class ConnectionWording {
  LoggedOut,           // "Logged out"
  Connecting,          // "Connecting to <address>…"
  Renewing,            // "Renewing the login at <address>…"
  Reconnecting,        // "Re-connecting (no word from the system for <seconds> s)"
  NoAnswer,            // "No answer from <address>"
  NoAnswerNextTry,     // "No answer from <address> — next try in <seconds> s"
  WaitingForCallList,  // "Waiting for the call list…"
  LoggedIn,            // "Logged in to <system>"
};

struct ConnectionWords {
  ConnectionWording what = ConnectionWording::LoggedOut;
  std::string address;  // "192.0.2.10"
  std::string system;   // "Front Desk (192.0.2.10)", or the address alone
  int seconds = 0;
};

class ConnectionStatus : public SessionObserver {
 public:
  // A healthy system speaks at least every 30 s (it answers the keepalive);
  // after this many seconds without a word the lists may be out of date.
  static constexpr int kQuietLimit = 35;

  // Subscribes to `session` until destroyed; the session must outlive it.
  explicit ConnectionStatus(Session& session);
  ~ConnectionStatus() override;
  ConnectionStatus(const ConnectionStatus&) = delete;
  ConnectionStatus& operator=(const ConnectionStatus&) = delete;

  // Takes the phase from the session's state and starts counting afresh;
  // the host calls it after opening or closing the link.
  void Reset();

  ConnectionPhase Phase() const { return phase_; }
  // "Logged in to Front Desk (192.0.2.10)", "No answer from 192.0.2.10 —
  // next try in 9 s", ... (UTF-8).
  std::string Text() const;
  ConnectionWords Words() const;
  static std::string TextOf(const ConnectionWords& words);
  // "Last word from the system at 14:03:27" (or with the date when it was
  // another day than `now`), "No word from the system yet".
  std::string LastWordText(double now);
  // When the system last spoke (see Session::LastWordTime).
  std::optional<double> LastWordTime() { return session_.LastWordTime(); }
  // The status text and the last word, one per line.
  std::string ToolTip(double now);
  // The lists may not show the system's calls as they are now: not logged
  // in, the call list not yet taken, or the system quiet for too long.
  bool Stale() const;
  // Seconds of the one-second tick since the system last spoke on this link.
  int QuietSeconds() const { return quiet_; }
  // "Front Desk (192.0.2.10)", or the address alone before the system has
  // given its name.
  std::string SystemText() const;

  // Told after every link event and every tick (the texts may have changed).
  std::function<void()> onChange;

 private:
  void OnLinkStateChanged(const LinkStateChanged& changed) override;
  void OnTick(const SessionTick& tick) override;
  void CountSecond();
  void Changed();

  Session& session_;
  ConnectionPhase phase_ = ConnectionPhase::LoggedOut;
  ReloginReason relogin_ = ReloginReason::None;
  int quiet_ = 0;
  uint32_t words_ = 0;          // the link's event datagrams when last counted
  bool heard_ = false;          // the system spoke on this link
  bool secondCounted_ = false;  // a re-login inside this tick counted it already
  int reloginQuiet_ = 0;        // the quiet seconds when the re-login began
  std::string name_;            // the system's name, as identified at identifiedAddress_
  uint32_t identifiedAddress_ = 0;
};

// "hh:mm:ss" of a date-time's time of day.
std::string ClockText(double dateTime);

}  // namespace linnet
