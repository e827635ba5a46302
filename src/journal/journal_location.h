#pragma once

#include <string>

#include "journal/journal_types.h"

// Where the journal file is and how it comes into being: private to the user
// (file 0600, folder 0700), like the settings.
namespace linnet {

inline constexpr const char* kJournalEnvironment = "LINNET_JOURNAL";
inline constexpr const char* kJournalFileName = "journal.sqlite3";

// $LINNET_JOURNAL when set and not empty; otherwise journal.sqlite3 in
// $XDG_DATA_HOME/linnet (when XDG_DATA_HOME is an absolute path) or in
// ~/.local/share/linnet.
std::string JournalDefaultLocation();

// Creates the file's missing folders (mode 0700) and the file itself, empty
// and with mode 0600, when it does not exist. An existing file or folder
// keeps its mode.
JournalStatus JournalCreateFile(const std::string& path);

}  // namespace linnet
