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
  static WindowLayout fromBytes(const Bytes& bytes);

  Bytes bytes() const;

  uint16_t slot(size_t index) const;
  void setSlot(size_t index, uint16_t value);

  // Setters keep the low 16 bits, so a negative position reads back as 32768 or more.
  uint16_t top() const { return slots_[0]; }
  uint16_t left() const { return slots_[1]; }
  uint16_t height() const { return slots_[2]; }
  uint16_t width() const { return slots_[3]; }
  void setTop(int value);
  void setLeft(int value);
  void setHeight(int value);
  void setWidth(int value);

  uint16_t menuBandWidth() const { return slots_[4]; }
  void setMenuBandWidth(int value);
  // Only the low byte of a break slot is read or written.
  bool menuBandBreak() const;
  void setMenuBandBreak(bool value);
  uint16_t toolBandWidth() const { return slots_[6]; }
  void setToolBandWidth(int value);
  bool toolBandBreak() const;
  void setToolBandBreak(bool value);

  uint16_t activeColumnWidth(size_t column) const;  // column 0..6
  void setActiveColumnWidth(size_t column, int value);
  uint16_t missedColumnWidth(size_t column) const;  // column 0..4
  void setMissedColumnWidth(size_t column, int value);

  uint16_t missedPanelHeight() const { return slots_[20]; }
  void setMissedPanelHeight(int value);

  bool operator==(const WindowLayout&) const = default;

 private:
  std::array<uint16_t, kSlotCount> slots_{};
};

}  // namespace linnet
