#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "journal/journal_store.h"

// The journal as CSV (RFC 4180): UTF-8, a header row, CRLF line ends, times
// in ISO 8601 (local time with its offset), durations in whole seconds.
// Streams page by page, so a journal of any size takes little memory.
namespace linnet {

struct JournalCsvOptions {
  // A UTF-8 byte order mark first, for spreadsheets that want one to read UTF-8.
  bool byteOrderMark = false;
  int pageSize = 1000;
};

// After each page: the rows written so far and how many there are in all.
// Returning false stops the export.
using JournalExportProgress = std::function<bool(int64_t written, int64_t total)>;

// The texts a call's direction ("Out", "In", "In/Out") and state ("Ring",
// "Conn", ...) are shown with, UTF-8: the CSV's, and the call history's.
std::string JournalDirectionText(JournalDirection direction);
std::string JournalStateText(uint32_t code);

// One field: quoted when it holds a comma, a double quote, CR or LF, with
// its double quotes doubled.
std::string JournalCsvField(std::string_view text);

// The header row and a call's row, each ending in CRLF.
std::string JournalCsvHeader();
std::string JournalCsvRow(const JournalEntry& entry);

// Writes the calls matching `filter`, in the given order, to `out`.
JournalStatus JournalExportCsv(JournalStore& store, const JournalFilter& filter, JournalColumn sort,
                               bool descending, std::ostream& out,
                               const JournalCsvOptions& options = {},
                               const JournalExportProgress& progress = {},
                               int64_t* written = nullptr);

// The same into a file, written under a temporary name beside it and renamed
// when complete: a failed or stopped export leaves no partial file behind.
JournalStatus JournalExportCsvFile(JournalStore& store, const JournalFilter& filter,
                                   JournalColumn sort, bool descending, const std::string& path,
                                   const JournalCsvOptions& options = {},
                                   const JournalExportProgress& progress = {},
                                   int64_t* written = nullptr);

}  // namespace linnet
