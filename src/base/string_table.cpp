/*
 * Resolves string ids to Windows-1252 text. When German is chosen it reads the German UTF-8 table
 * first, and it falls back to the English table when German lacks the id. Results go into a fixed
 * cache indexed by id minus one, which loadResString fills lazily and SetStringTableLanguage
 * empties. A language change must go through that setter, or cached texts of the old language stay
 * in use.
 */
#include "base/string_table.h"

#include <array>
#include <cstdio>

#include "base/string_resources.h"
#include "base/windows_1252.h"

namespace linnet {

namespace {

constexpr int kVersionMajor = 4;
constexpr int kVersionMinor = 0;
constexpr int kVersionBuild = 5;

StringTableLanguage language = StringTableLanguage::English;
// One slot per id; a filled slot is kept until the language changes.
std::array<std::optional<std::string>, kStringCacheSlots> cache;

// This is a linear search in which the first entry with the id wins. A missing id gives an empty
// string, which the caller treats as not found, the same as an empty text.
std::string LookUp(const StringResource* table, int count, int id) {
  for (int i = 0; i < count; ++i) {
    if (table[i].id == id) return table[i].text;
  }
  return {};
}

// UTF-8 as Windows-1252 bytes; the German table holds only letters the code page has.
std::string Utf8ToWindows1252(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the sequence length. For example, 0xC3 0xA4 has length 2 and gives
    // (0x03 << 6) | 0x24 = 0xE4, which Windows1252Byte returns unchanged.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t codePoint = length == 1   ? lead
                         : length == 2 ? lead & 0x1Fu
                         : length == 3 ? lead & 0x0Fu
                                       : lead & 0x07u;
    // The bound on text.size() stops a sequence cut off at the end of the text from reading past
    // it.
    for (int k = 1; k < length && i + static_cast<size_t>(k) < text.size(); ++k) {
      codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    i += static_cast<size_t>(length);
    const int byte = Windows1252Byte(codePoint);
    bytes += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return bytes;
}

std::string LookUp(int id) {
  if (language == StringTableLanguage::German) {
    std::string text = LookUp(kGermanStringResources, kGermanStringResourceCount, id);
    if (!text.empty()) return Utf8ToWindows1252(text);
  }
  return LookUp(kStringResources, kStringResourceCount, id);
}

}  // namespace

void SetStringTableLanguage(StringTableLanguage chosen) {
  language = chosen;
  for (auto& slot : cache) slot.reset();
}

StringTableLanguage GetStringTableLanguage() { return language; }

std::optional<std::string> loadResString(int id) {
  if (id < 1 || id > kStringCacheSlots) return std::nullopt;
  auto& slot = cache[static_cast<size_t>(id - 1)];
  // Each id is looked up once per language. An empty result is cached as well, so a missing id
  // returns kUndefinedString later without another search.
  if (!slot) slot = LookUp(id);
  if (slot->empty()) return std::string(kUndefinedString);
  return *slot;
}

std::string versionText() {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d (%d)", kVersionMajor, kVersionMinor, kVersionBuild);
  return text;
}

}  // namespace linnet
