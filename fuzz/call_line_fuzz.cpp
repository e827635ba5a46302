// The CALL line reader and the rendering of records into the active and
// missed lists, through CallRecordMgr and InMemoryRowList. The first byte
// chooses the system family, the RAS option and which extra steps run; the
// rest is the text, handed over as an exact-size buffer without a terminating
// zero: first as one line (the reader stops at the first LF), then every
// later line the way a transfer's scan hands them on.
#include <cstdint>
#include <cstring>

#include "calls/call_record_mgr.h"
#include "calls/in_memory_row_list.h"
#include "fuzz_input.h"
#include "manager_check.h"

using namespace linnet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];
  const int family = options % 5;  // 0 to 3, and 4: a family the tests do not know
  const bool showRas = (options & 0x08) != 0;
  fuzz::ExactBytes text(data + 1, size - 1);

  InMemoryRowList active;
  InMemoryRowList missed;
  CallRecordMgr mgr(active, missed,
                    CallContext{[family] { return family; }, [showRas] { return showRas; },
                                [] { return 45000.75; }});

  const bool fullList = (options & 0x10) != 0;
  if (fullList) mgr.BeginFullList();
  size_t at = 0;
  while (at <= text.Size()) {
    mgr.HandleCallLine(text.Text() + at, text.Size() - at);
    fuzz::CheckManager(mgr, active, missed);
    if (options & 0x20) mgr.TickSecond();
    const void* lineFeed =
        text.Size() > at ? std::memchr(text.Text() + at, '\n', text.Size() - at) : nullptr;
    if (lineFeed == nullptr) break;
    at = static_cast<size_t>(static_cast<const char*>(lineFeed) - text.Text()) + 1;
  }
  if (fullList) mgr.EndFullList();
  fuzz::CheckManager(mgr, active, missed);

  if (options & 0x40) {
    for (int column = 0; column < CallRecordMgr::kActiveColumns; ++column) {
      mgr.ListView1ColumnClick(column);
    }
    for (int column = 0; column < CallRecordMgr::kMissedColumns; ++column) {
      mgr.ListView2ColumnClick(column);
    }
    fuzz::CheckManager(mgr, active, missed);
  }
  // Every row text is read once more: a cell built from bytes outside the
  // line would have been caught when it was copied.
  size_t total = 0;
  for (int i = 0; i < active.RowCount(); ++i) {
    for (const std::string& cell : active.TextsAt(i)) total += cell.size();
  }
  volatile size_t sink = total;
  (void)sink;
  if (options & 0x80) mgr.ClearAll();
  fuzz::CheckManager(mgr, active, missed);
  return 0;
}
