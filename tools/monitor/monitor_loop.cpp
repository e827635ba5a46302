#include "monitor/monitor_loop.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace linnet::monitor {

namespace {

bool Reached(uint32_t now, uint32_t at) { return static_cast<int32_t>(now - at) >= 0; }

uint32_t Until(uint32_t now, uint32_t at) {
  return Reached(now, at) ? 0 : static_cast<uint32_t>(at - now);
}

constexpr uint32_t kNoWish = 0xFFFFFFFFu;

// The idle hook's wish as a plain number (kNoWish: none).
uint32_t Wish(const MonitorLoop::IdleHook& hook, uint32_t now) {
  if (!hook) return kNoWish;
  return hook(now).value_or(kNoWish);
}

}  // namespace

MonitorLoop::MonitorLoop(MonitorSession& session, MonitorClock& clock, int stopFd)
    : session_(session), clock_(clock), stopFd_(stopFd) {}

bool MonitorLoop::Run(std::optional<uint32_t> limit, std::string* error) {
  uint32_t now = clock_.Now();
  const uint32_t end = now + limit.value_or(0);
  if (!started_) {
    nextTick_ = now + kTickInterval;
    started_ = true;
  }
  uint32_t idleWait = Wish(idle_, now);
  while (!stopped_) {
    now = clock_.Now();
    if (limit && Reached(now, end)) break;

    if (Reached(now, nextTick_)) {
      if (session_.host().timerEnabled()) {
        session_.TickSecond();
        ++ticks_;
      }
      nextTick_ += kTickInterval;
      // A tick that ran a re-login waited for seconds; those seconds are gone.
      now = clock_.Now();
      if (Reached(now, nextTick_)) nextTick_ = now + kTickInterval;
    }

    uint32_t timeout = Until(now, nextTick_);
    if (limit && Until(now, end) < timeout) timeout = Until(now, end);
    if (idleWait < timeout) timeout = idleWait;

    pollfd fds[2];
    size_t count = 0;
    int linkIndex = -1;
    int stopIndex = -1;
    if (session_.link().SocketHandle() >= 0) {
      linkIndex = static_cast<int>(count);
      fds[count++] = pollfd{session_.link().SocketHandle(), POLLIN, 0};
    }
    if (stopFd_ >= 0) {
      stopIndex = static_cast<int>(count);
      fds[count++] = pollfd{stopFd_, POLLIN, 0};
    }
    const int ready = clock_.Wait(fds, count, timeout);
    if (ready < 0 && errno != EINTR) {
      if (error) *error = std::string("waiting for the socket failed: ") + std::strerror(errno);
      return false;
    }
    if (ready > 0 && stopIndex >= 0 && (fds[stopIndex].revents & (POLLIN | POLLHUP)) != 0) {
      stopped_ = true;
    }
    if (!stopped_ && ready > 0 && linkIndex >= 0 &&
        (fds[linkIndex].revents & (POLLIN | POLLERR)) != 0) {
      session_.ReceiveReady();
    }
    idleWait = Wish(idle_, clock_.Now());
  }
  return true;
}

}  // namespace linnet::monitor
