#pragma once

#include <optional>
#include <string_view>

// What the common controls library reports about itself (its DllGetVersion), which decides
// between the cool bar and the classic menu bar. The library is part of no Linux desktop, so
// this reports version 6.0; tests and the demo inject older versions or failures.
namespace linnet {

struct DllVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned build = 0;
  unsigned platform = 0;
};

enum class ComctlStatus {
  Loaded,         // version is valid
  NoVersionInfo,  // the library loads but has no DllGetVersion
  NotLoadable,    // the library cannot be loaded
};

struct ComctlProbe {
  ComctlStatus status = ComctlStatus::Loaded;
  DllVersion version;
};

// Order: an injected probe (setCommonControlsProbe), then the environment variable
// LINNET_COMCTL_VERSION ("4.71", "4.72", any "major.minor", "none" = no version info,
// "missing" = cannot be loaded), then version 6.0.
ComctlProbe ProbeCommonControls();

// Injects the answer of ProbeCommonControls; std::nullopt returns to the normal sources.
void SetCommonControlsProbe(std::optional<ComctlProbe> probe);

// Reads the text of LINNET_COMCTL_VERSION; std::nullopt for text it does not understand.
std::optional<ComctlProbe> ParseCommonControlsProbe(std::string_view text);

}  // namespace linnet
