/*
 * Checks that a JsonlRenderer subscribed to a Session turns call-model changes into one JSON
 * object per line. The covered events are calls added, changed and removed, missed calls, tick
 * updates and a system's identification. The fixture feeds simulator-formatted call lines into the
 * session's CallRecordMgr, and the renderer writes into a stringstream. Take() parses and drains
 * whatever was written since its last call, so each test checks only the lines produced by the
 * steps between two Takes. Other tests cover the static Timestamp text, escaping of control
 * characters in the written bytes, and the contact attached through a lookup.
 */
#include "monitor/jsonl_renderer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/windows_1252.h"
#include "calls/call_time_text.h"
#include "calls/in_memory_row_list.h"
#include "monitor/monitor_calls.h"
#include "pbxsim/sim_call.h"
#include "phonebook/phonebook.h"
#include "platform/udp_socket/udp_socket.h"
#include "session/session.h"
#include "support/fake_link_host.h"
#include "support/temp_registry.h"

namespace linnet::monitor {
namespace {

using nlohmann::json;
using testing::Answered;
using testing::IncomingRinging;
using testing::OutgoingDialling;

// The renderer's clock lambda returns this instant, so every "ts" field is the same text, which
// lets the tests compare whole objects.
constexpr int64_t kWallMs = 1714550400123;  // 2024-05-01T08:00:00.123Z

// The session's call model fed line by line, its events written as JSON lines.
class JsonlEventsTest : public ::testing::Test {
 protected:
  // The host clock's origin is set before any line arrives because each call's "time" and "start"
  // are taken from it minus the call's elapsed time: with 4000 ms elapsed, the start is 4 s before
  // the origin, shown as "9:29".
  JsonlEventsTest() {
    host.Clock().SetDateTimeOrigin(MakeDateTime(2024, 5, 1, 9, 30, 0));
    // Subscribing in the constructor means the very first line of every test already produces a
    // call_added.
    session.Subscribe(renderer);
  }
  // The destructor body runs before any member is destroyed, so the session drops its reference
  // while the renderer still exists.
  ~JsonlEventsTest() override { session.Unsubscribe(renderer); }

  // elapsedMs becomes the call's length cell, so 4000 shows as "00:04" and 9000 as "00:09".
  void Line(const pbxsim::SimCall& call, uint32_t elapsedMs) {
    Send(pbxsim::FormatCallLine(call, elapsedMs));
  }
  // Only the key is sent, so the rest of the passed call does not matter to the deletion.
  void Deleted(const pbxsim::SimCall& call) { Send(pbxsim::FormatDeletedLine(call.key)); }
  // The text is handed over as bytes plus a length, with no terminator required.
  void Send(const std::string& text) { Calls().HandleCallLine(text.data(), text.size()); }
  CallRecordMgr& Calls() { return session.Calls(); }

  // The lines written since the last call, parsed.
  std::vector<json> Take() {
    std::vector<json> lines;
    std::string text;
    while (std::getline(out, text)) lines.push_back(json::parse(text));
    // The loop stops when getline hits the end, which sets eof and fail; clear() resets them and
    // str("") empties the buffer, so the next writes are read from a fresh stream.
    out.clear();
    out.str("");
    return lines;
  }

  testsupport::FakeLinkHost host;
  InMemoryRowList active;
  InMemoryRowList missed;
  Session session{host, active, missed};  // RAS calls hidden; no link, so family 0 (as 2)
  std::stringstream out;
  // Declared after out and session, so both exist when the renderer is built and outlive it.
  JsonlRenderer renderer{
      out,
      [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(kWallMs)); }};
};

// Builds the full object expected for OutgoingDialling. duration_s is read from the length text
// after "mm:", so "00:09" gives 9; the lengths used here stay under a minute.
json OutgoingRow(const char* event, const char* status, int image, const char* length) {
  return json{{"ts", "2024-05-01T08:00:00.123Z"},
              {"event", event},
              {"key", "17.3.0"},
              {"id_first", 17},
              {"id_second", 3},
              {"id_flag", false},
              {"time", "9:29"},
              {"extension", "Reception [201]"},
              {"number", "9012345"},
              {"other_party", "Line 1"},
              {"direction", "Out"},
              {"status", status},
              {"length", length},
              {"image", image},
              // The machine fields: the start as UTC, whole seconds, the direction's word.
              {"start", "2024-05-01T09:29:56Z"},
              {"duration_s", std::stoi(std::string(length).substr(3))},
              {"direction_word", "out"}};
}

// Answering changes several cells at once (status Dial to Conn, image 7 to 2, length), yet exactly
// one call_changed is written.
TEST_F(JsonlEventsTest, ALineWritingSixCellsIsReportedOnceAsAWholeRow) {
  Line(OutgoingDialling(), 4000);
  EXPECT_EQ(Take(), std::vector<json>{OutgoingRow("call_added", "Dial", 7, "00:04")});

  Line(Answered(OutgoingDialling()), 9000);
  EXPECT_EQ(Take(), std::vector<json>{OutgoingRow("call_changed", "Conn", 2, "00:09")});

  // The removal carries the row as it last stood, here the answered values, plus a "reason" key.
  Deleted(OutgoingDialling());
  json removed = OutgoingRow("call_removed", "Conn", 2, "00:09");
  removed["reason"] = "deleted";
  EXPECT_EQ(Take(), std::vector<json>{removed});
  EXPECT_EQ(active.RowCount(), 0);
}

// An unanswered call produces three lines in order: added, then missed_added, then removed, so the
// missed row is written before the call leaves.
TEST_F(JsonlEventsTest, AnUnansweredIncomingCallIsMissedBeforeItLeaves) {
  Line(IncomingRinging(40), 2000);
  Deleted(IncomingRinging(40));
  const std::vector<json> lines = Take();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["event"], "call_added");
  // The caller's name arrives as Windows-1252 bytes and is written as UTF-8.
  EXPECT_EQ(lines[0]["other_party"], "Caf\xC3\xA9 \xE2\x82\xAC");
  // A missed row has its own shape: "date_time" instead of "time", "wait" and "wait_s" instead of
  // a length, and no status, direction or image.
  EXPECT_EQ(lines[1], (json{{"ts", "2024-05-01T08:00:00.123Z"},
                            {"event", "missed_added"},
                            {"key", "40.2.1"},
                            {"id_first", 40},
                            {"id_second", 2},
                            {"id_flag", true},
                            {"date_time", "05/01/24 - 09:29"},
                            {"extension", "Sales"},
                            {"number", "01632960456"},
                            {"other_party", "Caf\xC3\xA9 \xE2\x82\xAC"},
                            {"wait", "00:02"},
                            {"start", "2024-05-01T09:29:58Z"},
                            {"wait_s", 2},
                            {"direction_word", "in"}}));
  EXPECT_EQ(lines[2]["event"], "call_removed");
  EXPECT_EQ(lines[2]["reason"], "deleted");
  // The status stays "Ring" because no answered line ever arrived.
  EXPECT_EQ(lines[2]["status"], "Ring");
}

// Once answered, the deletion writes no missed_added, and the missed list stays empty.
TEST_F(JsonlEventsTest, AnAnsweredIncomingCallLeavesNoMissedRow) {
  Line(IncomingRinging(41), 1000);
  Line(Answered(IncomingRinging(41)), 5000);
  Deleted(IncomingRinging(41));
  std::vector<std::string> events;
  for (const json& j : Take()) events.push_back(j["event"]);
  EXPECT_EQ(events, (std::vector<std::string>{"call_added", "call_changed", "call_removed"}));
  EXPECT_EQ(missed.RowCount(), 0);
}

// A full-list sweep removes every call not relisted between BeginFullList and EndFullList with
// reason "swept"; ClearAll removes the rest with reason "cleared".
TEST_F(JsonlEventsTest, RemovalsSayWhetherASweepOrAClearTookTheRow) {
  Line(OutgoingDialling(), 0);
  Line(IncomingRinging(42), 0);
  // Drops the two call_added lines so only the sweep's lines are checked.
  Take();

  Calls().BeginFullList();
  // Its elapsed time moves from 0 to 1000 ms, so the row changes and a call_changed comes before
  // the removal.
  Line(IncomingRinging(42), 1000);  // still listed
  Calls().EndFullList();
  std::vector<json> lines = Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["event"], "call_changed");
  EXPECT_EQ(lines[0]["key"], "42.2.1");
  EXPECT_EQ(lines[1]["event"], "call_removed");
  EXPECT_EQ(lines[1]["key"], "17.3.0");
  EXPECT_EQ(lines[1]["reason"], "swept");
  EXPECT_EQ(session.CallListsReceived(), 1u);

  Calls().ClearAll();
  lines = Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["key"], "42.2.1");
  EXPECT_EQ(lines[0]["reason"], "cleared");
  EXPECT_EQ(missed.RowCount(), 0) << "a cleared call is never a missed call";
}

// Each Tick advances the length cell by one second, but events for it are written only after
// SetReportTicks(true).
TEST_F(JsonlEventsTest, TheSecondsOnlyShowWhenAskedFor) {
  Line(OutgoingDialling(), 4000);
  Take();
  session.Tick();
  EXPECT_TRUE(Take().empty());
  // Column 5 is the length: 4000 ms plus one tick gives "00:05", and the second tick gives
  // "00:06".
  EXPECT_EQ(active.Cell(active.RowAt(0), 5), "00:05");

  renderer.SetReportTicks(true);
  session.Tick();
  EXPECT_EQ(Take(), std::vector<json>{OutgoingRow("call_changed", "Dial", 7, "00:06")});
}

// The C1 controls (the five bytes Windows-1252 leaves undefined decode to
// them), DEL and C0 are escaped, so a `cat` of the log cannot steer the
// terminal; the texts themselves come through unchanged.
TEST_F(JsonlEventsTest, ControlCharactersAreEscapedAndTheTextsKept) {
  pbxsim::SimCall call = IncomingRinging(43);
  // Mixes bytes that decode to C1 controls, an escape sequence, DEL, and two bytes that decode to
  // printable characters, so both escaping and plain conversion are exercised.
  call.callingName = "\x81\x8D\x8F\x90\x9D \x1B[2J\x7F\x80\xA0";
  Line(call, 1000);
  const std::string line = out.str();
  EXPECT_NE(line.find(R"("other_party":"\u0081\u008d\u008f\u0090\u009d \u001b[2J\u007f)"
                      "\xE2\x82\xAC\xC2\xA0\""),
            std::string::npos)
      << line;
  // Scans the written bytes; the final byte is not checked, since it is the line's own newline.
  // The bytes 0xC2 followed by 0x80 to 0x9F are the UTF-8 form of a C1 control.
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const auto next = static_cast<unsigned char>(line[i + 1]);
    EXPECT_FALSE(byte < 0x20) << "C0 at " << i;
    EXPECT_FALSE(byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) << "at " << i;
  }
  const std::vector<json> lines = Take();
  ASSERT_EQ(lines.size(), 1u);
  // Parsing undoes the escapes, so the field equals the plain conversion of the raw name.
  EXPECT_EQ(lines[0]["other_party"], Windows1252ToUtf8(call.callingName));
}

// The text is UTC with exactly three millisecond digits and a trailing Z, even at zero
// milliseconds.
TEST(JsonlRendererTest, TimestampsAreUtcWithMilliseconds) {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  EXPECT_EQ(JsonlRenderer::Timestamp(system_clock::time_point(milliseconds(kWallMs))),
            "2024-05-01T08:00:00.123Z");
  EXPECT_EQ(JsonlRenderer::Timestamp(system_clock::time_point(milliseconds(0))),
            "1970-01-01T00:00:00.000Z");
  // The last millisecond of a leap day checks that .999 is not rounded up into the next day.
  EXPECT_EQ(JsonlRenderer::Timestamp(system_clock::time_point(milliseconds(951868799999))),
            "2000-02-29T23:59:59.999Z");
}

// For SystemIdentified the renderer writes the name, family, system type, caption and login flags;
// the address, relogin reason, tick count and time in the event are left out.
TEST(JsonlRendererTest, SystemIdentifiedCarriesNameFamilyAndCaption) {
  std::stringstream out;
  JsonlRenderer renderer(out, [] {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(kWallMs));
  });
  const std::string caption = "Linnet [Caf\xE9]";
  WhoIsID identity;
  const std::string reply = "mac=\"m\" type=\"TORRENT SUITE\" name=\"Caf\xE9\"\r\n";
  // The name in the reply is a Windows-1252 byte and is written out as UTF-8.
  ParseWhoIsLine(identity, reply.data(), reply.size());
  const LinkStateChanged event{LinkEvent::SystemIdentified,
                               ReloginReason::None,
                               /*loggedIn=*/true,
                               /*synchronised=*/false,
                               kLoopbackAddress,
                               caption,
                               /*family=*/2,
                               identity,
                               /*ticksUntilRelogin=*/71,
                               /*time=*/0};
  renderer.OnLinkStateChanged(event);
  EXPECT_EQ(json::parse(out.str()), (json{{"ts", "2024-05-01T08:00:00.123Z"},
                                          {"event", "system_identified"},
                                          {"name", "Caf\xC3\xA9"},
                                          {"family", 2},
                                          {"type", "TORRENT SUITE"},
                                          {"caption", "Linnet [Caf\xC3\xA9]"},
                                          {"logged_in", true},
                                          {"synchronised", false}}));
  EXPECT_EQ(out.str().back(), '\n');
  // Exactly one newline, at the end: each event is one object on one line.
  EXPECT_EQ(out.str().find('\n'), out.str().size() - 1) << "one object, one line";
}

// With a contact lookup set, call, missed and removal events carry a "contact" key for a number
// the book knows.
TEST_F(JsonlEventsTest, CallsAndMissedCallsCarryTheContactOfTheirNumber) {
  testsupport::TempDirectory folder;
  const std::filesystem::path file =
      folder.WriteFile("contacts.vcf",
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nORG:Harbour Marine\r\n"
                       "TEL;TYPE=WORK:+44 1632 960456\r\nEND:VCARD\r\n");
  phonebook::Phonebook book;
  // Region "GB" lets the national number 01632960456 match the card's +44 number; WaitUntilIdle
  // holds until the book has loaded, so the first lookup finds it.
  book.Configure({{file}, "GB", "9"});
  book.WaitUntilIdle();
  renderer.SetContactLookup([&book](std::string_view number) { return book.DisplayText(number); });

  Line(IncomingRinging(40), 2000);  // from 01632960456
  Line(OutgoingDialling(), 0);      // to 9012345: nobody's
  Deleted(IncomingRinging(40));
  const std::vector<json> lines = Take();
  ASSERT_EQ(lines.size(), 4u);
  const std::string anna = "Anna Berg \xE2\x80\x94 Harbour Marine (work)";
  EXPECT_EQ(lines[0]["event"], "call_added");
  EXPECT_EQ(lines[0]["contact"], anna);
  EXPECT_EQ(lines[1]["event"], "call_added");
  // A number with no contact gets no "contact" key at all, rather than an empty one.
  EXPECT_FALSE(lines[1].contains("contact")) << lines[1];
  EXPECT_EQ(lines[2]["event"], "missed_added");
  EXPECT_EQ(lines[2]["contact"], anna);
  EXPECT_EQ(lines[3]["event"], "call_removed");
  EXPECT_EQ(lines[3]["contact"], anna);

  // After the deletion only the outgoing call is still active, so the snapshot is one "call" line,
  // for a number with no contact.
  renderer.WriteActiveCalls(session);
  const std::vector<json> once = Take();
  ASSERT_EQ(once.size(), 1u);
  EXPECT_EQ(once[0]["event"], "call");
  EXPECT_FALSE(once[0].contains("contact"));
}

}  // namespace
}  // namespace linnet::monitor
