#include "base/string_table.h"

#include <array>
#include <cstdio>

#include "base/string_resources.h"

namespace linnet {

namespace {

constexpr int kVersionMajor = 4;
constexpr int kVersionMinor = 0;
constexpr int kVersionBuild = 5;

std::string LookUp(int id) {
  for (int i = 0; i < kStringResourceCount; ++i) {
    if (kStringResources[i].id == id) return kStringResources[i].text;
  }
  return {};
}

}  // namespace

std::optional<std::string> loadResString(int id) {
  if (id < 1 || id > kStringCacheSlots) return std::nullopt;
  // One slot per id; a filled slot is kept for the rest of the run.
  static std::array<std::optional<std::string>, kStringCacheSlots> cache;
  auto& slot = cache[static_cast<size_t>(id - 1)];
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
