#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

// Test fixtures for any module that touches settings: a temporary folder removed at
// the end, a Registry whose hives live in it, and a scoped change of the current
// directory (for "dstrbtn.if" and help files).
namespace linnet::testsupport {

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes a file below the folder (creating its folders) with exactly these bytes.
  std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// A Registry over <temp>/registry (the folder itself is created by the first write).
class TempRegistry {
 public:
  TempRegistry();

  Registry& GetRegistry() { return registry_; }
  const std::filesystem::path& Directory() const { return registry_.Directory(); }
  std::filesystem::path HiveFile(RegistryHive hive) const { return registry_.HiveFile(hive); }

 private:
  TempDirectory root_;
  Registry registry_;
};

class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& directory);
  ~ScopedCurrentDirectory();
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// Reads a whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::filesystem::path& path);

// The names in a folder, in no particular order.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);

// The permission bits (07777) of what the path leads to; 0 when it is missing.
mode_t ModeOf(const std::filesystem::path& path);

// Runs `check` in a child process that may neither block nor take the machine's
// memory, for settings files that could do either (a FIFO, /dev/zero): it is
// ended after 10 s and, outside the sanitizer builds (whose shadow memory needs
// the address space), held to 1 GiB. True when the check returned true in time.
bool PassesWithinLimits(const std::function<bool()>& check);

}  // namespace linnet::testsupport
