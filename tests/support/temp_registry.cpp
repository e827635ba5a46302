/*
 * Gives tests a throwaway folder, a Registry inside it, a temporary working directory and a few
 * file probes, and runs risky checks in a forked child whose exit status is the verdict.
 */
#include "support/temp_registry.h"

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace linnet::testsupport {

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "linnet-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the created name is read back from the pattern.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // Tests make files and folders read-only; give the owner its rights back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  // Filesystem errors go into `ignored` instead of being thrown.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDirectory::WriteFile(const std::string& name,
                                               const std::string& bytes) const {
  std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  // Truncates, so writing an existing name replaces its bytes.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  return file;
}

// root_ is declared before registry_, so the folder exists when its path is taken here.
TempRegistry::TempRegistry() : registry_(root_.Path() / "registry") {}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(directory);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  // The mask drops the file-type bits st_mode also holds.
  return info.st_mode & 07777;
}

bool PassesWithinLimits(const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  // In the child: SIGALRM after 10 s kills it, which is no normal exit, so the parent answers
  // false.
  if (child == 0) {
    ::alarm(10);
#if !defined(__SANITIZE_ADDRESS__)
    // 1UL << 30 bytes is 1 GiB of address space.
    rlimit memory{1UL << 30, 1UL << 30};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    bool passed = false;
    try {
      passed = check();
    } catch (...) {
    }
    ::_exit(passed ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  // A signal death or a nonzero exit, including a thrown check, reads as false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace linnet::testsupport
