/*
 * Builds the terminal view as text. ContentOf gathers a session's caption, address, state, lists
 * and drop counters into a TableContent, and RenderTable lays them out as padded columns cut to
 * the terminal size. TableRenderer::Draw wraps that text in cursor and erase escapes and writes
 * one frame to the stream. Cell text passes through Chars, which maps each byte to one code point,
 * so widths can be counted in code points. Idle spaces redraws at least kRedrawInterval
 * milliseconds apart, while the observer callbacks keep setting dirty_.
 */
#include "monitor/table_renderer.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/list_columns.h"
#include "base/windows_1252.h"
#include "platform/udp_socket/udp_socket.h"
#include "shell/ip_address.h"

namespace linnet::monitor {

namespace {

// The widest a column gets; Fit cuts longer cells with an ellipsis, so one long name cannot push
// the other columns off the screen.
constexpr size_t kMaxColumnWidth = 28;
constexpr const char* kColumnGap = "  ";
constexpr char32_t kEllipsis = 0x2026;

const char* const kActiveHeaders[] = {"Time",      "Extension", "Number", "Other Party",
                                      "Direction", "Status",    "Length"};
const char* const kMissedHeaders[] = {"Date/Time", "Extension", "Number", "Other Party", "Wait"};
static_assert(std::size(kActiveHeaders) == kActiveColumnCount);
static_assert(std::size(kMissedHeaders) == kMissedColumnCount);

// Terminal text as code points: one column each (Windows-1252 has no wide
// characters), control characters replaced.
std::u32string Chars(const std::string& bytes) {
  std::u32string chars;
  chars.reserve(bytes.size());
  for (char byte : bytes)
    chars.push_back(Windows1252DisplayCodePoint(static_cast<unsigned char>(byte)));
  return chars;
}

// Widens ASCII literals at one byte per code point, without the Windows-1252 mapping that Chars
// applies to system text.
std::u32string Plain(const char* text) {
  std::u32string chars;
  for (const char* p = text; *p != '\0'; ++p) chars.push_back(static_cast<unsigned char>(*p));
  return chars;
}

std::string Utf8(const std::u32string& chars) {
  std::string out;
  for (char32_t c : chars) AppendUtf8(out, c);
  return out;
}

// Cuts to at most `width` code points, the last one an ellipsis: with width 5, "Reception" becomes
// "Rece" followed by the ellipsis.
std::u32string Fit(const std::u32string& text, size_t width) {
  if (text.size() <= width) return text;
  if (width == 0) return {};
  std::u32string cut = text.substr(0, width - 1);
  cut.push_back(kEllipsis);
  return cut;
}

using Table = std::vector<std::vector<std::u32string>>;  // rows of columns

// The first cell is the row's caption, and table column c is list column c-1, so `columns` counts
// the caption too.
Table Rows(const RowList& list, size_t columns, int first, int count) {
  Table rows;
  for (int i = first; i < first + count; ++i) {
    Row row = list.RowAt(i);
    std::vector<std::u32string> cells;
    cells.push_back(Chars(list.Caption(row)));
    for (size_t c = 1; c < columns; ++c) {
      cells.push_back(Chars(list.Cell(row, static_cast<int>(c - 1))));
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

template <size_t N>
void AppendTable(std::vector<std::u32string>& lines, const char* const (&headers)[N],
                 const Table& rows) {
  // Each width is the widest of the header and the cells, then capped at kMaxColumnWidth.
  size_t widths[N];
  for (size_t c = 0; c < N; ++c) widths[c] = Plain(headers[c]).size();
  for (const auto& row : rows) {
    for (size_t c = 0; c < N; ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  for (size_t& width : widths) width = std::min(width, kMaxColumnWidth);

  auto line = [&](const std::vector<std::u32string>& cells) {
    std::u32string text;
    for (size_t c = 0; c < N; ++c) {
      std::u32string cell = Fit(cells[c], widths[c]);
      text += cell;
      if (c + 1 < N) {
        // Pads a short or cut cell to its column's width; after Fit, cell.size() never exceeds
        // widths[c].
        text.append(widths[c] - cell.size(), U' ');
        text += Plain(kColumnGap);
      }
    }
    while (!text.empty() && text.back() == U' ') text.pop_back();
    return text;
  };
  std::vector<std::u32string> header;
  for (const char* title : headers) header.push_back(Plain(title));
  lines.push_back(line(header));
  for (const auto& row : rows) lines.push_back(line(row));
}

}  // namespace

std::string TerminalText(const std::string& bytes) { return Utf8(Chars(bytes)); }

// For example, 2 stranger datagrams and 1 refused call give "Dropped: 2 datagrams from other
// addresses, 1 call over the limit of live calls".
std::string DroppedText(const TableContent& content) {
  std::string text;
  auto add = [&text](uint64_t count, const char* one, const char* many) {
    if (count == 0) return;
    text += text.empty() ? "Dropped: " : ", ";
    text += std::to_string(count) + " " + (count == 1 ? one : many);
  };
  add(content.strangerDatagrams, "datagram from another address", "datagrams from other addresses");
  add(content.refusedCalls, "call over the limit of live calls",
      "calls over the limit of live calls");
  add(content.tooLongCallLists, "call list longer than 8 MiB", "call lists longer than 8 MiB");
  return text;
}

std::string RenderTable(const TableContent& content, TerminalSize size) {
  const std::string footer = DroppedText(content);
  const int activeCount = content.active ? content.active->RowCount() : 0;
  const int missedCount = content.missed ? content.missed->RowCount() : 0;

  // Rows for the two lists when the terminal height is known: the lines
  // around them take 7 (9 with the footer), and the last line stays free so
  // nothing scrolls.
  int activeShown = activeCount;
  int missedShown = missedCount;
  if (size.rows > 0) {
    // With 30 rows, no footer, 4 active and 40 missed calls, room is 30-1-7 = 22; missed gets
    // max(22/3, 22-4) = 18 and active gets min(4, 22-18) = 4. With 20 active calls, missed still
    // keeps a third, max(7, 2) = 7, and active gets 15.
    const int room = std::max(0, size.rows - 1 - (footer.empty() ? 7 : 9));
    missedShown = std::min(missedCount, std::max(room / 3, room - activeCount));
    activeShown = std::min(activeCount, room - missedShown);
  }
  const bool activeCut = activeShown < activeCount;
  const bool missedCut = missedShown < missedCount;
  // A cut list gives up one row to its "more" or "earlier" line, so the total stays within room;
  // for example, 15 of 20 active calls becomes 14 rows plus "6 more".
  if (activeCut && activeShown > 0) --activeShown;  // room for the "more" line
  if (missedCut && missedShown > 0) --missedShown;

  std::vector<std::u32string> lines;
  lines.push_back(Chars(content.caption) + Plain("  ") + Plain(content.address.c_str()) +
                  Plain("  ") + Plain(content.state.c_str()));
  lines.emplace_back();
  lines.push_back(Plain(("Active calls (" + std::to_string(activeCount) + ")").c_str()));
  if (content.active) {
    AppendTable(lines, kActiveHeaders, Rows(*content.active, kActiveColumnCount, 0, activeShown));
  }
  if (activeCut) {
    lines.push_back(
        Plain(("  ... " + std::to_string(activeCount - activeShown) + " more").c_str()));
  }
  lines.emplace_back();
  lines.push_back(Plain(("Missed calls (" + std::to_string(missedCount) + ")").c_str()));
  // The newest missed calls are the last rows.
  Table missedRows;
  if (content.missed) {
    missedRows = Rows(*content.missed, kMissedColumnCount, missedCount - missedShown, missedShown);
  }
  std::vector<std::u32string> missedLines;
  // The missed table is built on its own so that the "earlier" line can sit between its header and
  // its rows, where the hidden older rows would be.
  AppendTable(missedLines, kMissedHeaders, missedRows);
  lines.push_back(missedLines.front());
  if (missedCut) {
    lines.push_back(
        Plain(("  ... " + std::to_string(missedCount - missedShown) + " earlier").c_str()));
  }
  lines.insert(lines.end(), missedLines.begin() + 1, missedLines.end());
  if (!footer.empty()) {
    lines.emplace_back();
    lines.push_back(Plain(footer.c_str()));
  }

  std::string out;
  for (std::u32string& line : lines) {
    // Cut in code points, which match terminal columns here because every code point comes from
    // Chars, Plain or the ellipsis.
    if (size.columns > 0 && line.size() > static_cast<size_t>(size.columns)) {
      line.resize(static_cast<size_t>(size.columns));
    }
    out += Utf8(line);
    out += '\n';
  }
  return out;
}

std::string ConnectionStateText(const Session& session) {
  if (!session.IsLoggedIn()) return "logged out";
  return session.Synchronised() ? "logged in, synchronised"
                                : "logged in, waiting for the call list";
}

TableContent ContentOf(const Session& session, uint32_t address) {
  TableContent content;
  content.caption = session.Caption();
  content.address = IpAddress(address).format();
  content.state = ConnectionStateText(session);
  content.active = &session.ActiveList();
  content.missed = &session.MissedList();
  content.strangerDatagrams = session.StrangerDatagrams();
  content.refusedCalls = session.RefusedCalls();
  content.tooLongCallLists = session.TooLongCallLists();
  return content;
}

TableRenderer::TableRenderer(std::ostream& out, const Session& session, uint32_t address,
                             std::function<TerminalSize()> terminalSize)
    : out_(out), session_(session), address_(address), terminalSize_(std::move(terminalSize)) {}

// While a draw is due but too soon, returns the milliseconds left: 100 ms after the last draw it
// returns 150. The first draw never waits. Unsigned subtraction keeps `since` right when the tick
// counter wraps.
std::optional<uint32_t> TableRenderer::Idle(uint32_t now) {
  if (!dirty_) return std::nullopt;
  const uint32_t since = now - lastDraw_;
  if (drawnOnce_ && since < kRedrawInterval) return kRedrawInterval - since;
  Draw();
  lastDraw_ = now;
  return std::nullopt;
}

void TableRenderer::Draw() {
  const TerminalSize size = terminalSize_ ? terminalSize_() : TerminalSize{};
  std::string text = RenderTable(ContentOf(session_, address_), size);
  // Home, then each line clearing what an older, longer line left, then
  // everything below.
  std::string frame = "\x1b[H";
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // `end` is never npos here, because RenderTable ends every line with a newline.
    frame.append(text, start, end - start);
    frame += "\x1b[K\n";
    start = end + 1;
  }
  frame += "\x1b[J";
  // Only the first frame clears the whole screen; later frames overwrite in place and rely on the
  // per-line and trailing erases.
  if (!drawnOnce_) frame = "\x1b[2J" + frame;
  out_ << frame << std::flush;
  dirty_ = false;
  drawnOnce_ = true;
  ++draws_;
}

void TableRenderer::Finish() { out_ << std::flush; }

}  // namespace linnet::monitor
