// End-to-end ingest into the real window: the same flood of CALL lines as the
// headless ingest benchmark, now taken in by the main window (offscreen), its
// socket served by the Qt event loop and its two QTreeWidgets painted as they
// change; frames per second against the headless core measured side by side
// in this run.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <thread>

#include "bench_options.h"
#include "bench_system.h"
#include "bench_traffic.h"
#include "bench_window.h"
#include "ingest_receivers.h"
#include "link/mgnic.h"

namespace linnet::bench {
namespace {

// Frames per second of the window over one paced flood, and whether all came.
double WindowRun(BenchWindow& window, BenchTraffic& traffic, uint64_t frames, uint64_t window_,
                 int pollInterval, uint64_t* taken) {
  MgNIC& link = *window.Form().Link();
  const uint32_t first = link.State().LastSequence + 1;
  std::atomic<uint64_t> consumed{0};
  std::atomic<bool> done{false};
  std::thread sender([&] {
    window.System().Flood(link.LocalPort(), traffic, frames, first, window_, consumed);
    done = true;
  });
  QEventLoop loop;
  QTimer poll;  // runs on every pass of the event loop: what the window has taken
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const uint64_t now = link.State().LastSequence - (first - 1);
    consumed.store(now, std::memory_order_release);
    if (now >= frames) loop.quit();
  });
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
  const auto start = std::chrono::steady_clock::now();
  poll.start(pollInterval);
  giveUp.start(120000);
  loop.exec();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  poll.stop();
  consumed.store(frames);  // lets a stuck sender finish
  sender.join();
  *taken = link.State().LastSequence - (first - 1);
  ServeEvents(50);
  return static_cast<double>(*taken) / seconds;
}

double CoreRun(BenchSystem& system, CoreReceiver& core, BenchTraffic& traffic, uint64_t frames,
               uint64_t window, uint64_t* taken) {
  std::atomic<bool> done{false};
  const uint32_t first = system.NextSequence();
  const auto start = std::chrono::steady_clock::now();
  std::thread sender([&] {
    system.Flood(core.LocalPort(), traffic, frames, first, window, core.consumed);
    done = true;
  });
  ReceiveUntil until;
  until.expected = frames;
  until.senderDone = &done;
  const ReceiveResult result = core.Receive(until);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sender.join();
  *taken = result.frames;
  return static_cast<double>(result.frames) / seconds;
}

int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  const int calls = static_cast<int>(NumberOption(argc, argv, "calls", quick ? 50 : 300));
  const uint64_t frames =
      static_cast<uint64_t>(NumberOption(argc, argv, "frames", quick ? 2000 : 100000));
  const int rounds = static_cast<int>(NumberOption(argc, argv, "rounds", quick ? 1 : 3));
  const uint64_t window = static_cast<uint64_t>(NumberOption(argc, argv, "window", 64));

  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  BenchTraffic traffic = MakeTraffic(calls);
  std::string error;
  BenchWindow gui;
  if (!gui.Open(&error)) {
    std::fprintf(stderr, "bench_ingest_gui: %s\n", error.c_str());
    return 1;
  }
  BenchSystem coreSystem;
  if (!coreSystem.Open(&error)) {
    std::fprintf(stderr, "bench_ingest_gui: %s\n", error.c_str());
    return 1;
  }
  std::atomic<bool> stopServing{false};
  std::thread server([&] { coreSystem.Serve(stopServing); });
  CoreReceiver core(coreSystem.Ports());
  const bool connected = core.Connect(&error);
  stopServing = true;
  server.join();
  if (!connected) {
    std::fprintf(stderr, "bench_ingest_gui: %s\n", error.c_str());
    return 1;
  }

  double bestWindow = 0, bestCore = 0;
  uint64_t windowTaken = 0, coreTaken = 0;
  for (int round = 0; round < rounds; ++round) {
    uint64_t taken = 0;
    const double w = WindowRun(gui, traffic, frames, window, 0, &taken);
    if (w > bestWindow) {
      bestWindow = w;
      windowTaken = taken;
    }
    const double c = CoreRun(coreSystem, core, traffic, frames, window, &taken);
    if (c > bestCore) {
      bestCore = c;
      coreTaken = taken;
    }
  }
  std::printf(
      "ingest into the window (offscreen QTreeWidgets), %d concurrent calls, %llu frames "
      "a run, at most %llu in flight, best of %d:\n",
      calls, static_cast<unsigned long long>(frames), static_cast<unsigned long long>(window),
      rounds);
  std::printf("    window                 %10.0f frames/s  (%llu of %llu taken)\n", bestWindow,
              static_cast<unsigned long long>(windowTaken),
              static_cast<unsigned long long>(frames));
  std::printf("    headless core          %10.0f frames/s  (%llu of %llu taken)\n", bestCore,
              static_cast<unsigned long long>(coreTaken), static_cast<unsigned long long>(frames));
  std::printf("    ratio window/headless  %10.2f\n", bestWindow / bestCore);
  if (HasFlag(argc, argv, "--no-paint")) {
    // Where the time goes: the same flood with the window's painting off.
    gui.Form().setUpdatesEnabled(false);
    uint64_t taken = 0;
    const double w = WindowRun(gui, traffic, frames, window, 0, &taken);
    gui.Form().setUpdatesEnabled(true);
    std::printf("    window, not painting   %10.0f frames/s  (%llu of %llu taken)\n", w,
                static_cast<unsigned long long>(taken), static_cast<unsigned long long>(frames));
  }
  if (HasFlag(argc, argv, "--unpaced")) {
    // Check of the pacing itself: a buffer large enough for the whole
    // flood, no window, and the progress read only every 5 ms.
    SetReceiveBuffer(gui.Form().Link()->SocketHandle(), 4 << 20);
    uint64_t taken = 0;
    const double w = WindowRun(gui, traffic, frames, 0, 5, &taken);
    std::printf("    window, unpaced        %10.0f frames/s  (%llu of %llu taken)\n", w,
                static_cast<unsigned long long>(taken), static_cast<unsigned long long>(frames));
  }
  std::printf("summary: ingest window %.0f frames/s, headless %.0f frames/s, ratio %.2f\n",
              bestWindow, bestCore, bestWindow / bestCore);
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
