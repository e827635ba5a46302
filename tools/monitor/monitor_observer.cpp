/*
 * Copies a row into plain data: the caption as texts[0], then each cell, the image index, and the
 * key of the CallRecord the row's item data points to. Text returns a shared empty string for
 * indices past the end.
 */
#include "monitor/monitor_observer.h"

#include "calls/call_record.h"

namespace linnet::monitor {

const std::string& RowSnapshot::Text(size_t index) const {
  static const std::string kEmpty;
  return index < texts.size() ? texts[index] : kEmpty;
}

RowSnapshot SnapshotOf(const RowList& list, Row row) {
  RowSnapshot snapshot;
  snapshot.texts.push_back(list.Caption(row));
  const int cells = list.CellCount(row);
  for (int i = 0; i < cells; ++i) snapshot.texts.push_back(list.Cell(row, i));
  snapshot.image = list.ImageIndex(row);
  // Rows with no item data keep hasKey false and the key default.
  if (const void* data = list.ItemData(row)) {
    snapshot.key = static_cast<const CallRecord*>(data)->key;
    snapshot.hasKey = true;
  }
  return snapshot;
}

}  // namespace linnet::monitor
