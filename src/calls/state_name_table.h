#pragma once

#include <array>
#include <cstdint>
#include <string>

// The state names of the sixteen call state codes and the other texts a call
// view shows (Music, Held, Out, In, In/Out). Starts with the built-in texts;
// Load() replaces them from the string table. Owned by the manager.
namespace linnet {

class StateNameTable {
 public:
  static constexpr int kStateCount = 16;

  StateNameTable();

  // Reads ids 100..115 and 4..7 from the string table.
  void Load();

  // The table name of codes 0..15, else the code's decimal text as a signed
  // 32-bit value ("20", "-1").
  std::string StateName(uint32_t code) const;
  // Same, written into `out` (reuses its storage).
  void AssignStateName(uint32_t code, std::string& out) const;

  const std::string& Music() const { return music_; }
  const std::string& Held() const { return held_; }
  const std::string& Out() const { return out_; }
  const std::string& In() const { return in_; }
  const std::string& InOut() const { return inOut_; }  // In + "/" + Out
  const std::string& Park() const { return names_[11]; }

 private:
  std::array<std::string, kStateCount> names_;
  std::string music_, held_, out_, in_, inOut_;
};

}  // namespace linnet
