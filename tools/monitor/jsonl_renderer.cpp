#include "monitor/jsonl_renderer.h"

#include <time.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "link/who_is_id.h"
#include "platform/udp_socket/udp_socket.h"
#include "shell/string_table.h"
#include "shell/windows_1252.h"

namespace linnet::monitor {

namespace {

using Json = nlohmann::ordered_json;

// Column order of the two lists: caption first, then the cells.
const char* const kActiveFields[] = {"time",      "extension", "number", "other_party",
                                     "direction", "status",    "length"};
const char* const kMissedFields[] = {"date_time", "extension", "number", "other_party", "wait"};

const char* ChangeName(RowChange change) {
  switch (change) {
    case RowChange::Added:
      return "call_added";
    case RowChange::Changed:
      return "call_changed";
    case RowChange::Removed:
      return "call_removed";
  }
  return "call_changed";
}

const char* ReasonName(RemovalReason reason) {
  switch (reason) {
    case RemovalReason::Deleted:
      return "deleted";
    case RemovalReason::Swept:
      return "swept";
    case RemovalReason::Cleared:
      return "cleared";
  }
  return "cleared";
}

void AddKey(Json& json, const RowSnapshot& row) {
  if (!row.hasKey) return;
  json["key"] = row.key.Text();
  json["id_first"] = row.key.idFirst;
  json["id_second"] = row.key.idSecond;
  json["id_flag"] = row.key.idFlag;
}

template <size_t N>
void AddTexts(Json& json, const RowSnapshot& row, const char* const (&fields)[N]) {
  for (size_t i = 0; i < N; ++i) json[fields[i]] = Windows1252ToUtf8(row.Text(i));
}

Json ActiveRowJson(const char* event, const std::string& ts, const RowSnapshot& row) {
  Json json;
  json["ts"] = ts;
  json["event"] = event;
  AddKey(json, row);
  AddTexts(json, row, kActiveFields);
  json["image"] = row.image;
  return json;
}

std::string Dump(const Json& json) {
  // Decoded texts are valid UTF-8; replace rather than throw all the same.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

JsonlRenderer::JsonlRenderer(std::ostream& out, WallClock wallClock)
    : out_(out), wallClock_(std::move(wallClock)) {}

std::string JsonlRenderer::Timestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
  time_t seconds = static_cast<time_t>(ms / 1000);
  long millis = static_cast<long>(ms % 1000);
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
  }
  return "link_event";
}

void JsonlRenderer::WriteLine(const std::string& line) { out_ << line << '\n' << std::flush; }

void JsonlRenderer::OnConnection(const ConnectionEvent& event) {
  Json json;
  json["ts"] = Timestamp(wallClock_());
  json["event"] = EventName(event.event);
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

void JsonlRenderer::OnActiveRow(RowChange change, const RowSnapshot& row, RemovalReason reason) {
  Json json = ActiveRowJson(ChangeName(change), Timestamp(wallClock_()), row);
  if (change == RowChange::Removed) json["reason"] = ReasonName(reason);
  WriteLine(Dump(json));
}

void JsonlRenderer::OnMissedRow(const RowSnapshot& row) {
  Json json;
  json["ts"] = Timestamp(wallClock_());
  json["event"] = "missed_added";
  AddKey(json, row);
  AddTexts(json, row, kMissedFields);
  WriteLine(Dump(json));
}

void JsonlRenderer::WriteStarted(uint32_t address, uint16_t tftpPort, uint16_t eventPort,
                                 uint16_t localPort) {
  Json json;
  json["ts"] = Timestamp(wallClock_());
  json["event"] = "monitor_started";
  json["address"] = formatIPv4(address);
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

void JsonlRenderer::WriteActiveCalls(const RowList& active) {
  const std::string ts = Timestamp(wallClock_());
  for (int i = 0; i < active.RowCount(); ++i) {
    WriteLine(Dump(ActiveRowJson("call", ts, SnapshotOf(active, active.RowAt(i)))));
  }
}

}  // namespace linnet::monitor
