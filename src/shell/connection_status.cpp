/*
 * Turns the session's link events and one-second ticks into a connection phase, a count of quiet
 * seconds and status texts. The constructor subscribes, and Reset takes the phase from the
 * session's state. OnLinkStateChanged moves the phase, and OnTick counts a second by comparing the
 * link's event-datagram counter with the one last seen. Words picks a wording from the phase, the
 * re-login reason and whether the system was heard, and TextOf phrases it in English. Every event
 * and tick ends in Changed, which calls onChange when it is set.
 */
#include "shell/connection_status.h"

#include <cmath>
#include <cstdio>

#include "calls/call_time_text.h"
#include "shell/ip_address.h"

namespace linnet {

// The fraction of the day is the time of day, rounded to whole seconds: a fraction of 0.5 gives
// 43200 s, "12:00:00". Rounding just before midnight gives 86400, which is held at 86399 so the
// text never reads "24:00:00".
std::string ClockText(double dateTime) {
  const double fraction = dateTime - std::floor(dateTime);
  int seconds = static_cast<int>(std::lround(fraction * 86400.0));
  if (seconds >= 86400) seconds = 86399;
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

ConnectionStatus::ConnectionStatus(Session& session) : session_(session) {
  session_.Subscribe(*this);
  Reset();
}

ConnectionStatus::~ConnectionStatus() { session_.Unsubscribe(*this); }

void ConnectionStatus::Reset() {
  quiet_ = 0;
  heard_ = false;
  secondCounted_ = false;
  relogin_ = ReloginReason::None;
  // Starts from the counter's current value, so datagrams that came before the reset do not count
  // as the system speaking.
  words_ = session_.HasLink() ? session_.Link()->State().EventDatagrams : 0;
  switch (session_.State()) {
    // Reconnecting and NoAnswer are never set here; only link events lead to them.
    case ConnectionState::NoLink:
    case ConnectionState::LoggedOut:
      phase_ = ConnectionPhase::LoggedOut;
      break;
    case ConnectionState::Connecting:
      phase_ = ConnectionPhase::Connecting;
      break;
    case ConnectionState::WaitingForCallList:
      phase_ = ConnectionPhase::WaitingForCallList;
      break;
    case ConnectionState::Synchronised:
      phase_ = ConnectionPhase::LoggedIn;
      break;
  }
  Changed();
}

std::string ConnectionStatus::SystemText() const {
  const std::string address = IpAddress(session_.Address()).format();
  // The name is shown only while the session is still at the address where it was identified, so
  // another system's name is never shown.
  if (name_.empty() || identifiedAddress_ != session_.Address()) return address;
  return name_ + " (" + address + ")";
}

ConnectionWords ConnectionStatus::Words() const {
  ConnectionWords words;
  words.address = IpAddress(session_.Address()).format();
  words.system = SystemText();
  switch (phase_) {
    case ConnectionPhase::LoggedOut:
      words.what = ConnectionWording::LoggedOut;
      break;
    case ConnectionPhase::Connecting:
      words.what = ConnectionWording::Connecting;
      break;
    case ConnectionPhase::Reconnecting:
      // A daily renewal gets its own wording whether or not the system was heard.
      if (relogin_ == ReloginReason::DailyRenewal) {
        words.what = ConnectionWording::Renewing;
      } else if (!heard_) {
        // A system that never spoke on this link is not re-connected to.
        words.what = ConnectionWording::Connecting;
      } else {
        words.what = ConnectionWording::Reconnecting;
        // The quiet seconds are frozen when the re-login starts, so the number shown does not keep
        // rising while it runs.
        words.seconds = reloginQuiet_;
      }
      break;
    case ConnectionPhase::NoAnswer:
      words.seconds = session_.TicksUntilRelogin();
      // A negative count of ticks means no retry is scheduled, so the wording without a countdown
      // is used.
      words.what =
          words.seconds < 0 ? ConnectionWording::NoAnswer : ConnectionWording::NoAnswerNextTry;
      break;
    case ConnectionPhase::WaitingForCallList:
      words.what = ConnectionWording::WaitingForCallList;
      break;
    case ConnectionPhase::LoggedIn:
      words.what = ConnectionWording::LoggedIn;
      break;
  }
  return words;
}

std::string ConnectionStatus::TextOf(const ConnectionWords& words) {
  switch (words.what) {
    case ConnectionWording::LoggedOut:
      return "Logged out";
    case ConnectionWording::Connecting:
      return "Connecting to " + words.address + "\u2026";
    case ConnectionWording::Renewing:
      return "Renewing the login at " + words.address + "\u2026";
    case ConnectionWording::Reconnecting:
      return "Re-connecting (no word from the system for " + std::to_string(words.seconds) + " s)";
    case ConnectionWording::NoAnswer:
      return "No answer from " + words.address;
    case ConnectionWording::NoAnswerNextTry:
      return "No answer from " + words.address + " \u2014 next try in " +
             std::to_string(words.seconds) + " s";
    case ConnectionWording::WaitingForCallList:
      return "Waiting for the call list\u2026";
    case ConnectionWording::LoggedIn:
      return "Logged in to " + words.system;
  }
  return {};
}

std::string ConnectionStatus::Text() const { return TextOf(Words()); }

std::string ConnectionStatus::LastWordText(double now) {
  const std::optional<double> last = session_.LastWordTime();
  if (!last) return "No word from the system yet";
  // Days are compared by the whole part of the date-time. For example, 45000.9 and 45001.1 fall on
  // different days, so the full date is shown.
  if (std::floor(*last) != std::floor(now)) {
    return "Last word from the system at " + DateTimeText(*last);
  }
  return "Last word from the system at " + ClockText(*last);
}

std::string ConnectionStatus::ToolTip(double now) { return Text() + "\n" + LastWordText(now); }

bool ConnectionStatus::Stale() const {
  // With kQuietLimit at 35, the 36th quiet tick makes a logged-in status stale.
  return phase_ != ConnectionPhase::LoggedIn || quiet_ > kQuietLimit;
}

void ConnectionStatus::CountSecond() {
  // Without a link the stored count is reused, so the comparison finds no change and the second
  // counts as quiet.
  const uint32_t words = session_.HasLink() ? session_.Link()->State().EventDatagrams : words_;
  if (words != words_) {
    words_ = words;
    quiet_ = 0;
    heard_ = true;
  } else {
    ++quiet_;
  }
}

void ConnectionStatus::OnLinkStateChanged(const LinkStateChanged& changed) {
  // A login confirmation is a word of the system's.
  if (session_.HasLink() && session_.Link()->State().EventDatagrams != words_) {
    words_ = session_.Link()->State().EventDatagrams;
    quiet_ = 0;
    heard_ = true;
  }
  switch (changed.event) {
    case LinkEvent::LoginSent:
      // A login sent during a re-login keeps Reconnecting, so the renewal or silence wording
      // stays.
      if (phase_ != ConnectionPhase::Reconnecting) phase_ = ConnectionPhase::Connecting;
      break;
    case LinkEvent::LoggedIn:
      // A re-login asks for the call list as soon as it is confirmed.
      if (phase_ == ConnectionPhase::Reconnecting || !changed.synchronised) {
        phase_ = ConnectionPhase::WaitingForCallList;
      } else {
        phase_ = ConnectionPhase::LoggedIn;
      }
      relogin_ = ReloginReason::None;
      break;
    case LinkEvent::LoggedOut:
      // A re-login logs out first; that is part of it.
      if (phase_ != ConnectionPhase::Reconnecting) phase_ = ConnectionPhase::LoggedOut;
      break;
    case LinkEvent::ReloginStarted:
      // Raised inside the tick, before the tick is published: count it now.
      if (!secondCounted_) CountSecond();
      secondCounted_ = true;
      phase_ = ConnectionPhase::Reconnecting;
      relogin_ = changed.relogin;
      reloginQuiet_ = quiet_;
      break;
    case LinkEvent::SystemIdentified:
      name_ = WhoIsID::Text(changed.identity.name);
      identifiedAddress_ = changed.address;
      break;
    case LinkEvent::CallListRequested:
      if (changed.loggedIn) phase_ = ConnectionPhase::WaitingForCallList;
      break;
    case LinkEvent::Synchronised:
      phase_ = ConnectionPhase::LoggedIn;
      break;
    case LinkEvent::NoAnswer:
      phase_ = ConnectionPhase::NoAnswer;
      relogin_ = ReloginReason::None;
      break;
  }
  Changed();
}

void ConnectionStatus::OnTick(const SessionTick&) {
  if (!secondCounted_) CountSecond();
  // The flag is cleared so that the next tick counts normally.
  secondCounted_ = false;
  Changed();
}

void ConnectionStatus::Changed() {
  if (onChange) onChange();
}

}  // namespace linnet
