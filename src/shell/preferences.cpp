/*
 * Turns the Preferences key of the settings file and its two list subkeys into a Preferences value
 * and back, and checks or rewrites the texts the dialogs hand in. Load starts from Defaults and
 * the autostart state, then lets ValueReader override a field only with a well-formed, in-range
 * stored value. Anything thrown while reading resets every field but the start at login to the
 * defaults. Save writes each field as a string and the lists as numbered values, in one WriteKeys
 * call for the three keys, then changes the autostart entry only when it differs. Journal
 * locations pass through JournalLocationWithoutPassword on both paths, so a password from the file
 * is neither kept nor written back.
 */
#include "shell/preferences.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <set>

#include "shell/distribution.h"

namespace linnet {

namespace {

// The values of the Preferences key.
constexpr const char* kNotifyIncoming = "NotifyIncoming";
constexpr const char* kNotifyMissed = "NotifyMissed";
constexpr const char* kNotifyConnection = "NotifyConnection";
constexpr const char* kMyExtensions = "MyExtensions";
constexpr const char* kQuietMode = "QuietMode";
constexpr const char* kLostAfterSeconds = "LostAfterSeconds";
constexpr const char* kTrayIcon = "TrayIcon";
constexpr const char* kCloseToTray = "CloseToTray";
constexpr const char* kStartHidden = "StartHidden";
constexpr const char* kJournalRetentionDays = "JournalRetentionDays";
constexpr const char* kRestoreMissedDays = "RestoreMissedDays";
constexpr const char* kJournalLocation = "JournalLocation";
constexpr const char* kRegion = "Region";
constexpr const char* kOutsidePrefix = "OutsidePrefix";
constexpr const char* kContactColumn = "ContactColumn";
constexpr const char* kContactColumnWidth = "ContactColumnWidth";
// The values of the list keys, numbered from 1: "File1", "Number1", "Name1", "Company1".
constexpr const char* kFile = "File";
constexpr const char* kNumber = "Number";
constexpr const char* kName = "Name";
constexpr const char* kCompany = "Company";

// Far beyond real use; the settings file's own bounds come first anyway.
constexpr size_t kMaxListEntries = 100000;

// Reads the values of one key; a value that is missing or not a string reads
// as nothing, so one damaged value costs only its own setting.
class ValueReader {
 public:
  // A null key is allowed: every read then comes back empty, which is how Load handles a missing
  // Preferences key or list subkey.
  explicit ValueReader(const RegistryKey* key) : key_(key) {}

  std::optional<std::string> Text(const std::string& name) const {
    // ValueExists is checked first so a plain absence needs no exception; only RegistryError is
    // swallowed, and any other exception reaches Load's catch.
    if (!key_ || !key_->ValueExists(name)) return std::nullopt;
    try {
      return key_->ReadString(name);
    } catch (const RegistryError&) {
      return std::nullopt;
    }
  }

  // "y" and "n" exactly, as the program's own switches.
  void Flag(const char* name, bool& flag) const {
    const std::optional<std::string> text = Text(name);
    // Any other text, a missing value included, leaves the flag as it was; "Y" or "yes" do not
    // count.
    if (text == "y") flag = true;
    if (text == "n") flag = false;
  }

  // Decimal digits only, within [low, high].
  void Number(const char* name, int low, int high, int& number) const {
    const std::optional<std::string> text = Text(name);
    // Nine digits at most keeps std::stoi below 1,000,000,000, inside int, so it cannot throw; the
    // digit check rules out the signs and blanks stoi would accept. "0120" reads 120, while "-5"
    // and "1e3" keep the default.
    if (!text || text->empty() || text->size() > 9) return;
    if (!std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return;
    }
    const int value = std::stoi(*text);
    // Out of range keeps the default rather than clamping: a stored LostAfterSeconds of "0" leaves
    // 120.
    if (value >= low && value <= high) number = value;
  }

 private:
  const RegistryKey* key_;
};

const char* FlagText(bool flag) { return flag ? "y" : "n"; }

// The index is zero-based and the names one-based: Numbered("File", 0) is "File1".
std::string Numbered(const char* name, size_t index) { return name + std::to_string(index + 1); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::vector<std::filesystem::path> ReadContactFiles(const ValueReader& values) {
  std::vector<std::filesystem::path> files;
  for (size_t i = 0; i < kMaxListEntries; ++i) {
    const std::optional<std::string> text = values.Text(Numbered(kFile, i));
    // The list ends at the first missing number, so File1, File2 and File4 yield only two files.
    if (!text) break;
    // A relative path would depend on where the program happens to start.
    const std::filesystem::path file = std::filesystem::path(*text).lexically_normal();
    // A relative entry is skipped without ending the list.
    if (!file.is_absolute()) continue;
    // Duplicates are compared in normalized form, so "/a/./b" and a later "/a/b" keep only the
    // first.
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  return files;
}

std::vector<phonebook::OwnEntry> ReadOwnEntries(const ValueReader& values) {
  std::vector<phonebook::OwnEntry> entries;
  std::set<std::string> numbers;
  for (size_t i = 0; i < kMaxListEntries; ++i) {
    const std::optional<std::string> number = values.Text(Numbered(kNumber, i));
    if (!number) break;
    phonebook::OwnEntry entry;
    entry.number = *number;
    entry.name = values.Text(Numbered(kName, i)).value_or("");
    entry.company = values.Text(Numbered(kCompany, i)).value_or("");
    // A missing name or company reads as "", so a number without a name is dropped, while the
    // numbers after it are still read.
    if (entry.number.empty() || entry.name.empty()) continue;
    if (!numbers.insert(entry.number).second) continue;  // the first name of a number wins
    entries.push_back(std::move(entry));
  }
  return entries;
}

// ---- the journal location ----------------------------------------------------

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr clamps when the text is shorter than the prefix, so a short text simply compares
  // unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// postgresql://[user[:password]@][host][:port][,...][/dbname][?param=value&...]
std::string UriWithoutPassword(std::string_view uri, bool& hadPassword) {
  // Called only after the scheme matched, so find succeeds and schemeEnd lands just after "://".
  const size_t schemeEnd = uri.find("://") + 3;
  std::string result(uri.substr(0, schemeEnd));
  std::string_view rest = uri.substr(schemeEnd);
  // The authority ends at the first "/" or "?"; with neither, the whole rest is the authority and
  // nothing follows it.
  const size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    const size_t colon = user.find(':');
    // Any colon in the user part counts, even an empty password as in "ann:@host".
    if (colon != std::string_view::npos) hadPassword = true;
    result += user.substr(0, colon);
    result += authority.substr(at);
  } else {
    result += authority;
  }
  const size_t query = rest.find('?');
  // With no query, substr with npos copies the path to the end.
  result += rest.substr(0, query);
  if (query == std::string_view::npos) return result;
  std::string kept;
  std::string_view params = rest.substr(query + 1);
  while (true) {
    const size_t amp = params.find('&');
    const std::string_view param = params.substr(0, amp);
    // A bare "password" without "=" matches too, since find gives npos and the whole part is
    // compared; empty parts from "&&" or a trailing "&" are dropped.
    if (param.substr(0, param.find('=')) == "password") {
      hadPassword = true;
    } else if (!param.empty()) {
      kept += (kept.empty() ? "" : "&") + std::string(param);
    }
    if (amp == std::string_view::npos) break;
    params = params.substr(amp + 1);
  }
  // A query left with no parameters loses its "?" as well.
  if (!kept.empty()) result += "?" + kept;
  return result;
}

// keyword = value ..., values plain or in single quotes, with backslash escapes.
bool KeywordsWithoutPassword(std::string_view text, std::string& result, bool& hadPassword) {
  size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
  };
  while (true) {
    skipBlanks();
    if (pos == text.size()) return true;
    // The kept text runs from the keyword through its value, so spacing around "=" survives while
    // pairs are joined by single spaces.
    const size_t start = pos;
    while (pos < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_')) {
      ++pos;
    }
    const std::string_view keyword = text.substr(start, pos - start);
    skipBlanks();
    // A pair without a keyword or without "=", such as "office" alone, makes the whole text
    // invalid.
    if (keyword.empty() || pos == text.size() || text[pos] != '=') return false;
    ++pos;
    skipBlanks();
    if (pos < text.size() && text[pos] == '\'') {
      ++pos;
      while (pos < text.size() && text[pos] != '\'') pos += text[pos] == '\\' ? 2 : 1;
      if (pos >= text.size()) return false;  // no closing quote
      ++pos;
    } else {
      while (pos < text.size() && !IsBlank(text[pos])) pos += text[pos] == '\\' ? 2 : 1;
      // Clamps the overshoot a trailing backslash causes in an unquoted value, keeping the substr
      // below in range.
      pos = std::min(pos, text.size());
    }
    // "host=db  password='a b' user = ann" gives "host=db user = ann" with hadPassword set.
    if (keyword == "password") {
      hadPassword = true;
    } else {
      if (!result.empty()) result += ' ';
      result += text.substr(start, pos - start);
    }
  }
}

}  // namespace

// ---- the parts -------------------------------------------------------------------

bool NotificationPreferences::NotifiesFor(std::string_view extension) const {
  // An empty list lets every extension notify; otherwise an exact, case-sensitive match is needed.
  return myExtensions.empty() ||
         std::find(myExtensions.begin(), myExtensions.end(), extension) != myExtensions.end();
}

phonebook::PhonebookConfig PhonebookPreferences::Config() const {
  phonebook::PhonebookConfig config;
  config.files = contactFiles;
  // The locale's region is looked up on each call, never stored, so an empty region keeps
  // following DefaultRegion().
  config.region = region.empty() ? phonebook::DefaultRegion() : region;
  config.outsidePrefix = outsidePrefix;
  return config;
}

const Preferences& Preferences::Defaults() {
  // A function-local static, built once on first use from the member initializers and shared by
  // every caller.
  static const Preferences defaults;
  return defaults;
}

std::vector<std::string> ParseExtensionList(std::string_view text, std::string* error) {
  std::vector<std::string> extensions;
  size_t pos = 0;
  while (pos < text.size()) {
    // Each separator ends a part, so runs of separators give empty parts, skipped below; with none
    // left, end is npos and substr takes the rest.
    const size_t end = text.find_first_of(",; \t\r\n", pos);
    const std::string_view part = text.substr(pos, end - pos);
    // One overlong part rejects the whole text, not just that part.
    if (part.size() > NotificationPreferences::kMaxExtensionLength) {
      if (error) {
        *error = "\"" + std::string(part) + "\" is not an extension (at most " +
                 std::to_string(NotificationPreferences::kMaxExtensionLength) + " characters)";
      }
      return {};
    }
    // "201;;202, 201" gives 201 and 202.
    if (!part.empty() &&
        std::find(extensions.begin(), extensions.end(), part) == extensions.end()) {
      extensions.emplace_back(part);
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return extensions;
}

std::string ExtensionListText(const std::vector<std::string>& extensions) {
  std::string text;
  for (const std::string& extension : extensions) {
    // Comma and blank are both separators to ParseExtensionList, so this text reads back as the
    // same list.
    if (!text.empty()) text += ", ";
    text += extension;
  }
  return text;
}

std::string JournalLocationWithoutPassword(std::string_view location, bool* valid,
                                           bool* hadPassword) {
  bool ok = true;
  bool password = false;
  std::string result;
  // An all-blank text trims to empty and so means the local journal.
  const size_t first = location.find_first_not_of(" \t\r\n");
  const size_t last = location.find_last_not_of(" \t\r\n");
  location = first == std::string_view::npos ? std::string_view()
                                             : location.substr(first, last - first + 1);
  if (location.empty()) {
    // The local journal.
  } else if (StartsWith(location, "postgresql://") || StartsWith(location, "postgres://")) {
    result = UriWithoutPassword(location, password);
  } else if (!KeywordsWithoutPassword(location, result, password)) {
    ok = false;
    result.clear();
  }
  if (valid) *valid = ok;
  if (hadPassword) *hadPassword = password;
  return result;
}

// ---- the store --------------------------------------------------------------------

PreferencesStore::PreferencesStore(Registry& registry, Autostart autostart)
    : registry_(registry), autostart_(std::move(autostart)) {}

std::string PreferencesStore::KeyPath() const {
  return registryRoot(registry_) + "Linnet\\" + kKeyName;
}

Preferences PreferencesStore::Load(std::string* error) const {
  Preferences preferences = Preferences::Defaults();
  // Read before the try and carried over in the catch, so an unreadable settings file does not
  // change the start at login.
  preferences.startAtLogin = autostart_.IsEnabled();
  try {
    // The brand and the three keys from one reading of the settings file.
    const Registry::ReadScope once(registry_);
    const std::string path = KeyPath();
    const std::optional<RegistryKey> key =
        registry_.OpenKeyReadOnly(RegistryHive::LocalMachine, path);
    // A missing Preferences key is no error: the null reader leaves every field at its default.
    const ValueReader values(key ? &*key : nullptr);

    NotificationPreferences& notify = preferences.notifications;
    values.Flag(kNotifyIncoming, notify.incomingCalls);
    values.Flag(kNotifyMissed, notify.missedCalls);
    values.Flag(kNotifyConnection, notify.connection);
    if (const std::optional<std::string> text = values.Text(kMyExtensions)) {
      std::string problem;
      std::vector<std::string> extensions = ParseExtensionList(*text, &problem);
      // One overlong extension drops the stored list entirely, leaving every extension notifying.
      if (problem.empty()) notify.myExtensions = std::move(extensions);
    }
    values.Flag(kQuietMode, notify.quiet);
    values.Number(kLostAfterSeconds, NotificationPreferences::kMinLostAfterSeconds,
                  NotificationPreferences::kMaxLostAfterSeconds, notify.lostAfterSeconds);

    values.Flag(kTrayIcon, preferences.tray.showIcon);
    values.Flag(kCloseToTray, preferences.tray.closeToTray);
    values.Flag(kStartHidden, preferences.tray.startHidden);

    JournalPreferences& journal = preferences.journal;
    values.Number(kJournalRetentionDays, JournalPreferences::kMinRetentionDays,
                  JournalPreferences::kMaxRetentionDays, journal.retentionDays);
    values.Number(kRestoreMissedDays, 0, JournalPreferences::kMaxRestoreMissedDays,
                  journal.restoreMissedDays);
    // A stored text that is not a valid location comes back as "", so the local journal is used.
    if (const std::optional<std::string> text = values.Text(kJournalLocation)) {
      // A password found here was never written by us: it is not used either.
      journal.location = JournalLocationWithoutPassword(*text);
    }

    PhonebookPreferences& phonebook = preferences.phonebook;
    phonebook::PhonebookConfig checked;
    // The option is checked into the scratch config; only an empty returned text copies the value,
    // so a rejected region or prefix keeps the default.
    if (const std::optional<std::string> text = values.Text(kRegion);
        text && phonebook::ApplyPhonebookOption("region", *text, &checked).empty()) {
      phonebook.region = checked.region;
    }
    if (const std::optional<std::string> text = values.Text(kOutsidePrefix);
        text && phonebook::ApplyPhonebookOption("outside-prefix", *text, &checked).empty()) {
      phonebook.outsidePrefix = checked.outsidePrefix;
    }
    values.Flag(kContactColumn, phonebook.showContactColumn);
    values.Number(kContactColumnWidth, PhonebookPreferences::kMinColumnWidth,
                  PhonebookPreferences::kMaxColumnWidth, phonebook.contactColumnWidth);
    // The lists are read only when the Preferences key exists; a missing subkey gives an empty
    // list.
    if (key) {
      const std::optional<RegistryKey> files =
          registry_.OpenKeyReadOnly(RegistryHive::LocalMachine, path + "\\" + kContactFilesKey);
      phonebook.contactFiles = ReadContactFiles(ValueReader(files ? &*files : nullptr));
      const std::optional<RegistryKey> names =
          registry_.OpenKeyReadOnly(RegistryHive::LocalMachine, path + "\\" + kNamesKey);
      phonebook.ownEntries = ReadOwnEntries(ValueReader(names ? &*names : nullptr));
    }
  } catch (const std::exception& failure) {
    // Only a settings file that cannot be read at all gets here.
    const bool atLogin = preferences.startAtLogin;
    // Fields already read are discarded too, so a failed load yields all defaults rather than a
    // mix.
    preferences = Preferences::Defaults();
    preferences.startAtLogin = atLogin;
    if (error) *error = failure.what();
  }
  return preferences;
}

std::string PreferencesStore::Save(const Preferences& preferences) const {
  const NotificationPreferences& notify = preferences.notifications;
  const JournalPreferences& journal = preferences.journal;
  const PhonebookPreferences& phonebook = preferences.phonebook;
  RegistryKeyValues main;
  // Flags as "y"/"n" and numbers in decimal, the forms ValueReader accepts on the next Load.
  main.values = {
      RegistryValue::String(kNotifyIncoming, FlagText(notify.incomingCalls)),
      RegistryValue::String(kNotifyMissed, FlagText(notify.missedCalls)),
      RegistryValue::String(kNotifyConnection, FlagText(notify.connection)),
      RegistryValue::String(kMyExtensions, ExtensionListText(notify.myExtensions)),
      RegistryValue::String(kQuietMode, FlagText(notify.quiet)),
      RegistryValue::String(kLostAfterSeconds, std::to_string(notify.lostAfterSeconds)),
      RegistryValue::String(kTrayIcon, FlagText(preferences.tray.showIcon)),
      RegistryValue::String(kCloseToTray, FlagText(preferences.tray.closeToTray)),
      RegistryValue::String(kStartHidden, FlagText(preferences.tray.startHidden)),
      RegistryValue::String(kJournalRetentionDays, std::to_string(journal.retentionDays)),
      RegistryValue::String(kRestoreMissedDays, std::to_string(journal.restoreMissedDays)),
      RegistryValue::String(kJournalLocation, JournalLocationWithoutPassword(journal.location)),
      RegistryValue::String(kRegion, phonebook.region),
      RegistryValue::String(kOutsidePrefix, phonebook.outsidePrefix),
      RegistryValue::String(kContactColumn, FlagText(phonebook.showContactColumn)),
      RegistryValue::String(kContactColumnWidth, std::to_string(phonebook.contactColumnWidth)),
  };
  RegistryKeyValues files;
  // The readers stop at the first missing number, so both list keys are written with
  // replaceValues, unlike the main key.
  files.replaceValues = true;
  for (size_t i = 0; i < phonebook.contactFiles.size(); ++i) {
    files.values.push_back(
        RegistryValue::String(Numbered(kFile, i), phonebook.contactFiles[i].string()));
  }
  RegistryKeyValues names;
  names.replaceValues = true;
  for (size_t i = 0; i < phonebook.ownEntries.size(); ++i) {
    const phonebook::OwnEntry& entry = phonebook.ownEntries[i];
    names.values.push_back(RegistryValue::String(Numbered(kNumber, i), entry.number));
    names.values.push_back(RegistryValue::String(Numbered(kName, i), entry.name));
    // An empty company is left out, since a missing CompanyN reads as "" anyway; the name is
    // always written.
    if (!entry.company.empty()) {
      names.values.push_back(RegistryValue::String(Numbered(kCompany, i), entry.company));
    }
  }

  std::string problems;
  auto add = [&problems](const std::string& problem) {
    if (problem.empty()) return;
    if (!problems.empty()) problems += "\n";
    problems += problem;
  };
  try {
    // KeyPath is inside the try, so a failure to build it is reported like a failed write.
    main.path = KeyPath();
    files.path = main.path + "\\" + kContactFilesKey;
    names.path = main.path + "\\" + kNamesKey;
    // One call covers all three keys; a false result is reported with the settings file's path.
    if (!registry_.WriteKeys(RegistryHive::LocalMachine, {main, files, names})) {
      add("The preferences cannot be saved: " +
          registry_.HiveFile(RegistryHive::LocalMachine).string() +
          " or its folder is read-only. They apply until Linnet closes.");
    }
  } catch (const std::exception& failure) {
    add(std::string("The preferences cannot be saved: ") + failure.what());
  }
  // Compared with the entry's live state, so an unchanged choice never touches it; add skips an
  // empty answer from SetEnabled.
  if (preferences.startAtLogin != autostart_.IsEnabled()) {
    add(autostart_.SetEnabled(preferences.startAtLogin));
  }
  // Problems are joined by newlines; an empty text means both the settings file and the autostart
  // entry were handled.
  return problems;
}

}  // namespace linnet
