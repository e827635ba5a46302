#pragma once

#include <optional>
#include <string>

// Cached lookup of the program's string table by id, and the version text.
// Texts are Windows-1252 bytes.
namespace linnet {

inline constexpr int kStringCacheSlots = 2000;
inline constexpr const char* kUndefinedString = "<undef str>";

// Ids of the texts other modules use.
enum StringId : int {
  kStrStealConfirm = 2,
  kStrNoResponse = 3,
  kStrMusic = 4,
  kStrHeld = 5,
  kStrOut = 6,
  kStrIn = 7,
  kStrStateNameBase = 100,  // 100 + state code, 0 to 15
};

// No text for an id outside 1..2000; "<undef str>" for an id the table lacks.
std::optional<std::string> loadResString(int id);

// The language of the table loadResString reads. English unless the desktop
// program chose German for a German user; choosing empties the cache.
enum class StringTableLanguage { English, German };
void SetStringTableLanguage(StringTableLanguage language);
StringTableLanguage GetStringTableLanguage();

// "4.0 (5)".
std::string versionText();

}  // namespace linnet
