/*
 * Holds the sixteen state names and the Music, Held, Out and In texts. They start from built-in
 * texts, and Load can overwrite them from the string table one id at a time. Codes outside the
 * table are rendered as numbers.
 */
#include "calls/state_name_table.h"

#include <cstdio>
#include <optional>

#include "base/string_table.h"

namespace linnet {

namespace {

// Indexed by state code 0..15.
constexpr const char* kBuiltInNames[StateNameTable::kStateCount] = {
    "Idle", "Ring", "Conn", "Disc", "Susp", "Susp", "Resu", "Dial",
    "Dial", "Dial", "Queu", "Park", "Held", "Dial", "??14", "??15"};

// A missing string leaves the current text in place.
void LoadInto(int id, std::string& text) {
  std::optional<std::string> loaded = loadResString(id);
  if (loaded) text = *loaded;
}

}  // namespace

StateNameTable::StateNameTable() : music_("Music"), held_("Held"), out_("Out"), in_("In") {
  for (int code = 0; code < kStateCount; ++code) names_[code] = kBuiltInNames[code];
  inOut_ = in_ + "/" + out_;
}

void StateNameTable::Load() {
  for (int code = 0; code < kStateCount; ++code) LoadInto(kStrStateNameBase + code, names_[code]);
  LoadInto(kStrMusic, music_);
  LoadInto(kStrHeld, held_);
  LoadInto(kStrOut, out_);
  LoadInto(kStrIn, in_);
  // Rebuilt because In or Out may just have changed.
  inOut_ = in_ + "/" + out_;
}

std::string StateNameTable::StateName(uint32_t code) const {
  std::string text;
  AssignStateName(code, text);
  return text;
}

void StateNameTable::AssignStateName(uint32_t code, std::string& out) const {
  if (code < static_cast<uint32_t>(kStateCount)) {
    out = names_[code];
    return;
  }
  char text[16];
  // Cast to signed, so 4294967295 prints "-1".
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(code));
  out = text;
}

}  // namespace linnet
