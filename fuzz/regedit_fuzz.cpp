// The REGEDIT4 hive reader, from bytes and from a file. Any text that parses
// must format into text that parses back to the same hive. The same bytes are
// then written as the machine hive of a registry in a temporary folder; the
// settings are read as the monitor reads them (nothing may change), loaded as
// the window loads them (reading each hive once) and saved back: a damaged file
// must be reported and left as it is; a readable one must keep every value the
// save does not own, and give the same settings when loaded again.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "platform/registry/regedit_file.h"
#include "platform/registry/registry.h"
#include "shell/app_settings.h"
#include "shell/settings_store.h"

using namespace linnet;

namespace {

constexpr const char* kHive = "HKEY_LOCAL_MACHINE";

bool SameHive(const Hive& a, const Hive& b) {
  if (a.keys.size() != b.keys.size()) return false;
  for (const auto& [folded, key] : a.keys) {
    auto other = b.keys.find(folded);
    if (other == b.keys.end() || other->second.path != key.path) return false;
    if (other->second.Values().size() != key.Values().size()) return false;
    for (size_t i = 0; i < key.Values().size(); ++i) {
      const HiveValue& x = key.Values()[i];
      const HiveValue& y = other->second.Values()[i];
      if (x.name != y.name || x.type != y.type || x.data != y.data) return false;
    }
  }
  return true;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One folder for the whole run, on a memory file system when there is one.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                     ? "/dev/shm"
                                     : std::filesystem::temp_directory_path();
    std::filesystem::path path = base / ("linnet-regedit-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// The values saveSettings writes; everything else must survive it untouched.
bool OwnedBySave(const std::string& path, const std::string& name, const std::string& settingsKey) {
  if (FoldCase(path) != FoldCase(settingsKey)) return false;
  const std::string n = FoldCase(name);
  return n == "ipaddr" || n == "key" || n == "showhistory" || n == "showras" || n == "bcastmask" ||
         n == "rdata";
}

void CheckSettingsRoundTrip(std::string_view bytes, bool parses, const Hive& parsed) {
  const std::filesystem::path& folder = Folder();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  Registry registry(folder);
  const std::filesystem::path file = registry.HiveFile(RegistryHive::LocalMachine);
  WriteFile(file, bytes);

  // The monitor's reading first: it writes nothing, damaged or not.
  std::vector<std::string> readErrors;
  SettingsStore reader(registry, {},
                       [&readErrors](const std::string& text) { readErrors.push_back(text); });
  AppSettings read;
  const bool found = reader.ReadStoredSettings(read);
  fuzz::Require(ReadFile(file) == bytes, "reading the settings changed the hive");
  fuzz::Require(parses || !readErrors.empty(), "a damaged hive was not reported by the reading");

  std::vector<std::string> errors;
  SettingsStore store(registry, {}, [&errors](const std::string& text) { errors.push_back(text); });
  AppSettings settings;
  const size_t readsBefore = registry.FileReads();
  store.loadSettings(settings);
  // Each hive once, and once more under the lock when the key had to be created.
  fuzz::Require(registry.FileReads() - readsBefore <= 3, "a load read a hive more than once");
  if (found && readErrors.empty()) {
    fuzz::Require(read == settings, "the monitor's reading differs from the window's load");
  }
  if (!parses) {
    fuzz::Require(!errors.empty(), "a damaged hive was not reported");
    store.saveSettings(settings);
    fuzz::Require(ReadFile(file) == bytes, "a damaged hive was overwritten");
    return;
  }
  if (!errors.empty()) return;  // e.g. a value of the wrong type: reported, fine
  store.saveSettings(settings);
  fuzz::Require(errors.empty(), "saving a readable hive failed");

  Hive saved;
  int line = 0;
  std::string error;
  fuzz::Require(ParseRegeditText(ReadFile(file), kHive, saved, line, error),
                "a saved hive does not parse");
  const std::string settingsKey = store.settingsKeyPath();
  for (const auto& [folded, key] : parsed.keys) {
    auto after = saved.keys.find(folded);
    fuzz::Require(after != saved.keys.end(), "a key was lost by saving");
    for (const HiveValue& value : key.Values()) {
      if (OwnedBySave(key.path, value.name, settingsKey)) continue;
      const HiveValue* kept = after->second.FindValue(value.name);
      fuzz::Require(kept != nullptr, "a foreign value was lost by saving");
      fuzz::Require(kept->type == value.type && kept->data == value.data,
                    "a foreign value was changed by saving");
    }
  }

  SettingsStore again(registry, {}, [&errors](const std::string& text) { errors.push_back(text); });
  AppSettings reloaded;
  again.loadSettings(reloaded);
  fuzz::Require(errors.empty(), "a saved hive cannot be loaded");
  // The password is left out: scrambling does not undo itself for long texts.
  reloaded.systemPassword = settings.systemPassword;
  fuzz::Require(reloaded == settings, "settings changed by saving and loading");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Hive hive;
  int line = 0;
  std::string error;
  const bool parses = ParseRegeditText(text, kHive, hive, line, error);
  if (parses) {
    const std::string formatted = FormatRegeditText(hive, kHive);
    Hive again;
    fuzz::Require(ParseRegeditText(formatted, kHive, again, line, error),
                  "a formatted hive does not parse");
    fuzz::Require(SameHive(hive, again), "a hive changed by formatting and parsing");
    fuzz::Require(FormatRegeditText(again, kHive) == formatted, "formatting is not stable");
  } else {
    fuzz::Require(line >= 1 && !error.empty(), "a refusal without its line and reason");
  }
  CheckSettingsRoundTrip(text, parses, hive);
  return 0;
}
