#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "link/link_host.h"

// The monitor's stand-in for the main window, as the session and its link
// see it: a caption, the one-second timer (which behaves as the window's:
// switching it on starts a new second), the first-run flag, serving events
// (reading the socket and running the tick when due), the machine's clocks,
// and messages written to a text stream (stderr) instead of boxes, without
// sounds. It also gives the monitor's loop its wall clock and its wait for
// readable descriptors. Tests derive from it to put everything on a virtual
// clock. Owned by whoever runs the monitor; it must outlive the session.
namespace linnet {
class Session;
}

namespace linnet::monitor {

class MonitorHost : public LinkHost {
 public:
  static constexpr const char* kTitle = "Linnet";
  static constexpr uint32_t kTickInterval = 1000;

  MonitorHost() = default;

  // The session whose socket processMessages reads and whose Tick the timer
  // runs; null detaches it.
  void Attach(Session* session) { session_ = session; }
  // Where message boxes go (nowhere until set).
  void SetMessages(std::ostream* messages) { messages_ = messages; }
  void SetFirstRun(bool firstRun) { firstRun_ = firstRun; }

  // Runs the session's Tick when the timer is on and its second is over.
  void RunDueTick();
  // Milliseconds until the next tick falls due (0 when due; a day when the
  // timer is off, as nothing but an event can switch it on again).
  uint32_t MillisecondsToTick();
  // Ticks run so far.
  uint64_t Ticks() const { return ticks_; }

  // LinkHost
  std::string ApplicationTitle() const override { return kTitle; }
  void SetCaption(const std::string&) override {}
  bool TimerEnabled() const override { return timerEnabled_; }
  void SetTimerEnabled(bool enabled) override;
  bool firstRun() const override { return firstRun_; }
  // Serves what is there now, without waiting: the socket's datagrams, then
  // the tick if it is due.
  void ProcessMessages() override;
  uint32_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;
  double DateTime() override;
  void Beep(BeepKind) override {}
  // No one is there to press OK: the text goes to the message stream and
  // the box counts as acknowledged.
  MessageBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                              MessageBoxButtons buttons, MessageBoxIcon icon) override;

  // The wall clock of the time stamps.
  virtual std::chrono::system_clock::time_point WallTime();
  // Waits until one of `fds` is readable or `milliseconds` passed, as poll()
  // does: the number ready (revents filled in), 0 on timeout, -1 on failure.
  virtual int WaitReadable(pollfd* fds, size_t count, uint32_t milliseconds);

 private:
  void StartTimer();

  Session* session_ = nullptr;
  std::ostream* messages_ = nullptr;
  bool firstRun_ = false;
  bool timerEnabled_ = true;
  bool timerStarted_ = false;  // the first second starts when time is first asked for
  uint32_t nextTick_ = 0;
  uint64_t ticks_ = 0;
};

}  // namespace linnet::monitor
