#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/registry/regedit_file.h"

namespace linnet {

namespace {

std::string systemError(int error) { return std::strerror(error); }

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Closes a descriptor (and so drops its flock) when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writable for us. access() says yes to root for anything, so for root a file or
// folder without any write bit counts as read-only too: chmod a-w freezes settings.
bool writableEntry(const std::filesystem::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  if (::access(path.c_str(), W_OK) != 0) return false;
  return ::geteuid() != 0 || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Creates the folder (and missing parents) with mode 0700.
void makeDirectory(const std::filesystem::path& directory) {
  if (std::filesystem::is_directory(directory)) return;
  if (directory.has_parent_path() && directory.parent_path() != directory) {
    makeDirectory(directory.parent_path());
  }
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    throw RegistryError("Cannot create the settings folder " + directory.string() + ": " +
                        systemError(errno));
  }
}

}  // namespace

const char* hiveName(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryHive::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegistryHive::CurrentConfig:
      return "HKEY_CURRENT_CONFIG";
  }
  return "HKEY_LOCAL_MACHINE";
}

// ---- the hive files --------------------------------------------------------

namespace {

// Reads and parses one hive; a missing file is an empty hive.
Hive loadHive(const std::filesystem::path& file, RegistryHive hive) {
  Hive result;
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return result;
    throw RegistryError("Cannot read the settings file " + file.string() + ": " +
                        systemError(errno));
  }
  std::string text;
  char chunk[8192];
  while (true) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw RegistryError("Cannot read the settings file " + file.string() + ": " +
                          systemError(errno));
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  int errorLine = 0;
  std::string error;
  if (!parseRegeditText(text, hiveName(hive), result, errorLine, error)) {
    throw RegistryError("The settings file " + file.string() + " is damaged (line " +
                        std::to_string(errorLine) + ": " + error +
                        "). It was left as it is; repair or remove it.");
  }
  return result;
}

// Why the hive cannot be written, or empty when it can.
std::string whyNotWritable(const std::filesystem::path& directory,
                           const std::filesystem::path& file) {
  std::error_code ignored;
  if (std::filesystem::exists(file, ignored)) {
    if (!writableEntry(file)) return file.string() + " is read-only";
  }
  // The nearest existing folder must take new files.
  std::filesystem::path folder = directory;
  while (!std::filesystem::exists(folder, ignored)) {
    if (!folder.has_parent_path() || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  if (!writableEntry(folder) || ::access(folder.c_str(), X_OK) != 0) {
    return "the folder " + folder.string() + " is read-only";
  }
  return {};
}

// Temporary files "<hive>.reg.XXXXXX" left by a writer that died before its rename.
// Called under the hive's lock, when no other writer of this hive is at work.
void removeStaleTemporaries(const std::filesystem::path& directory,
                            const std::string& hiveFileName) {
  const std::string prefix = hiveFileName + ".";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

// Read-modify-write of one hive under its lock. change returns false when it changed
// nothing (then nothing is written).
template <typename Change>
void modifyHive(const std::filesystem::path& directory, RegistryHive hive,
                const std::function<void()>& beforeRename, Change change) {
  std::filesystem::path file = directory / (std::string(hiveName(hive)) + ".reg");
  if (std::string why = whyNotWritable(directory, file); !why.empty()) throw RegistryError(why);
  makeDirectory(directory);
  std::filesystem::path lockPath = file;
  lockPath += ".lock";
  FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) {
    throw RegistryError("Cannot lock " + lockPath.string() + ": " + systemError(errno));
  }
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      throw RegistryError("Cannot lock " + lockPath.string() + ": " + systemError(errno));
    }
  }
  removeStaleTemporaries(directory, file.filename().string());
  // Under the lock, so another program's save in between is not lost.
  Hive content = loadHive(file, hive);
  if (!change(content)) return;

  std::string temp = file.string() + ".XXXXXX";
  FileDescriptor out(::mkstemp(temp.data()));
  if (out.get() < 0) {
    throw RegistryError("Cannot write " + file.string() + ": " + systemError(errno));
  }
  auto fail = [&](int error) {
    ::unlink(temp.c_str());
    throw RegistryError("Cannot write " + file.string() + ": " + systemError(error));
  };
  if (::fchmod(out.get(), 0600) != 0) fail(errno);
  if (!writeAll(out.get(), formatRegeditText(content, hiveName(hive)))) fail(errno);
  if (::fsync(out.get()) != 0) fail(errno);
  if (::close(out.release()) != 0) fail(errno);
  if (beforeRename) beforeRename();
  if (::rename(temp.c_str(), file.c_str()) != 0) fail(errno);
  // Make the rename itself durable.
  FileDescriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
}

}  // namespace

// ---- RegistryKey -----------------------------------------------------------

struct RegistryKey::State {
  Registry* registry = nullptr;
  RegistryHive hive = RegistryHive::LocalMachine;
  std::string path;
  bool writable = false;
  bool open = true;
  std::vector<HiveValue> values;  // as of the open or this key's last change

  const HiveValue* find(const std::string& name) const {
    std::string folded = foldCase(name);
    for (const auto& value : values) {
      if (foldCase(value.name) == folded) return &value;
    }
    return nullptr;
  }

  void requireOpen() const {
    if (!open) throw RegistryError("The registry key " + path + " is closed");
  }

  void setValue(const std::string& name, uint32_t type, std::vector<uint8_t> data) {
    requireOpen();
    auto failure = [&](const std::string& why) {
      return RegistryError("Failed to set data for '" + name + "': " + why);
    };
    if (!writable) throw failure("the key was opened read-only");
    for (char c : name) {
      if (static_cast<unsigned char>(c) < 0x20) throw failure("the name holds control characters");
    }
    try {
      modifyHive(registry->directory_, hive, registry->beforeRename_, [&](Hive& content) {
        HiveKey* key = content.findKey(path);
        if (!key) throw failure("the key " + path + " no longer exists");
        if (HiveValue* value = key->findValue(name)) {
          value->type = type;
          value->data = std::move(data);
        } else {
          key->values.push_back(HiveValue{name, type, std::move(data)});
        }
        values = key->values;
        return true;
      });
    } catch (const RegistryError& error) {
      std::string text = error.what();
      if (text.rfind("Failed to set data", 0) == 0) throw;
      throw failure(text);
    }
  }
};

RegistryKey::RegistryKey(std::unique_ptr<State> state) : state_(std::move(state)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

const std::string& RegistryKey::path() const { return state_->path; }
bool RegistryKey::writable() const { return state_->writable; }

bool RegistryKey::valueExists(const std::string& name) const {
  state_->requireOpen();
  return state_->find(name) != nullptr;
}

std::string RegistryKey::readString(const std::string& name) const {
  state_->requireOpen();
  const HiveValue* value = state_->find(name);
  if (!value) return {};
  if (value->type != static_cast<uint32_t>(RegistryValueType::String)) {
    throw RegistryError("Invalid data type for '" + name + "'");
  }
  std::string text(value->data.begin(), value->data.end());
  return text.substr(0, text.find('\0'));
}

void RegistryKey::writeString(const std::string& name, const std::string& value) {
  state_->setValue(name, static_cast<uint32_t>(RegistryValueType::String),
                   std::vector<uint8_t>(value.begin(), value.end()));
}

size_t RegistryKey::readBinary(const std::string& name, void* buffer, size_t size) const {
  state_->requireOpen();
  const HiveValue* value = state_->find(name);
  if (!value) return 0;
  if (value->type != static_cast<uint32_t>(RegistryValueType::Binary) &&
      value->type != static_cast<uint32_t>(RegistryValueType::None)) {
    throw RegistryError("Invalid data type for '" + name + "'");
  }
  if (value->data.size() > size) throw RegistryError("Failed to get data for '" + name + "'");
  if (!value->data.empty()) std::memcpy(buffer, value->data.data(), value->data.size());
  return value->data.size();
}

void RegistryKey::writeBinary(const std::string& name, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  state_->setValue(name, static_cast<uint32_t>(RegistryValueType::Binary),
                   std::vector<uint8_t>(bytes, bytes + size));
}

std::optional<size_t> RegistryKey::readRaw(const std::string& name, void* buffer,
                                           size_t size) const {
  if (!state_->open) return std::nullopt;
  const HiveValue* value = state_->find(name);
  if (!value) return std::nullopt;
  std::vector<uint8_t> data = value->data;
  if (value->type == static_cast<uint32_t>(RegistryValueType::String)) data.push_back(0);
  if (data.size() > size) return std::nullopt;
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  return data.size();
}

bool RegistryKey::deleteKey(const std::string& subkey) {
  state_->requireOpen();
  if (!state_->writable) {
    throw RegistryError("Failed to delete key " + subkey + ": the key was opened read-only");
  }
  // A leading backslash names a key from the hive's root.
  std::string full = !subkey.empty() && subkey[0] == '\\' ? subkey : state_->path + "\\" + subkey;
  return state_->registry->deleteKey(state_->hive, full);
}

void RegistryKey::close() {
  state_->open = false;
  state_->values.clear();
}

// ---- Registry --------------------------------------------------------------

std::filesystem::path Registry::defaultDirectory() {
  std::string explicitDir = environment("LINNET_REGISTRY_DIR");
  if (!explicitDir.empty()) return explicitDir;
  std::string config = environment("XDG_CONFIG_HOME");
  // XDG's base-directory rules ignore a relative XDG_CONFIG_HOME.
  if (!config.empty() && config[0] == '/') return std::filesystem::path(config) / "linnet";
  return std::filesystem::path(environment("HOME")) / ".config" / "linnet";
}

Registry::Registry(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::filesystem::path Registry::hiveFile(RegistryHive hive) const {
  return directory_ / (std::string(hiveName(hive)) + ".reg");
}

std::optional<RegistryKey> Registry::openKeyReadOnly(RegistryHive hive, const std::string& path) {
  Hive content = loadHive(hiveFile(hive), hive);
  HiveKey* key = content.findKey(path);
  if (!key) return std::nullopt;
  auto state = std::make_unique<RegistryKey::State>();
  state->registry = this;
  state->hive = hive;
  state->path = key->path;
  state->values = key->values;
  return RegistryKey(std::move(state));
}

std::optional<RegistryKey> Registry::openKey(RegistryHive hive, const std::string& path,
                                             bool canCreate) {
  Hive content = loadHive(hiveFile(hive), hive);
  if (!whyNotWritable(directory_, hiveFile(hive)).empty()) return std::nullopt;
  HiveKey* key = content.findKey(path);
  if (!key) {
    if (!canCreate) return std::nullopt;
    try {
      createKey(hive, path);
    } catch (const RegistryError&) {
      return std::nullopt;
    }
    content = loadHive(hiveFile(hive), hive);
    key = content.findKey(path);
    if (!key) return std::nullopt;
  }
  auto state = std::make_unique<RegistryKey::State>();
  state->registry = this;
  state->hive = hive;
  state->path = key->path;
  state->writable = true;
  state->values = key->values;
  return RegistryKey(std::move(state));
}

void Registry::createKey(RegistryHive hive, const std::string& path) {
  std::string normalized = normalizeKeyPath(path);
  for (char c : normalized) {
    if (static_cast<unsigned char>(c) < 0x20) {
      throw RegistryError("Failed to create key " + path + ": the name holds control characters");
    }
  }
  try {
    modifyHive(directory_, hive, beforeRename_, [&](Hive& content) {
      if (content.findKey(normalized)) return false;
      content.createKey(normalized);
      return true;
    });
  } catch (const RegistryError& error) {
    throw RegistryError("Failed to create key " + path + ": " + error.what());
  }
}

bool Registry::keyExists(RegistryHive hive, const std::string& path) {
  Hive content = loadHive(hiveFile(hive), hive);
  return content.findKey(path) != nullptr;
}

bool Registry::deleteKey(RegistryHive hive, const std::string& path) {
  bool removed = false;
  try {
    modifyHive(directory_, hive, beforeRename_, [&](Hive& content) {
      removed = content.removeKey(path);
      return removed;
    });
  } catch (const RegistryError& error) {
    throw RegistryError("Failed to delete key " + path + ": " + error.what());
  }
  return removed;
}

}  // namespace linnet
