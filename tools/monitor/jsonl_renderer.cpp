/*
 * Turns monitor events into JSON Lines: each event becomes one compact object whose keys keep
 * insertion order, starting with a UTC timestamp from the injected wall clock and the event name,
 * with Windows-1252 display texts converted to UTF-8. Every line passes through Dump, which also
 * escapes DEL and C1 characters, and is flushed as soon as written. Call rows carry their key,
 * their columns by name and machine fields beside the display texts; counter lines appear only
 * when a counter moved, and the active list can be written whole as a snapshot.
 */
#include "monitor/jsonl_renderer.h"

#include <time.h>

#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>

#include "base/list_columns.h"
#include "base/string_table.h"
#include "base/windows_1252.h"
#include "calls/call_record.h"
#include "journal/journal_time.h"
#include "link/who_is_id.h"
#include "platform/udp_socket/udp_socket.h"
#include "shell/ip_address.h"

namespace linnet::monitor {

namespace {

using Json = nlohmann::ordered_json;

// Column order of the two lists: caption first, then the cells.
const char* const kActiveFields[] = {"time",      "extension", "number", "other_party",
                                     "direction", "status",    "length"};
const char* const kMissedFields[] = {"date_time", "extension", "number", "other_party", "wait"};
// These asserts stop the build when a column is added without a field name.
static_assert(std::size(kActiveFields) == kActiveColumnCount);
static_assert(std::size(kMissedFields) == kMissedColumnCount);

void AddKey(Json& json, const CallKey& key) {
  // The key goes out both as its text and as its three parts.
  json["key"] = key.Text();
  json["id_first"] = key.idFirst;
  json["id_second"] = key.idSecond;
  json["id_flag"] = key.idFlag;
}

// Field i takes row.Text(i), so the caption lands in the first name and the cells follow.
template <size_t N>
void AddTexts(Json& json, const RowTexts& row, const char* const (&fields)[N]) {
  for (size_t i = 0; i < N; ++i) json[fields[i]] = Windows1252ToUtf8(row.Text(i));
}

Json ActiveRowJson(const char* event, const std::string& ts, const CallKey& key,
                   const RowTexts& row) {
  Json json;
  json["ts"] = ts;
  json["event"] = event;
  AddKey(json, key);
  AddTexts(json, row, kActiveFields);
  json["image"] = row.image;
  return json;
}

// "contact" only when the number has one.
void AddContact(Json& json, const std::string& contact) {
  // Absent rather than empty when no contact was found.
  if (!contact.empty()) json["contact"] = contact;
}

// The direction column's text as a word scripts can rely on.
const char* DirectionWord(const StateNameTable& names, const std::string& text) {
  // Anything else, even an empty text, counts as out.
  if (text == names.In()) return "in";
  if (text == names.InOut()) return "in_out";
  return "out";
}

// Beside the display texts: the start as UTC and whole seconds.
void AddMachineFields(Json& json, const StateNameTable& names, const CallRecord& record,
                      const std::string& direction, const char* seconds) {
  // The record's start is a local date-time; the line carries it converted to UTC.
  json["start"] = JournalUtcTimeText(JournalUtcFromLocalDateTime(record.startTime));
  // Whole seconds by truncation: 61999 ms gives 61.
  json[seconds] = record.elapsedMs / 1000;
  json["direction_word"] = DirectionWord(names, direction);
}

std::string Dump(const Json& json) {
  // Decoded texts are valid UTF-8; replace rather than throw all the same.
  const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The dump escapes only C0 controls; DEL and C1 (U+007F..U+009F, among
  // them the bytes Windows-1252 leaves undefined) would reach a terminal
  // that shows the log, so they are escaped too. In UTF-8 they are 0x7F and
  // 0xC2 0x80..0x9F, which occur nowhere else (0xC2 only starts a sequence).
  std::string escaped;
  escaped.reserve(text.size());
  // Each byte is copied unless it is 0x7F or a 0xC2 followed by 0x80..0x9F; a 0xC2 at the very end
  // is copied.
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // 0x100 lies outside any byte, so it marks a byte to copy unchanged.
    unsigned code = 0x100;
    if (byte == 0x7F) {
      code = 0x7F;
    } else if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) code = next;
    }
    if (code == 0x100) {
      escaped.push_back(text[i]);
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", code);
    escaped += escape;
    if (code != 0x7F) ++i;
  }
  return escaped;
}

}  // namespace

JsonlRenderer::JsonlRenderer(std::ostream& out, WallClock wallClock, bool reportTicks)
    : out_(out), wallClock_(std::move(wallClock)), reportTicks_(reportTicks) {
  // Loaded once here; DirectionWord compares against these texts for every call line.
  names_.Load();
}

std::string JsonlRenderer::Timestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
  time_t seconds = static_cast<time_t>(ms / 1000);
  long millis = static_cast<long>(ms % 1000);
  // Before 1970 the remainder is negative: -1 ms gives 0 s and -1, corrected to -1 s and 999, so
  // 1969-12-31T23:59:59.999Z.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];  // room for any year the compiler can imagine
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

// A null name means the event writes no line.
const char* JsonlRenderer::EventName(LinkEvent event) {
  switch (event) {
    case LinkEvent::LoginSent:
      return "login_sent";
    case LinkEvent::LoggedIn:
      return "logged_in";
    case LinkEvent::LoggedOut:
      return "logged_out";
    case LinkEvent::ReloginStarted:
      return "relogin";
    case LinkEvent::SystemIdentified:
      return "system_identified";
    case LinkEvent::CallListRequested:
      return "call_list_requested";
    case LinkEvent::Synchronised:
      return "synchronised";
    case LinkEvent::NoAnswer:
      return nullptr;  // the error stream says so; the lines keep their schema
  }
  // Reached only for a value outside the listed enumerators.
  return nullptr;
}

// Flushing each line lets a reader following the stream see every event as it happens.
void JsonlRenderer::WriteLine(const std::string& line) { out_ << line << '\n' << std::flush; }

void JsonlRenderer::OnLinkStateChanged(const LinkStateChanged& event) {
  const char* name = EventName(event.event);
  if (name == nullptr) return;
  Json json;
  json["ts"] = Timestamp(wallClock_());
  json["event"] = name;
  // Only the identification event carries the system's names; every event carries both state
  // flags.
  if (event.event == LinkEvent::SystemIdentified) {
    json["name"] = Windows1252ToUtf8(WhoIsID::Text(event.identity.name));
    json["family"] = event.family;
    json["type"] = Windows1252ToUtf8(WhoIsID::Text(event.identity.type));
    json["caption"] = Windows1252ToUtf8(event.caption);
  }
  json["logged_in"] = event.loggedIn;
  json["synchronised"] = event.synchronised;
  WriteLine(Dump(json));
}

std::string JsonlRenderer::ContactOf(const RowTexts& row, size_t numberColumn) const {
  if (!contactOf_) return {};
  const std::string& number = row.Text(numberColumn);
  // The lookup is never asked about an empty number; without one set, no contact is added.
  return number.empty() ? std::string() : contactOf_(number);
}

void JsonlRenderer::WriteCall(const char* event, const CallRecord& record, const RowTexts& row,
                              const char* reason) {
  Json json = ActiveRowJson(event, Timestamp(wallClock_()), record.key, row);
  // Only removals pass a reason; other call events leave it out.
  if (reason != nullptr) json["reason"] = reason;
  // Text index 0 is the caption, so a column's cell index is shifted by one.
  AddMachineFields(json, names_, record, row.Text(CellOfColumn(kDirectionColumn) + 1),
                   "duration_s");
  AddContact(json, ContactOf(row, kNumberColumn));
  WriteLine(Dump(json));
}

void JsonlRenderer::OnCallShown(const CallShown& event) {
  WriteCall("call_added", event.record, event.row);
}

void JsonlRenderer::OnCallChanged(const CallChanged& event) {
  // Changes from the per-second tick are dropped unless ticks are reported.
  if (event.source == CallChangeSource::Tick && !reportTicks_) return;
  WriteCall("call_changed", event.record, event.row);
}

void JsonlRenderer::OnCallRemoved(const CallRemoved& event) {
  WriteCall("call_removed", event.record, event.row, CallRemovalName(event.reason));
}

void JsonlRenderer::OnMissedCallAdded(const MissedCallAdded& event) {
  Json json;
  json["ts"] = Timestamp(wallClock_());
  json["event"] = "missed_added";
  AddKey(json, event.key);
  AddTexts(json, event.row, kMissedFields);
  // The missed list has no direction column, so the direction comes from the event's view, and the
  // elapsed time is named wait_s.
  AddMachineFields(json, names_, event.record, event.view.direction, "wait_s");
  AddContact(json, ContactOf(event.row, kMissedNumberColumn));
  WriteLine(Dump(json));
}

void JsonlRenderer::WriteStarted(uint32_t address, uint16_t tftpPort, uint16_t eventPort,
                                 uint16_t localPort) {
  Json json;
  json["ts"] = Timestamp(wallClock_());
  json["event"] = "monitor_started";
  json["address"] = IpAddress(address).format();
  json["tftp_port"] = tftpPort;
  json["event_port"] = eventPort;
  json["local_port"] = localPort;
  json["version"] = versionText();
  WriteLine(Dump(json));
}

void JsonlRenderer::WriteStopped() {
  Json json;
  json["ts"] = Timestamp(wallClock_());
  json["event"] = "monitor_stopped";
  WriteLine(Dump(json));
}

void JsonlRenderer::OnTick(const SessionTick&) {
  // Without counters no line is written.
  if (counters_ == nullptr) return;
  const uint64_t strangers = counters_->StrangerDatagrams();
  const uint64_t refused = counters_->RefusedCalls();
  const uint64_t tooLong = counters_->TooLongCallLists();
  // A line goes out only when at least one counter differs from the last values written.
  if (strangers == strangers_ && refused == refused_ && tooLong == tooLong_) return;
  strangers_ = strangers;
  refused_ = refused;
  tooLong_ = tooLong;
  Json json;
  json["ts"] = Timestamp(wallClock_());
  json["event"] = "link_counters";
  json["stranger_datagrams"] = strangers;
  json["refused_calls"] = refused;
  json["too_long_call_lists"] = tooLong;
  WriteLine(Dump(json));
}

// Returned with its newline rather than written, for the caller to emit.
std::string JsonlRenderer::OutputDroppedLine(uint64_t lines) const {
  Json json;
  json["ts"] = Timestamp(wallClock_());
  json["event"] = "output_dropped";
  json["lines"] = lines;
  return Dump(json) + "\n";
}

void JsonlRenderer::WriteActiveCalls(const Session& session) {
  // One timestamp for the whole snapshot, so its lines share a moment.
  const std::string ts = Timestamp(wallClock_());
  const RowList& active = session.ActiveList();
  RowTexts row;
  for (int i = 0; i < active.RowCount(); ++i) {
    const Row handle = active.RowAt(i);
    row.Read(active, handle);
    const CallRecord* record = session.Calls().RecordOfRow(handle);
    // Rows without a record are skipped.
    if (record == nullptr) continue;
    Json json = ActiveRowJson("call", ts, record->key, row);
    AddMachineFields(json, names_, *record, row.Text(CellOfColumn(kDirectionColumn) + 1),
                     "duration_s");
    AddContact(json, ContactOf(row, kNumberColumn));
    WriteLine(Dump(json));
  }
}

}  // namespace linnet::monitor
