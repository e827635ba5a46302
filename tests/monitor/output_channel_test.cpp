// The monitor's output to a reader that stops reading or goes away: a real
// pipe of one page, never read while the test says so.
#include "monitor/output_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace linnet::monitor {
namespace {

class OutputChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(fds_, O_CLOEXEC), 0);
    ASSERT_GE(fcntl(fds_[1], F_SETPIPE_SZ, 4096), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    if (fds_[0] >= 0) close(fds_[0]);
    close(fds_[1]);
  }

  std::string ReadAll() {
    std::string text;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fds_[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
  }
  void CloseReader() {
    close(fds_[0]);
    fds_[0] = -1;
  }
  int WriteEnd() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

// 100 bytes.
std::string Line(int n) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", n);
  return "line " + std::string(number) + std::string(91, '.') + "\n";
}

TEST_F(OutputChannelTest, AtTheBoundLinesAreDroppedWholeAndTheReaderIsToldWhere) {
  OutputChannel channel(WriteEnd(), OutputChannel::Overflow::Drop, 1000);
  channel.SetDropNotice([](uint64_t lines) { return "dropped " + std::to_string(lines) + "\n"; });
  // 4096 bytes fill the pipe, 1000 more the queue; writing never blocks.
  std::string expected;
  int n = 0;
  for (; n < 200; ++n) {
    channel.Stream() << Line(n) << std::flush;
    if (channel.Dropped() == 0) expected += Line(n);
  }
  ASSERT_TRUE(channel.Stream());
  const uint64_t dropped = channel.Dropped();
  // 40 lines fit the pipe (a short write is never split), 10 the queue.
  EXPECT_EQ(dropped, 150u);
  EXPECT_LE(channel.Pending(), 1000u);

  // The reader comes back: the queue goes out, then the notice, then what follows.
  std::string got = ReadAll();
  channel.Pump();
  channel.Stream() << Line(n) << std::flush;
  got += ReadAll();
  EXPECT_EQ(got, expected + "dropped " + std::to_string(dropped) + "\n" + Line(n));
  EXPECT_EQ(channel.Pending(), 0u);
  EXPECT_EQ(channel.Dropped(), dropped);
  EXPECT_FALSE(channel.Broken());
}

TEST_F(OutputChannelTest, ANewFrameReplacesTheOnesNotBegunAndABegunOneIsFinished) {
  OutputChannel channel(WriteEnd(), OutputChannel::Overflow::Replace, 1000);
  const std::string first(5000, 'a');  // fills the pipe and stays begun
  channel.Stream() << first << std::flush;
  for (char c : {'b', 'c', 'd'}) channel.Stream() << std::string(300, c) << std::flush;
  EXPECT_EQ(channel.Pending(), 5000u - 4096 + 300);

  std::string got = ReadAll();
  channel.Pump();
  got += ReadAll();
  EXPECT_EQ(got, first + std::string(300, 'd'));
  EXPECT_EQ(channel.Dropped(), 0u);
}

TEST_F(OutputChannelTest, AReaderThatWentAwayIsSeenWithoutWriting) {
  OutputChannel channel(WriteEnd(), OutputChannel::Overflow::Drop);
  channel.Stream() << "first\n" << std::flush;
  EXPECT_EQ(ReadAll(), "first\n");
  CloseReader();

  pollfd fd{channel.Fd(), channel.PollEvents(), 0};
  EXPECT_EQ(fd.events, 0) << "nothing to write";
  ASSERT_EQ(poll(&fd, 1, 0), 1);
  channel.Handle(fd.revents);
  EXPECT_TRUE(channel.Broken());
  channel.Stream() << "second\n" << std::flush;
  EXPECT_FALSE(channel.Stream());
}

TEST_F(OutputChannelTest, TheSharedDescriptorStaysBlocking) {
  const int before = fcntl(WriteEnd(), F_GETFL);
  {
    OutputChannel channel(WriteEnd(), OutputChannel::Overflow::Keep);
    EXPECT_NE(channel.Fd(), WriteEnd()) << "a description of its own";
    EXPECT_NE(fcntl(channel.Fd(), F_GETFL) & O_NONBLOCK, 0);
    // Unbounded: 10,000 bytes wait for a reader that has room for 4096.
    channel.Stream() << std::string(10000, 'x') << std::flush;
    EXPECT_EQ(channel.Pending(), 10000u - 4096);
  }
  EXPECT_EQ(fcntl(WriteEnd(), F_GETFL), before);
  EXPECT_EQ(fcntl(WriteEnd(), F_GETFL) & O_NONBLOCK, 0);
}

}  // namespace
}  // namespace linnet::monitor
