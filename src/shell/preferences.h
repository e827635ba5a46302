#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "phonebook/contact.h"
#include "phonebook/phonebook_config.h"
#include "platform/registry/registry.h"
#include "shell/autostart.h"

// The user's preferences for what Linnet adds around the call lists:
// notifications, the tray icon, the start at login, the call journal and the
// phonebook. Standard library only; the window, the headless monitor and the
// later features read them from here.
//
// Stored beside the program's own settings, under a key of their own below it,
// HKEY_LOCAL_MACHINE\<program key>\Preferences (e.g.
// Software\Velmora\VX900\Linnet\Preferences), with the two lists in subkeys of
// it ("Contact files", "Names"). The program's key keeps exactly its six values,
// so an older version reads and saves its settings as before and leaves these
// alone. Only the start at login lives elsewhere: it is the desktop's autostart
// entry (Autostart), which is its truth.
namespace linnet {

struct NotificationPreferences {
  bool incomingCalls = true;  // a ringing incoming call
  bool missedCalls = true;    // a new missed call
  bool connection = true;     // the link lost for lostAfterSeconds, and restored
  // The extensions whose calls notify, as the Extension column shows them;
  // empty: every extension.
  std::vector<std::string> myExtensions;
  bool quiet = false;  // quiet mode: no notification at all
  int lostAfterSeconds = 120;

  static constexpr int kMinLostAfterSeconds = 1;
  static constexpr int kMaxLostAfterSeconds = 86400;
  static constexpr size_t kMaxExtensionLength = 32;

  // Whether calls at this extension notify (quiet mode aside).
  bool NotifiesFor(std::string_view extension) const;

  friend bool operator==(const NotificationPreferences&, const NotificationPreferences&) = default;
};

// closeToTray and startHidden keep the user's choice while the icon is off, but
// act only while it is shown: without an icon, a hidden window could not be
// brought back. Ask ClosesToTray() and StartsHidden().
struct TrayPreferences {
  bool showIcon = true;
  bool closeToTray = false;  // off: closing the window logs out, saves and exits
  bool startHidden = false;  // start with only the tray icon shown

  bool ClosesToTray() const { return showIcon && closeToTray; }
  bool StartsHidden() const { return showIcon && startHidden; }

  friend bool operator==(const TrayPreferences&, const TrayPreferences&) = default;
};

struct JournalPreferences {
  int retentionDays = 365;    // calls older than this are pruned
  int restoreMissedDays = 7;  // missed calls put back in the list at start; 0: none
  // Where the journal lives: empty for the local file (the default), else a
  // PostgreSQL connection URI (postgresql://user@host/db) or libpq keyword/value
  // text (service=office). Never with a password: libpq's .pgpass or service
  // file holds that.
  std::string location;

  static constexpr int kMinRetentionDays = 1;
  static constexpr int kMaxRetentionDays = 36500;
  static constexpr int kMaxRestoreMissedDays = 3650;

  friend bool operator==(const JournalPreferences&, const JournalPreferences&) = default;
};

struct PhonebookPreferences {
  std::vector<std::filesystem::path> contactFiles;  // absolute, in order of precedence
  std::string region;                               // "GB"; empty: the region of the user's locale
  std::string outsidePrefix;                        // "9"; empty: none
  bool showContactColumn = false;
  int contactColumnWidth = 160;
  std::vector<phonebook::OwnEntry> ownEntries;  // "Name this number…"; one per number

  static constexpr int kMinColumnWidth = 10;
  static constexpr int kMaxColumnWidth = 4000;

  // The phonebook's configuration: the files, the region (the locale's when
  // none is chosen) and the prefix.
  phonebook::PhonebookConfig Config() const;

  friend bool operator==(const PhonebookPreferences&, const PhonebookPreferences&) = default;
};

struct Preferences {
  NotificationPreferences notifications;
  TrayPreferences tray;
  bool startAtLogin = false;  // the desktop's autostart entry
  JournalPreferences journal;
  PhonebookPreferences phonebook;

  static const Preferences& Defaults();

  friend bool operator==(const Preferences&, const Preferences&) = default;
};

// The list of my extensions from what the user typed: separated by commas,
// semicolons or blanks, each kept once in the order given. Empty when a part is
// longer than kMaxExtensionLength (then `error`, when given, says which).
std::vector<std::string> ParseExtensionList(std::string_view text, std::string* error = nullptr);
// "201, 202".
std::string ExtensionListText(const std::vector<std::string>& extensions);

// The journal location as it may be stored: the same connection without any
// password (in a URI's user part or query, or a "password" keyword); "" for
// the local journal. `valid` is false for a text that is neither a
// postgresql:// or postgres:// URI nor keyword/value text (then "" comes back).
std::string JournalLocationWithoutPassword(std::string_view location, bool* valid = nullptr,
                                           bool* hadPassword = nullptr);

// Loads and saves Preferences. Loading creates nothing and never fails: what
// is missing or unreadable, or out of its range, is the default. Saving is one
// locked write of the settings file (the Preferences key and its two list
// subkeys), plus the autostart entry when the start at login changed.
class PreferencesStore {
 public:
  static constexpr const char* kKeyName = "Preferences";
  static constexpr const char* kContactFilesKey = "Contact files";
  static constexpr const char* kNamesKey = "Names";

  PreferencesStore(Registry& registry, Autostart autostart = Autostart::FromEnvironment());

  // "<brand root>Linnet\Preferences" (the brand is read again each time).
  std::string KeyPath() const;

  // The stored preferences over the defaults; `error`, when given, gets the
  // text of a settings file that could not be read (the defaults are used).
  Preferences Load(std::string* error = nullptr) const;

  // Stores everything; returns a text for the user for each part that could
  // not be stored (the settings file, the autostart entry), empty when all was.
  std::string Save(const Preferences& preferences) const;

  const Autostart& GetAutostart() const { return autostart_; }

 private:
  Registry& registry_;
  Autostart autostart_;
};

}  // namespace linnet
