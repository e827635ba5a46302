/*
 * Parses an identification reply line made of key="value" pairs into the seven fixed fields of a
 * WhoIsID. ParseWhoIsLine clears the record, skips one blank, and matches the next key against
 * kKeys without regard to ASCII case. It then copies the value up to its closing quote into the
 * field that the key's member pointer names. It stops at CR LF, at a NUL, at the end of `length`,
 * or at the first text that starts no known key.
 */
#include "link/who_is_id.h"

#include <cstring>

namespace linnet {

namespace {

struct Key {
  const char* text;  // includes the equals sign and the opening quote
  size_t length;
  // A pointer to the WhoIsID member array, so one copy loop serves all seven keys.
  char (WhoIsID::*field)[kWhoIsFieldSize];
};

// Tested in this order.
const Key kKeys[] = {
    {"mac=\"", 5, &WhoIsID::mac},   {"ipa=\"", 5, &WhoIsID::ipa},
    {"type=\"", 6, &WhoIsID::type}, {"class=\"", 7, &WhoIsID::class_},
    {"icon=\"", 6, &WhoIsID::icon}, {"ver=\"", 5, &WhoIsID::ver},
    {"name=\"", 6, &WhoIsID::name},
};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const char* text, size_t available, const char* key, size_t keyLength) {
  if (available < keyLength) return false;
  for (size_t i = 0; i < keyLength; ++i) {
    if (LowerAscii(text[i]) != LowerAscii(key[i])) return false;
  }
  return true;
}

}  // namespace

void WhoIsID::Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

std::string WhoIsID::Text(const char (&field)[kWhoIsFieldSize]) {
  return std::string(field, strnlen(field, kWhoIsFieldSize));
}

void ParseWhoIsLine(WhoIsID& id, const char* line, size_t length) {
  id.Clear();
  if (line == nullptr || length == 0 || line[0] == '\0') return;

  size_t at = 0;
  for (;;) {
    // CR LF ends the line; the pair is tested only when both bytes lie within `length`.
    if (at + 1 < length && line[at] == '\r' && line[at + 1] == '\n') return;
    if (at < length && line[at] == ' ') ++at;  // one blank only
    if (at >= length || line[at] == '\0') return;

    const Key* found = nullptr;
    for (const Key& key : kKeys) {
      if (StartsWithNoCase(line + at, length - at, key.text, key.length)) {
        found = &key;
        break;
      }
    }
    if (found == nullptr) return;

    at += found->length;
    char* field = id.*(found->field);
    size_t copied = 0;
    // At most 32 bytes are copied, so a value of full length leaves its field without a NUL, which
    // is why Text reads with strnlen.
    while (copied < kWhoIsFieldSize && at < length && line[at] != '"' && line[at] != '\0') {
      field[copied++] = line[at++];
    }
    // The value ended with the text: nothing follows to parse.
    if (at >= length || line[at] == '\0') return;
    ++at;  // the closing quote, or the character after the 32nd
  }
}

}  // namespace linnet
