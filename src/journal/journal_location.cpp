/*
 * Works out where the journal file lives and creates it together with its folders. The default
 * location comes from an environment override, then XDG_DATA_HOME, then the home folder.
 * JournalCreateFile makes each missing folder along the path with mode 0700 and the file with mode
 * 0600. Anything already present is left as it is.
 */
#include "journal/journal_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace linnet {

namespace {

// Tries HOME first, then the current user's password database entry, then "/" when neither gives a
// folder.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return "/";
}

JournalStatus CannotCreate(const std::string& what, const std::string& path, int error) {
  return JournalStatus::Failed(JournalError::CannotOpen, "Cannot create the " + what + " " + path +
                                                             ": " + std::strerror(error) + ".");
}

}  // namespace

std::string JournalDefaultLocation() {
  const char* configured = std::getenv(kJournalEnvironment);
  if (configured != nullptr && *configured != '\0') return configured;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // A relative or empty XDG_DATA_HOME is ignored.
  std::string folder = dataHome != nullptr && dataHome[0] == '/' ? std::string(dataHome)
                                                                 : HomeFolder() + "/.local/share";
  return folder + "/linnet/" + kJournalFileName;
}

JournalStatus JournalCreateFile(const std::string& path) {
  // Each missing folder on the way, private like the file.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) == 0) continue;
    int error = errno;
    struct stat info {};
    // An existing directory is accepted. An existing non-directory is reported as ENOTDIR.
    if (error == EEXIST && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    return CannotCreate("folder for the call journal", folder, error == EEXIST ? ENOTDIR : error);
  }
  // O_EXCL makes the call fail rather than open an existing file, so an existing journal is
  // neither truncated nor given a new mode.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    close(fd);
    return JournalStatus::Ok();
  }
  int error = errno;
  struct stat info {};
  // Something already at the path counts as success unless it is a directory.
  if (error == EEXIST && stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return CannotCreate("call journal", path, EISDIR);
    return JournalStatus::Ok();
  }
  return CannotCreate("call journal", path, error);
}

}  // namespace linnet
