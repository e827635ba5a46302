#include "shell/app_settings.h"

#include <algorithm>
#include <cstring>

namespace linnet {

const AppSettings& AppSettings::Defaults() {
  static const AppSettings defaults;
  return defaults;
}

std::string AppSettings::Password() const {
  return std::string(systemPassword.data(), strnlen(systemPassword.data(), systemPassword.size()));
}

void AppSettings::SetPassword(std::string_view text) {
  // The record holds 255 characters and its NUL; a longer text is cut.
  size_t length = std::min(text.size(), kPasswordBufferSize - 1);
  systemPassword.fill('\0');
  std::copy_n(text.data(), length, systemPassword.data());
}

}  // namespace linnet
