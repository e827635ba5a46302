#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A small stand-in for the Windows registry. Each hive is a REGEDIT4 text file
// (HKEY_LOCAL_MACHINE.reg, HKEY_CURRENT_USER.reg, HKEY_CURRENT_CONFIG.reg) in one
// folder. Key and value names are case-insensitive; empty keys exist; a path with a
// leading backslash is the same path as without it (every open starts at the hive).
//
// Every open reads the hive file again, so two programs see each other's saves;
// within a ReadScope each hive is read once. Every change is a read-modify-write of
// the whole hive under an flock on "<hive>.reg.lock" (never followed when it is a
// link), written to a temporary file ".<name>.linnet-save-XXXXXX" beside the hive
// file, fsynced and renamed over it (mode 0600; the folder is created 0700). A hive
// file that is a symbolic link is saved through the link: the file it leads to is
// replaced and the link stays. A save removes only such temporary files, left by a
// writer that died before its rename. A settings folder other users can write is
// made private (0700) at the first save when it is ours and not a shared folder
// (sticky bit); otherwise nothing is saved there.
//
// A hive file that is not REGEDIT4, is not a regular file (a FIFO, a device: told
// before it is opened) or is beyond the bounds of regedit_file.h (16 MiB) is
// damaged. It is never overwritten: reading it raises RegistryError and writing to
// its hive refuses.
//
// Strings are 8-bit bytes (Windows-1252). A string of printable ASCII is written as
// "text" with \\ and \" escaped; any other string (bytes >= 128, control bytes) is
// written as hex(1):<bytes>,00 so the file stays plain ASCII and every byte comes back.
namespace linnet {

// A failed registry operation; what() is the text shown to the user.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class RegistryHive { LocalMachine, CurrentUser, CurrentConfig };

// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CURRENT_CONFIG".
const char* HiveName(RegistryHive hive);

// Registry value types we keep (the Windows numbers).
enum class RegistryValueType : uint32_t { None = 0, String = 1, Binary = 3, Dword = 4 };

class Registry;
struct Hive;

// One value to write: its name, type and bytes (a string without its NUL).
struct RegistryValue {
  std::string name;
  RegistryValueType type = RegistryValueType::None;
  std::vector<uint8_t> data;

  static RegistryValue String(std::string name, const std::string& text);
  static RegistryValue Binary(std::string name, const void* data, size_t size);
};

// One key of a WriteKeys save: the values to set and, with replaceValues, the only
// values the key keeps (a list stored as a key of its own shrinks that way). Other
// values of the key and its subkeys are left as they are.
struct RegistryKeyValues {
  std::string path;
  std::vector<RegistryValue> values;
  bool replaceValues = false;
};

// An open key: a snapshot of its values taken when it was opened, plus the right to
// change it when opened for writing. Owned by whoever opened it; closing is
// destruction or Close().
class RegistryKey {
 public:
  RegistryKey(RegistryKey&&) noexcept;
  RegistryKey& operator=(RegistryKey&&) noexcept;
  ~RegistryKey();

  // The key's path below its hive, as it was opened.
  const std::string& Path() const;
  bool Writable() const;

  bool ValueExists(const std::string& name) const;

  // A missing value reads as empty; a value that is not a string raises.
  std::string ReadString(const std::string& name) const;
  // Raises when the key is read-only or the hive cannot be saved.
  void WriteString(const std::string& name, const std::string& value);

  // Copies a byte-array value into buffer and returns its stored length; 0 when
  // missing. Raises for a value that is not a byte array or does not fit.
  size_t ReadBinary(const std::string& name, void* buffer, size_t size) const;
  void WriteBinary(const std::string& name, const void* data, size_t size);

  // Reads a value of any type as its raw bytes (a string with its terminating NUL).
  // Returns the length, or nullopt when the value is missing or longer than size
  // (then nothing is copied). Never raises.
  std::optional<size_t> ReadRaw(const std::string& name, void* buffer, size_t size) const;

  // Deletes a subkey with everything below it. False when it does not exist.
  bool DeleteKey(const std::string& subkey);

  void Close();

 private:
  friend class Registry;
  struct State;
  explicit RegistryKey(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

class Registry {
 public:
  // The hive folder: $LINNET_REGISTRY_DIR, else $XDG_CONFIG_HOME/linnet, else
  // ~/.config/linnet.
  static std::filesystem::path DefaultDirectory();

  explicit Registry(std::filesystem::path directory = DefaultDirectory());
  Registry(Registry&&) noexcept;
  Registry& operator=(Registry&&) noexcept;
  ~Registry();

  const std::filesystem::path& Directory() const { return directory_; }
  std::filesystem::path HiveFile(RegistryHive hive) const;

  // While one lives, each hive file is read at most once: the opens and lookups of
  // that time share one reading of it (and see this registry's own saves). Loading
  // the settings opens several keys of several hives; without a scope every open
  // reads its hive file again. Saves always read the file afresh, under the lock.
  class ReadScope {
   public:
    explicit ReadScope(Registry& registry);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    Registry& registry_;
  };

  // nullopt when the key does not exist. Raises when the hive file is damaged or
  // cannot be read.
  std::optional<RegistryKey> OpenKeyReadOnly(RegistryHive hive, const std::string& path);

  // Opens for writing; with canCreate the key (and its parents) are created. nullopt
  // when the key is missing (and not to be created) or the hive cannot be written
  // (read-only file or folder). Raises when the hive file is damaged.
  std::optional<RegistryKey> OpenKey(RegistryHive hive, const std::string& path, bool canCreate);

  // Writes the values into the key in one locked save of the hive: all of them, or
  // none when anything fails. With canCreate the key (and its parents) are created.
  // False, with nothing written, when the key is missing (and not to be created) or
  // the hive is read-only; raises when anything else stops the save.
  bool WriteValues(RegistryHive hive, const std::string& path,
                   const std::vector<RegistryValue>& values, bool canCreate);

  // Writes several keys of the hive in one locked save: all of them, or none when
  // anything fails. Missing keys (and their parents) are created. False, with
  // nothing written, when the hive is read-only; raises when anything else stops
  // the save.
  bool WriteKeys(RegistryHive hive, const std::vector<RegistryKeyValues>& keys);

  // Creates the key and its parents if missing; raises when that fails.
  void CreateKey(RegistryHive hive, const std::string& path);

  bool KeyExists(RegistryHive hive, const std::string& path);

  // Deletes a key with everything below it. False when it does not exist; raises
  // when the hive cannot be saved.
  bool DeleteKey(RegistryHive hive, const std::string& path);

  // False when the hive file or its folder is read-only, so a save would fail.
  bool CanWrite(RegistryHive hive) const;

  // How many times a hive file has been read: a load or a save reads each hive it
  // needs once.
  size_t FileReads() const { return fileReads_; }

  // Test seam: runs after the temporary file is written and synced, before it is
  // renamed over the hive file (a crash there must leave the old file intact).
  void SetBeforeRenameHook(std::function<void()> hook) { beforeRename_ = std::move(hook); }

 private:
  friend class RegistryKey;
  struct Cache;

  // The hive as read now, or as read once in the current ReadScope.
  std::shared_ptr<const Hive> CurrentHive(RegistryHive hive);
  Hive ReadHiveFile(const std::filesystem::path& file, RegistryHive hive);
  // Read-modify-write of one hive under its lock. change returns false when it
  // changed nothing (then nothing is written).
  void ModifyHive(RegistryHive hive, const std::function<bool(Hive&)>& change);

  std::filesystem::path directory_;
  std::function<void()> beforeRename_;
  std::unique_ptr<Cache> cache_;
  int readScopes_ = 0;
  size_t fileReads_ = 0;
};

}  // namespace linnet
