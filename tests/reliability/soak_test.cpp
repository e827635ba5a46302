#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pbxsim/office_day_scenario.h"
#include "support/loopback_rig.h"

#if defined(__SANITIZE_ADDRESS__)
#define LINNET_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LINNET_SOAK_ASAN 1
#endif
#endif
#ifdef LINNET_SOAK_ASAN
// From the sanitizer runtime (not every compiler ships its header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Office traffic through the headless core for simulated days on the virtual
// clock: the list follows the system minute by minute, the daily renewal and
// the re-login after a silence come on the tick they are due, and memory does
// not grow beyond what the live calls and the missed rows need.
//
// The short form (one day and a silence) runs in every test run. The long
// form runs when LINNET_SOAK_DAYS is set (e.g. LINNET_SOAK_DAYS=7 for a week)
// and prints its figures.
namespace linnet::reliability {
namespace {

using testsupport::LoopbackRig;
using testsupport::RigOptions;

constexpr int kSecondsPerDay = 86400;
constexpr uint32_t kSilenceMs = 120000;
// The list may be wrong from the start of a silence until the link is logged
// in again and has the call list. That is at most the silence, the system's
// 180 s session timeout (when its periodic frame of the old session reaches
// the link before its next attempt, the link fetches the list on the gap and
// follows the calls without being logged in, sends no keepalives, and the
// system drops that session) and 71 s of silence after it.
constexpr int kSilenceWindow = kSilenceMs / 1000 + 180 + 71 + 9 + 10;

size_t HeapInUse() {
#ifdef LINNET_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

struct HourSample {
  int hour = 0;
  size_t heap = 0;  // with the missed rows of the hour cleared
  size_t resident = 0;
  size_t records = 0;
  int missedRows = 0;  // before clearing
};

struct SoakFigures {
  uint64_t ticks = 0;
  uint64_t callsStarted = 0;
  uint64_t framesSent = 0;
  uint64_t requests = 0;
  int dailyRenewals = 0;
  int silenceRelogins = 0;
  int missedRows = 0;
  int minutesChecked = 0;
  uint64_t longestSilenceRepair = 0;  // ticks from a silence's start to the right list
  size_t maxRecords = 0;
  double bytesPerMissedRow = 0;
  std::vector<HourSample> hours;
};

class Soak {
 public:
  // Runs `seconds` of office traffic; the system falls silent for two
  // minutes at each of `silences` (seconds from the start).
  Soak(int seconds, std::vector<int> silences) : seconds_(seconds), silences_(std::move(silences)) {
    RigOptions options;
    options.seed = 7;
    options.officeDay = true;
    rig_ = std::make_unique<LoopbackRig>(options);
    figures_.hours.reserve(static_cast<size_t>(seconds) / 3600 + 2);
  }

  void Run() {
    std::string error;
    ASSERT_TRUE(rig_->Start(&error)) << error;
    rig_->onEvent = [this](LinkEvent event, uint64_t tick) { OnEvent(event, tick); };
    renewalDue_ = 86401;  // the start-up request came before the first tick

    for (int second = 1; second <= seconds_; ++second) {
      for (int start : silences_) {
        if (second == start) StartSilence();
      }
      rig_->Second();
      dailyInTick_ = false;
      if (silenceEndsTick_ != 0 && firstSilenceRelogin_ == 0 && !rig_->Sim().Silent() &&
          rig_->Link().IsLoggedIn() && rig_->Difference().empty()) {
        const uint64_t took = rig_->Ticks() - silenceFrom_;
        if (took > figures_.longestSilenceRepair) figures_.longestSilenceRepair = took;
        silenceEndsTick_ = 0;
      }
      ASSERT_LT(rig_->Ticks(), silenceEndsTick_ != 0 ? silenceEndsTick_ : UINT64_MAX)
          << "not logged in with the right list " << kSilenceWindow << " s after a silence";
      // The renewal is never late.
      ASSERT_LT(rig_->Ticks(), renewalDue_) << "no daily renewal";
      if (second % 60 == 0) CheckMinute(second);
      if (second % 3600 == 0) SampleHour(second / 3600);
      if (::testing::Test::HasFatalFailure()) return;
    }
    figures_.ticks = rig_->Ticks();
    figures_.framesSent = rig_->Sim().Stats().framesSent;
    figures_.requests = rig_->Count(LinkEvent::CallListRequested);
    figures_.missedRows += rig_->Missed().RowCount();
    figures_.callsStarted = CallsStarted();
  }

  const SoakFigures& Figures() const { return figures_; }

 private:
  void StartSilence() {
    // SilenceTicks counts the ticks since the last datagram from the event
    // port; none arrives from now on, so the first attempt is due on the tick
    // that takes it past 70.
    const int silentSoFar = rig_->Link().State().SilenceTicks;
    firstSilenceRelogin_ = rig_->Ticks() + static_cast<uint64_t>(71 - silentSoFar);
    silenceFrom_ = rig_->Ticks();
    rig_->Sim().Silence(kSilenceMs);
    silenceEndsTick_ = rig_->Ticks() + kSilenceWindow;
  }

  // The daily renewal comes on the 86401st raise of the one-day count after
  // the last request. Tick raises it after its silence step, so a request
  // made before that step in tick T (a re-login after silence, or a gap seen
  // inside its wait) is renewed in tick T + 86400; one made by the renewal
  // itself, or between ticks after tick T, in tick T + 86401.
  void OnEvent(LinkEvent event, uint64_t tick) {
    if (event == LinkEvent::CallListRequested) {
      const bool beforeTheDailyStep = rig_->InTick() && !dailyInTick_;
      renewalDue_ = tick + (beforeTheDailyStep ? 86400 : 86401);
      return;
    }
    if (event != LinkEvent::ReloginStarted) return;
    if (rig_->InTick() && tick == renewalDue_) {
      dailyInTick_ = true;
      ++figures_.dailyRenewals;
      return;
    }
    // Otherwise only silence starts a re-login: 71 ticks without a datagram
    // from the event port (the first attempt, or 9 ticks after a failed one).
    EXPECT_EQ(rig_->Link().State().SilenceTicks, 71) << "re-login off time at tick " << tick;
    if (firstSilenceRelogin_ != 0) {
      EXPECT_EQ(tick, firstSilenceRelogin_) << "first re-login of a silence off time";
      firstSilenceRelogin_ = 0;
    }
    ++figures_.silenceRelogins;
  }

  void CheckMinute(int second) {
    ++figures_.minutesChecked;
    if (rig_->Calls().RecordCount() > figures_.maxRecords) {
      figures_.maxRecords = rig_->Calls().RecordCount();
    }
    if (silenceEndsTick_ != 0) return;
    const std::string difference = rig_->Difference();
    EXPECT_EQ(difference, "") << "at second " << second;
    if (!difference.empty()) ++mismatches_;
    ASSERT_LT(mismatches_, 5) << "the list keeps differing";
  }

  void SampleHour(int hour) {
    HourSample sample;
    sample.hour = hour;
    sample.records = rig_->Calls().RecordCount();
    sample.missedRows = rig_->Missed().RowCount();
    // The user clears the missed calls every hour: what is left is what the
    // live calls need.
    const size_t withMissed = HeapInUse();
    rig_->Missed().Clear();
    sample.heap = HeapInUse();
    sample.resident = ResidentBytes();
    if (sample.missedRows > 0 && withMissed > sample.heap) {
      missedBytes_ += static_cast<double>(withMissed - sample.heap);
      missedCounted_ += sample.missedRows;
      figures_.bytesPerMissedRow = missedBytes_ / missedCounted_;
    }
    figures_.missedRows += sample.missedRows;
    figures_.hours.push_back(sample);
  }

  uint64_t CallsStarted() {
    auto* office = dynamic_cast<pbxsim::OfficeDayScenario*>(rig_->Sim().GetScenario());
    return office ? office->CallsStarted() : 0;
  }

  int seconds_;
  std::vector<int> silences_;
  std::unique_ptr<LoopbackRig> rig_;
  SoakFigures figures_;
  uint64_t renewalDue_ = 0;
  bool dailyInTick_ = false;
  uint64_t firstSilenceRelogin_ = 0;
  uint64_t silenceFrom_ = 0;
  uint64_t silenceEndsTick_ = 0;
  int mismatches_ = 0;
  double missedBytes_ = 0;
  int missedCounted_ = 0;
};

// Heap in use with the missed rows cleared, after the first hour, must not
// grow by more than the live calls' share: a record with its row is a few
// kilobytes (nine 512-byte texts and the cells).
void ExpectNoGrowth(const SoakFigures& figures) {
  ASSERT_GE(figures.hours.size(), 3u);
  const HourSample& base = figures.hours[1];
  constexpr size_t kPerRecord = 8 * 1024;
  constexpr size_t kSlack = 256 * 1024;
  for (size_t i = 2; i < figures.hours.size(); ++i) {
    const HourSample& h = figures.hours[i];
    const size_t allowed =
        base.heap + kSlack + (h.records > base.records ? h.records - base.records : 0) * kPerRecord;
    EXPECT_LE(h.heap, allowed) << "heap grew by hour " << h.hour;
  }
}

void Print(const char* name, const SoakFigures& f) {
  std::printf(
      "%s: %llu ticks, %llu calls started, %llu frames, %llu call-list requests,\n"
      "  %d daily renewals, %d silence re-logins (list right again at most %llu s after a\n"
      "  silence began), %d missed rows (%.0f bytes each), at most %zu live calls,\n"
      "  list compared every minute (%d minutes)\n",
      name, static_cast<unsigned long long>(f.ticks),
      static_cast<unsigned long long>(f.callsStarted),
      static_cast<unsigned long long>(f.framesSent), static_cast<unsigned long long>(f.requests),
      f.dailyRenewals, f.silenceRelogins, static_cast<unsigned long long>(f.longestSilenceRepair),
      f.missedRows, f.bytesPerMissedRow, f.maxRecords, f.minutesChecked);
  for (const HourSample& h : f.hours) {
    if (h.hour % 24 != 1 && &h != &f.hours.back()) continue;
    std::printf("  hour %4d: heap %8zu bytes, resident %6zu KiB, %2zu calls, %3d missed rows\n",
                h.hour, h.heap, h.resident / 1024, h.records, h.missedRows);
  }
}

// A day of office traffic: the daily renewal at tick 86401, then the system
// silent for two minutes, then ten minutes more.
TEST(Soak, OneOfficeDay) {
  Soak soak(kSecondsPerDay + 1500, {kSecondsPerDay + 600});
  soak.Run();
  if (HasFatalFailure()) return;
  const SoakFigures& f = soak.Figures();
  Print("one office day", f);
  EXPECT_EQ(f.dailyRenewals, 1);
  EXPECT_GE(f.silenceRelogins, 1);
  EXPECT_GT(f.callsStarted, 2000u);
  EXPECT_GT(f.missedRows, 100);
  ExpectNoGrowth(f);
}

// LINNET_SOAK_DAYS=7: a week, the system silent at noon of every other day.
// Renewals and silences alternate, so both keep coming.
TEST(Soak, LongForm) {
  const char* daysText = std::getenv("LINNET_SOAK_DAYS");
  const int days = daysText != nullptr ? std::atoi(daysText) : 0;
  if (days <= 0) GTEST_SKIP() << "set LINNET_SOAK_DAYS (7 for a week) to run the long soak";
  std::vector<int> silences;
  for (int day = 1; day < days; day += 2) silences.push_back(day * kSecondsPerDay + 43200);
  Soak soak(days * kSecondsPerDay, silences);
  soak.Run();
  if (HasFatalFailure()) return;
  const SoakFigures& f = soak.Figures();
  Print("long soak", f);
  EXPECT_GE(f.dailyRenewals, (days + 1) / 2);
  EXPECT_GE(f.silenceRelogins, static_cast<int>(silences.size()));
  ExpectNoGrowth(f);
}

}  // namespace
}  // namespace linnet::reliability
