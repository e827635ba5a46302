#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "calls/row_list.h"
#include "monitor/monitor_observer.h"

// Writes what the monitor sees as JSON Lines: one object per change, each
// with a time stamp, texts decoded from Windows-1252 to UTF-8, every line
// flushed as it is written so a pipe reader sees it at once. The schema is in
// the monitor's --help. Owned by the program; the stream must outlive it.
namespace linnet::monitor {

class JsonlRenderer : public MonitorObserver {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;

  JsonlRenderer(std::ostream& out, WallClock wallClock);

  void OnConnection(const ConnectionEvent& event) override;
  void OnActiveRow(RowChange change, const RowSnapshot& row, RemovalReason reason) override;
  void OnMissedRow(const RowSnapshot& row) override;

  // {"event":"monitor_started", address, ports} and {"event":"monitor_stopped"}.
  void WriteStarted(uint32_t address, uint16_t tftpPort, uint16_t eventPort, uint16_t localPort);
  void WriteStopped();
  // One {"event":"call", ...} line per row of the active-calls list, in
  // display order (the answer of --once).
  void WriteActiveCalls(const RowList& active);

  // False once writing failed (the reader went away).
  bool ok() const { return static_cast<bool>(out_); }

  // "2024-05-01T12:34:56.789Z".
  static std::string Timestamp(std::chrono::system_clock::time_point time);
  // The "event" names of the link's milestones.
  static const char* EventName(LinkEvent event);

 private:
  void WriteLine(const std::string& line);

  std::ostream& out_;
  WallClock wallClock_;
};

}  // namespace linnet::monitor
