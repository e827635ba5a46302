// The journal's subscriber on the program's session against the simulated
// telephone system over loopback UDP: what each kind of call leaves in a real
// journal file, the missed calls put back after a restart, and the handled
// marks of clearing the list and calling back.
#include "journal/journal_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calls/call_record_mgr.h"
#include "calls/call_time_text.h"
#include "journal/journal_fixture.h"
#include "journal/journal_recorder_watch.h"
#include "journal/journal_time.h"
#include "journal/journal_writer.h"
#include "journal/pg_test_database.h"
#include "link/who_is_id.h"
#include "pbxsim/sim_call.h"
#include "support/loopback_rig.h"
#include "support/simulated_calls.h"

namespace linnet::testing {
namespace {

using Texts = std::vector<std::string>;

pbxsim::SimCall Outgoing(uint32_t id) { return testsupport::OutgoingCall(id); }

// A caller whose name needs Windows-1252.
pbxsim::SimCall Incoming(uint32_t id) { return testsupport::IncomingCall(id, "M\xFCller"); }

testsupport::RigOptions Options(double origin) {
  testsupport::RigOptions options;
  options.showRasCalls = false;
  options.dateTimeOrigin = origin;
  return options;
}

// One program's run: the session against the simulator, recording into the
// journal file through a writer, as the window and the monitor do.
class Desk {
 public:
  Desk(const std::string& journal, double origin) : rig(Options(origin)) {
    writer = std::make_unique<JournalWriter>(
        [journal](JournalStatus& status) -> std::unique_ptr<JournalStore> {
          return SqliteJournalStore::Open(journal, {}, status);
        },
        JournalWriterOptions{}, nullptr);
    sink = std::make_unique<JournalWriterSink>(*writer);
    recorder = std::make_unique<JournalRecorder>(rig.GetSession(), *sink);
    recorder->SetMarkMaker([] { return JournalHandledMark{true, kDayStart, "Anna"}; });
    rig.GetSession().Subscribe(*recorder);
  }
  ~Desk() { rig.GetSession().Unsubscribe(*recorder); }

  testsupport::LoopbackRig rig;
  std::unique_ptr<JournalWriter> writer;
  std::unique_ptr<JournalWriterSink> sink;
  std::unique_ptr<JournalRecorder> recorder;
};

class JournalRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desk = std::make_unique<Desk>(journal.Path(), origin);
    ASSERT_TRUE(desk->rig.Ok()) << desk->rig.Error();
    ASSERT_TRUE(desk->rig.Connect());
  }

  testsupport::LoopbackRig& Rig() { return desk->rig; }
  pbxsim::PbxSimulator& Sim() { return desk->rig.Sim(); }

  std::vector<JournalEntry> Recorded() {
    EXPECT_TRUE(desk->writer->Flush());
    return AllCalls(*journal.Open());
  }

  // The lists' local date-time `seconds` after the origin, as UTC ms.
  int64_t Utc(double seconds) const {
    return JournalUtcFromLocalDateTime(origin + seconds / 86400.0);
  }

  TempJournal journal;
  double origin = MakeDateTime(2026, 12, 12, 10, 0, 0);
  std::unique_ptr<Desk> desk;
};

TEST_F(JournalRecorderTest, EachKindOfCallLeavesOneRowWhenItEnds) {
  const double connectedAt = (Rig().Now() - testsupport::LoopbackRig::kStartMs) / 1000.0;
  // Answered incoming: rang 2 s before it was reported and 3 s more, talked 10 s.
  pbxsim::SimCall answered = Incoming(21);
  Sim().AddCall(answered, 2000);
  Rig().Pump();
  Rig().Seconds(3);
  answered.stateB = 2;
  Sim().AddCall(answered);
  Rig().Pump();
  Rig().Seconds(10);
  Sim().DeleteCall(answered.key);
  Rig().Pump();
  // Outgoing, answered at once, talked 4 s.
  pbxsim::SimCall outgoing = Outgoing(22);
  Sim().AddCall(outgoing);
  Rig().Pump();
  outgoing.stateA = 2;
  outgoing.stateB = 2;
  Sim().AddCall(outgoing);
  Rig().Pump();
  Rig().Seconds(4);
  Sim().DeleteCall(outgoing.key);
  Rig().Pump();
  // Missed: rang 6 s.
  Sim().AddCall(Incoming(23));
  Rig().Pump();
  Rig().Seconds(6);
  Sim().DeleteCall({23, 2, 1});
  Rig().Pump();
  // Parked, then gone: no missed row (it is not an incoming call).
  pbxsim::SimCall parked = Outgoing(24);
  parked.holdCode = 1;
  parked.stateA = 11;
  Sim().AddCall(parked);
  Rig().Pump();
  Rig().Seconds(2);
  Sim().DeleteCall(parked.key);
  Rig().Pump();
  // Swept: its deletion is lost, the next full list no longer holds it.
  Sim().AddCall(Outgoing(25));
  Rig().Pump();
  Sim().Faults().loss = 1.0;
  Sim().DeleteCall({25, 1, 0});
  Rig().Pump();
  Sim().Faults().loss = 0;
  Sim().SendRefresh();
  Rig().Pump();
  Rig().Seconds(2);
  EXPECT_EQ(Rig().Active().RowCount(), 0);
  EXPECT_EQ(desk->recorder->Recorded(), 5u);
  EXPECT_EQ(desk->recorder->Followed(), 0u);

  std::vector<JournalEntry> calls = Recorded();
  ASSERT_EQ(calls.size(), 5u);
  std::sort(calls.begin(), calls.end(),
            [](const JournalEntry& a, const JournalEntry& b) { return a.id < b.id; });
  const std::string name = WhoIsID::Text(Rig().GetSession().Identity().name);
  ASSERT_FALSE(name.empty());
  for (const JournalEntry& call : calls) {
    EXPECT_EQ(call.systemAddress, "127.0.0.1");
    EXPECT_EQ(call.systemName, name);
  }
  struct Expected {
    const char* key;
    JournalDirection direction;
    const char* extension;
    const char* number;
    const char* otherParty;
    uint32_t firstState, lastState;
    bool answered;
    uint32_t ringMs, talkMs;
    JournalEndReason reason;
    int missed;
  };
  const Expected expected[] = {
      {"21.2.1", JournalDirection::In, "Sales", "030123421", "Müller", 1, 2, true, 5000, 10000,
       JournalEndReason::Deleted, 0},
      {"22.1.0", JournalDirection::Out, "Reception [201]", "01632960122", "Line 1", 7, 2, true, 0,
       4000, JournalEndReason::Deleted, 0},
      {"23.2.1", JournalDirection::In, "Sales", "030123423", "Müller", 1, 1, false, 6000, 0,
       JournalEndReason::Deleted, 1},
      {"24.1.0", JournalDirection::In, "Line 1", "201", "Reception", 1, 1, false, 2000, 0,
       JournalEndReason::Deleted, 0},
      {"25.1.0", JournalDirection::Out, "Reception [201]", "01632960125", "Line 1", 7, 7, false, 0,
       0, JournalEndReason::Swept, 0},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const JournalEntry& call = calls[i];
    SCOPED_TRACE(e.key);
    EXPECT_EQ(call.callKey, e.key);
    EXPECT_EQ(call.direction, e.direction);
    EXPECT_EQ(call.extension, e.extension);
    EXPECT_EQ(call.number, e.number);
    EXPECT_EQ(call.otherParty, e.otherParty);
    EXPECT_EQ(call.firstState, e.firstState);
    EXPECT_EQ(call.lastState, e.lastState);
    EXPECT_EQ(call.answered, e.answered);
    if (e.reason == JournalEndReason::Deleted) {
      EXPECT_NEAR(call.ringMs, e.ringMs, 1000);
      EXPECT_NEAR(call.talkMs, e.talkMs, 1000);
    }
    EXPECT_EQ(call.endReason, e.reason);
    EXPECT_EQ(call.missedCount, e.missed);
    EXPECT_EQ(call.unhandledCount, e.missed);
    EXPECT_GE(call.endUtcMs, call.startUtcMs);
  }
  // Start times are the lists' (the call began before it was first reported).
  EXPECT_NEAR(calls[0].startUtcMs, Utc(connectedAt - 2), 1000);
  EXPECT_NEAR(calls[0].endUtcMs - calls[0].startUtcMs, 15000, 1000);

  // The missed row carries the wait the list shows.
  std::vector<JournalMissedEntry> missed;
  ASSERT_TRUE(journal.Open()->UnhandledMissed(0, missed).IsOk());
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_NEAR(missed[0].waitMs, 6000u, 1000);
  EXPECT_EQ(missed[0].number, "030123423");
  EXPECT_EQ(Rig().Missed().TextsAt(0)[4], "00:06");
}

TEST_F(JournalRecorderTest, AReloadEndsNothingAndTheCallKeepsWhatWasSeenBefore) {
  pbxsim::SimCall call = Incoming(31);
  Sim().AddCall(call);
  Rig().Pump();
  Rig().Seconds(4);
  call.stateB = 2;
  Sim().AddCall(call);
  Rig().Pump();
  Rig().Seconds(3);
  ASSERT_TRUE(Rig().GetSession().ReloadCalls());
  Rig().Seconds(3);
  ASSERT_EQ(Rig().Active().RowCount(), 1);
  EXPECT_EQ(desk->recorder->Recorded(), 0u);
  EXPECT_EQ(desk->recorder->Followed(), 1u);
  Sim().DeleteCall(call.key);
  Rig().Pump();

  const std::vector<JournalEntry> calls = Recorded();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].firstState, 1u);  // ringing, as first seen before the reload
  EXPECT_TRUE(calls[0].answered);
  EXPECT_NEAR(calls[0].ringMs, 4000u, 1000);
  EXPECT_EQ(calls[0].endReason, JournalEndReason::Deleted);
}

TEST_F(JournalRecorderTest, MissedCallsComeBackAfterARestartAndClearingMarksThemHandled) {
  for (uint32_t id : {41u, 42u, 43u}) {
    Sim().AddCall(Incoming(id));
    Rig().Pump();
    Rig().Seconds(static_cast<int>(id - 38));  // waits 3, 4, 5 s
    Sim().DeleteCall({id, 2, 1});
    Rig().Pump();
  }
  ASSERT_EQ(Rig().Missed().RowCount(), 3);
  std::vector<Texts> live;
  for (int i = 0; i < 3; ++i) live.push_back(Rig().Missed().TextsAt(i));
  ASSERT_TRUE(desk->writer->Flush());
  // Calling the second caller back marks only that one.
  EXPECT_TRUE(desk->recorder->MarkHandled(Rig().Missed().RowAt(1)));
  desk->writer->Close();
  desk.reset();

  // The next run: the two unhandled missed calls, oldest first, exactly as
  // the live rows showed them.
  desk = std::make_unique<Desk>(journal.Path(), origin + 1.0 / 24);
  ASSERT_TRUE(desk->rig.Ok());
  JournalStatus status;
  const int64_t now = Utc(3600);
  auto reader = journal.Open();
  EXPECT_EQ(desk->recorder->RestoreMissed(*reader, 0x7F000001, 7, now, status), 2u);
  EXPECT_TRUE(status.IsOk()) << status.message;
  ASSERT_EQ(Rig().Missed().RowCount(), 2);
  EXPECT_EQ(Rig().Missed().TextsAt(0), live[0]);
  EXPECT_EQ(Rig().Missed().TextsAt(1), live[2]);
  // Another system's missed calls, none restored, or nothing asked.
  EXPECT_EQ(desk->recorder->RestoreMissed(*reader, 0x7F000002, 7, now, status), 0u);
  EXPECT_EQ(desk->recorder->RestoreMissed(*reader, 0x7F000001, 0, now, status), 0u);
  // Older than the days asked for.
  EXPECT_EQ(desk->recorder->RestoreMissed(*reader, 0x7F000001, 1, now + 2 * kDay, status), 0u);

  ASSERT_TRUE(desk->rig.Connect());
  desk->rig.GetSession().ClearMissed();
  ASSERT_TRUE(desk->writer->Flush());
  std::vector<JournalMissedEntry> unhandled;
  ASSERT_TRUE(reader->UnhandledMissed(0, unhandled).IsOk());
  EXPECT_TRUE(unhandled.empty());
  // They stay in the history, handled by the desk's user.
  const std::vector<JournalEntry> calls = AllCalls(*reader);
  ASSERT_EQ(calls.size(), 3u);
  for (const JournalEntry& call : calls) {
    EXPECT_EQ(call.missedCount, 1);
    EXPECT_EQ(call.unhandledCount, 0);
    EXPECT_EQ(call.handledBy, "Anna");
    EXPECT_EQ(call.handledUtcMs, kDayStart);
  }
}

TEST_F(JournalRecorderTest, TwoProgramsOnOneFileRecordACallOnce) {
  // A second program (the monitor beside the window) on the same system and
  // the same journal file.
  Desk second(journal.Path(), origin);
  ASSERT_TRUE(second.rig.Ok());
  ASSERT_TRUE(second.rig.Connect());
  for (Desk* each : {desk.get(), &second}) {
    for (uint32_t id : {51u, 52u}) each->rig.Sim().AddCall(Incoming(id), 1000);
    each->rig.Sim().AddCall(Outgoing(each == &second ? 54 : 53), 1000);
    each->rig.Pump();
  }
  desk->rig.Seconds(2);
  second.rig.Seconds(2);
  for (Desk* each : {desk.get(), &second}) {
    for (uint32_t id : {51u, 52u}) each->rig.Sim().DeleteCall({id, 2, 1});
    each->rig.Sim().DeleteCall({each == &second ? 54u : 53u, 1, 0});
    each->rig.Pump();
    EXPECT_EQ(each->recorder->Recorded(), 3u);
  }
  ASSERT_TRUE(second.writer->Flush());
  std::vector<std::string> keys;
  for (const JournalEntry& call : Recorded()) {
    keys.push_back(call.callKey);
    EXPECT_EQ(call.missedCount, call.direction == JournalDirection::In ? 1 : 0);
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"51.2.1", "52.2.1", "53.1.0", "54.1.0"}));
}

// The office: two desks and an always-on recorder, each its own program with
// its own spool, watching one telephone system and recording into one
// PostgreSQL journal; a desk watches the journal for the others' marks.
class OfficeRecordingTest : public PgDatabaseTest {
 protected:
  struct Program {
    Program(const std::string& conninfo, const std::string& name, bool recorder)
        : rig(Options(MakeDateTime(2026, 12, 12, 10, 0, 0))) {
      JournalRecordingOptions options;
      options.location = conninfo;
      options.program = name;
      options.keepsMissedRows = !recorder;  // as the monitor records
      recording = std::make_unique<JournalRecording>(rig.GetSession(), options, nullptr);
      recording->Recorder().SetMarkMaker([name] {
        return JournalHandledMark{true, kDayStart, name};
      });
    }
    testsupport::LoopbackRig rig;
    std::unique_ptr<JournalRecording> recording;
  };

  void SetUp() override {
    PgDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The spools go to a folder of the test's own.
    const char* previous = std::getenv("XDG_DATA_HOME");
    if (previous != nullptr) previousDataHome_ = previous;
    hadDataHome_ = previous != nullptr;
    setenv("XDG_DATA_HOME", dataHome_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (hadDataHome_) {
      setenv("XDG_DATA_HOME", previousDataHome_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    PgDatabaseTest::TearDown();
  }

  // Waits (real time, bounded: another thread and a server answer) for `done`.
  bool WaitFor(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, done);
  }

  TempDirectory dataHome_;
  std::string previousDataHome_;
  bool hadDataHome_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<JournalChange> seen_;  // by desk B's watch
};

TEST_F(OfficeRecordingTest, EveryCallIsOneRowAndAMarkAtOneDeskReachesTheOther) {
  Program deskA(conninfo, "deskA", false), deskB(conninfo, "deskB", false);
  Program recorder(conninfo, "recorder", true);
  std::vector<Program*> programs{&deskA, &deskB, &recorder};
  for (Program* each : programs) {
    ASSERT_TRUE(each->rig.Ok()) << each->rig.Error();
    ASSERT_TRUE(each->rig.Connect());
  }
  // The office's journal exists; desk B watches it as its window does.
  JournalStatus status;
  JournalOpenOptions reading;
  auto store = JournalOpenStore(conninfo, reading, status);
  ASSERT_TRUE(store) << status.message;
  reading.createIfMissing = false;
  JournalWatch watch(conninfo, reading, [this](const std::vector<JournalChange>& changes) {
    const std::lock_guard lock(mutex_);
    seen_.insert(seen_.end(), changes.begin(), changes.end());
    changed_.notify_all();
  });
  // Until the watch listens, calls of another system tell it nothing.
  bool listening = false;
  for (uint32_t id = 900; id < 950 && !listening; ++id) {
    JournalBatch batch;
    JournalCall call;
    call.idFirst = id;
    call.systemAddress = "127.0.0.9";
    call.startUtcMs = kDayStart;
    call.endUtcMs = kDayStart + 1000;
    batch.calls.push_back(call);
    ASSERT_TRUE(store->Write(batch).IsOk());
    listening = WaitFor([&] { return !seen_.empty(); }, std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(listening);
  {
    const std::lock_guard lock(mutex_);
    seen_.clear();
  }

  // The system's calls, as each program sees them: two missed, one outgoing.
  for (Program* each : programs) {
    for (uint32_t id : {61u, 62u}) each->rig.Sim().AddCall(Incoming(id), 1000);
    each->rig.Sim().AddCall(Outgoing(63), 1000);
    each->rig.Pump();
  }
  for (Program* each : programs) each->rig.Seconds(2);
  for (Program* each : programs) {
    for (uint32_t id : {61u, 62u}) each->rig.Sim().DeleteCall({id, 2, 1});
    each->rig.Sim().DeleteCall({63, 1, 0});
    each->rig.Pump();
    EXPECT_EQ(each->recording->Recorder().Recorded(), 3u);
    ASSERT_TRUE(each->recording->Writer().Flush());
  }
  // Each spool sends on its own thread (bounded wait for the server's rows).
  std::vector<JournalEntry> calls;
  const auto office = [&] {
    calls.clear();
    for (const JournalEntry& call : AllCalls(*store)) {
      if (call.systemAddress == "127.0.0.1") calls.push_back(call);
    }
    return calls;
  };
  for (int attempt = 0; attempt < 100 && office().size() < 3; ++attempt) {
    WaitFor([&] { return false; }, std::chrono::milliseconds(100));
  }
  std::vector<std::string> keys;
  for (const JournalEntry& call : calls) {
    keys.push_back(call.callKey);
    EXPECT_EQ(call.unhandledCount, call.direction == JournalDirection::In ? 1 : 0);
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (Texts{"61.2.1", "62.2.1", "63.1.0"}));
  EXPECT_TRUE(std::any_of(seen_.begin(), seen_.end(), [](const JournalChange& change) {
    return change.kind == JournalChangeKind::Calls;
  }));

  // Desk A calls the first caller back: desk B hears of that mark.
  {
    const std::lock_guard lock(mutex_);
    seen_.clear();
  }
  ASSERT_EQ(deskA.rig.Missed().RowCount(), 2);
  ASSERT_TRUE(deskA.recording->Recorder().MarkHandled(deskA.rig.Missed().RowAt(0)));
  ASSERT_TRUE(deskA.recording->Writer().Flush());
  ASSERT_TRUE(WaitFor([&] {
    return std::any_of(seen_.begin(), seen_.end(), [](const JournalChange& change) {
      return change.kind == JournalChangeKind::Handled && change.mark.handled &&
             change.mark.by == "deskA";
    });
  }));
  {
    const std::lock_guard lock(mutex_);
    for (const JournalChange& change : seen_) {
      if (change.kind != JournalChangeKind::Handled) continue;
      EXPECT_EQ(change.mark.atUtcMs, kDayStart);
    }
  }
  std::vector<JournalMissedEntry> unhandled;
  ASSERT_TRUE(store->UnhandledMissed(0, unhandled).IsOk());
  ASSERT_EQ(unhandled.size(), 1u);
  EXPECT_EQ(unhandled[0].number, Incoming(62).callingNumber);
  // Still one row per call, whichever program's spool sent last.
  EXPECT_EQ(office().size(), 3u);
  // Desk B's own list stays as it saw it.
  EXPECT_EQ(deskB.rig.Missed().RowCount(), 2);
}

TEST(JournalRecordingTest, AJournalThatCannotBeWrittenIsToldOnceAndMonitoringGoesOn) {
  TempDirectory folder;
  // A file where the journal's folder would have to be: it cannot be made,
  // whoever runs the test.
  const std::filesystem::path blocker = folder.Path() / "data";
  { std::ofstream(blocker) << "x"; }
  testsupport::LoopbackRig rig(Options(MakeDateTime(2026, 12, 12, 10, 0, 0)));
  ASSERT_TRUE(rig.Ok());
  std::mutex mutex;
  std::vector<JournalRecordingNews> news;
  JournalRecordingOptions options;
  options.location = (blocker / "linnet" / "journal.sqlite3").string();
  options.program = "test";
  JournalRecording recording(rig.GetSession(), options, [&](const JournalRecordingNews& item) {
    const std::lock_guard lock(mutex);
    news.push_back(item);
  });
  ASSERT_TRUE(rig.Connect());
  for (uint32_t id : {61u, 62u, 63u}) {
    rig.Sim().AddCall(Incoming(id));
    rig.Pump();
    rig.Second();
    rig.Sim().DeleteCall({id, 2, 1});
    rig.Pump();
    EXPECT_FALSE(recording.Writer().Flush());
  }
  EXPECT_EQ(rig.Missed().RowCount(), 3);
  EXPECT_EQ(recording.Recorder().Recorded(), 3u);
  EXPECT_EQ(recording.Writer().Pending(), 3u);  // held, in order, nothing dropped
  EXPECT_EQ(recording.Writer().Dropped(), 0u);
  const std::lock_guard lock(mutex);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_NE(news[0].message.find(blocker.string()), std::string::npos) << news[0].message;
  EXPECT_EQ(news[0].statusText, news[0].message);
}

TEST(Utf8ToWindows1252, MapsWhatTheCodePageHasAndReplacesTheRest) {
  struct Case {
    const char* utf8;
    const char* bytes;
  };
  const Case cases[] = {
      {"Sales", "Sales"},
      {"M\xC3\xBCller \xE2\x82\xAC", "M\xFCller \x80"},
      {"\xE2\x80\x9Equote\xE2\x80\x9C", "\x84quote\x93"},
      {"\xE4\xB8\xAD", "?"},          // not in the code page
      {"\xF0\x9F\x93\x9E x", "? x"},  // four bytes
      {"\xC3", "?"},                  // cut short
      {"\xFF"
       "a",
       "?a"},  // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.bytes) << c.utf8;
}

}  // namespace
}  // namespace linnet::testing
