/*
 * Implements MonitorHost on the machine's clocks. ProcessMessages reads the attached session's
 * datagrams, then runs the tick if it is due. The timer is kept as the tick count of the next due
 * second and compared with a signed difference so it survives the 32-bit wrap. Message boxes
 * become lines on the message stream.
 */
#include "monitor/monitor_host.h"

#include "base/windows_1252.h"
#include "calls/call_time_text.h"
#include "platform/system_clock/system_clock.h"
#include "session/session.h"

namespace linnet::monitor {

namespace {

// The signed difference keeps the order across the wrap: now = 5 and at = 0xFFFFFFF0 give 21, so
// the time has been reached.
bool Reached(uint32_t now, uint32_t at) { return static_cast<int32_t>(now - at) >= 0; }

constexpr uint32_t kTimerOff = 86400000;

}  // namespace

// Starts a fresh second counted from now.
void MonitorHost::StartTimer() {
  nextTick_ = TickCount() + kTickInterval;
  timerStarted_ = true;
}

void MonitorHost::SetTimerEnabled(bool enabled) {
  // Only a change restarts the timer; enabling it while it is already on keeps the current second.
  if (enabled == timerEnabled_) return;
  timerEnabled_ = enabled;
  if (enabled) StartTimer();
}

uint32_t MonitorHost::MillisecondsToTick() {
  if (!timerEnabled_) return kTimerOff;
  // The first second starts when the time to the tick is first asked for.
  if (!timerStarted_) StartTimer();
  const uint32_t now = TickCount();
  return Reached(now, nextTick_) ? 0 : nextTick_ - now;
}

void MonitorHost::RunDueTick() {
  if (session_ == nullptr || MillisecondsToTick() != 0) return;
  // As a window timer: the next second is set before the tick runs, and a
  // tick that switched the timer off and on (a wait) started a new one.
  nextTick_ += kTickInterval;
  ++ticks_;
  session_->Tick();
  const uint32_t now = TickCount();
  // A late or long tick does not make up missed seconds: with a due time of 1000 and a tick that
  // ends at 2500, the next one falls due at 3500, not at 2000.
  if (Reached(now, nextTick_)) nextTick_ = now + kTickInterval;
}

void MonitorHost::ProcessMessages() {
  if (session_ == nullptr) return;
  session_->ReceiveAll();
  RunDueTick();
}

uint32_t MonitorHost::TickCount() { return MonotonicTickCount(); }

void MonitorHost::Sleep(uint32_t milliseconds) { SleepMilliseconds(milliseconds); }

double MonitorHost::DateTime() { return CurrentDateTime(); }

MessageBoxAnswer MonitorHost::MessageBox(const std::string& text, const std::string& caption,
                                         MessageBoxButtons, MessageBoxIcon) {
  if (messages_ != nullptr) {
    *messages_ << Windows1252ToUtf8(caption) << ": " << Windows1252ToUtf8(text) << std::endl;
  }
  return MessageBoxAnswer::Ok;
}

std::chrono::system_clock::time_point MonitorHost::WallTime() {
  return std::chrono::system_clock::now();
}

int MonitorHost::WaitReadable(pollfd* fds, size_t count, uint32_t milliseconds) {
  const int timeout = milliseconds > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(milliseconds);
  return ::poll(fds, static_cast<nfds_t>(count), timeout);
}

}  // namespace linnet::monitor
