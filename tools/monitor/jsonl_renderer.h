#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "calls/state_name_table.h"
#include "session/session.h"

// Writes what the session reports as JSON Lines: one object per change, each
// with a time stamp, texts decoded from Windows-1252 to UTF-8, every line
// flushed as it is written so a pipe reader sees it at once. The schema is in
// the monitor's --help. Subscribed by the program; the stream must outlive it.
namespace linnet::monitor {

class JsonlRenderer : public SessionObserver {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;
  // The contact for a number as the system sent it (Windows-1252 bytes), in
  // UTF-8; empty when unknown.
  using ContactLookup = std::function<std::string(std::string_view number)>;

  // `reportTicks`: also a call_changed for every Length cell a second rewrites.
  JsonlRenderer(std::ostream& out, WallClock wallClock, bool reportTicks = false);

  // SessionObserver
  void OnLinkStateChanged(const LinkStateChanged& event) override;
  void OnCallShown(const CallShown& event) override;
  void OnCallChanged(const CallChanged& event) override;
  void OnCallRemoved(const CallRemoved& event) override;
  void OnMissedCallAdded(const MissedCallAdded& event) override;

  // Once a second, when they changed: {"event":"link_counters",
  // stranger_datagrams, refused_calls, too_long_call_lists}, the session's
  // counts of what it dropped.
  void OnTick(const SessionTick& event) override;

  void SetReportTicks(bool report) { reportTicks_ = report; }
  // Adds "contact" to the call and missed lines whose number it knows.
  void SetContactLookup(ContactLookup lookup) { contactOf_ = std::move(lookup); }
  // The session whose counters OnTick reports (none until set); it must
  // outlive the renderer.
  void WatchCounters(const Session& session) { counters_ = &session; }

  // {"event":"monitor_started", address, ports} and {"event":"monitor_stopped"}.
  void WriteStarted(uint32_t address, uint16_t tftpPort, uint16_t eventPort, uint16_t localPort);
  void WriteStopped();
  // {"event":"output_dropped", "lines"}: the reader missed this many lines
  // (it stopped reading for a while), as a whole line to write.
  std::string OutputDroppedLine(uint64_t lines) const;
  // One {"event":"call", ...} line per row of the active-calls list, in
  // display order (the answer of --once).
  void WriteActiveCalls(const Session& session);

  // False once writing failed (the reader went away).
  bool Ok() const { return static_cast<bool>(out_); }

  // "2024-05-01T12:34:56.789Z".
  static std::string Timestamp(std::chrono::system_clock::time_point time);
  // The "event" names of the link's milestones; null for those not written.
  static const char* EventName(LinkEvent event);

 private:
  void WriteLine(const std::string& line);
  void WriteCall(const char* event, const CallRecord& record, const RowTexts& row,
                 const char* reason = nullptr);
  std::string ContactOf(const RowTexts& row, size_t numberColumn) const;

  std::ostream& out_;
  WallClock wallClock_;
  bool reportTicks_;
  ContactLookup contactOf_;
  StateNameTable names_;
  const Session* counters_ = nullptr;
  uint64_t strangers_ = 0;  // the counts last written
  uint64_t refused_ = 0;
  uint64_t tooLong_ = 0;
};

}  // namespace linnet::monitor
