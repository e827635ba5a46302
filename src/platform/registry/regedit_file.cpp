/*
 * Converts between REGEDIT4 text and the in-memory Hive, whose keys and values are found by
 * ASCII-case-folded names. ParseRegeditText splits the text into logical lines, joining byte lists
 * continued with a backslash, checks the header, creates each bracketed key and its parents
 * through Hive::CreateKey, and hands each value line to ParseValueData. It refuses text that
 * passes the key, path or value bounds. FormatRegeditText walks the keys in folded-path order and
 * writes each value's data through FormatValue in a form that ParseValueData reads back to the
 * same type and bytes. Both directions rely on FoldCase and NormalizeKeyPath producing the same
 * map keys.
 */
#include "platform/registry/regedit_file.h"

#include <algorithm>
#include <cstdio>

namespace linnet {

namespace {

// Type numbers as stored in HiveValue::type. Any other number passes through unchanged as hex(n).
constexpr uint32_t kTypeString = 1;
constexpr uint32_t kTypeBinary = 3;
constexpr uint32_t kTypeDword = 4;

// Also true for empty data, so an empty string is written as "". A tab, a newline or any byte
// above 0x7E sends the string to the hex(1) form.
bool IsPrintableAscii(const std::vector<uint8_t>& data) {
  for (uint8_t byte : data) {
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

// Escapes only the backslash and the double quote, the two escapes ReadQuoted undoes: a\b"c
// becomes "a\\b\"c".
std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Lower-case pairs joined by commas: {0x0a, 0xff} gives "0a,ff". With terminatingNul a 00 is
// appended, alone when data is empty, matching the one NUL that ParseValueData drops from hex(1).
std::string HexBytes(const std::vector<uint8_t>& data, bool terminatingNul) {
  std::string text;
  char pair[4];
  for (uint8_t byte : data) {
    if (!text.empty()) text += ',';
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  if (terminatingNul) text += text.empty() ? "00" : ",00";
  return text;
}

std::string FormatValue(const HiveValue& value) {
  // The empty name is the key's default value, written as @ as the parser expects.
  std::string line = value.name.empty() ? "@" : Quote(value.name);
  line += '=';
  if (value.type == kTypeString) {
    // Printable ASCII stays readable; anything else keeps its exact bytes as hex(1).
    if (IsPrintableAscii(value.data)) {
      line += Quote(
          std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
    } else {
      line += "hex(1):" + HexBytes(value.data, true);
    }
  } else if (value.type == kTypeBinary) {
    line += "hex:" + HexBytes(value.data, false);
  } else if (value.type == kTypeDword && value.data.size() == 4) {
    char dword[16];
    // Little-endian: bytes 78,56,34,12 give 0x12345678, written dword:12345678. The top byte is
    // cast first so its shift is done in uint32_t.
    uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                      (static_cast<uint32_t>(value.data[3]) << 24);
    std::snprintf(dword, sizeof dword, "dword:%08x", number);
    line += dword;
  } else {
    // The type is hexadecimal, as the reader takes it: hex(b) is type 11.
    char type[16];
    std::snprintf(type, sizeof type, "hex(%x):", value.type);
    line += type + HexBytes(value.data, false);
  }
  return line;
}

// Reads a quoted text starting at text[pos] == '"'; \\ and \" are escapes, any other
// backslash is kept as it is. Sets pos behind the closing quote.
bool ReadQuoted(std::string_view text, size_t& pos, std::string& out) {
  // On failure at the start pos is left unchanged. Running out of text before the closing quote
  // also fails.
  if (pos >= text.size() || text[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < text.size()) {
    char c = text[pos++];
    if (c == '"') return true;
    if (c == '\\' && pos < text.size() && (text[pos] == '\\' || text[pos] == '"')) c = text[pos++];
    out += c;
  }
  return false;
}

// The value of one hex digit of either case, or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An empty or all-blank list gives no bytes. Otherwise each byte needs exactly two hex digits,
// commas between them and optional blanks around them: " 0a, FF " gives {0x0a, 0xff}, while "0a,"
// and "a,0b" fail.
bool ReadHexList(std::string_view text, std::vector<uint8_t>& out) {
  out.clear();
  size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  };
  skipBlanks();
  if (pos == text.size()) return true;
  while (true) {
    skipBlanks();
    if (pos + 2 > text.size()) return false;
    int high = HexDigit(text[pos]);
    int low = HexDigit(text[pos + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<uint8_t>(high * 16 + low));
    pos += 2;
    skipBlanks();
    if (pos == text.size()) return true;
    if (text[pos] != ',') return false;
    ++pos;
  }
}

bool ParseValueData(std::string_view data, HiveValue& value) {
  if (!data.empty() && data.front() == '"') {
    size_t pos = 0;
    std::string text;
    if (!ReadQuoted(data, pos, text)) return false;
    // Only blanks may follow the closing quote.
    if (data.substr(pos).find_first_not_of(" \t") != std::string_view::npos) return false;
    value.type = kTypeString;
    value.data.assign(text.begin(), text.end());
    return true;
  }
  // Exactly eight hex digits, read as a number and stored little-endian: dword:00000100 becomes
  // bytes 00,01,00,00.
  if (data.substr(0, 6) == "dword:") {
    std::string_view digits = data.substr(6);
    if (digits.size() != 8) return false;
    uint32_t number = 0;
    for (char c : digits) {
      int digit = HexDigit(c);
      if (digit < 0) return false;
      number = number * 16 + static_cast<uint32_t>(digit);
    }
    value.type = kTypeDword;
    value.data = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                  static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
    return true;
  }
  if (data.substr(0, 4) == "hex:") {
    value.type = kTypeBinary;
    return ReadHexList(data.substr(4), value.data);
  }
  if (data.substr(0, 4) == "hex(") {
    size_t close = data.find("):");
    // The type needs one to eight hex digits, so the number cannot overflow uint32_t: "hex(b):"
    // has close == 6 and gives type 11.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    uint32_t type = 0;
    for (char c : data.substr(4, close - 4)) {
      int digit = HexDigit(c);
      if (digit < 0) return false;
      type = type * 16 + static_cast<uint32_t>(digit);
    }
    value.type = type;
    // value.type is already set, but a false return makes the caller drop the whole value.
    if (!ReadHexList(data.substr(close + 2), value.data)) return false;
    // A string given as bytes carries its terminating NUL.
    if (type == kTypeString && !value.data.empty() && value.data.back() == 0) value.data.pop_back();
    return true;
  }
  return false;
}

// Any byte below 0x20 counts, including tab and newline.
bool HasControlByte(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

}  // namespace

// Only A–Z change. Bytes of other scripts pass unchanged, so letters outside ASCII that differ
// only in case name different keys.
std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Runs until pos passes the end so the last segment is taken: "\a\\b" gives the segments "", "a",
// "", "b" and yields a\b. An empty path yields "".
std::string NormalizeKeyPath(std::string_view path) {
  std::string normalized;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) {
      if (!normalized.empty()) normalized += '\\';
      normalized += path.substr(pos, end - pos);
    }
    pos = end + 1;
  }
  return normalized;
}

HiveValue* HiveKey::FindValue(std::string_view name) {
  // The lookup ignores ASCII case: "Color" finds a value first written as "COLOR".
  auto found = index_.find(FoldCase(name));
  return found == index_.end() ? nullptr : &values_[found->second];
}

const HiveValue* HiveKey::FindValue(std::string_view name) const {
  return const_cast<HiveKey*>(this)->FindValue(name);
}

bool HiveKey::SetValue(std::string name, uint32_t type, std::vector<uint8_t> data) {
  // The position is taken before the push_back, so it is the index the new value gets.
  auto [slot, inserted] = index_.try_emplace(FoldCase(name), values_.size());
  if (inserted) {
    values_.push_back(HiveValue{std::move(name), type, std::move(data)});
  } else {
    // An existing value keeps its name as first written. Only its type and data change, and it
    // keeps its place in the order.
    values_[slot->second].type = type;
    values_[slot->second].data = std::move(data);
  }
  return inserted;
}

// Every hive holds the root key: CreateKey starts from it with keys.at("").
Hive::Hive() { keys.emplace("", HiveKey{}); }

HiveKey* Hive::FindKey(std::string_view path) {
  // Normalized and folded first, so "\Software\X" and "software\x" find the same entry.
  auto found = keys.find(FoldCase(NormalizeKeyPath(path)));
  return found == keys.end() ? nullptr : &found->second;
}

const HiveKey* Hive::FindKey(std::string_view path) const {
  return const_cast<Hive*>(this)->FindKey(path);
}

HiveKey& Hive::CreateKey(std::string_view path) {
  std::string normalized = NormalizeKeyPath(path);
  // An empty or all-backslash path skips the loop and returns the root.
  HiveKey* key = &keys.at("");
  size_t pos = 0;
  while (pos < normalized.size()) {
    size_t end = normalized.find('\\', pos);
    if (end == std::string::npos) end = normalized.size();
    // Each prefix in turn, so "a\b\c" visits "a", "a\b" and "a\b\c". A key that exists keeps its
    // stored path; a new one takes the spelling of this call.
    std::string prefix = normalized.substr(0, end);
    auto [it, inserted] = keys.try_emplace(FoldCase(prefix));
    if (inserted) it->second.path = prefix;
    key = &it->second;
    pos = end + 1;
  }
  return *key;
}

bool Hive::RemoveKey(std::string_view path) {
  std::string folded = FoldCase(NormalizeKeyPath(path));
  // The root normalizes to "" and is never removed.
  if (folded.empty()) return false;
  auto first = keys.find(folded);
  if (first == keys.end()) return false;
  keys.erase(first);
  // Keys below need not follow directly: a sibling such as "a b" sorts between "a" and "a\\b".
  std::string below = folded + '\\';
  for (auto it = keys.lower_bound(below);
       it != keys.end() && it->first.compare(0, below.size(), below) == 0;) {
    it = keys.erase(it);
  }
  return true;
}

bool ParseRegeditText(std::string_view text, std::string_view hiveName, Hive& hive, int& errorLine,
                      std::string& error) {
  // Starts from a fresh hive, so whatever came before is gone even when parsing fails.
  hive = Hive();
  HiveKey* current = nullptr;
  bool headerSeen = false;
  int lineNumber = 0;
  size_t valueCount = 0;
  size_t pos = 0;
  auto fail = [&](int line, std::string why) {
    errorLine = line;
    error = std::move(why);
    return false;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    int firstLine = ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A byte list may continue on the next line after a trailing backslash. Whether
    // it is one is asked once: asking the growing line again would be quadratic.
    const bool byteList = line.find("=hex") != std::string::npos;
    // The line must hold more than the backslash alone, and text must follow.
    while (byteList && line.size() > 1 && line.back() == '\\' && pos < text.size()) {
      line.pop_back();
      end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string next(text.substr(pos, end - pos));
      pos = end + 1;
      ++lineNumber;
      if (!next.empty() && next.back() == '\r') next.pop_back();
      // Leading blanks of the next line are dropped, so "01,\" followed by "  02" joins to
      // "01,02". An all-blank line adds nothing, because npos is clamped to the size.
      line += next.substr(std::min(next.find_first_not_of(" \t"), next.size()));
    }
    // Blank lines may precede the header, and the header must match exactly, case included.
    if (!headerSeen) {
      if (line.empty()) continue;
      if (line != "REGEDIT4") return fail(firstLine, "it does not begin with REGEDIT4");
      headerSeen = true;
      continue;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return fail(firstLine, "a key line lacks its closing bracket");
      std::string_view name = std::string_view(line).substr(1, line.size() - 2);
      std::string_view hivePart = name.substr(0, name.find('\\'));
      // The part before the first backslash must name this hive, in any case.
      // "[HKEY_CURRENT_USER]" alone names the root.
      if (FoldCase(hivePart) != FoldCase(hiveName)) return fail(firstLine, "a key of another hive");
      std::string_view keyPath = name.substr(hivePart.size());
      if (HasControlByte(keyPath)) return fail(firstLine, "a key name with control characters");
      // Every key stores its whole path, and its parents are made too: a long path
      // would cost its length squared.
      if (NormalizeKeyPath(keyPath).size() > kMaxHiveKeyPath) {
        return fail(firstLine,
                    "a key name longer than " + std::to_string(kMaxHiveKeyPath) + " characters");
      }
      current = &hive.CreateKey(keyPath);
      // Checked after CreateKey, because one line may create several parents at once.
      if (hive.keys.size() - 1 > kMaxHiveKeys) {  // the root is not counted
        return fail(firstLine, "more than " + std::to_string(kMaxHiveKeys) + " keys");
      }
      continue;
    }
    if (!current) return fail(firstLine, "a value before the first key");
    HiveValue value;
    size_t cursor = 0;
    // "@=" sets the value with the empty name.
    if (line[0] == '@') {
      cursor = 1;
    } else if (!ReadQuoted(line, cursor, value.name)) {
      return fail(firstLine, "a line that is neither a key nor a value");
    }
    if (cursor >= line.size() || line[cursor] != '=')
      return fail(firstLine, "a value without \"=\"");
    if (!ParseValueData(std::string_view(line).substr(cursor + 1), value)) {
      return fail(firstLine, "a value whose data cannot be read");
    }
    // Only new names count toward the bound. A repeated name replaces the earlier data without
    // counting.
    if (current->SetValue(std::move(value.name), value.type, std::move(value.data)) &&
        ++valueCount > kMaxHiveValues) {
      return fail(firstLine, "more than " + std::to_string(kMaxHiveValues) + " values");
    }
  }
  return true;  // without a header only empty lines were seen: an empty hive
}

std::string FormatRegeditText(const Hive& hive, std::string_view hiveName) {
  std::string text = "REGEDIT4\n";
  // The map is ordered by folded path, and a prefix sorts first, so a parent is always written
  // before its children.
  for (const auto& [folded, key] : hive.keys) {
    // The root is written only when it has values. Other keys are written even when empty, so
    // empty keys survive a save and reload.
    if (key.path.empty() && key.Values().empty()) continue;
    text += "\n[";
    text += hiveName;
    if (!key.path.empty()) text += "\\" + key.path;
    text += "]\n";
    for (const auto& value : key.Values()) text += FormatValue(value) + "\n";
  }
  text += "\n";
  return text;
}

}  // namespace linnet
