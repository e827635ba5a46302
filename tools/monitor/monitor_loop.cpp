/*
 * Runs the monitor's event loop. Each turn checks the time limit, runs a due tick, then sleeps for
 * the shortest of three waits: time to the next tick, time left in the limit, and the idle hook's
 * wish. It polls only the descriptors that exist, noting each one's index, then serves stop,
 * socket and output in that order.
 */
#include "monitor/monitor_loop.h"

#include <cerrno>
#include <cstring>

namespace linnet::monitor {

namespace {

bool Reached(uint32_t now, uint32_t at) { return static_cast<int32_t>(now - at) >= 0; }

uint32_t Until(uint32_t now, uint32_t at) {
  // Clamps to zero once `at` is reached, so an overdue limit never yields a huge unsigned wait.
  return Reached(now, at) ? 0 : static_cast<uint32_t>(at - now);
}

// The largest value, so a hook with no wish never shortens the timeout.
constexpr uint32_t kNoWish = 0xFFFFFFFFu;

// The idle hook's wish as a plain number (kNoWish: none).
uint32_t Wish(const MonitorLoop::IdleHook& hook, uint32_t now) {
  if (!hook) return kNoWish;
  return hook(now).value_or(kNoWish);
}

}  // namespace

MonitorLoop::MonitorLoop(Session& session, MonitorHost& host, int stopFd)
    : session_(session), host_(host), stopFd_(stopFd) {}

bool MonitorLoop::Run(std::optional<uint32_t> limit, std::string* error) {
  // Only used when a limit is given; the limit is counted from the start of Run.
  const uint32_t end = host_.TickCount() + limit.value_or(0);
  uint32_t idleWait = Wish(idle_, host_.TickCount());
  while (!stopped_) {
    uint32_t now = host_.TickCount();
    if (limit && Reached(now, end)) break;

    host_.RunDueTick();
    now = host_.TickCount();
    uint32_t timeout = host_.MillisecondsToTick();
    if (limit && Until(now, end) < timeout) timeout = Until(now, end);
    if (idleWait < timeout) timeout = idleWait;

    pollfd fds[3];
    size_t count = 0;
    int linkIndex = -1;
    int stopIndex = -1;
    int outputIndex = -1;
    if (session_.SocketHandle() >= 0) {
      linkIndex = static_cast<int>(count);
      fds[count++] = pollfd{session_.SocketHandle(), POLLIN, 0};
    }
    if (stopFd_ >= 0) {
      stopIndex = static_cast<int>(count);
      fds[count++] = pollfd{stopFd_, POLLIN, 0};
    }
    if (output_ != nullptr) {
      outputIndex = static_cast<int>(count);
      fds[count++] = pollfd{output_->Fd(), output_->PollEvents(), 0};
    }
    const int ready = host_.WaitReadable(fds, count, timeout);
    // EINTR, such as a signal arriving, counts as a wake-up with nothing ready, and the loop goes
    // round again.
    if (ready < 0 && errno != EINTR) {
      if (error) *error = std::string("waiting for the socket failed: ") + std::strerror(errno);
      return false;
    }
    // A hang-up on the stop pipe also stops the loop, not just readable data.
    if (ready > 0 && stopIndex >= 0 && (fds[stopIndex].revents & (POLLIN | POLLHUP)) != 0) {
      stopped_ = true;
    }
    // Once a stop is seen, the socket is not read again this turn.
    if (!stopped_ && ready > 0 && linkIndex >= 0 &&
        (fds[linkIndex].revents & (POLLIN | POLLERR)) != 0) {
      session_.ReceiveAll();
    }
    if (ready > 0 && outputIndex >= 0 && fds[outputIndex].revents != 0) {
      output_->Handle(fds[outputIndex].revents);
    }
    // A reader that has gone ends the loop after this turn.
    if (output_ != nullptr && output_->Broken()) stopped_ = true;
    // The hook is asked again after every wake-up, timeouts included.
    idleWait = Wish(idle_, host_.TickCount());
  }
  return true;
}

}  // namespace linnet::monitor
