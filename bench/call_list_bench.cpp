// A long call list over loopback: the simulated system (in this process,
// real clock) serves 8,000 calls, a list of 2 MiB in over 4,000 DATA blocks,
// each sent when the one before is acknowledged. The headless core (MgNIC,
// CallRecordMgr, in-memory lists; logged in and synchronised) requests it,
// reassembles it, reads every CALL line and sweeps the calls the list no
// longer holds (50 vanish unreported before each round). A bare client that
// only acknowledges the blocks takes the same list in the same run: the
// ratio is what receiving, reading and sweeping cost over the transfer alone.
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_options.h"
#include "calls/call_time_text.h"
#include "ingest_receivers.h"
#include "pbxsim/filler_calls.h"
#include "pbxsim/pbx_simulator.h"
#include "pbxsim/system_password.h"
#include "pbxsim/tftp_packet.h"

namespace linnet::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// The manager, with the time its part of a list takes: from the first CALL
// line of a finished transfer to the end of its sweep.
class TimedManager : public CallLineSink {
 public:
  explicit TimedManager(CallRecordMgr& manager) : manager_(manager) {}
  void ClearAll() override { manager_.ClearAll(); }
  void BeginFullList() override {
    manager_.BeginFullList();
    reading_ = false;
  }
  void EndFullList() override {
    manager_.EndFullList();
    readAndSwept = Clock::now() - firstLine_;
    ++listsEnded;
  }
  void HandleCallLine(const char* line, size_t available) override {
    if (!reading_) firstLine_ = Clock::now();
    reading_ = true;
    manager_.HandleCallLine(line, available);
  }

  Clock::duration readAndSwept{};
  int listsEnded = 0;

 private:
  CallRecordMgr& manager_;
  Clock::time_point firstLine_;
  bool reading_ = false;
};

struct Round {
  double bareMs = 0;
  double coreMs = 0;
  double readAndSweptMs = 0;
};

int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  const size_t calls = static_cast<size_t>(NumberOption(argc, argv, "calls", quick ? 500 : 8000));
  const int rounds = static_cast<int>(NumberOption(argc, argv, "rounds", quick ? 1 : 3));
  constexpr uint32_t kVanishing = 50;

  pbxsim::PbxSimulator sim;
  std::string error;
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "bench_call_list: %s\n", error.c_str());
    return 1;
  }
  sim.FillCalls(calls, pbxsim::kFillerLineBytes);
  const size_t bytes = sim.Calls().CallListText(sim.Now()).size();

  InMemoryRowList active;
  InMemoryRowList missed;
  CallRecordMgr manager(
      active, missed,
      CallContext{[] { return 2; }, [] { return true; }, [] { return CurrentDateTime(); }});
  TimedManager timed(manager);
  BenchHost host;
  LinkPorts ports;
  ports.tftp = sim.TftpPort();
  ports.event = sim.EventPort();
  MgNIC link(host, timed, ports);
  auto pump = [&] {
    sim.Poll();
    while (Readable(link.SocketHandle())) link.ReceivePending();
  };
  host.pump = pump;
  if (!link.OpenSocket(&error) || !link.LoginAtStartup(kLoopbackAddress, "lanterns")) {
    std::fprintf(stderr, "bench_call_list: no login to the simulator %s\n", error.c_str());
    return 1;
  }
  link.WhoIs();

  UdpSocket bare;
  if (!bare.Open(kLoopbackAddress, 0, &error)) {
    std::fprintf(stderr, "bench_call_list: %s\n", error.c_str());
    return 1;
  }
  const std::vector<uint8_t> request = pbxsim::EncodeReadRequest(
      "mgsystem/call_list/" + pbxsim::SystemScramble("lanterns") + "/bare", "octet");

  Round best;
  size_t blocks = 0;
  for (int round = 0; round < rounds; ++round) {
    // The bare client: request, then acknowledge each block as it comes.
    const Clock::time_point bareStart = Clock::now();
    bare.SendTo(kLoopbackAddress, sim.TftpPort(), request.data(), request.size());
    blocks = 0;
    for (bool ended = false; !ended;) {
      sim.Poll();
      uint8_t block[600];
      uint16_t port = 0;
      const long got = bare.ReceiveFrom(block, sizeof block, nullptr, &port);
      if (got < 4) continue;
      const std::vector<uint8_t> ack =
          pbxsim::EncodeAck(static_cast<uint16_t>((block[2] << 8) | block[3]));
      bare.SendTo(kLoopbackAddress, port, ack.data(), ack.size());
      ++blocks;
      ended = got - 4 < 512;
    }
    sim.Poll();  // the simulator takes the last ACK
    const double bareMs = Milliseconds(Clock::now() - bareStart);

    // Calls that end while their reports are lost: this list sweeps them.
    sim.Faults().loss = 1.0;
    for (uint32_t i = 0; i < kVanishing; ++i) {
      const std::vector<pbxsim::SimCallKey> keys = sim.Calls().Keys();
      sim.DeleteCall(keys[keys.size() / 2]);
    }
    pump();
    sim.Faults().loss = 0;
    const size_t expected = sim.Calls().Size();

    const int listsBefore = timed.listsEnded;
    const Clock::time_point coreStart = Clock::now();
    link.RequestCallList();
    while (timed.listsEnded == listsBefore || link.State().SyncWait != 0) pump();
    const double coreMs = Milliseconds(Clock::now() - coreStart);
    if (manager.RecordCount() != expected || active.RowCount() != static_cast<int>(expected)) {
      std::fprintf(stderr, "bench_call_list: %zu records and %d rows, expected %zu\n",
                   manager.RecordCount(), active.RowCount(), expected);
      return 1;
    }
    // A few calls more for the next round, so every list is as long.
    sim.Faults().loss = 1.0;
    sim.FillCalls(kVanishing, pbxsim::kFillerLineBytes);
    pump();
    sim.Faults().loss = 0;

    const double readMs = Milliseconds(timed.readAndSwept);
    if (round == 0 || coreMs < best.coreMs) {
      best.coreMs = coreMs;
      best.readAndSweptMs = readMs;
    }
    if (round == 0 || bareMs < best.bareMs) best.bareMs = bareMs;
  }

  const double ratio = best.coreMs / best.bareMs;
  std::printf("call list over loopback: %zu calls, %zu bytes in %zu blocks, best of %d\n", calls,
              bytes, blocks, rounds);
  std::printf("    %-28s %9.1f ms  (%.1f MB/s)\n", "bare client (ACKs only)", best.bareMs,
              static_cast<double>(bytes) / best.bareMs / 1000.0);
  std::printf("    %-28s %9.1f ms  (%.1f MB/s), reading and sweeping %.1f ms of it\n",
              "headless core", best.coreMs, static_cast<double>(bytes) / best.coreMs / 1000.0,
              best.readAndSweptMs);
  std::printf("    ratio core/bare              %9.2f  (%u calls swept each round)\n", ratio,
              kVanishing);
  std::printf(
      "summary: call list %zu calls (%zu bytes): headless %.0f ms, bare %.0f ms, ratio %.2f, "
      "read and swept in %.0f ms\n",
      calls, bytes, best.coreMs, best.bareMs, ratio, best.readAndSweptMs);
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
