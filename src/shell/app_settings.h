#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/window_layout.h"

// The persisted settings, held by the main window for its whole life and filled and
// saved by SettingsStore.
namespace linnet {

inline constexpr size_t kPasswordBufferSize = 256;  // at most 255 characters + NUL

struct AppSettings {
  uint32_t systemAddress = 0xC0A82A01;  // 192.168.42.1
  std::array<char, kPasswordBufferSize> systemPassword{'l', 'a', 'n', 't', 'e', 'r', 'n', 's'};
  uint32_t broadcastMask = 0xFFFFFFFF;
  bool showRasCalls = true;
  bool showMissedCalls = true;
  WindowLayout layout = WindowLayout::Default();

  // The defaults every load starts from.
  static const AppSettings& Defaults();

  // The password as text, and a setter that keeps at most 255 bytes (up to a NUL).
  std::string Password() const;
  void SetPassword(std::string_view text);

  bool operator==(const AppSettings&) const = default;
};

}  // namespace linnet
