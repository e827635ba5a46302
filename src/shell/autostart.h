#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The desktop's start of Linnet at login: an XDG autostart entry "linnet.desktop"
// in the user's folder ($XDG_CONFIG_HOME/autostart, default ~/.config/autostart).
// An entry of that name in a system folder ($XDG_CONFIG_DIRS, default /etc/xdg,
// each + "/autostart") starts Linnet too; the user's entry overrides it, and a
// user entry with Hidden=true switches it off. Standard library only.
namespace linnet {

class Autostart {
 public:
  static constexpr const char* kFileName = "linnet.desktop";

  // The folders from the environment, and the running executable as the program.
  static Autostart FromEnvironment();

  Autostart(std::filesystem::path userDirectory,
            std::vector<std::filesystem::path> systemDirectories, std::string executable);

  const std::filesystem::path& UserDirectory() const { return userDirectory_; }
  std::filesystem::path UserFile() const { return userDirectory_ / kFileName; }

  // True when the desktop starts Linnet at login: the user's entry when there is
  // one (switched off by Hidden=true or X-GNOME-Autostart-enabled=false), else a
  // system entry.
  bool IsEnabled() const;

  // Writes the user's entry, or takes it away: removes it, or, when a system entry
  // would still start Linnet, writes one with Hidden=true. Returns a text for the
  // user when the folder or the file cannot be written; empty when done.
  std::string SetEnabled(bool enabled) const;

  // What the user's entry holds: one that starts the executable, or one that
  // hides a system entry.
  std::string EntryText() const;
  static std::string HiddenEntryText();

 private:
  bool SystemEntryEnabled() const;

  std::filesystem::path userDirectory_;
  std::vector<std::filesystem::path> systemDirectories_;
  std::string executable_;
};

// One argument of a desktop entry's Exec key, quoted and escaped as the Desktop
// Entry rules ask (a path with blanks, quotes, "$" or "%" comes back whole).
std::string DesktopExecArgument(std::string_view argument);

}  // namespace linnet
