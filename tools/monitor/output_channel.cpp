#include "monitor/output_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "monitor/monitor_host.h"

namespace linnet::monitor {

OutputChannel::OutputChannel(int fd, Overflow overflow, size_t limit)
    : fd_(fd), overflow_(overflow), limit_(limit) {
  struct stat info {};
  // A file or a disk never stops reading; writing to them may stay as it is.
  if (fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) return;
  // A description of our own for the same pipe or terminal, so that making it
  // non-blocking does not change the one the shell and its other jobs share.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  ownFd_ = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (ownFd_ >= 0) {
    fd_ = ownFd_;
    return;
  }
  // A socket cannot be opened again: switch the shared one for the run.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
    restoreFlags_ = flags;
  }
}

OutputChannel::~OutputChannel() {
  if (ownFd_ >= 0) ::close(ownFd_);
  if (restoreFlags_) fcntl(fd_, F_SETFL, *restoreFlags_);
}

void OutputChannel::Fail() {
  broken_ = true;
  pieces_.clear();
  offset_ = 0;
  queued_ = 0;
}

void OutputChannel::QueueNotice() {
  if (droppedSinceNotice_ == 0 || !notice_) return;
  std::string notice = notice_(droppedSinceNotice_);
  if (queued_ + notice.size() > limit_) return;
  queued_ += notice.size();
  pieces_.push_back(std::move(notice));
  droppedSinceNotice_ = 0;
}

void OutputChannel::Accept(std::string piece) {
  if (broken_ || piece.empty()) return;
  switch (overflow_) {
    case Overflow::Keep:
      break;
    case Overflow::Drop:
      QueueNotice();
      // Until the notice is out, later pieces go too: the reader learns of a
      // gap exactly where it is.
      if (droppedSinceNotice_ > 0 || queued_ + piece.size() > limit_) {
        ++droppedSinceNotice_;
        ++droppedTotal_;
        return;
      }
      break;
    case Overflow::Replace:
      // A piece already begun is finished, or the terminal would see half a frame.
      while (pieces_.size() > (offset_ > 0 ? 1u : 0u)) {
        queued_ -= pieces_.back().size();
        pieces_.pop_back();
      }
      break;
  }
  queued_ += piece.size();
  pieces_.push_back(std::move(piece));
}

void OutputChannel::Pump() {
  while (!broken_ && !pieces_.empty()) {
    const std::string& piece = pieces_.front();
    const ssize_t written = ::write(fd_, piece.data() + offset_, piece.size() - offset_);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) Fail();
      break;
    }
    offset_ += static_cast<size_t>(written);
    queued_ -= static_cast<size_t>(written);
    if (offset_ == piece.size()) {
      pieces_.pop_front();
      offset_ = 0;
      if (pieces_.empty()) QueueNotice();
    }
  }
}

void OutputChannel::Handle(short revents) {
  if ((revents & POLLOUT) != 0) Pump();
  // An error or a hang-up: the reader is gone (what it still took is written).
  if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) Fail();
}

bool OutputChannel::Drain(MonitorHost& host, std::optional<uint32_t> limit, int stopFd) {
  const uint32_t start = host.TickCount();
  for (;;) {
    Pump();
    if (broken_ || pieces_.empty()) return !broken_;
    uint32_t wait = 0x7FFFFFFF;
    if (limit) {
      const uint32_t passed = host.TickCount() - start;
      if (passed >= *limit) return false;
      wait = *limit - passed;
    }
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {stopFd, POLLIN, 0}};
    const int ready = host.WaitReadable(fds, stopFd >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && stopFd >= 0 && (fds[1].revents & POLLIN) != 0) return false;
    if (ready > 0) Handle(fds[0].revents);
  }
}

OutputChannel::Buffer::int_type OutputChannel::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  piece_.push_back(traits_type::to_char_type(c));
  return c;
}

std::streamsize OutputChannel::Buffer::xsputn(const char* text, std::streamsize count) {
  piece_.append(text, static_cast<size_t>(count));
  return count;
}

int OutputChannel::Buffer::sync() {
  channel_.Accept(std::move(piece_));
  piece_.clear();
  channel_.Pump();
  return channel_.Broken() ? -1 : 0;
}

}  // namespace linnet::monitor
