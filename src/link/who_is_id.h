#pragma once

#include <cstddef>
#include <string>

// One parsed identification reply line: seven texts of 32 characters. A value
// of the full 32 characters has no NUL inside its field, so read fields with
// WhoIsID::Text (at most 32 characters). The byte after `name` is always zero.
// Built by the link's transfer scan as a temporary; the link keeps a copy of
// the last one for observers.
namespace linnet {

inline constexpr size_t kWhoIsFieldSize = 32;

struct WhoIsID {
  char mac[kWhoIsFieldSize];
  char ipa[kWhoIsFieldSize];
  char type[kWhoIsFieldSize];
  char class_[kWhoIsFieldSize];  // the "class" value ("class" is a keyword here)
  char icon[kWhoIsFieldSize];
  char ver[kWhoIsFieldSize];
  char name[kWhoIsFieldSize];
  char end = 0;  // keeps `name` terminated for readers that stop at a NUL

  WhoIsID() { Clear(); }
  void Clear();

  // A field's text: up to its first NUL, at most 32 characters.
  static std::string Text(const char (&field)[kWhoIsFieldSize]);
};

// Parses one reply line into `id` (cleared first). `line` points at the
// line's first character; `length` counts the bytes from there to the end of
// the text, which need not be NUL-terminated. Never reads past `length`.
void ParseWhoIsLine(WhoIsID& id, const char* line, size_t length);

}  // namespace linnet
