/*
 * Installs one handler for SIGINT, SIGTERM and SIGHUP that records the signal number and writes a
 * byte to a non-blocking pipe whose read end the loop polls. The constructor saves the previous
 * actions in file-scope globals and the destructor restores them before closing both ends, so a
 * second live instance would overwrite the first's saved actions.
 */
#include "monitor/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace linnet::monitor {

namespace {

volatile sig_atomic_t g_writeFd = -1;
volatile sig_atomic_t g_signal = 0;
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};
struct sigaction g_previousHup {};

// Saves and restores errno so the code the signal interrupted never sees the write's error.
void OnSignal(int number) {
  const int savedErrno = errno;
  g_signal = number;
  const char byte = 1;
  if (g_writeFd >= 0) {
    // A full pipe already says "stop"; nothing to do when this write fails.
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

SignalPipe::SignalPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_ = fds[0];
  writeFd_ = fds[1];
  g_writeFd = writeFd_;
  g_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ok_ = sigaction(SIGINT, &action, &g_previousInt) == 0 &&
        sigaction(SIGTERM, &action, &g_previousTerm) == 0 &&
        sigaction(SIGHUP, &action, &g_previousHup) == 0;
}

SignalPipe::~SignalPipe() {
  if (readFd_ >= 0) {
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
    sigaction(SIGHUP, &g_previousHup, nullptr);
    g_writeFd = -1;
    ::close(readFd_);
    ::close(writeFd_);
  }
}

int SignalPipe::Signal() const { return g_signal; }

}  // namespace linnet::monitor
