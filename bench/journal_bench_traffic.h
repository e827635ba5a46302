#pragma once

// What the journal benchmarks share: timings (median, wall clock and the
// thread's CPU time) and a year of an office's generated traffic.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_options.h"
#include "journal/journal_types.h"

namespace linnet::bench {

using Clock = std::chrono::steady_clock;

constexpr int64_t kYearStart = 1767225600000;  // 2026-01-01 00:00 UTC
constexpr int64_t kYearMs = 365LL * 86400000;

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double ThreadCpuMs() { return ThreadCpuSeconds() * 1e3; }

// The median of `runs` timings of `body`, in milliseconds of the wall clock,
// and the CPU time of the same run: on a busy machine the wall clock also
// counts the time other programs had the processor.
struct Timing {
  double wallMs = 0;
  double cpuMs = 0;
};

inline Timing Median(int runs, const std::function<void()>& body) {
  std::vector<Timing> times;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    const double cpuStart = ThreadCpuMs();
    body();
    times.push_back({MsSince(start), ThreadCpuMs() - cpuStart});
  }
  std::sort(times.begin(), times.end(),
            [](const Timing& a, const Timing& b) { return a.wallMs < b.wallMs; });
  return times[times.size() / 2];
}

// An office's year: forty extensions, callers who call again, names with
// and without accents, a fifth of the incoming calls missed.
class Traffic {
 public:
  explicit Traffic(int64_t calls) : calls_(calls), random_(20261212) {
    const char* first[] = {"Anna", "Bernd", "Clara",    "Dieter", "Eva", "Frank", "Greta", "Hans",
                           "Ines", "Jonas", "K\xE4the", "Lutz",   "Mia", "Nils",  "Olga",  "Paul"};
    const char* last[] = {"M\xFCller",  "Schmidt",    "Becker",    "Wagner",  "Hoffmann",
                          "Koch",       "Richter",    "Klein",     "Wolf",    "Neumann",
                          "Braun",      "Zimmermann", "Kr\xFCger", "Hofmann",
                          "Sch\344fer",  // octal: "\xE4fer" would read on as hex digits
                          "Lange",      "Weber",      "Fuchs"};
    for (int i = 0; i < 3000; ++i) {
      names_.push_back(std::string(first[Pick(std::size(first))]) + " " +
                       last[Pick(std::size(last))] + (i % 7 == 0 ? " GmbH" : ""));
    }
    const char* people[] = {"Reception", "Sales",   "Stores", "Accounts", "Support",
                            "Workshop",  "Manager", "Office", "Lab",      "Dispatch"};
    for (int i = 0; i < 40; ++i) {
      extensions_.push_back(std::string(people[i % 10]) + " [" + std::to_string(201 + i) + "]");
    }
    for (int i = 0; i < 50000; ++i) numbers_.push_back(MakeNumber());
  }

  JournalCall Call(int64_t index) {
    JournalCall call;
    call.systemName = "Front Desk";
    call.systemAddress = "192.0.2.10";
    call.idFirst = static_cast<uint32_t>(index);
    call.startUtcMs = kYearStart + index * (kYearMs / calls_) + Pick(1000);
    const bool incoming = Pick(100) < 60;
    call.idFlag = incoming;
    call.idSecond = incoming ? 2 : 1;
    call.direction = incoming ? (Pick(20) == 0 ? JournalDirection::InOut : JournalDirection::In)
                              : JournalDirection::Out;
    call.extension = extensions_[Pick(extensions_.size())];
    call.number = numbers_[Pick(numbers_.size())];
    call.otherParty = incoming ? (Pick(2) == 0 ? names_[Pick(names_.size())] : std::string())
                               : "Line " + std::to_string(1 + Pick(4));
    const bool missed = incoming && Pick(5) == 0;
    call.answered = !missed && Pick(10) != 0;
    call.firstState = incoming ? 1 : 7;
    call.lastState = call.answered ? 2 : 1;
    call.ringMs = static_cast<uint32_t>(2000 + Pick(40000));
    call.talkMs = call.answered ? static_cast<uint32_t>(5000 + Pick(600000)) : 0;
    call.endUtcMs = call.startUtcMs + call.ringMs + call.talkMs;
    if (missed) {
      call.missed.push_back(
          {JournalDirection::In, call.extension, call.number, call.otherParty, call.ringMs});
    }
    return call;
  }

  const std::string& SomeNumber() { return numbers_[Pick(numbers_.size())]; }

 private:
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  std::string MakeNumber() {
    std::string number = Pick(3) == 0 ? "01" + std::to_string(51 + Pick(29))  // mobile
                                      : "0" + std::to_string(30 + Pick(9970));
    while (number.size() < 11) number += static_cast<char>('0' + Pick(10));
    return number;
  }

  int64_t calls_;
  std::mt19937_64 random_;
  std::vector<std::string> names_;
  std::vector<std::string> extensions_;
  std::vector<std::string> numbers_;
};

}  // namespace linnet::bench
