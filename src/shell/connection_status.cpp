#include "shell/connection_status.h"

#include <cmath>
#include <cstdio>

#include "calls/call_time_text.h"
#include "shell/ip_address.h"

namespace linnet {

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
  words_ = session_.HasLink() ? session_.Link()->State().EventDatagrams : 0;
  switch (session_.State()) {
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
  if (name_.empty() || identifiedAddress_ != session_.Address()) return address;
  return name_ + " (" + address + ")";
}

std::string ConnectionStatus::Text() const {
  const std::string address = IpAddress(session_.Address()).format();
  switch (phase_) {
    case ConnectionPhase::LoggedOut:
      return "Logged out";
    case ConnectionPhase::Connecting:
      return "Connecting to " + address + "\u2026";
    case ConnectionPhase::Reconnecting:
      if (relogin_ == ReloginReason::DailyRenewal)
        return "Renewing the login at " + address + "\u2026";
      // A system that never spoke on this link is not re-connected to.
      if (!heard_) return "Connecting to " + address + "\u2026";
      return "Re-connecting (no word from the system for " + std::to_string(reloginQuiet_) + " s)";
    case ConnectionPhase::NoAnswer: {
      const int next = session_.TicksUntilRelogin();
      if (next < 0) return "No answer from " + address;
      return "No answer from " + address + " \u2014 next try in " + std::to_string(next) + " s";
    }
    case ConnectionPhase::WaitingForCallList:
      return "Waiting for the call list\u2026";
    case ConnectionPhase::LoggedIn:
      return "Logged in to " + SystemText();
  }
  return {};
}

std::string ConnectionStatus::LastWordText(double now) {
  const std::optional<double> last = session_.LastWordTime();
  if (!last) return "No word from the system yet";
  if (std::floor(*last) != std::floor(now)) {
    return "Last word from the system at " + DateTimeText(*last);
  }
  return "Last word from the system at " + ClockText(*last);
}

std::string ConnectionStatus::ToolTip(double now) { return Text() + "\n" + LastWordText(now); }

bool ConnectionStatus::Stale() const {
  return phase_ != ConnectionPhase::LoggedIn || quiet_ > kQuietLimit;
}

void ConnectionStatus::CountSecond() {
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
  secondCounted_ = false;
  Changed();
}

void ConnectionStatus::Changed() {
  if (onChange) onChange();
}

}  // namespace linnet
