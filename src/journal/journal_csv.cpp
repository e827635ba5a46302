/*
 * Turns journal entries into CSV text and streams a filtered, sorted query into a stream or a
 * file. JournalExportCsv first counts the matches for the progress total and writes the header. It
 * then reads pages of rows, each continuing after the previous page's last row. It stops on a
 * short page, a store error, a write failure or a cancel. JournalExportCsvFile writes to a
 * per-process temporary file and renames it onto the target only when everything succeeded,
 * removing the temporary otherwise.
 */
#include "journal/journal_csv.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/string_table.h"
#include "base/windows_1252.h"
#include "journal/journal_time.h"

namespace linnet {

namespace {

constexpr const char* kHeader[] = {"Start",    "End",         "Direction",   "Extension",
                                   "Number",   "Other Party", "First State", "Last State",
                                   "Answered", "Wait (s)",    "Talk (s)",    "End Reason",
                                   "Missed",   "Handled",     "Handled By",  "Handled At",
                                   "System",   "Address",     "Call Key"};

// The program's own texts (state names, directions) are Windows-1252 bytes.
std::string StringText(int id) {
  // A missing string gives an empty text.
  return Windows1252ToUtf8(loadResString(id).value_or(std::string()));
}

// Truncates: 2999 ms gives "2".
std::string Seconds(uint32_t milliseconds) { return std::to_string(milliseconds / 1000); }

// Fields are quoted as needed and joined by commas, and the row ends in CRLF.
void AppendFields(std::string& row, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) row += ',';
    row += JournalCsvField(fields[i]);
  }
  row += "\r\n";
}

}  // namespace

std::string JournalStateText(uint32_t code) {
  if (code <= 15) return StringText(kStrStateNameBase + static_cast<int>(code));
  // Codes above 15 become signed decimal, so 4294967295 gives "-1".
  return std::to_string(static_cast<int32_t>(code));
}

std::string JournalDirectionText(JournalDirection direction) {
  switch (direction) {
    case JournalDirection::Out:
      return StringText(kStrOut);
    case JournalDirection::In:
      return StringText(kStrIn);
    case JournalDirection::InOut:
      return StringText(kStrIn) + "/" + StringText(kStrOut);
  }
  // Reached only for a value outside the enum's named cases, which is written as its number.
  return std::to_string(static_cast<int>(direction));
}

std::string JournalCsvField(std::string_view text) {
  // Text with none of the four special characters passes unchanged. Otherwise, for example, a"b
  // becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    field += c;
    if (c == '"') field += '"';
  }
  return field + "\"";
}

std::string JournalCsvHeader() {
  std::string row;
  AppendFields(row, std::vector<std::string>(std::begin(kHeader), std::end(kHeader)));
  return row;
}

std::string JournalCsvRow(const JournalEntry& entry) {
  // The Handled field is empty for a call that was not missed. It is "yes" when nothing is left
  // unhandled, and "no" otherwise.
  const bool missed = entry.missedCount > 0;
  std::string row;
  AppendFields(row, {
                        entry.startLocal,
                        JournalLocalTimeText(entry.endUtcMs),
                        JournalDirectionText(entry.direction),
                        entry.extension,
                        entry.number,
                        entry.otherParty,
                        JournalStateText(entry.firstState),
                        JournalStateText(entry.lastState),
                        entry.answered ? "yes" : "no",
                        Seconds(entry.ringMs),
                        Seconds(entry.talkMs),
                        entry.endReason == JournalEndReason::Swept ? "swept" : "deleted",
                        missed ? "yes" : "no",
                        !missed                     ? ""
                        : entry.unhandledCount == 0 ? "yes"
                                                    : "no",
                        entry.handledBy,
                        entry.handledUtcMs != 0 ? JournalLocalTimeText(entry.handledUtcMs) : "",
                        entry.systemName,
                        entry.systemAddress,
                        entry.callKey,
                    });
  return row;
}

JournalStatus JournalExportCsv(JournalStore& store, const JournalFilter& filter, JournalColumn sort,
                               bool descending, std::ostream& out, const JournalCsvOptions& options,
                               const JournalExportProgress& progress, int64_t* written) {
  int64_t done = 0;
  if (written != nullptr) *written = 0;
  int64_t total = 0;
  // The count only feeds the progress total; the paging loop does not depend on it.
  JournalStatus status = store.Count(filter, total);
  if (!status.IsOk()) return status;
  const auto writeFailed = [] {
    return JournalStatus::Failed(JournalError::Io, "Cannot write the export.");
  };
  // The three UTF-8 BOM bytes go before the header.
  if (options.byteOrderMark) out << "\xEF\xBB\xBF";
  out << JournalCsvHeader();
  if (!out) return writeFailed();

  JournalPageQuery query;
  query.filter = filter;
  query.sort = sort;
  query.descending = descending;
  // A pageSize of 0 or less still asks for one row per page.
  query.limit = std::max(options.pageSize, 1);
  std::vector<JournalEntry> rows;
  for (;;) {
    status = store.Query(query, rows);
    if (!status.IsOk()) return status;
    for (const JournalEntry& entry : rows) out << JournalCsvRow(entry);
    if (!out) return writeFailed();
    done += static_cast<int64_t>(rows.size());
    if (written != nullptr) *written = done;
    // Rows recorded during the export may push the count past the first total.
    if (progress && !progress(done, std::max(total, done))) {
      return JournalStatus::Failed(JournalError::Cancelled, "The export was stopped.");
    }
    // A page shorter than the limit is the last one. When the count is an exact multiple of the
    // limit, one more query returns an empty page and ends the loop.
    if (static_cast<int>(rows.size()) < query.limit) break;
    // The next query continues after this page's last row under the same sort column and
    // direction.
    query.after = JournalCursorAfter(rows.back(), sort);
  }
  out.flush();
  if (!out) return writeFailed();
  return JournalStatus::Ok();
}

JournalStatus JournalExportCsvFile(JournalStore& store, const JournalFilter& filter,
                                   JournalColumn sort, bool descending, const std::string& path,
                                   const JournalCsvOptions& options,
                                   const JournalExportProgress& progress, int64_t* written) {
  // The process id keeps two programs exporting to the same path from sharing one temporary file.
  const std::string partial = path + "." + std::to_string(getpid()) + ".part";
  JournalStatus status;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) {
      return JournalStatus::Failed(JournalError::CannotOpen,
                                   "Cannot create " + path + ": " + std::strerror(errno) + ".");
    }
    status = JournalExportCsv(store, filter, sort, descending, out, options, progress, written);
    out.close();
    // close() flushes the buffer, and a failure there only shows on the stream afterwards.
    if (status.IsOk() && !out) status = JournalStatus::Failed(JournalError::Io, "");
  }
  // rename replaces any existing file at path in one step, so the target is either the old file or
  // the complete export.
  if (status.IsOk() && std::rename(partial.c_str(), path.c_str()) != 0) {
    status = JournalStatus::Failed(JournalError::Io, "");
  }
  if (!status.IsOk()) {
    // An Io error gets a message naming the target path and the system error text. Other errors
    // keep the message they came with.
    if (status.error == JournalError::Io) {
      status.message = "Cannot write " + path + ": " + std::strerror(errno) + ".";
    }
    // This also runs after a cancel or a failed rename, so no temporary file is left.
    std::remove(partial.c_str());
  }
  return status;
}

}  // namespace linnet
