#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

// Standard output as a run of the monitor writes it, without ever blocking
// the event loop on a reader that stopped reading (a full pipe, a terminal
// paused with Ctrl-S): a blocked write would stop the session too, and with
// it the signals. Text written to Stream() is queued at every flush as one
// piece (a JSON line, a table frame) and written as the reader takes it; the
// loop waits for the descriptor to become writable meanwhile. A reader that
// went away (an error or a hang-up on the descriptor) is noticed even when
// nothing is being written, and makes the stream fail.
namespace linnet::monitor {

class MonitorHost;

class OutputChannel {
 public:
  // Queued bytes at most (Drop), about 3,000 JSON lines.
  static constexpr size_t kDefaultLimit = 1u << 20;

  enum class Overflow {
    Keep,     // no bound: the output of --once is finite
    Drop,     // a piece that does not fit is dropped whole and counted; the
              // drop notice goes out before the next piece that fits
    Replace,  // pieces not yet begun make way for the newest (each table
              // frame shows everything)
  };
  // The line that tells the reader how many pieces were dropped.
  using DropNotice = std::function<std::string(uint64_t dropped)>;

  OutputChannel(int fd, Overflow overflow, size_t limit = kDefaultLimit);
  // Gives the descriptor its flags back when they had to change.
  ~OutputChannel();
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  std::ostream& Stream() { return stream_; }
  void SetDropNotice(DropNotice notice) { notice_ = std::move(notice); }

  // The descriptor to wait on, and what for: writability while text waits;
  // errors and hang-ups are reported by poll() in any case.
  int Fd() const { return fd_; }
  short PollEvents() const { return pieces_.empty() ? 0 : POLLOUT; }
  // What poll() said about Fd().
  void Handle(short revents);
  // Writes what the reader takes now.
  void Pump();
  // Waits for the reader to take the rest: up to `limit` milliseconds (none:
  // as long as it takes) or until `stopFd` is readable. True when all of it
  // was written.
  bool Drain(MonitorHost& host, std::optional<uint32_t> limit, int stopFd = -1);

  // The reader went away or writing failed; nothing is written any more.
  bool Broken() const { return broken_; }
  // Bytes queued and not yet written.
  size_t Pending() const { return queued_; }
  // Pieces dropped at the bound, in all.
  uint64_t Dropped() const { return droppedTotal_; }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(OutputChannel& channel) : channel_(channel) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

   private:
    OutputChannel& channel_;
    std::string piece_;
  };

  void Accept(std::string piece);
  void QueueNotice();
  void Fail();

  int fd_;
  Overflow overflow_;
  size_t limit_;
  std::optional<int> restoreFlags_;  // the descriptor's own flags, when we set O_NONBLOCK
  int ownFd_ = -1;                   // a descriptor of our own onto the same file
  DropNotice notice_;
  std::deque<std::string> pieces_;
  size_t offset_ = 0;  // bytes of the first piece already written
  size_t queued_ = 0;
  uint64_t droppedSinceNotice_ = 0;
  uint64_t droppedTotal_ = 0;
  bool broken_ = false;
  Buffer buffer_{*this};
  std::ostream stream_{&buffer_};
};

}  // namespace linnet::monitor
