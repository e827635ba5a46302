// End-to-end ingest into the real window: the same flood of CALL lines as the
// headless ingest benchmark, now taken in by the main window (offscreen), its
// socket served by the Qt event loop and its two lists painted as they
// change; frames per second against the headless core measured side by side
// in this run. With --rate the system instead sends at a steady rate for a
// while without waiting for the window, and the frames the window's socket
// buffer had to drop are counted: the run under Xvfb with real painting.
#include <sys/stat.h>
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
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
double WindowRun(BenchWindow& window, BenchTraffic& traffic, uint64_t frames, uint64_t inFlight,
                 int pollInterval, uint64_t* taken) {
  MgNIC& link = *window.Form().Link();
  const uint32_t first = link.State().LastSequence + 1;
  std::atomic<uint64_t> consumed{0};
  std::atomic<bool> done{false};
  std::thread sender([&] {
    window.System().Flood(link.LocalPort(), traffic, frames, first, inFlight, consumed);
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

// A UDP socket's line in /proc/net/udp: the bytes waiting in its receive
// buffer and the datagrams dropped because that buffer was full.
struct SocketQueue {
  long waiting = -1;
  long drops = -1;
};

SocketQueue ReadSocketQueue(int fd) {
  SocketQueue queue;
  struct stat st {};
  if (fstat(fd, &st) != 0) return queue;
  std::ifstream in("/proc/net/udp");
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0, drops = 0;
    std::string references, pointer;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode >> references >> pointer >> drops;
    if (!fields || inode != st.st_ino) continue;
    queue.waiting = std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    queue.drops = static_cast<long>(drops);
    break;
  }
  return queue;
}

// The calling thread's time waiting for a CPU while it could run, in
// seconds (/proc/thread-self/schedstat); -1 when unknown.
double ThreadRunQueueSeconds() {
  std::ifstream in("/proc/thread-self/schedstat");
  double onCpu = 0, waiting = -1;
  if (!(in >> onCpu >> waiting)) return -1;
  return waiting / 1e9;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// `rate` frames a second for `seconds` into the window, the sender not
// waiting for it; prints what reached it and what its socket buffer dropped.
int RatedRun(BenchWindow& window, BenchTraffic& traffic, int calls, double rate, double seconds) {
  MgNIC& link = *window.Form().Link();
  const int fd = link.SocketHandle();
  const uint32_t first = link.State().LastSequence + 1;
  const auto frames = static_cast<uint64_t>(rate * seconds);
  const SocketQueue before = ReadSocketQueue(fd);
  std::atomic<uint64_t> sent{0};
  std::atomic<bool> done{false};
  std::atomic<long> peakWaiting{0};
  std::thread sender([&] {
    window.System().Stream(link.LocalPort(), traffic, frames, first, rate, sent);
    done = true;
  });
  std::atomic<bool> stopSampling{false};
  std::thread sampler([&] {  // how full the window's socket buffer gets
    while (!stopSampling.load()) {
      const long waiting = ReadSocketQueue(fd).waiting;
      if (waiting > peakWaiting.load()) peakWaiting = waiting;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const double cpuStart = ThreadCpuSeconds();
  const double queuedStart = ThreadRunQueueSeconds();
  const auto start = std::chrono::steady_clock::now();
  QEventLoop loop;
  // The longest time the event loop went without serving a 5 ms timer.
  QTimer beat;
  beat.setTimerType(Qt::PreciseTimer);
  auto lastBeat = std::chrono::steady_clock::now();
  double longestPause = 0;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    longestPause = std::max(longestPause, std::chrono::duration<double>(now - lastBeat).count());
    lastBeat = now;
  });
  beat.start(5);
  QTimer check;
  std::chrono::steady_clock::time_point sentAll{};
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (!done.load()) return;
    if (sentAll == std::chrono::steady_clock::time_point{}) {
      sentAll = std::chrono::steady_clock::now();
    }
    const bool last = link.State().LastSequence >= first + static_cast<uint32_t>(frames) - 1;
    if (last || std::chrono::steady_clock::now() - sentAll > std::chrono::seconds(2)) loop.quit();
  });
  check.start(50);
  loop.exec();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = ThreadCpuSeconds() - cpuStart;
  const double queued = ThreadRunQueueSeconds() - queuedStart;
  beat.stop();
  sender.join();
  ServeEvents(100);
  stopSampling = true;
  sampler.join();
  const SocketQueue after = ReadSocketQueue(fd);
  const long lost = after.drops >= 0 && before.drops >= 0 ? after.drops - before.drops : -1;
  const bool lastCame = link.State().LastSequence >= first + static_cast<uint32_t>(frames) - 1;
  const QString platform = QGuiApplication::platformName();
  std::printf(
      "ingest into the window at a steady %.0f frames/s for %.0f s (%s platform), "
      "%d concurrent calls:\n",
      rate, seconds, platform.toUtf8().constData(), calls);
  std::printf(
      "    sent %llu, lost %ld (dropped by the full socket buffer; goal 0), last frame %s\n",
      static_cast<unsigned long long>(sent.load()), lost, lastCame ? "taken" : "missing");
  std::printf("    socket buffer: at most %ld of %d bytes waiting\n", peakWaiting.load(),
              ReceiveBufferSize(fd));
  std::printf(
      "    window thread busy %.1f %% of the time, waited %.0f ms for a CPU in all; "
      "longest pause of its event loop %.0f ms\n",
      100.0 * cpu / wall, queued * 1000.0, longestPause * 1000.0);
  std::printf(
      "summary: window at %.0f frames/s for %.0f s (%s): lost %ld of %llu frames, thread "
      "busy %.1f %%\n",
      rate, seconds, platform.toUtf8().constData(), lost,
      static_cast<unsigned long long>(sent.load()), 100.0 * cpu / wall);
  return 0;  // a goal missed is reported, not a failure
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
  const double rate = NumberOption(argc, argv, "rate", 0);
  if (rate > 0) {
    return RatedRun(gui, traffic, calls, rate, NumberOption(argc, argv, "seconds", quick ? 2 : 60));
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
      "ingest into the window (offscreen), %d concurrent calls, %llu frames "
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
