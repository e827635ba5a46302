// The call journal on the program's recording path: calls ending at a high
// rate over loopback into the headless core, followed by the recorder,
// queued to the writer and written in its batches into a journal (SQLite in
// WAL mode in a temporary file; then an office journal on a PostgreSQL
// server of its own, through the program's spool, when the server's
// programs are installed). Calls a second from the first frame until the last
// call is in the journal. Then the ingest benchmark's paced run with the
// journal recording against the same without, alternating: the ratio.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_options.h"
#include "bench_system.h"
#include "bench_traffic.h"
#include "ingest_receivers.h"
#include "journal/journal_open.h"
#include "journal/journal_recorder.h"
#include "journal/pg_test_server.h"

namespace linnet::bench {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::unique_ptr<JournalRecording> StartRecording(Session& session, const std::string& location,
                                                 const std::string& spool) {
  JournalRecordingOptions options;
  options.location = location;
  options.program = "bench";
  options.retentionDays = 0;
  options.keepsMissedRows = false;  // as the monitor records
  options.open.spoolPath = spool;
  return std::make_unique<JournalRecording>(session, options, [](const JournalRecordingNews& news) {
    if (!news.message.empty()) std::fprintf(stderr, "journal: %s\n", news.message.c_str());
  });
}

// The calls in the journal at `location` (-1 when it cannot be read).
int64_t CallsIn(const std::string& location) {
  JournalOpenOptions reading;
  reading.createIfMissing = false;
  JournalStatus status;
  std::unique_ptr<JournalStore> store = JournalOpenStore(location, reading, status);
  int64_t count = -1;
  if (store == nullptr || !store->Count({}, count).IsOk()) return -1;
  return count;
}

struct RecordedRun {
  FloodFigures ingest;
  size_t recorded = 0;      // calls the recorder queued
  size_t pendingAtEnd = 0;  // ... not yet written when the last frame was taken
  double seconds = 0;       // first frame sent to the last call in the journal
  double drainSeconds = 0;  // the last frame taken to the last call in the journal
  int64_t inJournal = 0;
};

// One paced flood with the journal at `location` recording. A server's
// journal counts once the spool has passed every call on to it.
bool RecordOnce(BenchSystem& system, CoreReceiver& core, BenchTraffic& traffic, uint64_t frames,
                const std::string& location, const std::string& spool, RecordedRun& run) {
  std::unique_ptr<JournalRecording> recording = StartRecording(core.GetSession(), location, spool);
  // The program opens its journal when it connects, long before calls end.
  recording->Writer().Flush();
  const Clock::time_point start = Clock::now();
  run.ingest = FloodInto(system, core, traffic, frames, 64);
  const Clock::time_point taken = Clock::now();
  run.recorded = recording->Recorder().Recorded();
  run.pendingAtEnd = recording->Writer().Pending();
  if (!recording->Writer().Flush()) {
    std::fprintf(stderr, "bench_journal_recording: the writer did not write every call\n");
    return false;
  }
  if (!spool.empty()) {
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(120);
    while (CallsIn(location) < static_cast<int64_t>(run.recorded) && Clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  run.seconds = SecondsSince(start);
  run.drainSeconds = SecondsSince(taken);
  recording.reset();
  run.inJournal = CallsIn(location);
  if (run.inJournal != static_cast<int64_t>(run.recorded)) {
    std::fprintf(stderr, "bench_journal_recording: %lld calls in the journal, %zu recorded\n",
                 static_cast<long long>(run.inJournal), run.recorded);
    return false;
  }
  return true;
}

void PrintRecorded(const char* what, const RecordedRun& run) {
  std::printf(
      "    %-34s %8.0f calls/s  (%zu calls in %.2f s; ingest %.0f frames/s; %zu waiting at the "
      "last frame, in the journal %.0f ms later)\n",
      what, static_cast<double>(run.recorded) / run.seconds, run.recorded, run.seconds,
      run.ingest.result.FramesPerSecond(), run.pendingAtEnd, run.drainSeconds * 1000.0);
}

int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  const int calls = static_cast<int>(NumberOption(argc, argv, "calls", quick ? 50 : 300));
  const uint64_t frames =
      static_cast<uint64_t>(NumberOption(argc, argv, "frames", quick ? 4000 : 200000));
  const int rounds = static_cast<int>(NumberOption(argc, argv, "rounds", quick ? 1 : 5));
  const bool server = !HasFlag(argc, argv, "--no-server");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  // Enough rounds of new keys that no call of a run shares its key with another.
  const uint64_t framesPerRound = static_cast<uint64_t>(calls) * 8;
  const int generations = static_cast<int>((frames + framesPerRound - 1) / framesPerRound);
  BenchTraffic traffic = MakeTraffic(calls, generations);

  char folderTemplate[] = "/tmp/linnet-bench-recording-XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) {
    std::perror("bench_journal_recording: mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = folderTemplate;
  struct RemoveFolder {
    std::filesystem::path path;
    ~RemoveFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeFolder{folder};

  BenchSystem system;
  std::string error;
  if (!system.Open(&error)) {
    std::fprintf(stderr, "bench_journal_recording: %s\n", error.c_str());
    return 1;
  }
  CoreReceiver core(system.Ports());
  if (!ConnectServed(system, core, &error)) {
    std::fprintf(stderr, "bench_journal_recording: %s\n", error.c_str());
    return 1;
  }
  std::printf(
      "journal recording: %d concurrent calls, %llu frames a run (%llu calls end in it), "
      "paced (64 frames in flight)\n",
      calls, static_cast<unsigned long long>(frames), static_cast<unsigned long long>(frames / 8));

  int file = 0;
  auto nextFile = [&] {
    return (folder / ("journal-" + std::to_string(++file) + ".sqlite3")).string();
  };

  // 1. Calls a second into the journal, as the program records them.
  std::printf("  calls into the journal through session, recorder and writer:\n");
  RecordedRun sqlite;
  if (!RecordOnce(system, core, traffic, frames, nextFile(), "", sqlite)) return 1;
  PrintRecorded("SQLite (WAL, a temporary file)", sqlite);
  std::printf("summary: journal recording, SQLite: %.0f calls/s through the writer\n",
              static_cast<double>(sqlite.recorded) / sqlite.seconds);

  std::unique_ptr<testing::PgTestServer> pg;
  std::string whyNot = "not asked for (--no-server)";
  if (server) pg = testing::PgTestServer::Launch(true, whyNot);
  if (pg != nullptr) {
    const std::string conninfo = pg->NewDatabase();
    RecordedRun office;
    if (conninfo.empty() || !RecordOnce(system, core, traffic, frames, conninfo,
                                        (folder / "office-spool-bench.sqlite3").string(), office)) {
      std::fprintf(stderr, "bench_journal_recording: the office journal did not record\n");
      return 1;
    }
    PrintRecorded("PostgreSQL (fsync on, via the spool)", office);
    std::printf("summary: journal recording, PostgreSQL: %.0f calls/s through writer and spool\n",
                static_cast<double>(office.recorded) / office.seconds);
    pg.reset();
  } else {
    std::printf("    PostgreSQL: skipped (%s)\n", whyNot.c_str());
    std::printf("summary: journal recording, PostgreSQL: skipped\n");
  }

  // 2. Ingest with the journal on and off: rounds alternate, each starting
  // with the other, so both see the same machine.
  std::vector<double> off, on, cpuOff, cpuOn;
  size_t recorded = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int half = 0; half < 2; ++half) {
      if ((round + half) % 2 == 0) {
        const ReceiveResult result = FloodInto(system, core, traffic, frames, 64).result;
        off.push_back(result.FramesPerSecond());
        cpuOff.push_back(result.CpuNanosecondsPerFrame());
      } else {
        RecordedRun run;
        if (!RecordOnce(system, core, traffic, frames, nextFile(), "", run)) return 1;
        on.push_back(run.ingest.result.FramesPerSecond());
        cpuOn.push_back(run.ingest.result.CpuNanosecondsPerFrame());
        recorded += run.recorded;
      }
    }
  }
  const double bestOff = *std::max_element(off.begin(), off.end());
  const double bestOn = *std::max_element(on.begin(), on.end());
  const double ratio = bestOn / bestOff;
  const double medianRatio = Median(on) / Median(off);
  std::printf("  ingest, paced, headless core, %d alternating rounds:\n", rounds);
  std::printf("    journal off             %10.0f frames/s best, %10.0f median\n", bestOff,
              Median(off));
  std::printf(
      "    journal on (SQLite)     %10.0f frames/s best, %10.0f median  (%zu calls "
      "recorded)\n",
      bestOn, Median(on), recorded);
  std::printf("    ratio on/off            %10.2f best, %10.2f median  (goal >= 0.9)\n", ratio,
              medianRatio);
  // The live path's own cost, apart from the CPU the writer's thread takes
  // from the machine: the receiving thread's CPU time per frame.
  const double cpuRatio = Median(cpuOff) / Median(cpuOn);
  std::printf(
      "    receiving thread's CPU   %10.0f ns a frame off, %10.0f on (medians): ratio off/on "
      "%.2f\n",
      Median(cpuOff), Median(cpuOn), cpuRatio);
  std::printf(
      "summary: ingest with the journal on/off %.0f/%.0f frames/s, ratio %.2f "
      "(median %.2f); the receiving thread's CPU a frame off/on %.2f\n",
      bestOn, bestOff, ratio, medianRatio, cpuRatio);
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
