#include "shell/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "shell/data_directory.h"

namespace linnet {

namespace {

// An autostart entry is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxEntrySize = 64 * 1024;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// XDG's base-directory rules ignore relative paths in these variables.
bool AbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

// The entry's text, or nothing when it is missing, not a regular file, too large
// or unreadable. A FIFO planted under the name must not hold up the caller.
std::optional<std::string> ReadEntry(const std::filesystem::path& file) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<uint64_t>(info.st_size) > kMaxEntrySize) return std::nullopt;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[4096];
  while (text.size() <= kMaxEntrySize) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  if (text.size() > kMaxEntrySize) return std::nullopt;
  return text;
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// An entry switches the start off with Hidden=true or, in GNOME's own key,
// X-GNOME-Autostart-enabled=false; only the [Desktop Entry] group counts.
bool EntryStarts(std::string_view text) {
  bool inMainGroup = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

std::string SystemError(int error) { return std::strerror(error); }

// Replaces the file by the text in one rename, so a crash never leaves half an
// entry for the desktop to run.
std::string WriteAtomically(const std::filesystem::path& file, const std::string& text) {
  const std::string cannot = "Cannot write the autostart entry " + file.string() + ": ";
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return cannot + error.message();
  std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return cannot + SystemError(errno);
  auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return cannot + SystemError(code);
  };
  // Desktop entries are readable by everyone, as the desktop's own are.
  if (::fchmod(fd, 0644) != 0) return fail(errno);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return cannot + SystemError(code);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return cannot + SystemError(code);
  }
  return {};
}

}  // namespace

Autostart Autostart::FromEnvironment() {
  const std::string config = Environment("XDG_CONFIG_HOME");
  const std::filesystem::path user =
      AbsolutePath(config) ? std::filesystem::path(config) / "autostart"
                           : std::filesystem::path(Environment("HOME")) / ".config" / "autostart";
  std::vector<std::filesystem::path> system;
  std::string dirs = Environment("XDG_CONFIG_DIRS");
  if (dirs.empty()) dirs = "/etc/xdg";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t colon = dirs.find(':', start);
    const std::string dir =
        dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (AbsolutePath(dir)) system.push_back(std::filesystem::path(dir) / "autostart");
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return Autostart(user, std::move(system), ExecutablePath());
}

Autostart::Autostart(std::filesystem::path userDirectory,
                     std::vector<std::filesystem::path> systemDirectories, std::string executable)
    : userDirectory_(std::move(userDirectory)),
      systemDirectories_(std::move(systemDirectories)),
      executable_(std::move(executable)) {}

bool Autostart::SystemEntryEnabled() const {
  // The first system folder that has the entry decides, as with the user's.
  for (const std::filesystem::path& directory : systemDirectories_) {
    if (std::optional<std::string> text = ReadEntry(directory / kFileName)) {
      return EntryStarts(*text);
    }
  }
  return false;
}

bool Autostart::IsEnabled() const {
  struct stat info;
  if (::lstat(UserFile().c_str(), &info) == 0) {
    const std::optional<std::string> text = ReadEntry(UserFile());
    return text && EntryStarts(*text);
  }
  return SystemEntryEnabled();
}

std::string Autostart::SetEnabled(bool enabled) const {
  if (enabled) return WriteAtomically(UserFile(), EntryText());
  if (SystemEntryEnabled()) return WriteAtomically(UserFile(), HiddenEntryText());
  if (::unlink(UserFile().c_str()) != 0 && errno != ENOENT) {
    return "Cannot remove the autostart entry " + UserFile().string() + ": " + SystemError(errno);
  }
  return {};
}

std::string Autostart::EntryText() const {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Linnet\n"
         "Comment=Shows the live calls and missed calls of an office telephone system\n"
         "Exec=" +
         DesktopExecArgument(executable_) +
         "\n"
         "Icon=linnet\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string Autostart::HiddenEntryText() {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Linnet\n"
         "Hidden=true\n";
}

std::string DesktopExecArgument(std::string_view argument) {
  // Characters that make the argument need double quotes.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quoted =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string text;
  if (quoted) text += '"';
  for (const char c : argument) {
    switch (c) {
      case '%':  // field codes start with "%"; "%%" is a literal one
        text += "%%";
        break;
      // Inside quotes these take a backslash, and the value's own escaping then
      // doubles that backslash: \\" \\` \\$ and \\\\ for a backslash.
      case '"':
      case '`':
      case '$':
        text += "\\\\";
        text += c;
        break;
      case '\\':
        text += "\\\\\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\r':
        text += "\\r";
        break;
      default:
        text += c;
    }
  }
  if (quoted) text += '"';
  return text;
}

}  // namespace linnet
