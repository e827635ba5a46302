#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The in-memory form of one hive and its REGEDIT4 text. Used only by Registry.
namespace linnet {

// Bounds of a hive, far above what settings need, so that a damaged or hostile
// file cannot take the program's memory or time: a hive beyond them is refused
// as damaged.
inline constexpr size_t kMaxHiveFileSize = 16 * 1024 * 1024;  // bytes of REGEDIT4 text
inline constexpr size_t kMaxHiveKeyPath = 255;                // bytes of a path below the hive
inline constexpr size_t kMaxHiveKeys = 65536;
inline constexpr size_t kMaxHiveValues = 262144;

struct HiveValue {
  std::string name;  // as first written
  uint32_t type = 0;
  std::vector<uint8_t> data;  // a string without its terminating NUL
};

// One key's values in the order they were first written, found by their folded
// name through an index, so reading a key of many values stays linear.
class HiveKey {
 public:
  std::string path;  // below the hive, segments joined by "\", as first created; "" is the root

  const std::vector<HiveValue>& Values() const { return values_; }
  HiveValue* FindValue(std::string_view name);
  const HiveValue* FindValue(std::string_view name) const;
  // Replaces the data of the value of that name (keeping its first spelling), or
  // appends a new value; true when it appended.
  bool SetValue(std::string name, uint32_t type, std::vector<uint8_t> data);

 private:
  std::vector<HiveValue> values_;
  std::unordered_map<std::string, size_t> index_;  // folded name -> position in values_
};

// Keys by their lower-cased path; the root key "" always exists, and every key's
// parents exist too.
struct Hive {
  std::map<std::string, HiveKey> keys;

  Hive();
  HiveKey* FindKey(std::string_view path);
  const HiveKey* FindKey(std::string_view path) const;
  // Creates the key and its missing parents; returns it.
  HiveKey& CreateKey(std::string_view path);
  // Removes the key and everything below it; false when missing or the root.
  bool RemoveKey(std::string_view path);
};

// "a\\B\\\\c\\" -> "a\\B\\c": drops empty segments, so a leading backslash means nothing.
std::string NormalizeKeyPath(std::string_view path);
// ASCII lower case, for comparing names.
std::string FoldCase(std::string_view text);

// Parses REGEDIT4 text of the hive named hiveName, in time linear in its length.
// On damage (or a hive beyond the bounds above) returns false and sets errorLine
// (1-based) and error.
bool ParseRegeditText(std::string_view text, std::string_view hiveName, Hive& hive, int& errorLine,
                      std::string& error);

std::string FormatRegeditText(const Hive& hive, std::string_view hiveName);

}  // namespace linnet
