#pragma once

#include <cstdint>
#include <string>

#include "calls/call_key.h"
#include "calls/call_line_reader.h"
#include "calls/call_text.h"
#include "calls/call_view.h"
#include "calls/row_list.h"

// One call as the telephone system reports it, read from its CALL lines.
// Owned by CallRecordMgr; the record in turn owns its row in the active-calls
// list and destroys it with itself.
namespace linnet {

class CallRecordMgr;
class StateNameTable;

enum class CallEnd { A, B };

// The views of one rendering pass, in the order Out, In, In/Out.
// Reused from line to line so that rendering allocates nothing once warm.
struct CallViewSet {
  CallView views[3];
  int count = 0;
  std::string status;   // working storage: the In status
  std::string inLabel;  // working storage: the In label
};

class CallRecord {
 public:
  CallRecord(const CallKey& key, double now);
  ~CallRecord();  // destroys the row, if any
  CallRecord(const CallRecord&) = delete;
  CallRecord& operator=(const CallRecord&) = delete;

  // Reads the key from a line that starts with "CALL:"; leaves the reader
  // where Parse continues.
  static CallKey ParseKey(CallLineReader& reader);

  // Reads the rest of the line into the record, or sets `deleted`. Nothing is
  // validated; a line that ends early leaves zero numbers and empty texts in
  // the fields it no longer reaches (the optional Time and A state keep theirs).
  void Parse(CallLineReader& reader);

  // Clears `stale`, computes the views to show and hands each to the
  // presenter's ShowRow, in the order Out, In, In/Out.
  void Render(CallRecordMgr& presenter);

  // The view computation behind Render: clears `stale`, may set `parked`,
  // fills `out` with the views to show.
  void ComputeViews(int family, bool showRasCalls, const StateNameTable& names, CallViewSet& out);

  bool IsRas(CallEnd end, int family) const;
  bool IsLocal(CallEnd end, int family) const;

  // The texts of the lists' state, Length/Wait, Time and Date/Time columns.
  static std::string StateName(const StateNameTable& names, uint32_t code);
  static std::string LengthText(uint32_t milliseconds);
  std::string TimeText() const;      // startTime as "h:nn"
  std::string DateTimeText() const;  // startTime as "ddddd - hh:nn"

  // The record's row in the active-calls list; set once by the manager.
  Row GetRow() const { return row; }
  void AttachRow(RowList& list, Row newRow);

  CallKey key;
  uint32_t stateB = 0;
  uint32_t holdCode = 0;
  uint32_t extraNumber = 0;
  uint32_t musicOn = 0;
  CallText aName;
  int32_t aKind = 0;
  uint32_t aRef = 0;
  CallText bName;
  CallText bTarget;
  int32_t bKind = 0;
  uint32_t bRef = 0;
  CallText calledNumber;
  CallText calledName;
  CallText callingNumber;
  CallText callingName;
  uint8_t inFlag = 0;
  uint32_t elapsedMs = 0;
  uint32_t stateA = 0;
  bool everConnected = false;
  bool parked = false;
  bool deleted = false;
  bool stale = false;
  double startTime = 0;

 private:
  Row row = nullptr;
  RowList* rowList_ = nullptr;
};

}  // namespace linnet
