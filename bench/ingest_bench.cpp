// End-to-end ingest over loopback: a sender with the simulator's frame
// encoder floods CALL lines for a few hundred concurrent calls; the headless
// core (MgNIC + CallRecordMgr + in-memory lists, logged in and synchronised)
// takes them in, and so does a bare recvfrom() loop on the same traffic in
// the same run. Frames per second of both, their ratio, and the frames lost:
// paced (the sender keeps a few frames in flight, so nothing may be lost),
// and unpaced with the default and with a large receive buffer (what is lost
// there, the full buffer lost).
#include <cstdio>

#include "bench_options.h"
#include "bench_system.h"
#include "bench_traffic.h"
#include "ingest_receivers.h"

namespace linnet::bench {
namespace {

using Figures = FloodFigures;

void Print(const char* what, const Figures& f) {
  std::printf("    %-22s %10.0f frames/s  (%llu of %llu taken, lost %llu)\n", what,
              f.result.FramesPerSecond(), static_cast<unsigned long long>(f.result.frames),
              static_cast<unsigned long long>(f.sent), static_cast<unsigned long long>(f.Lost()));
}

int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  const int calls = static_cast<int>(NumberOption(argc, argv, "calls", quick ? 50 : 300));
  const uint64_t frames =
      static_cast<uint64_t>(NumberOption(argc, argv, "frames", quick ? 4000 : 200000));
  const int rounds = static_cast<int>(NumberOption(argc, argv, "rounds", quick ? 1 : 3));
  const uint64_t window = static_cast<uint64_t>(NumberOption(argc, argv, "window", 64));
  const int largeBuffer = 4 << 20;

  BenchTraffic traffic = MakeTraffic(calls);
  BenchSystem system;
  std::string error;
  if (!system.Open(&error)) {
    std::fprintf(stderr, "bench_ingest: %s\n", error.c_str());
    return 1;
  }
  CoreReceiver core(system.Ports());
  if (!ConnectServed(system, core, &error)) {
    std::fprintf(stderr, "bench_ingest: %s\n", error.c_str());
    return 1;
  }
  BareReceiver bare;
  if (!bare.Open(&error)) {
    std::fprintf(stderr, "bench_ingest: %s\n", error.c_str());
    return 1;
  }

  std::printf(
      "ingest over loopback: %d concurrent calls, %zu-line cycle, %.0f bytes a frame, "
      "%llu frames a run, best of %d\n",
      calls, traffic.frames.size(),
      static_cast<double>(traffic.bytes) / static_cast<double>(traffic.frames.size()),
      static_cast<unsigned long long>(frames), rounds);

  // Paced: the ratio that counts. Rounds alternate so both see the same machine.
  Figures bestBare, bestCore;
  for (int round = 0; round < rounds; ++round) {
    Figures b = FloodInto(system, bare, traffic, frames, window);
    Figures c = FloodInto(system, core, traffic, frames, window);
    if (b.result.FramesPerSecond() > bestBare.result.FramesPerSecond()) bestBare = b;
    if (c.result.FramesPerSecond() > bestCore.result.FramesPerSecond()) bestCore = c;
  }
  const double ratio = bestCore.result.FramesPerSecond() / bestBare.result.FramesPerSecond();
  std::printf("  paced, at most %llu frames in flight:\n", static_cast<unsigned long long>(window));
  Print("bare recvfrom loop", bestBare);
  Print("headless core", bestCore);
  std::printf("    ratio core/bare        %10.2f  (goal >= 0.5, no loss)\n", ratio);

  // Unpaced: as fast as the socket takes them, first with the buffer the
  // system gives, then with a large one.
  for (int size : {0, largeBuffer}) {
    int granted = bare.ReceiveBufferSize();
    if (size > 0) {
      granted = bare.SetReceiveBuffer(size);
      core.SetReceiveBuffer(size);
    }
    Figures b = FloodInto(system, bare, traffic, frames, 0);
    Figures c = FloodInto(system, core, traffic, frames, 0);
    std::printf("  unpaced, SO_RCVBUF %d bytes%s:\n", granted,
                size > 0 ? " (asked for 4 MiB)" : " (the system's default)");
    Print("bare recvfrom loop", b);
    Print("headless core", c);
  }

  std::printf(
      "summary: ingest headless %.0f frames/s, bare %.0f frames/s, ratio %.2f, "
      "paced loss %llu/%llu\n",
      bestCore.result.FramesPerSecond(), bestBare.result.FramesPerSecond(), ratio,
      static_cast<unsigned long long>(bestCore.Lost()),
      static_cast<unsigned long long>(bestBare.Lost()));
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
