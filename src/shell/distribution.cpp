#include "shell/distribution.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace linnet {

namespace {

constexpr const char* kMarrowGenericKey = "Software\\Marrow\\Generic";
constexpr const char* kVelmoraGenericKey = "Software\\Velmora\\VX900\\Generic";
constexpr const char* kDistributionValue = "Distribution";

// Reads "Distribution" of one key into buffer, whatever its type. False when the key
// cannot be opened; a missing or oversized value leaves the buffer as it was.
bool ReadValueOf(Registry& registry, const char* keyPath, char (&buffer)[kDistributionBufferSize]) {
  std::optional<RegistryKey> key;
  try {
    key = registry.OpenKeyReadOnly(RegistryHive::LocalMachine, keyPath);
  } catch (const RegistryError&) {
    // An unreadable hive names no brand; loading the settings reports it.
    return false;
  }
  if (!key) return false;
  char value[kDistributionBufferSize];
  if (auto length = key->ReadRaw(kDistributionValue, value, sizeof value)) {
    std::memcpy(buffer, value, *length);
  }
  return true;
}

}  // namespace

Distribution ClassifyDistribution(const char (&buffer)[kDistributionBufferSize]) {
  std::string_view text(buffer, strnlen(buffer, kDistributionBufferSize));
  if (text.empty()) return Distribution::None;
  if (text == "MG") return Distribution::MG;
  if (text == "TD") return Distribution::TD;
  if (text == "CDHX") return Distribution::CDHX;
  if (text == "VX900") return Distribution::VX900;
  return Distribution::Unrecognised;
}

Distribution readDistributionFile() {
  char buffer[kDistributionBufferSize] = {};
  if (std::FILE* file = std::fopen("dstrbtn.if", "r")) {
    // A shorter file leaves the rest of the buffer zero.
    [[maybe_unused]] const size_t length = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
  }
  return ClassifyDistribution(buffer);
}

Distribution readDistributionRegistry(Registry& registry) {
  char buffer[kDistributionBufferSize] = {};
  // The Velmora key is asked only when the Marrow key is absent, even if the Marrow
  // key lacks the value.
  if (!ReadValueOf(registry, kMarrowGenericKey, buffer)) {
    ReadValueOf(registry, kVelmoraGenericKey, buffer);
  }
  return ClassifyDistribution(buffer);
}

bool isDistribution(Registry& registry, Distribution code) {
  if (readDistributionFile() == code) return true;
  return readDistributionRegistry(registry) == code;
}

std::string registryRoot(Registry& registry) {
  // Asked in this order, so MG or CDHX from either source wins over TD from the other.
  if (isDistribution(registry, Distribution::MG) || isDistribution(registry, Distribution::CDHX)) {
    return "Software\\Marrow\\";
  }
  if (isDistribution(registry, Distribution::TD)) return "Software\\Tandry Flux\\";
  return "Software\\Velmora\\VX900\\";
}

std::string copyrightNotice(Registry& registry) {
  // Windows-1252: 0xA9 is the copyright sign.
  if (isDistribution(registry, Distribution::TD)) {
    return "Copyright \xA9 2026 Tandry Flux Ltd.\nAll rights reserved.";
  }
  // Each line fits the about box's notice label (221 pixels at 8 points) whole.
  return "Copyright \xA9 2026 Velmora Ltd.\nAll rights reserved.";
}

}  // namespace linnet
