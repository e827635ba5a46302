#pragma once

#include <filesystem>
#include <string>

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
  const std::filesystem::path& Directory() const { return registry_.directory(); }
  std::filesystem::path HiveFile(RegistryHive hive) const { return registry_.hiveFile(hive); }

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

}  // namespace linnet::testsupport
