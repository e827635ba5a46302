/*
 * Decides what ProbeCommonControls answers. An injected probe comes first, held in one
 * function-local static that every caller shares. Next comes the LINNET_COMCTL_VERSION text, but
 * only if ParseCommonControlsProbe understands it, and otherwise version 6.0.
 */
#include "platform/common_controls/common_controls.h"

#include <charconv>
#include <cstdlib>

namespace linnet {

namespace {

// DLLVER_PLATFORM_NT: what the library reports on the systems the program was built for.
constexpr unsigned kPlatformNt = 2;

std::optional<ComctlProbe>& InjectedProbe() {
  static std::optional<ComctlProbe> probe;
  return probe;
}

// Accepts only decimal digits that fill the whole text: "71x", an empty text or a value too large
// for unsigned all give false.
bool ReadNumber(std::string_view text, unsigned& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

// "4.71" gives major 4, minor 71 and build 0; "4.71.1" fails because its minor text "71.1" is not
// a plain number.
std::optional<ComctlProbe> ParseCommonControlsProbe(std::string_view text) {
  if (text == "none") return ComctlProbe{ComctlStatus::NoVersionInfo, {}};
  if (text == "missing") return ComctlProbe{ComctlStatus::NotLoadable, {}};
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  DllVersion version;
  if (!ReadNumber(text.substr(0, dot), version.major) ||
      !ReadNumber(text.substr(dot + 1), version.minor)) {
    return std::nullopt;
  }
  version.platform = kPlatformNt;
  return ComctlProbe{ComctlStatus::Loaded, version};
}

ComctlProbe ProbeCommonControls() {
  if (InjectedProbe()) return *InjectedProbe();
  if (const char* env = std::getenv("LINNET_COMCTL_VERSION")) {
    // Text in the variable that cannot be parsed falls through to version 6.0 rather than failing.
    if (auto parsed = ParseCommonControlsProbe(env)) return *parsed;
  }
  return ComctlProbe{ComctlStatus::Loaded, DllVersion{6, 0, 0, kPlatformNt}};
}

void SetCommonControlsProbe(std::optional<ComctlProbe> probe) { InjectedProbe() = probe; }

}  // namespace linnet
