#pragma once

#include <string>
#include <vector>

#include "calls/call_key.h"
#include "calls/row_list.h"
#include "link/link_host.h"
#include "link/who_is_id.h"

// What the headless monitor reports as it runs: session milestones and the
// rows of the two call lists as they are added, changed and removed. Texts are
// the lists' own Windows-1252 bytes; renderers decode them. Implemented by the
// renderers; the session calls it on its one thread.
namespace linnet::monitor {

enum class RowChange { Added, Changed, Removed };

// Why an active row went: its call's "Deleted" line, the sweep at the end of
// a full call list, or a clear (logout, re-login).
enum class RemovalReason { Deleted, Swept, Cleared };

// One row as the list holds it.
struct RowSnapshot {
  CallKey key;  // the row's call (for a missed row: the call that was missed)
  bool hasKey = false;
  std::vector<std::string> texts;  // the caption, then the cells in column order
  int image = -1;

  // The caption (index 0) or a cell (index >= 1); "" beyond the end.
  const std::string& Text(size_t index) const;
};

// The row's texts and image; the key from the row's item data when it holds
// a call record (rows of the active-calls list do).
RowSnapshot SnapshotOf(const RowList& list, Row row);

// The session's state at a milestone.
struct ConnectionEvent {
  LinkEvent event;
  std::string caption;  // the window caption: title, and " [name]" once identified
  int family = 0;       // 0 until identified
  WhoIsID identity;     // the last identification reply
  bool loggedIn = false;
  bool synchronised = false;
};

class MonitorObserver {
 public:
  virtual ~MonitorObserver() = default;
  virtual void OnConnection(const ConnectionEvent&) {}
  virtual void OnActiveRow(RowChange, const RowSnapshot&, RemovalReason) {}
  virtual void OnMissedRow(const RowSnapshot&) {}
  // A second passed and the Length cells were rewritten.
  virtual void OnTick() {}
};

}  // namespace linnet::monitor
