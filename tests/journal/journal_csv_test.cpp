/*
 * Checks the journal's CSV export: how a single field is quoted, the exact text of a two-call
 * export, and how a filter, the sort direction, a byte order mark and an extra column change it.
 * It also checks that a large export streams in pages, reports progress, can be cancelled, and
 * reports a file it cannot create. The fixture writes one missed call whose texts need quoting and
 * one answered call, then marks the missed one handled, so every test starts from the same two
 * rows.
 */
#include "journal/journal_csv.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "journal/journal_fixture.h"

namespace linnet {
namespace {

using namespace linnet::testing;

TEST(JournalCsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* text;
    const char* field;
  };
  // A field is quoted when it holds a comma, a quote, LF or CR, and each inner quote is doubled,
  // so a lone quote becomes four. Leading and trailing blanks, a semicolon and non-ASCII bytes
  // leave it bare.
  const Case cases[] = {
      {"", ""},
      {"Anna Weber", "Anna Weber"},
      {" blanks kept ", " blanks kept "},
      {"Weber, Anna", "\"Weber, Anna\""},
      {"Say \"hi\"", "\"Say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"Müller; Söhne", "Müller; Söhne"},
  };
  for (const Case& c : cases) EXPECT_EQ(JournalCsvField(c.text), c.field) << c.text;
}

class JournalCsvExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = journal.Open();
    JournalCall call = MissedCall(17, kDayStart);
    call.systemName = "B\xFCro, Nord";                  // Büro, Nord
    call.extension = "Sales \xBB Reception";            // Sales » Reception
    call.otherParty = "M\xFCller, \"Hans\"\n2. Stock";  // a name with all three
    // InOut is written as In/Out. A ring of 25999 ms shows as 25 in the Wait column, so seconds
    // are cut, not rounded. A last state without a name, such as 20, is written as its number,
    // while 1 and 2 appear as Ring and Conn.
    call.direction = JournalDirection::InOut;
    call.ringMs = 25999;
    call.lastState = 20;
    JournalCall answered = AnsweredCall(18, kDayStart + kMinute);
    // Appears as swept in End Reason; the missed call shows deleted there.
    answered.endReason = JournalEndReason::Swept;
    ASSERT_TRUE(store->Write(BatchOf({call, answered})).IsOk());
    JournalBatch mark;
    // Gives the missed call Handled yes, Handled By anna, and a Handled At one hour after its
    // start. The answered call leaves these three fields empty.
    mark.marks.push_back({{RefOf(call)}, {true, kDayStart + kHour, "anna"}});
    ASSERT_TRUE(store->Write(mark).IsOk());
  }

  TempJournal journal;
  std::unique_ptr<SqliteJournalStore> store;
};

TEST_F(JournalCsvExportTest, AHeaderThenOneRowPerCallInUtf8WithIsoTimesAndSeconds) {
  std::ostringstream out;
  int64_t written = 0;
  // With false the rows come oldest first, so call 17 precedes 18; written receives the row count.
  ASSERT_TRUE(
      JournalExportCsv(*store, {}, JournalColumn::Start, false, out, {}, {}, &written).IsOk());
  EXPECT_EQ(written, 2);
  // Every line ends in CRLF, while the bare LF inside the quoted Other Party field stays as it is.
  EXPECT_EQ(out.str(),
            "Start,End,Direction,Extension,Number,Other Party,First State,Last State,Answered,"
            "Wait (s),Talk (s),End Reason,Missed,Handled,Handled By,Handled At,System,Address,"
            "Call Key\r\n"
            "2026-12-12T10:00:00+01:00,2026-12-12T10:00:25+01:00,In/Out,Sales » Reception,"
            "0301234567,\"Müller, \"\"Hans\"\"\n2. Stock\",Ring,20,no,25,0,deleted,yes,yes,anna,"
            "2026-12-12T11:00:00+01:00,\"Büro, Nord\",127.0.0.1,17.2.1\r\n"
            "2026-12-12T10:01:00+01:00,2026-12-12T10:02:05+01:00,In,Reception [201],0301234567,"
            "Anna Weber,Ring,Conn,yes,5,60,swept,no,,,,Front Desk,127.0.0.1,18.2.1\r\n");
}

TEST_F(JournalCsvExportTest, FollowsTheFilterAndTheOrderAndCanStartWithAByteOrderMark) {
  std::ostringstream out;
  JournalFilter filter;
  // Only missed calls pass, so call 17 is exported and 18 is not.
  filter.kind = JournalKind::Missed;
  JournalCsvOptions options;
  options.byteOrderMark = true;
  ASSERT_TRUE(JournalExportCsv(*store, filter, JournalColumn::Start, true, out, options).IsOk());
  const std::string text = out.str();
  // rfind from position 0 tests that the text starts with the mark, followed at once by the
  // header.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBFStart,End,", 0), 0u);
  EXPECT_NE(text.find("17.2.1"), std::string::npos);
  EXPECT_EQ(text.find("18.2.1"), std::string::npos);
}

TEST_F(JournalCsvExportTest, AnExtraColumnGoesLastWithItsTitleAndEachCallsText) {
  std::ostringstream plain;
  ASSERT_TRUE(JournalExportCsv(*store, {}, JournalColumn::Start, false, plain).IsOk());
  std::ostringstream out;
  JournalCsvOptions options;
  options.extraColumnTitle = "Contact";
  options.extraColumn = [](const JournalEntry& entry) {
    return entry.idFirst == 17 ? std::string("Berg, \"Anna\"") : std::string();
  };
  ASSERT_TRUE(JournalExportCsv(*store, {}, JournalColumn::Start, false, out, options).IsOk());
  // Every line as before, with one field more before its line end.
  std::string expected = plain.str();
  // Finds the end of the header, the end of call 17's line and the last line end in the plain
  // export. The inserts below go from back to front, so the earlier offsets stay valid.
  const size_t lines[] = {expected.find("\r\n"), expected.find("\r\n", expected.find("17.2.1")),
                          expected.rfind("\r\n")};
  // Call 18's extra text is empty, so its line only gains a comma.
  expected.insert(lines[2], ",");
  expected.insert(lines[1], ",\"Berg, \"\"Anna\"\"\"");
  expected.insert(lines[0], ",Contact");
  EXPECT_EQ(out.str(), expected);
}

TEST_F(JournalCsvExportTest, StreamsPageByPageTellingProgressAndStopsWhenAsked) {
  JournalBatch batch;
  // These 2498 calls and the fixture's two make 2500, so pages of 1000 give three progress
  // reports, the last one partial.
  for (uint32_t i = 0; i < 2498; ++i) batch.calls.push_back(AnsweredCall(1000 + i, kDayStart + i));
  ASSERT_TRUE(store->Write(batch).IsOk());
  JournalCsvOptions options;
  options.pageSize = 1000;
  std::vector<std::pair<int64_t, int64_t>> progress;
  std::ostringstream out;
  ASSERT_TRUE(JournalExportCsv(*store, {}, JournalColumn::Start, true, out, options,
                               [&](int64_t written, int64_t total) {
                                 progress.emplace_back(written, total);
                                 return true;
                               })
                  .IsOk());
  EXPECT_EQ(progress,
            (std::vector<std::pair<int64_t, int64_t>>{{1000, 2500}, {2000, 2500}, {2500, 2500}}));
  // Every call once: the pages join without gaps or repeats.
  std::istringstream lines(out.str());
  std::set<std::string> keys;
  std::string line;
  while (std::getline(lines, line)) {
    // getline splits call 17 at the LF inside its quoted field, and only the piece with the
    // address is counted. For every call the last field is the key.
    if (line.find(",127.0.0.1,") == std::string::npos) continue;
    keys.insert(line.substr(line.rfind(',') + 1));
  }
  // 2500 distinct keys shows that the pages neither skip nor repeat a call.
  EXPECT_EQ(keys.size(), 2500u);

  // Stopped after the second page: a file export leaves nothing behind.
  const std::filesystem::path path = journal.Folder() / "export.csv";
  int pages = 0;
  // The callback returns true on its first call and false on its second, so the export stops after
  // two pages.
  JournalStatus status =
      JournalExportCsvFile(*store, {}, JournalColumn::Start, true, path.string(), options,
                           [&](int64_t, int64_t) { return ++pages < 2; });
  EXPECT_EQ(status.error, JournalError::Cancelled);
  EXPECT_EQ(pages, 2);
  // No file with export in its name, whether whole or partial, may remain in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(journal.Folder())) {
    EXPECT_EQ(entry.path().filename().string().find("export"), std::string::npos) << entry.path();
  }
  // Done to the end, the file is there whole.
  ASSERT_TRUE(
      JournalExportCsvFile(*store, {}, JournalColumn::Start, true, path.string(), options).IsOk());
  // The finished file matches the stream export byte for byte.
  EXPECT_EQ(ReadFileBytes(path), out.str());
}

TEST_F(JournalCsvExportTest, AFileThatCannotBeWrittenIsReported) {
  // The missing subfolder is never created, so opening fails, and the message carries the path and
  // the system's error text.
  const std::filesystem::path path = journal.Folder() / "missing" / "export.csv";
  JournalStatus status =
      JournalExportCsvFile(*store, {}, JournalColumn::Start, true, path.string());
  EXPECT_EQ(status.error, JournalError::CannotOpen);
  EXPECT_EQ(status.message, "Cannot create " + path.string() + ": No such file or directory.");
}

}  // namespace
}  // namespace linnet
