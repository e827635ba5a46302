#pragma once

#include <cstddef>

// The four operations the link calls on the call record manager. The real
// receiver is CallRecordMgr; link tests use a recorder.
namespace linnet {

class CallLineSink {
 public:
  virtual ~CallLineSink() = default;

  // Destroy every call record (logout, reload).
  virtual void ClearAll() = 0;
  // Block 1 of a transfer arrived: mark every record stale.
  virtual void BeginFullList() = 0;
  // A transfer that held no identification line ended: destroy stale records.
  virtual void EndFullList() = 0;
  // One "CALL:" line. `line` points at the "C"; `available` counts the bytes
  // from there to the end of the text, which is not NUL-terminated. The line
  // itself ends at the first LF or at the end of the text.
  virtual void HandleCallLine(const char* line, size_t available) = 0;
};

}  // namespace linnet
