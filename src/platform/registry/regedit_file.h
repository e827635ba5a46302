#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The in-memory form of one hive and its REGEDIT4 text. Used only by Registry.
namespace linnet {

struct HiveValue {
  std::string name;  // as first written
  uint32_t type = 0;
  std::vector<uint8_t> data;  // a string without its terminating NUL
};

struct HiveKey {
  std::string path;  // below the hive, segments joined by "\", as first created; "" is the root
  std::vector<HiveValue> values;

  HiveValue* findValue(std::string_view name);
  const HiveValue* findValue(std::string_view name) const;
};

// Keys by their lower-cased path; the root key "" always exists, and every key's
// parents exist too.
struct Hive {
  std::map<std::string, HiveKey> keys;

  Hive();
  HiveKey* findKey(std::string_view path);
  // Creates the key and its missing parents; returns it.
  HiveKey& createKey(std::string_view path);
  // Removes the key and everything below it; false when missing or the root.
  bool removeKey(std::string_view path);
};

// "a\\B\\\\c\\" -> "a\\B\\c": drops empty segments, so a leading backslash means nothing.
std::string normalizeKeyPath(std::string_view path);
// ASCII lower case, for comparing names.
std::string foldCase(std::string_view text);

// Parses REGEDIT4 text of the hive named hiveName. On damage returns false and sets
// errorLine (1-based) and error.
bool parseRegeditText(std::string_view text, std::string_view hiveName, Hive& hive, int& errorLine,
                      std::string& error);

std::string formatRegeditText(const Hive& hive, std::string_view hiveName);

}  // namespace linnet
