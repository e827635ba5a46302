/*
 * Stores the main window's geometry as 21 unsigned 16-bit slots and converts them to and from 42
 * little-endian bytes. Each named accessor reaches one fixed slot: 0 to 3 are top, left, height
 * and width, 4 and 6 the two band widths, 5 and 7 their break flags, the active-call column widths
 * start at 8, the missed-call column widths at 15, and slot 20 is the missed panel height. Slot
 * and SetSlot reach any slot by index with a range check.
 */
#include "shell/window_layout.h"

#include <stdexcept>

namespace linnet {

namespace {

constexpr size_t kMenuBandBreakSlot = 5;
constexpr size_t kToolBandBreakSlot = 7;
constexpr size_t kFirstActiveColumnSlot = 8;
constexpr size_t kFirstMissedColumnSlot = 15;

// Keeps the low 16 bits: -1 becomes 65535 and 70000 becomes 4464.
uint16_t Low16(int value) { return static_cast<uint16_t>(static_cast<unsigned>(value) & 0xFFFFu); }

}  // namespace

WindowLayout WindowLayout::Default() {
  static constexpr std::array<uint16_t, kSlotCount> kDefault = {
      10, 10, 380, 600, 100, 1, 100, 1, 60, 110, 110, 110, 40, 80, 50, 170, 110, 110, 110, 50, 120};
  WindowLayout layout;
  // Every call returns a fresh copy of the fixed table.
  layout.slots_ = kDefault;
  return layout;
}

WindowLayout WindowLayout::FromBytes(const Bytes& bytes) {
  WindowLayout layout;
  for (size_t i = 0; i < kSlotCount; ++i) {
    // Slot i is byte 2i (low) and byte 2i+1 (high), so bytes 0x2C, 0x01 give 300.
    layout.slots_[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return layout;
}

WindowLayout::Bytes WindowLayout::GetBytes() const {
  Bytes bytes{};
  for (size_t i = 0; i < kSlotCount; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(slots_[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(slots_[i] >> 8);
  }
  return bytes;
}

// at() throws std::out_of_range for an index of 21 or more; the named accessors use fixed indexes
// and need no check.
uint16_t WindowLayout::Slot(size_t index) const { return slots_.at(index); }
void WindowLayout::SetSlot(size_t index, uint16_t value) { slots_.at(index) = value; }

void WindowLayout::SetTop(int value) { slots_[0] = Low16(value); }
void WindowLayout::SetLeft(int value) { slots_[1] = Low16(value); }
void WindowLayout::SetHeight(int value) { slots_[2] = Low16(value); }
void WindowLayout::SetWidth(int value) { slots_[3] = Low16(value); }
void WindowLayout::SetMenuBandWidth(int value) { slots_[4] = Low16(value); }
void WindowLayout::SetToolBandWidth(int value) { slots_[6] = Low16(value); }
void WindowLayout::SetMissedPanelHeight(int value) { slots_[20] = Low16(value); }

bool WindowLayout::MenuBandBreak() const { return (slots_[kMenuBandBreakSlot] & 0xFF) != 0; }
bool WindowLayout::ToolBandBreak() const { return (slots_[kToolBandBreakSlot] & 0xFF) != 0; }

// The high byte of a break slot is neither written nor read.
void WindowLayout::SetMenuBandBreak(bool value) {
  // Keeps the high byte and stores 0 or 1 in the low byte.
  slots_[kMenuBandBreakSlot] =
      static_cast<uint16_t>((slots_[kMenuBandBreakSlot] & 0xFF00) | (value ? 1 : 0));
}
void WindowLayout::SetToolBandBreak(bool value) {
  slots_[kToolBandBreakSlot] =
      static_cast<uint16_t>((slots_[kToolBandBreakSlot] & 0xFF00) | (value ? 1 : 0));
}

uint16_t WindowLayout::ActiveColumnWidth(size_t column) const {
  // The column is checked against the column count before the slot offset is added, so a bad
  // column throws instead of reaching a neighbouring slot.
  if (column >= kActiveColumns) throw std::out_of_range("active column");
  return slots_[kFirstActiveColumnSlot + column];
}
void WindowLayout::SetActiveColumnWidth(size_t column, int value) {
  if (column >= kActiveColumns) throw std::out_of_range("active column");
  slots_[kFirstActiveColumnSlot + column] = Low16(value);
}
uint16_t WindowLayout::MissedColumnWidth(size_t column) const {
  if (column >= kMissedColumns) throw std::out_of_range("missed column");
  return slots_[kFirstMissedColumnSlot + column];
}
void WindowLayout::SetMissedColumnWidth(size_t column, int value) {
  if (column >= kMissedColumns) throw std::out_of_range("missed column");
  slots_[kFirstMissedColumnSlot + column] = Low16(value);
}

}  // namespace linnet
