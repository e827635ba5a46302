/*
 * Names the reasons for removal and copies a list row into RowTexts as the caption followed by the
 * cells. Index 0 holds the caption and index i holds cell i - 1.
 */
#include "calls/call_events.h"

namespace linnet {

const char* CallRemovalName(CallRemoval reason) {
  switch (reason) {
    case CallRemoval::Deleted:
      return "deleted";
    case CallRemoval::Swept:
      return "swept";
    case CallRemoval::Cleared:
      return "cleared";
  }
  // This is reached only for a value outside the enum.
  return "cleared";
}

const std::string& RowTexts::Text(size_t index) const {
  static const std::string kEmpty;
  return index < texts.size() ? texts[index] : kEmpty;
}

void RowTexts::Read(const RowList& list, Row row) {
  const size_t count = static_cast<size_t>(list.CellCount(row)) + 1;
  texts.resize(count);
  texts[0] = list.Caption(row);
  for (size_t i = 1; i < count; ++i) texts[i] = list.Cell(row, static_cast<int>(i - 1));
  image = list.ImageIndex(row);
}

}  // namespace linnet
