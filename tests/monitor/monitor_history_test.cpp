// linnet-monitor history: its options, and the calls of a journal file in
// each format.
#include "monitor/monitor_history.h"

#include <gtest/gtest.h>

#include <sstream>

#include "journal/journal_time.h"
#include "journal/sqlite_journal_store.h"
#include "support/temp_registry.h"

namespace linnet::monitor {
namespace {

// Options take either the "--x=v" or the "--x v" form; mistakes are reported as an error string.
TEST(HistoryOptionsTest, OptionsAndTheirMistakes) {
  ParsedHistoryOptions parsed = ParseHistoryOptions(
      {"--since=2026-12-01", "--until", "2026-12-02", "--kind=not-handled", "--search=Mü",
       "--format=csv", "--journal=postgresql://desk@127.0.0.1/linnet"});
  ASSERT_EQ(parsed.error, "");
  const HistoryOptions& o = parsed.options;
  ASSERT_TRUE(o.filter.fromUtcMs && o.filter.untilUtcMs);
  // The span runs from the start of the first day to the end of the second, which is two whole
  // days in milliseconds.
  EXPECT_EQ(*o.filter.untilUtcMs - *o.filter.fromUtcMs, 2 * 86400000);  // the end day included
  EXPECT_EQ(o.filter.kind, JournalKind::NotHandled);
  EXPECT_EQ(o.filter.search, "Mü");
  EXPECT_EQ(o.format, HistoryFormat::Csv);
  // The journal text is kept as given and is not opened or checked while parsing.
  EXPECT_EQ(*o.journal, "postgresql://desk@127.0.0.1/linnet");
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--since=yesterday"}, "bad --since 'yesterday'"}, {{"--kind=lost"}, "unknown kind 'lost'"},
      {{"--format=xml"}, "unknown format 'xml'"},         {{"--colour"}, "unknown option --colour"},
      {{"extra"}, "unexpected argument 'extra'"},
  };
  // Only the start of each message is compared, so text that follows it may vary.
  for (const auto& [arguments, start] : bad) {
    EXPECT_TRUE(ParseHistoryOptions(arguments).error.starts_with(start))
        << ParseHistoryOptions(arguments).error;
  }
}

TEST(HistoryOutputTest, EachFormatPrintsTheMatchingCallsOldestFirst) {
  testsupport::TempDirectory folder;
  const std::string path = (folder.Path() / "journal.sqlite3").string();
  {
    JournalStatus status;
    auto store = SqliteJournalStore::Open(path, {}, status);
    ASSERT_TRUE(store);
    JournalBatch batch;
    for (uint32_t id : {1u, 2u}) {
      JournalCall call;
      call.idFirst = id;
      call.idSecond = 2;
      call.idFlag = true;
      call.direction = JournalDirection::In;
      call.firstState = call.lastState = 1;
      // The calls start a minute apart, so the oldest-first order is id 1, then id 2.
      call.startUtcMs = 1797066000000 + id * 60000;
      call.ringMs = 7500;
      call.endUtcMs = call.startUtcMs + 7500;
      call.systemAddress = "127.0.0.1";
      call.extension = "Sales";
      call.number = "030" + std::to_string(id);
      // The name holds a Windows-1252 byte, a comma and quotes, so it exercises both UTF-8
      // conversion and quoting in each format.
      call.otherParty = "M\xFCller, \"Ltd\"";
      call.missed.push_back({JournalDirection::In, "Sales", call.number, call.otherParty, 7500});
      batch.calls.push_back(call);
    }
    ASSERT_TRUE(store->Write(batch).IsOk());
  }
  auto run = [&](HistoryFormat format, const std::string& search = "") {
    HistoryOptions options;
    options.format = format;
    options.journal = path;
    options.filter.search = search;
    std::ostringstream out, err;
    MonitorEnvironment env;
    env.out = &out;
    env.err = &err;
    EXPECT_EQ(RunHistory(options, env), kExitOk) << err.str();
    return out.str();
  };
  const std::string jsonl = run(HistoryFormat::Jsonl);
  // The first line is call 1. wait_s is 7 from 7500 ms of ringing, and the quotes in the name are
  // JSON-escaped.
  EXPECT_EQ(jsonl.substr(0, jsonl.find('\n')),
            R"({"id":1,"start":"2026-12-12T09:01:00Z","start_local":")" +
                JournalLocalTimeText(1797066060000) +
                R"(","end":"2026-12-12T09:01:07Z","system_name":"","system_address":"127.0.0.1",)"
                R"("key":"1.2.1","direction":"in","extension":"Sales","number":"0301",)"
                R"("other_party":"Müller, \"Ltd\"","first_state":"Ring","last_state":"Ring",)"
                R"("answered":false,"wait_s":7,"duration_s":0,"end_reason":"deleted","missed":1,)"
                R"("unhandled":1,"handled_at":null,"handled_by":""})");
  EXPECT_EQ(std::count(jsonl.begin(), jsonl.end(), '\n'), 2);
  // Searching "302" matches only the second call's number.
  const std::string csv = run(HistoryFormat::Csv, "302");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;  // header and one call
  // In CSV the field is quoted because of its comma, and its quotes are doubled.
  EXPECT_NE(csv.find("\"Müller, \"\"Ltd\"\"\""), std::string::npos) << csv;
  const std::string table = run(HistoryFormat::Table);
  // The table prints three lines for the two calls, and marks an unhandled call "not handled".
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3) << table;
  EXPECT_NE(table.find("not handled"), std::string::npos);

  // No journal yet: nothing to print, said once, and no file made.
  HistoryOptions missing;
  missing.journal = (folder.Path() / "none.sqlite3").string();
  std::ostringstream out, err;
  MonitorEnvironment env;
  env.out = &out;
  env.err = &err;
  EXPECT_EQ(RunHistory(missing, env), kExitOk);
  EXPECT_NE(err.str().find("none.sqlite3"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(*missing.journal));
}

}  // namespace
}  // namespace linnet::monitor
