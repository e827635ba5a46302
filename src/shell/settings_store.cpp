#include "shell/settings_store.h"

#include <cstring>
#include <exception>
#include <optional>

#include "link/password_scrambler.h"
#include "shell/distribution.h"
#include "shell/ip_address.h"

namespace linnet {

namespace {

constexpr size_t kLayoutReadBuffer = 4000;

// "y" and "n" exactly; anything else keeps what the flag had.
void ReadFlag(const RegistryKey& key, const char* name, bool& flag) {
  std::string text = key.ReadString(name);
  if (text == "y") flag = true;
  if (text == "n") flag = false;
}

const char* FlagText(bool flag) { return flag ? "y" : "n"; }

}  // namespace

SettingsStore::SettingsStore(Registry& registry, std::vector<std::string> arguments,
                             ErrorReporter reportError)
    : registry_(registry), arguments_(std::move(arguments)), reportError_(std::move(reportError)) {}

void SettingsStore::Report(const std::string& text) const {
  if (reportError_) reportError_(text);
}

void SettingsStore::loadSettings(AppSettings& settings) { Load(settings, true); }

bool SettingsStore::ReadStoredSettings(AppSettings& settings) { return Load(settings, false); }

bool SettingsStore::Load(AppSettings& settings, bool createIfMissing) {
  // The brand, the older location and the settings key from one reading of each hive.
  const Registry::ReadScope once(registry_);
  try {
    settingsKeyPath_ = registryRoot(registry_) + "Linnet";
  } catch (const std::exception& error) {
    settings = AppSettings::Defaults();
    Report(std::string("The settings cannot be read: ") + error.what());
    return false;
  }
  migrated_ = readSettingsFrom(RegistryHive::CurrentConfig, kOlderSettingsKey, false, settings);
  // Settings from the older location are used as they are; that location is removed
  // only once saveSettings has stored them under the new key.
  if (migrated_) return true;
  return readSettingsFrom(RegistryHive::LocalMachine, settingsKeyPath_, createIfMissing, settings);
}

bool SettingsStore::readSettingsFrom(RegistryHive root, const std::string& path,
                                     bool createIfMissing, AppSettings& settings) {
  bool result = true;
  // Defaults first, so whatever fails below leaves defaults in the fields not read.
  settings = AppSettings::Defaults();
  try {
    std::optional<RegistryKey> key = registry_.OpenKeyReadOnly(root, path);
    if (!key) {
      if (!createIfMissing) return false;
      registry_.CreateKey(root, path);  // empty: the values are written at exit
      firstRun_ = true;
      return result;
    }

    if (!arguments_.empty()) {
      settings.systemAddress = IpAddress::parse(arguments_[0]).value;
    } else if (std::string text = key->ReadString("ipaddr"); !text.empty()) {
      settings.systemAddress = IpAddress::parse(text).value;
    }

    if (arguments_.size() >= 2) {
      settings.SetPassword(arguments_[1]);  // as typed, cut to 255
    } else if (std::string stored = key->ReadString("key"); !stored.empty()) {
      // Unscramble all of it, then keep what the record holds: cutting the scrambled
      // form first would change every byte's shift.
      UnscramblePassword(stored.data());
      settings.SetPassword(stored.c_str());
    }

    ReadFlag(*key, "showhistory", settings.showMissedCalls);
    ReadFlag(*key, "showras", settings.showRasCalls);

    if (std::string text = key->ReadString("bcastmask"); !text.empty()) {
      settings.broadcastMask = IpAddress::parse(text).value;
    }

    std::vector<uint8_t> buffer(kLayoutReadBuffer);
    size_t length = key->ReadBinary("rdata", buffer.data(), buffer.size());
    // A value shorter than a layout defines none: keep the default.
    if (length >= WindowLayout::kByteSize) {
      WindowLayout::Bytes bytes;
      std::memcpy(bytes.data(), buffer.data(), bytes.size());
      settings.layout = WindowLayout::FromBytes(bytes);
    }
  } catch (const RegistryError& error) {
    Report(error.what());
    result = false;
  } catch (const std::exception& error) {
    Report(std::string("The settings cannot be read: ") + error.what());
    result = false;
  }
  return result;
}

void SettingsStore::saveSettings(const AppSettings& settings) {
  // Nothing to save in a run started with arguments, or before any load named the key.
  if (!arguments_.empty() || settingsKeyPath_.empty()) return;
  char scrambled[kPasswordBufferSize] = {};
  std::memcpy(scrambled, settings.systemPassword.data(), kPasswordBufferSize - 1);
  ScramblePassword(scrambled);
  const WindowLayout::Bytes layout = settings.layout.GetBytes();
  const std::vector<RegistryValue> values = {
      RegistryValue::String("ipaddr", IpAddress(settings.systemAddress).format()),
      RegistryValue::String("key", scrambled),
      RegistryValue::String("showhistory", FlagText(settings.showMissedCalls)),
      RegistryValue::String("showras", FlagText(settings.showRasCalls)),
      RegistryValue::String("bcastmask", IpAddress(settings.broadcastMask).format()),
      RegistryValue::Binary("rdata", layout.data(), layout.size()),
  };
  try {
    // Settings taken from the older location must not be lost: their new key is
    // created if needed, and the older location goes once they are written.
    if (!registry_.WriteValues(RegistryHive::LocalMachine, settingsKeyPath_, values, migrated_)) {
      if (migrated_) {
        Report("Failed to create key " + settingsKeyPath_ + ": the settings cannot be saved");
      }
      return;
    }
    if (migrated_) {
      if (registry_.CanWrite(RegistryHive::CurrentConfig)) {
        registry_.DeleteKey(RegistryHive::CurrentConfig, kOlderSettingsKey);
      }
      migrated_ = false;
    }
  } catch (const RegistryError& error) {
    Report(error.what());
  }
}

bool SettingsStore::registerRestart(const std::string& executable) {
  try {
    auto key = registry_.OpenKey(RegistryHive::CurrentUser, kRunOnceKey, true);
    if (!key) return false;
    key->WriteString(kRunOnceValue, "\"" + executable + "\"");
    return true;
  } catch (const RegistryError& error) {
    Report(error.what());
    return false;
  }
}

bool SettingsStore::layoutFits(const WindowLayout& layout, int desktopWidth, int desktopHeight) {
  const long top = layout.Top();
  const long left = layout.Left();
  return top != 0 && top <= desktopHeight && left != 0 && left <= desktopWidth;
}

}  // namespace linnet
