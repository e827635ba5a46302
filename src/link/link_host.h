#pragma once

#include <cstdint>
#include <string>

// What the link needs of its window and application: caption, timer, first-run
// flag, message pumping, the clocks, sleeping, sounds and message boxes. It is
// also the one place time comes from: the session reads the call lists'
// date-time here too. The main window implements it, the headless monitor has
// its own; tests use a fake with a virtual clock that advances when the link
// sleeps.
namespace linnet {

enum class BeepKind { Stop, Question, Warning, Information, Default };

enum class MessageBoxButtons { Ok, OkCancel };
enum class MessageBoxIcon { None, Stop, Question, Warning, Information };
enum class MessageBoxAnswer { Ok, Cancel };

// Session milestones, as the link reports them to its host.
enum class LinkEvent {
  LoginSent,         // a login frame went out (start-up, login or re-login)
  LoggedIn,          // an event frame with sequence 1 confirmed the login
  LoggedOut,         // Logout ran
  ReloginStarted,    // Tick began a re-login (silence or the daily renewal)
  SystemIdentified,  // a discovery reply set the family; SystemFamily() and the caption are current
  CallListRequested,  // the call-list read request went out
  Synchronised,       // the sync line arrived
  NoAnswer,           // a login's wait ended without the system's confirmation
};

class LinkHost {
 public:
  virtual ~LinkHost() = default;

  virtual std::string ApplicationTitle() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;

  virtual bool TimerEnabled() const = 0;
  virtual void SetTimerEnabled(bool enabled) = 0;

  virtual bool firstRun() const = 0;

  // Serve pending window messages (socket readiness, repaint, user input).
  virtual void ProcessMessages() = 0;
  // Milliseconds from an arbitrary start; wraps like a 32-bit tick count.
  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  // The local date-time of the call lists: days since 1899-12-30 00:00, the
  // fraction the time of day.
  virtual double DateTime() = 0;

  virtual void Beep(BeepKind kind) = 0;
  virtual MessageBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                                      MessageBoxButtons buttons, MessageBoxIcon icon) = 0;

  virtual void ReportLinkEvent(LinkEvent) {}
};

}  // namespace linnet
