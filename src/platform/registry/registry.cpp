/*
 * Keeps each registry hive as a REGEDIT4 file "<hive name>.reg" in one settings folder and gives
 * keyed access to it. ReadHiveFile opens only a regular file within the size bound and parses it.
 * Inside a ReadScope, CurrentHive caches each hive's result, or the error reading it gave, until
 * the outermost scope ends. Every change goes through ModifyHive, which takes an flock on
 * "<hive>.reg.lock", rereads the file, applies a callback and replaces the file by renaming a
 * synced temporary into place; it then updates the cache. A RegistryKey reads from its own copy of
 * one HiveKey and refreshes that copy whenever it writes through ModifyHive.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/registry/regedit_file.h"

namespace linnet {

namespace {

// Marks our temporary files: ".<hive file name>.linnet-save-XXXXXX", a name no user
// gives a file, so a save never removes anything else.
constexpr const char* kTemporaryMarker = ".linnet-save-";
// Both the number of X's handed to mkstemp and the length of the part RemoveStaleTemporaries
// expects after the prefix.
constexpr size_t kTemporaryRandomPart = 6;  // mkstemp's XXXXXX
// Links followed from a hive file to the file a save replaces, as the kernel allows.
constexpr int kMaxLinkHops = 40;

// The C library's text for an errno value.
std::string SystemError(int error) { return std::strerror(error); }

// An unset variable and an empty one both give "".
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Closes a descriptor (and so drops its flock) when it goes out of scope.
class FileDescriptor {
 public:
  // Takes ownership of fd. A negative value means nothing to close.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  // The source is left at -1, so only one object closes the descriptor.
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  // Gives up ownership without closing, so a caller can close the descriptor itself and check the
  // result; the destructor then does nothing.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // Loops over partial writes and retries EINTR. On failure errno is left from write for the
    // caller's message.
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
bool WritableEntry(const std::filesystem::path& path) {
  struct stat info;
  // A path that cannot be stat'ed, e.g. a missing file, is not writable.
  if (::stat(path.c_str(), &info) != 0) return false;
  if (::access(path.c_str(), W_OK) != 0) return false;
  // For root a file of mode 0444 gives false even though access() allowed it.
  return ::geteuid() != 0 || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Creates the folder (and missing parents) with mode 0700.
void MakeDirectory(const std::filesystem::path& directory) {
  std::error_code ignored;
  // An existing folder is left as it is, mode included.
  if (std::filesystem::is_directory(directory, ignored)) return;
  if (directory.has_parent_path() && directory.parent_path() != directory) {
    // Parents are made first, also with mode 0700.
    MakeDirectory(directory.parent_path());
  }
  // EEXIST is accepted: another process may create the folder between the check and mkdir.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    throw RegistryError("Cannot create the settings folder " + directory.string() + ": " +
                        SystemError(errno));
  }
}

// Other users who can write the settings folder could plant links and files among
// ours. A folder of ours is made private; a folder of someone else, or one that
// is shared on purpose (the sticky bit of /tmp), is refused.
void SecurePrivateFolder(const std::filesystem::path& directory) {
  struct stat info;
  // ModifyHive calls this before MakeDirectory, so a missing folder is only created later, already
  // private.
  if (::stat(directory.c_str(), &info) != 0) return;  // made 0700 when it is created
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return;
  // Our own folder without the sticky bit is narrowed to 0700. A folder of another owner, or a
  // sticky one, falls through to the refusal.
  if (info.st_uid == ::geteuid() && (info.st_mode & S_ISVTX) == 0) {
    if (::chmod(directory.c_str(), 0700) == 0) return;
    throw RegistryError("Cannot make the settings folder " + directory.string() +
                        " private: " + SystemError(errno));
  }
  throw RegistryError("The settings folder " + directory.string() +
                      " can be changed by other users, so nothing is saved there; use a "
                      "folder of your own (LINNET_REGISTRY_DIR)");
}

// A folder a link leads the save into: the user chose it, so it is never changed,
// but one that someone else can write into is refused like the settings folder.
void RefuseForeignFolder(const std::filesystem::path& directory) {
  struct stat info;
  if (::stat(directory.c_str(), &info) != 0) return;
  // Accepted when no group or other write bit is set, or when we own the folder.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || info.st_uid == ::geteuid()) return;
  throw RegistryError("The folder " + directory.string() +
                      " can be changed by other users, so nothing is saved there");
}

// Returns the error for the caller to throw. The file is not touched.
RegistryError Damaged(const std::filesystem::path& file, const std::string& why) {
  return RegistryError("The settings file " + file.string() + " is damaged (" + why +
                       "). It was left as it is; repair or remove it.");
}

// The file a save replaces: the hive file itself or, when it is a symbolic link, the
// file the link leads to, so the save goes through the link and keeps it.
std::filesystem::path SaveTarget(const std::filesystem::path& hiveFile) {
  std::filesystem::path file = hiveFile;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    // A missing file or one that is not a link ends the walk, so a link to a file not made yet
    // gives that file's path.
    if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return file;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(file, error);
    if (error) {
      throw RegistryError("Cannot follow the link " + file.string() + ": " + error.message());
    }
    // A relative target counts from the link's own folder: a link in /c pointing to ../s/u.reg
    // gives /c/../s/u.reg.
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  // More than kMaxLinkHops links in a row, e.g. a loop, is reported with the text for ELOOP.
  throw RegistryError("Cannot write " + hiveFile.string() + ": " + SystemError(ELOOP));
}

// Why the file cannot be written, or empty when it can.
std::string WhyNotWritable(const std::filesystem::path& file) {
  std::error_code ignored;
  if (std::filesystem::exists(file, ignored)) {
    if (!WritableEntry(file)) return file.string() + " is read-only";
  }
  // The nearest existing folder must take new files.
  std::filesystem::path folder = file.parent_path();
  while (!std::filesystem::exists(folder, ignored)) {
    if (!folder.has_parent_path() || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  // Creating a file needs both write and search permission on the folder.
  if (!WritableEntry(folder) || ::access(folder.c_str(), X_OK) != 0) {
    return "the folder " + folder.string() + " is read-only";
  }
  return {};
}

// Compares modification time with moment, seconds first, then nanoseconds. Equal times are not
// older.
bool OlderThan(const struct stat& info, const timespec& moment) {
  return info.st_mtim.tv_sec < moment.tv_sec ||
         (info.st_mtim.tv_sec == moment.tv_sec && info.st_mtim.tv_nsec < moment.tv_nsec);
}

// Our temporary files beside the file a save replaces that a writer left when it
// died before its rename. Called under the hive's lock, when no other writer of
// this hive is at work, and only for files from before the lock was taken.
void RemoveStaleTemporaries(const std::filesystem::path& target, const timespec& lockedAt) {
  const std::string prefix = "." + target.filename().string() + kTemporaryMarker;
  std::error_code error;
  std::filesystem::directory_iterator entries(target.parent_path(), error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::path& path = entries->path();
    const std::string name = path.filename().string();
    // Only names of exactly prefix plus six characters match, so
    // ".HKEY_CURRENT_USER.reg.linnet-save-AbC123" qualifies and longer or shorter names do not.
    if (name.size() != prefix.size() + kTemporaryRandomPart ||
        name.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    struct stat info;
    // lstat is used, so links are never followed or removed, and only regular files written before
    // the lock was taken go. Failures to unlink are ignored.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && OlderThan(info, lockedAt)) {
      ::unlink(path.c_str());
    }
  }
}

// Opens and locks "<hive>.reg.lock"; never through a link, which someone could
// have planted to make us create or truncate another file.
FileDescriptor LockHive(const std::filesystem::path& lockPath) {
  FileDescriptor lock(
      ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (lock.Get() < 0) {
    if (errno == ELOOP) {
      throw RegistryError("Cannot lock " + lockPath.string() +
                          ": it is a symbolic link; remove it");
    }
    throw RegistryError("Cannot lock " + lockPath.string() + ": " + SystemError(errno));
  }
  struct stat info;
  if (::fstat(lock.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw RegistryError("Cannot lock " + lockPath.string() + ": it is not a regular file");
  }
  // Waits as long as another holder keeps the lock and retries when a signal interrupts. The lock
  // lasts as long as the returned descriptor.
  while (::flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      throw RegistryError("Cannot lock " + lockPath.string() + ": " + SystemError(errno));
    }
  }
  return lock;
}

// Throws the error that fail builds from the reason, so each caller keeps its own wording.
void ValidateName(const std::string& name, const std::function<RegistryError(std::string)>& fail) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) throw fail("the name holds control characters");
  }
}

}  // namespace

const char* HiveName(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryHive::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegistryHive::CurrentConfig:
      return "HKEY_CURRENT_CONFIG";
  }
  // Reached only for a number outside the enumerators.
  return "HKEY_LOCAL_MACHINE";
}

// The text's bytes without a terminating NUL, the form HiveValue keeps.
RegistryValue RegistryValue::String(std::string name, const std::string& text) {
  return RegistryValue{std::move(name), RegistryValueType::String,
                       std::vector<uint8_t>(text.begin(), text.end())};
}

RegistryValue RegistryValue::Binary(std::string name, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  return RegistryValue{std::move(name), RegistryValueType::Binary,
                       std::vector<uint8_t>(bytes, bytes + size)};
}

// ---- the hive files --------------------------------------------------------

// The hives read in the current ReadScope: a hive, or the error reading it gave.
struct Registry::Cache {
  // Exactly one member is useful: hive after a good read, error after a failed one, so the same
  // error is thrown again without rereading.
  struct Entry {
    std::shared_ptr<const Hive> hive;
    std::string error;
  };
  std::array<std::optional<Entry>, 3> hives;
};

namespace {

// The enum's number, used as the slot in Cache::hives.
size_t HiveIndex(RegistryHive hive) { return static_cast<size_t>(hive); }

}  // namespace

Hive Registry::ReadHiveFile(const std::filesystem::path& file, RegistryHive hive) {
  // Counts every read of a hive file, cached or not.
  ++fileReads_;
  const std::string cannotRead = "Cannot read the settings file " + file.string() + ": ";
  // A FIFO would block the open and a device such as /dev/zero never ends: only a
  // regular file of a sane size is opened and read.
  auto check = [&file](const struct stat& info) {
    if (!S_ISREG(info.st_mode)) throw Damaged(file, "it is not a regular file");
    if (static_cast<uint64_t>(info.st_size) > kMaxHiveFileSize) {
      throw Damaged(file, "it is larger than 16 MiB");
    }
  };
  struct stat info;
  // The file is checked before opening it and again through the descriptor. A missing file at
  // either step is an empty hive.
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return Hive();
    throw RegistryError(cannotRead + SystemError(errno));
  }
  check(info);
  // O_NONBLOCK and O_NOCTTY keep a special file swapped in after the stat from blocking the open
  // or becoming the controlling terminal.
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.Get() < 0) {
    if (errno == ENOENT) return Hive();
    throw RegistryError(cannotRead + SystemError(errno));
  }
  if (::fstat(fd.Get(), &info) != 0) throw RegistryError(cannotRead + SystemError(errno));
  check(info);  // it may have been replaced in between
  try {
    std::string text;
    // The size comes from fstat and was checked, so the reservation is at most 16 MiB.
    text.reserve(static_cast<size_t>(info.st_size));
    char chunk[65536];
    while (true) {
      ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw RegistryError(cannotRead + SystemError(errno));
      }
      if (n == 0) break;
      text.append(chunk, static_cast<size_t>(n));
      // It may be growing as we read.
      if (text.size() > kMaxHiveFileSize) throw Damaged(file, "it is larger than 16 MiB");
    }
    Hive result;
    int errorLine = 0;
    std::string error;
    // The hive name ties the file to its hive: a file of HKEY_CURRENT_USER keys fails when read as
    // HKEY_LOCAL_MACHINE.
    if (!ParseRegeditText(text, HiveName(hive), result, errorLine, error)) {
      throw Damaged(file, "line " + std::to_string(errorLine) + ": " + error);
    }
    return result;
  } catch (const std::bad_alloc&) {
    throw RegistryError(cannotRead + "not enough memory");
  }
}

std::shared_ptr<const Hive> Registry::CurrentHive(RegistryHive hive) {
  // Outside every ReadScope each call reads the file again.
  if (readScopes_ == 0) return std::make_shared<const Hive>(ReadHiveFile(HiveFile(hive), hive));
  std::optional<Cache::Entry>& entry = cache_->hives[HiveIndex(hive)];
  if (!entry) {
    entry.emplace();
    try {
      // The first call in a scope reads the file. An error is stored, not thrown yet, so every
      // caller in the scope gets it from the check below.
      entry->hive = std::make_shared<const Hive>(ReadHiveFile(HiveFile(hive), hive));
    } catch (const RegistryError& error) {
      entry->error = error.what();
    }
  }
  if (!entry->hive) throw RegistryError(entry->error);
  // A shared pointer, so a caller keeps the hive after the scope ends and the cache is cleared.
  return entry->hive;
}

void Registry::ModifyHive(RegistryHive hive, const std::function<bool(Hive&)>& change) {
  const std::filesystem::path file = HiveFile(hive);
  // Resolved before the folder checks, so those checks see the folder the link leads to.
  const std::filesystem::path target = SaveTarget(file);
  SecurePrivateFolder(directory_);
  if (target.parent_path() != file.parent_path()) RefuseForeignFolder(target.parent_path());
  // Checked before MakeDirectory, so a read-only place is reported with its reason and not as a
  // failed mkdir.
  if (std::string why = WhyNotWritable(target); !why.empty()) throw RegistryError(why);
  MakeDirectory(directory_);
  std::filesystem::path lockPath = file;
  lockPath += ".lock";
  // The lock file sits beside the hive file, not beside the link's target, so every writer of this
  // hive meets the same lock.
  FileDescriptor lock = LockHive(lockPath);
  timespec lockedAt{};
  ::clock_gettime(CLOCK_REALTIME, &lockedAt);
  RemoveStaleTemporaries(target, lockedAt);
  // Under the lock, so another program's save in between is not lost.
  Hive content = ReadHiveFile(target, hive);
  const bool changed = change(content);
  // The cache is only touched inside a ReadScope. Later reads in the scope then see what this call
  // left on disk without reading the file again.
  auto remember = [&] {
    if (readScopes_ > 0) {
      cache_->hives[HiveIndex(hive)] =
          Cache::Entry{std::make_shared<const Hive>(std::move(content)), std::string()};
    }
  };
  // When the callback reports no change, nothing is written and the lock is released on return.
  if (!changed) {
    remember();
    return;
  }

  const std::string text = FormatRegeditText(content, HiveName(hive));
  if (text.size() > kMaxHiveFileSize) {
    throw RegistryError("Cannot write " + file.string() + ": it would be larger than 16 MiB");
  }
  // The temporary sits in the target's own folder, so the rename stays within one file system and
  // replaces the file in one step.
  std::string temp = (target.parent_path() / ("." + target.filename().string() + kTemporaryMarker +
                                              std::string(kTemporaryRandomPart, 'X')))
                         .string();
  FileDescriptor out(::mkstemp(temp.data()));
  if (out.Get() < 0) {
    throw RegistryError("Cannot write " + file.string() + ": " + SystemError(errno));
  }
  // Removes the partial temporary, then throws; the old file stays untouched.
  auto fail = [&](int error) {
    ::unlink(temp.c_str());
    throw RegistryError("Cannot write " + file.string() + ": " + SystemError(error));
  };
  if (::fchmod(out.Get(), 0600) != 0) fail(errno);
  if (!WriteAll(out.Get(), text)) fail(errno);
  if (::fsync(out.Get()) != 0) fail(errno);
  // Released first, so the destructor does not close the descriptor a second time.
  if (::close(out.Release()) != 0) fail(errno);
  // A hook run between the finished temporary and the rename.
  if (beforeRename_) beforeRename_();
  if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno);
  // Make the rename itself durable.
  FileDescriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failure to open or sync the folder is not reported: the new file is already in place.
  if (folder.Get() >= 0) ::fsync(folder.Get());
  remember();
}

// ---- RegistryKey -----------------------------------------------------------

struct RegistryKey::State {
  // The Registry that opened the key; not owned, and used for every write.
  Registry* registry = nullptr;
  RegistryHive hive = RegistryHive::LocalMachine;
  bool writable = false;
  bool open = true;
  // A copy, so reads never touch the file, and changes by other programs show only after this key
  // writes.
  HiveKey key;  // as of the open or this key's last change

  const HiveValue* Find(const std::string& name) const { return key.FindValue(name); }

  void RequireOpen() const {
    if (!open) throw RegistryError("The registry key " + key.path + " is closed");
  }

  void SetValue(const std::string& name, uint32_t type, std::vector<uint8_t> data) {
    RequireOpen();
    // Wraps every failure, including those from ModifyHive, in a message naming the value.
    auto failure = [&](const std::string& why) {
      return RegistryError("Failed to set data for '" + name + "': " + why);
    };
    if (!writable) throw failure("the key was opened read-only");
    ValidateName(name, failure);
    bool keyGone = false;
    try {
      registry->ModifyHive(hive, [&](Hive& content) {
        // The key is looked up again in the hive just read under the lock; another program may
        // have removed it since the open.
        HiveKey* stored = content.FindKey(key.path);
        if (!stored) {
          keyGone = true;
          return false;
        }
        stored->SetValue(name, type, std::move(data));
        // The copy is refreshed from the stored key, so it also shows values other programs wrote
        // since.
        key = *stored;
        return true;
      });
    } catch (const RegistryError& error) {
      throw failure(error.what());
    }
    // Thrown after ModifyHive returns, so nothing was written and the lock is already free.
    if (keyGone) throw failure("the key " + key.path + " no longer exists");
  }
};

RegistryKey::RegistryKey(std::unique_ptr<State> state) : state_(std::move(state)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

// Reads the copy, so after Close this is "".
const std::string& RegistryKey::Path() const { return state_->key.path; }
bool RegistryKey::Writable() const { return state_->writable; }

// Answers from the copy taken at the open or the last write, not from the file.
bool RegistryKey::ValueExists(const std::string& name) const {
  state_->RequireOpen();
  return state_->Find(name) != nullptr;
}

std::string RegistryKey::ReadString(const std::string& name) const {
  state_->RequireOpen();
  const HiveValue* value = state_->Find(name);
  // A missing value gives "", the same as an empty one.
  if (!value) return {};
  if (value->type != static_cast<uint32_t>(RegistryValueType::String)) {
    throw RegistryError("Invalid data type for '" + name + "'");
  }
  std::string text(value->data.begin(), value->data.end());
  // Stops at the first NUL: the data a,b,0,c,d reads as "ab".
  return text.substr(0, text.find('\0'));
}

void RegistryKey::WriteString(const std::string& name, const std::string& value) {
  // Stored without a terminating NUL; ReadRaw adds one back.
  state_->SetValue(name, static_cast<uint32_t>(RegistryValueType::String),
                   std::vector<uint8_t>(value.begin(), value.end()));
}

size_t RegistryKey::ReadBinary(const std::string& name, void* buffer, size_t size) const {
  state_->RequireOpen();
  const HiveValue* value = state_->Find(name);
  // A missing value gives 0, the same as an empty one.
  if (!value) return 0;
  if (value->type != static_cast<uint32_t>(RegistryValueType::Binary) &&
      value->type != static_cast<uint32_t>(RegistryValueType::None)) {
    throw RegistryError("Invalid data type for '" + name + "'");
  }
  // A buffer that is too small is an error; nothing is copied then.
  if (value->data.size() > size) throw RegistryError("Failed to get data for '" + name + "'");
  if (!value->data.empty()) std::memcpy(buffer, value->data.data(), value->data.size());
  return value->data.size();
}

void RegistryKey::WriteBinary(const std::string& name, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  state_->SetValue(name, static_cast<uint32_t>(RegistryValueType::Binary),
                   std::vector<uint8_t>(bytes, bytes + size));
}

std::optional<size_t> RegistryKey::ReadRaw(const std::string& name, void* buffer,
                                           size_t size) const {
  // Never throws: a closed key, a missing value or a short buffer all give nullopt, and any type
  // is accepted.
  if (!state_->open) return std::nullopt;
  const HiveValue* value = state_->Find(name);
  if (!value) return std::nullopt;
  std::vector<uint8_t> data = value->data;
  // A string gets its NUL back, so "abc" fills four bytes.
  if (value->type == static_cast<uint32_t>(RegistryValueType::String)) data.push_back(0);
  if (data.size() > size) return std::nullopt;
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  return data.size();
}

bool RegistryKey::DeleteKey(const std::string& subkey) {
  state_->RequireOpen();
  if (!state_->writable) {
    throw RegistryError("Failed to delete key " + subkey + ": the key was opened read-only");
  }
  // A leading backslash names a key from the hive's root.
  std::string full =
      !subkey.empty() && subkey[0] == '\\' ? subkey : state_->key.path + "\\" + subkey;
  // False when the key does not exist. "\" names the root, which is never removed.
  return state_->registry->DeleteKey(state_->hive, full);
}

void RegistryKey::Close() {
  // Later calls that require an open key throw, and ReadRaw gives nullopt.
  state_->open = false;
  state_->key = HiveKey();
}

// ---- Registry --------------------------------------------------------------

std::filesystem::path Registry::DefaultDirectory() {
  // LINNET_REGISTRY_DIR wins over everything else; an empty value counts as unset.
  std::string explicitDir = Environment("LINNET_REGISTRY_DIR");
  if (!explicitDir.empty()) return explicitDir;
  std::string config = Environment("XDG_CONFIG_HOME");
  // XDG's base-directory rules ignore a relative XDG_CONFIG_HOME.
  if (!config.empty() && config[0] == '/') return std::filesystem::path(config) / "linnet";
  return std::filesystem::path(Environment("HOME")) / ".config" / "linnet";
}

// The cache always exists; only its entries come and go.
Registry::Registry(std::filesystem::path directory)
    : directory_(std::move(directory)), cache_(std::make_unique<Cache>()) {}
Registry::Registry(Registry&&) noexcept = default;
Registry& Registry::operator=(Registry&&) noexcept = default;
Registry::~Registry() = default;

Registry::ReadScope::ReadScope(Registry& registry) : registry_(registry) {
  // Scopes nest. Only the end of the outermost clears the cache, so two nested scopes share one
  // read of each hive.
  ++registry_.readScopes_;
}

Registry::ReadScope::~ReadScope() {
  if (--registry_.readScopes_ == 0) *registry_.cache_ = Cache();
}

std::filesystem::path Registry::HiveFile(RegistryHive hive) const {
  // E.g. <directory>/HKEY_CURRENT_USER.reg.
  return directory_ / (std::string(HiveName(hive)) + ".reg");
}

bool Registry::CanWrite(RegistryHive hive) const {
  try {
    // Follows links the same way a save does; a link that cannot be followed means not writable.
    return WhyNotWritable(SaveTarget(HiveFile(hive))).empty();
  } catch (const RegistryError&) {
    return false;
  }
}

std::optional<RegistryKey> Registry::OpenKeyReadOnly(RegistryHive hive, const std::string& path) {
  // Throws when the hive file is damaged or cannot be read, rather than reporting the key as
  // missing.
  const std::shared_ptr<const Hive> content = CurrentHive(hive);
  const HiveKey* key = content->FindKey(path);
  if (!key) return std::nullopt;
  auto state = std::make_unique<RegistryKey::State>();
  state->registry = this;
  state->hive = hive;
  state->key = *key;
  return RegistryKey(std::move(state));
}

std::optional<RegistryKey> Registry::OpenKey(RegistryHive hive, const std::string& path,
                                             bool canCreate) {
  std::shared_ptr<const Hive> content = CurrentHive(hive);
  // A hive that cannot be written gives nullopt even for an existing key.
  if (!CanWrite(hive)) return std::nullopt;
  const HiveKey* key = content->FindKey(path);
  if (!key) {
    if (!canCreate) return std::nullopt;
    try {
      // Creation failures, such as an invalid path, also give nullopt.
      CreateKey(hive, path);
    } catch (const RegistryError&) {
      return std::nullopt;
    }
    // Read again: inside a ReadScope ModifyHive has already put the new content in the cache,
    // outside one the file is read.
    content = CurrentHive(hive);
    key = content->FindKey(path);
    if (!key) return std::nullopt;
  }
  auto state = std::make_unique<RegistryKey::State>();
  state->registry = this;
  state->hive = hive;
  state->writable = true;
  state->key = *key;
  return RegistryKey(std::move(state));
}

namespace {

void ValidateKeyPath(const std::string& path,
                     const std::function<RegistryError(std::string)>& fail) {
  // Checked after normalizing, so empty segments and leading backslashes do not count toward the
  // 255 bytes.
  const std::string normalized = NormalizeKeyPath(path);
  ValidateName(normalized, fail);
  // A longer path would make a hive that no reader takes.
  if (normalized.size() > kMaxHiveKeyPath) {
    throw fail("the name is longer than " + std::to_string(kMaxHiveKeyPath) + " characters");
  }
}

void ValidateValueNames(const std::vector<RegistryValue>& values) {
  for (const RegistryValue& value : values) {
    // The first invalid name throws, before anything is written.
    ValidateName(value.name, [&value](std::string why) {
      return RegistryError("Failed to set data for '" + value.name + "': " + why);
    });
  }
}

}  // namespace

bool Registry::WriteValues(RegistryHive hive, const std::string& path,
                           const std::vector<RegistryValue>& values, bool canCreate) {
  ValidateValueNames(values);
  auto failure = [&path](std::string why) {
    return RegistryError("Failed to write key " + path + ": " + why);
  };
  // The path is checked only when it may be created. A key that must already exist is just looked
  // up.
  if (canCreate) ValidateKeyPath(path, failure);
  if (!CanWrite(hive)) return false;
  bool written = false;
  try {
    ModifyHive(hive, [&](Hive& content) {
      HiveKey* key = content.FindKey(path);
      if (!key) {
        // A missing key is left missing and the hive reports no change, so no file is written and
        // the result is false.
        if (!canCreate) return false;
        key = &content.CreateKey(path);
      }
      for (const RegistryValue& value : values) {
        // Applied in order, so of two entries with the same name the later one's type and data
        // remain.
        key->SetValue(value.name, static_cast<uint32_t>(value.type), value.data);
      }
      written = true;
      return true;
    });
  } catch (const RegistryError& error) {
    throw failure(error.what());
  }
  return written;
}

bool Registry::WriteKeys(RegistryHive hive, const std::vector<RegistryKeyValues>& keys) {
  // Every key and value is checked before the one write, so a bad entry anywhere leaves the file
  // untouched.
  for (const RegistryKeyValues& key : keys) {
    ValidateValueNames(key.values);
    ValidateKeyPath(key.path, [&key](std::string why) {
      return RegistryError("Failed to write key " + key.path + ": " + why);
    });
  }
  if (!CanWrite(hive)) return false;
  try {
    ModifyHive(hive, [&](Hive& content) {
      for (const RegistryKeyValues& write : keys) {
        HiveKey* key = content.FindKey(write.path);
        if (!key) key = &content.CreateKey(write.path);
        // Only the values go: the path is kept, and subkeys are separate entries of the map, so
        // they stay.
        if (write.replaceValues) {
          HiveKey emptied;
          emptied.path = key->path;
          *key = std::move(emptied);
        }
        for (const RegistryValue& value : write.values) {
          key->SetValue(value.name, static_cast<uint32_t>(value.type), value.data);
        }
      }
      // Always reports a change, so the file is rewritten even when the list of keys is empty.
      return true;
    });
  } catch (const RegistryError& error) {
    throw RegistryError("Failed to write the settings: " + std::string(error.what()));
  }
  return true;
}

void Registry::CreateKey(RegistryHive hive, const std::string& path) {
  auto failure = [&path](std::string why) {
    return RegistryError("Failed to create key " + path + ": " + why);
  };
  ValidateKeyPath(path, failure);
  const std::string normalized = NormalizeKeyPath(path);
  try {
    ModifyHive(hive, [&](Hive& content) {
      // An existing key means no write and no error.
      if (content.FindKey(normalized)) return false;
      content.CreateKey(normalized);
      return true;
    });
  } catch (const RegistryError& error) {
    throw failure(error.what());
  }
}

bool Registry::KeyExists(RegistryHive hive, const std::string& path) {
  // Throws like OpenKeyReadOnly when the hive file is damaged.
  return CurrentHive(hive)->FindKey(path) != nullptr;
}

bool Registry::DeleteKey(RegistryHive hive, const std::string& path) {
  bool removed = false;
  try {
    ModifyHive(hive, [&](Hive& content) {
      // When the key is missing the callback reports no change and nothing is written.
      removed = content.RemoveKey(path);
      return removed;
    });
  } catch (const RegistryError& error) {
    throw RegistryError("Failed to delete key " + path + ": " + error.what());
  }
  return removed;
}

}  // namespace linnet
