/*
 * Maps a discovery reply's model text to a family through an ordered prefix table, with one legacy
 * model as a fallback that never replaces a known family, and builds the window caption from the
 * reply's name.
 */
#include "link/system_family.h"

#include <cstring>

namespace linnet {

namespace {

struct Model {
  const char* prefix;
  int family;
};

// Tested in this order; the first prefix that matches decides. The last entry
// only names a family when none is known yet.
const Model kModels[] = {
    {"STARLING PRIME", 1}, {"TORRENT SUITE", 2}, {"TORRENT DEPOT", 3},
    {"CONDUIT HX", 3},     {"QX 101", 2},        {"Compact Unit", 2},
    {"QX 103", 2},         {"QX 106", 3},        {"QX 112", 3},
};
constexpr const char* kLegacyModel = "LEGACYTX";
constexpr int kLegacyFamily = 2;

// ASCII-only upper-casing, so the match ignores case without depending on the locale.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool MatchesPrefix(const char (&type)[kWhoIsFieldSize], const char* prefix) {
  const size_t length = std::strlen(prefix);
  // A prefix longer than the field cannot match, and the check keeps the loop inside type.
  if (length > kWhoIsFieldSize) return false;
  for (size_t i = 0; i < length; ++i) {
    if (UpperAscii(type[i]) != UpperAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace

int ClassifySystemFamily(const char (&type)[kWhoIsFieldSize], int current) {
  for (const Model& model : kModels) {
    if (MatchesPrefix(type, model.prefix)) return model.family;
  }
  // Tried only after the table: with current 3, "LEGACYTX" leaves 3; with current 0, it gives 2.
  if (MatchesPrefix(type, kLegacyModel) && current == kFamilyUnknown) return kLegacyFamily;
  return current;
}

std::string SystemCaption(const std::string& applicationTitle, const WhoIsID& id) {
  return applicationTitle + " [" + WhoIsID::Text(id.name) + "]";
}

}  // namespace linnet
