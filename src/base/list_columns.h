#pragma once

// The columns of the window's two lists, in the order they are shown. A row's
// caption is column 0 and its cells are the columns after it: cell c is
// column c + 1. The call model writes them, the window lays them out (and
// stores their widths), the monitor prints them.
namespace linnet {

enum ActiveColumn : int {
  kTimeColumn,
  kExtensionColumn,
  kNumberColumn,
  kOtherPartyColumn,
  kDirectionColumn,
  kStatusColumn,
  kLengthColumn,
  kActiveColumnCount
};

enum MissedColumn : int {
  kDateTimeColumn,
  kMissedExtensionColumn,
  kMissedNumberColumn,
  kMissedOtherPartyColumn,
  kWaitColumn,
  kMissedColumnCount
};

// The cell that holds a column other than the caption.
constexpr int CellOfColumn(int column) { return column - 1; }

}  // namespace linnet
