/*
 * Tests the table renderer. RenderTable is checked for its header, column layout, row cutting and
 * footer, given in-memory call lists and a terminal size, and TerminalText for how it handles
 * control bytes. TableRenderer is checked for redrawing no more often than its interval, with a
 * session on the virtual host. AddRow builds the rows: its first text is the caption and the rest
 * are cells.
 */
#include "monitor/table_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "calls/in_memory_row_list.h"
#include "monitor/virtual_monitor_host.h"
#include "session/session.h"

namespace linnet::monitor {
namespace {

// Needs at least one text, because the first is taken without a check.
void AddRow(InMemoryRowList& list, std::initializer_list<std::string> texts) {
  Row row = list.AppendRow();
  auto it = texts.begin();
  list.SetCaption(row, *it++);
  for (; it != texts.end(); ++it) list.AppendCell(row, *it);
}

TableContent Content(const InMemoryRowList& active, const InMemoryRowList& missed) {
  return TableContent{"Linnet [Front Desk]", "127.0.0.1", "logged in, synchronised", &active,
                      &missed};
}

TEST(TableRendererTest, ShowsTheWindowsColumnsWithDecodedTexts) {
  InMemoryRowList active;
  InMemoryRowList missed;
  // Texts arrive as single bytes and come out as UTF-8. Column widths count characters, not bytes,
  // so a two-byte sequence widens its column by one.
  AddRow(active,
         {"9:28", "Sales \xBB Reception", "Stores", "Reception", "In/Out", "Conn", "01:05"});
  AddRow(missed, {"05/01/24 - 09:29", "Sales", "01632960456", "Caf\xE9", "00:02"});
  EXPECT_EQ(RenderTable(Content(active, missed), {}),
            "Linnet [Front Desk]  127.0.0.1  logged in, synchronised\n"
            "\n"
            "Active calls (1)\n"
            "Time  Extension          Number  Other Party  Direction  Status  Length\n"
            "9:28  Sales \xC2\xBB Reception  Stores  Reception    In/Out     Conn    01:05\n"
            "\n"
            "Missed calls (1)\n"
            "Date/Time         Extension  Number       Other Party  Wait\n"
            "05/01/24 - 09:29  Sales      01632960456  Caf\xC3\xA9         00:02\n");
}

TEST(TableRendererTest, ControlCharactersNeverReachTheTerminal) {
  // ESC and DEL, and the bytes Windows-1252 leaves undefined (kept as C1 controls).
  EXPECT_EQ(TerminalText("a\x1b[2Jb"), "a\xEF\xBF\xBD[2Jb");
  // Each of the six bytes becomes its own replacement sequence, so none passes through raw.
  EXPECT_EQ(TerminalText("\x7f\x81\x8d\x8f\x90\x9d"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // 0x9B is a printable character in Windows-1252, not CSI.
  EXPECT_EQ(TerminalText("\x9b"), "\xE2\x80\xBA");
}

// What the session dropped shows in a footer, only once something was.
TEST(TableRendererTest, TheFooterNamesWhatWasDropped) {
  InMemoryRowList active;
  InMemoryRowList missed;
  TableContent content = Content(active, missed);
  const std::string plain = RenderTable(content, {});
  // With every counter at zero there is no footer, not even a blank line.
  EXPECT_EQ(plain.find("Dropped"), std::string::npos);

  struct Case {
    uint64_t strangers, refused, tooLong;
    const char* footer;
  };
  for (const Case& c : {
           Case{1, 0, 0, "Dropped: 1 datagram from another address"},
           Case{0, 2, 0, "Dropped: 2 calls over the limit of live calls"},
           Case{0, 0, 1, "Dropped: 1 call list longer than 8 MiB"},
           Case{3, 1, 2,
                "Dropped: 3 datagrams from other addresses, 1 call over the limit of live calls, "
                "2 call lists longer than 8 MiB"},
       }) {
    content.strangerDatagrams = c.strangers;
    content.refusedCalls = c.refused;
    content.tooLongCallLists = c.tooLong;
    // Each footer is one blank line plus one line after the unchanged baseline, with singular or
    // plural wording chosen per count.
    EXPECT_EQ(RenderTable(content, {}), plain + "\n" + c.footer + "\n");
  }
  // On a short terminal the footer keeps its place; the lists give way.
  for (int i = 0; i < 5; ++i) AddRow(active, {"9:00", "x", "1", "2", "Out", "Conn", "00:01"});
  // With 12 rows the output has 11 lines, one fewer than the height, as in the 16-row case below,
  // and the footer is still the last line.
  const std::string cut = RenderTable(content, {0, 12});
  EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 11);
  EXPECT_TRUE(cut.ends_with("2 call lists longer than 8 MiB\n")) << cut;
}

TEST(TableRendererTest, LongTextsAreCutAndLongListsSayHowManyMore) {
  InMemoryRowList active;
  InMemoryRowList missed;
  for (int i = 0; i < 10; ++i) {
    AddRow(active,
           {"9:0" + std::to_string(i), std::string(40, 'x'), "1", "2", "Out", "Conn", "00:01"});
  }
  for (int i = 0; i < 5; ++i) AddRow(missed, {"d" + std::to_string(i), "e", "n", "o", "00:01"});
  // 16 rows: 15 usable, 7 for titles and headers, 8 left: the missed calls
  // get a third (2), the active calls the rest (6); a cut list gives one
  // of its rows to the line that says so.
  const std::string text = RenderTable(Content(active, missed), TerminalSize{60, 16});
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  ASSERT_EQ(all.size(), 15u);
  EXPECT_EQ(all[4].substr(0, 36), "9:00  xxxxxxxxxxxxxxxxxxxxxxxxxxx\xE2\x80\xA6");
  // Rows 4 to 8 show five active calls, and the sixth allotted row says that 5 more are hidden.
  EXPECT_EQ(all[8].substr(0, 4), "9:04");
  EXPECT_EQ(all[9], "  ... 5 more");
  EXPECT_EQ(all[11], "Missed calls (5)");
  // The missed list is cut from its oldest end: one row for the notice and one for the newest
  // call.
  EXPECT_EQ(all[13], "  ... 4 earlier");
  EXPECT_EQ(all[14].substr(0, 2), "d4") << "the newest missed call stays";
  for (const std::string& shown : all) {
    size_t characters = 0;
    // Counts characters by skipping UTF-8 continuation bytes, so the ellipsis counts as one.
    for (unsigned char c : shown) characters += (c & 0xC0) != 0x80;
    EXPECT_LE(characters, 60u) << shown;
  }
}

TEST(TableRendererTest, RedrawsAtMostFourTimesASecond) {
  testing::VirtualMonitorHost host;
  InMemoryRowList active;
  InMemoryRowList missed;
  Session session(host, active, missed);
  std::ostringstream out;
  TableRenderer renderer(out, session, 0, [] { return TerminalSize{}; });

  // Idle draws when a drawing is due and then returns no wait; otherwise it returns the
  // milliseconds until the next drawing is allowed.
  EXPECT_EQ(renderer.Idle(1000), std::nullopt);  // the first drawing is due at once
  EXPECT_EQ(renderer.Draws(), 1u);
  EXPECT_EQ(out.str().rfind("\x1b[2J\x1b[H", 0), 0u) << "the first drawing clears the screen";

  renderer.OnTick(SessionTick{0});
  // The last drawing was at 1000 and the interval is 250 ms, so at 1100 the wait is 1250 - 1100 =
  // 150.
  EXPECT_EQ(renderer.Idle(1100), std::optional<uint32_t>(150));
  EXPECT_EQ(renderer.Draws(), 1u);
  EXPECT_EQ(renderer.Idle(1250), std::nullopt);
  EXPECT_EQ(renderer.Draws(), 2u);
  EXPECT_EQ(renderer.Idle(2000), std::nullopt) << "nothing changed: nothing to draw";
  EXPECT_EQ(renderer.Draws(), 2u);
}

}  // namespace
}  // namespace linnet::monitor
