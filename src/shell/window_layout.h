#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/list_columns.h"

// The main window's stored geometry: 21 unsigned 16-bit slots kept as 42
// little-endian bytes (the "rdata" value). Held in AppSettings.
namespace linnet {

class WindowLayout {
 public:
  static constexpr size_t kSlotCount = 21;
  static constexpr size_t kByteSize = 42;
  static constexpr size_t kActiveColumns = kActiveColumnCount;
  static constexpr size_t kMissedColumns = kMissedColumnCount;
  using Bytes = std::array<uint8_t, kByteSize>;

  // 10, 10, 380, 600, 100, 1, 100, 1, 60, 110, 110, 110, 40, 80, 50, 170, 110, 110, 110,
  // 50, 120.
  static WindowLayout Default();
  static WindowLayout FromBytes(const Bytes& bytes);

  Bytes GetBytes() const;

  uint16_t Slot(size_t index) const;
  void SetSlot(size_t index, uint16_t value);

  // Setters keep the low 16 bits, so a negative position reads back as 32768 or more.
  uint16_t Top() const { return slots_[0]; }
  uint16_t Left() const { return slots_[1]; }
  uint16_t Height() const { return slots_[2]; }
  uint16_t Width() const { return slots_[3]; }
  void SetTop(int value);
  void SetLeft(int value);
  void SetHeight(int value);
  void SetWidth(int value);

  uint16_t MenuBandWidth() const { return slots_[4]; }
  void SetMenuBandWidth(int value);
  // Only the low byte of a break slot is read or written.
  bool MenuBandBreak() const;
  void SetMenuBandBreak(bool value);
  uint16_t ToolBandWidth() const { return slots_[6]; }
  void SetToolBandWidth(int value);
  bool ToolBandBreak() const;
  void SetToolBandBreak(bool value);

  uint16_t ActiveColumnWidth(size_t column) const;  // column 0..6
  void SetActiveColumnWidth(size_t column, int value);
  uint16_t MissedColumnWidth(size_t column) const;  // column 0..4
  void SetMissedColumnWidth(size_t column, int value);

  uint16_t MissedPanelHeight() const { return slots_[20]; }
  void SetMissedPanelHeight(int value);

  bool operator==(const WindowLayout&) const = default;

 private:
  std::array<uint16_t, kSlotCount> slots_{};
};

}  // namespace linnet
