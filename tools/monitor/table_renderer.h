#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "calls/row_list.h"
#include "session/session.h"

// The live terminal view: a header with the window's caption, the system's
// address and the connection state, then the active calls and the missed
// calls with the window's columns, and a footer once the session has
// dropped something (strangers' datagrams, calls over the limit, a call
// list too long to read). Any change marks it dirty; it redraws
// from the lists (cursor home, lines, clear the rest) at most every 250 ms.
// Texts are decoded from Windows-1252, and control characters are shown as
// U+FFFD so a system's text can never steer the terminal. Subscribed by the
// program; the stream and the session must outlive it.
namespace linnet::monitor {

struct TerminalSize {
  int columns = 0;  // 0: unknown, no limit
  int rows = 0;
};

// What one drawing shows.
struct TableContent {
  std::string caption;  // Windows-1252
  std::string address;
  std::string state;
  const RowList* active = nullptr;
  const RowList* missed = nullptr;
  // What the session dropped; a footer line names those that are not 0.
  uint64_t strangerDatagrams = 0;
  uint64_t refusedCalls = 0;
  uint64_t tooLongCallLists = 0;
};

// The footer: "Dropped: ..." for the counters that are not 0; empty when all are.
std::string DroppedText(const TableContent& content);

// The view as text lines ending in "\n", cut to `size` when it is known (the
// newest missed calls and the first active calls are kept).
std::string RenderTable(const TableContent& content, TerminalSize size);

// "logged out", "logged in, waiting for the call list" or "logged in, synchronised".
std::string ConnectionStateText(const Session& session);

// The session's header and lists; `address` is the system the monitor watches.
TableContent ContentOf(const Session& session, uint32_t address);

// One column text for the terminal: decoded, control characters replaced.
std::string TerminalText(const std::string& bytes);

class TableRenderer : public SessionObserver {
 public:
  static constexpr uint32_t kRedrawInterval = 250;

  TableRenderer(std::ostream& out, const Session& session, uint32_t address,
                std::function<TerminalSize()> terminalSize);

  // Any event may change what the table shows.
  void OnLinkStateChanged(const LinkStateChanged&) override { dirty_ = true; }
  void OnCallShown(const CallShown&) override { dirty_ = true; }
  void OnCallChanged(const CallChanged&) override { dirty_ = true; }
  void OnCallRemoved(const CallRemoved&) override { dirty_ = true; }
  void OnMissedCallAdded(const MissedCallAdded&) override { dirty_ = true; }
  void OnMissedCallsCleared(const MissedCallsCleared&) override { dirty_ = true; }
  void OnTick(const SessionTick&) override { dirty_ = true; }

  // Redraws when dirty and the last drawing is old enough; says how long the
  // loop may wait before calling again (nothing when there is nothing to do).
  std::optional<uint32_t> Idle(uint32_t now);
  // Redraws now.
  void Draw();
  // Leaves the terminal below the last drawing.
  void Finish();

  bool Dirty() const { return dirty_; }
  uint64_t Draws() const { return draws_; }

 private:
  std::ostream& out_;
  const Session& session_;
  uint32_t address_;
  std::function<TerminalSize()> terminalSize_;
  bool dirty_ = true;
  bool drawnOnce_ = false;
  uint32_t lastDraw_ = 0;
  uint64_t draws_ = 0;
};

}  // namespace linnet::monitor
