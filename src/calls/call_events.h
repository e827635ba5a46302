#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "calls/call_key.h"
#include "calls/call_view.h"
#include "calls/row_list.h"

// What the call model reports as it changes the two lists: a call's row
// appeared, was written again or went (and why), a missed call was added.
// Events are delivered synchronously, so they carry references into the
// manager: read them inside the handler, copy what must outlive it. The
// manager builds them only while an observer is attached.
namespace linnet {

class CallRecord;

// A row as the list holds it: the caption, then the cells in column order,
// and the image index (-1 when none was set).
struct RowTexts {
  std::vector<std::string> texts;
  int image = -1;

  // The caption (index 0) or a cell (index >= 1); "" beyond the end.
  const std::string& Text(size_t index) const;
  // Reads `row` of `list` into this (reusing its storage).
  void Read(const RowList& list, Row row);
};

// Bits of CallChanged::changed: which texts of the row differ from before
// the change (bit i for RowTexts::texts[i]) and whether the image did.
inline constexpr unsigned kCaptionBit = 1u << 0;
inline constexpr unsigned CellBit(int cell) { return 1u << (1 + cell); }
inline constexpr unsigned kImageBit = 1u << 7;

// Why a call's row left the active-calls list.
enum class CallRemoval {
  Deleted,  // the system reported the call deleted
  Swept,    // a full call list no longer held it
  Cleared,  // the list was emptied: a logout (also before a re-login) or a reload
};

// "deleted", "swept" or "cleared".
const char* CallRemovalName(CallRemoval reason);

// What rewrote a row: a CALL line, or the one-second tick (only Length moves).
enum class CallChangeSource { Line, Tick };

// A call's row appeared in the active-calls list (its first shown view).
struct CallShown {
  const CallRecord& record;  // every field of the call
  CallKey key;
  const CallView& view;  // the view the row shows
  const RowTexts& row;   // Time caption, the six cells, the state image
  double time;           // local date-time of the lists, days since 1899-12-30
};

// A call's row was written again.
struct CallChanged {
  const CallRecord& record;
  CallKey key;
  const CallView* view;  // the view written by a line; null for a tick
  const RowTexts& row;   // as the row holds it now
  unsigned changed;      // kCaptionBit, CellBit(c), kImageBit of what differs
  CallChangeSource source;
  double time;
};

// A call's row is about to leave the active-calls list with its record.
struct CallRemoved {
  const CallRecord& record;
  CallKey key;
  const RowTexts& row;  // as the row held it last
  CallRemoval reason;
  double time;
};

// An incoming call that was never answered ended: one missed-calls row per
// In or In/Out view it showed.
struct MissedCallAdded {
  const CallRecord& record;  // the call that was missed (about to go)
  CallKey key;
  const CallView& view;
  const RowTexts& row;  // the missed row: Date/Time caption, four cells
  double time;
  Row missedRow;  // the row in the missed-calls list
};

// Receives the call model's events. A call that never showed a row (every
// view filtered out) is never reported, so every shown call is removed
// exactly once.
class CallObserver {
 public:
  virtual ~CallObserver() = default;
  virtual void OnCallShown(const CallShown&) {}
  virtual void OnCallChanged(const CallChanged&) {}
  virtual void OnCallRemoved(const CallRemoved&) {}
  virtual void OnMissedCallAdded(const MissedCallAdded&) {}
};

}  // namespace linnet
