/*
 * Turns a SimCall into the "CALL:" text line the simulator reports, and writes or reads the dotted
 * call key. FormatCallLine appends the fields in a fixed order. Each free text passes through
 * Field, so a value cannot hold its own field's closing character or a line break. FormatKey and
 * ParseKeyText share one dotted decimal form, in which the third number appears only when it is
 * non-zero.
 */
#include "sim_call.h"

#include <charconv>

namespace linnet::pbxsim {

namespace {

// Drops the characters that would stop or break a text field.
std::string Field(const std::string& text, char stop) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Characters are dropped, not escaped. For example, Field("say \"hi\"\r\n", '"') yields "say
    // hi".
    if (c == stop || c == '\r' || c == '\n' || c == '\0') continue;
    out += c;
  }
  return out;
}

bool ReadNumber(std::string_view& text, uint32_t* value) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // For an unsigned target, from_chars accepts no sign and no leading blank, so "+3", "-3" and "
  // 3" all fail. A value above 4294967295 gives result_out_of_range and also fails.
  auto [ptr, ec] = std::from_chars(begin, end, *value);
  if (ec != std::errc() || ptr == begin) return false;
  // Only the digits are consumed, so the caller sees the separator next: "17.3" leaves ".3".
  text.remove_prefix(static_cast<size_t>(ptr - begin));
  return true;
}

}  // namespace

std::string FormatKey(const SimCallKey& key) {
  std::string out = std::to_string(key.first) + "." + std::to_string(key.second);
  // A key of {17, 3, 0} gives "17.3", and {17, 3, 1} gives "17.3.1".
  if (key.flag != 0) out += "." + std::to_string(key.flag);
  return out;
}

std::optional<SimCallKey> ParseKeyText(std::string_view text) {
  SimCallKey key;
  // Trace for "17.3.1": first = 17 leaves ".3.1", the dot is removed, second = 3 leaves ".1", and
  // then the optional branch reads flag = 1. A bare "17" fails here because nothing follows the
  // number.
  if (!ReadNumber(text, &key.first) || text.empty() || text.front() != '.') return std::nullopt;
  text.remove_prefix(1);
  if (!ReadNumber(text, &key.second)) return std::nullopt;
  // With only two numbers the flag keeps its default 0. "17.3.0" parses to the same key as "17.3",
  // and that key formats back as "17.3".
  if (!text.empty()) {
    if (text.front() != '.') return std::nullopt;
    text.remove_prefix(1);
    if (!ReadNumber(text, &key.flag) || !text.empty()) return std::nullopt;
  }
  return key;
}

std::string FormatCallLine(const SimCall& call, uint32_t elapsedMs) {
  std::string line = "CALL: " + FormatKey(call.key);
  // Each call writes the closing text of the previous field, then the label, then the opening of
  // the next value. The label constants are used here, so renaming one changes the line.
  auto label = [&line](std::string_view lead, std::string_view name, std::string_view tail) {
    line += lead;
    line += name;
    line += tail;
  };
  label(" ", kLabelStateB, "=");
  line += std::to_string(call.stateB);
  label(" ", kLabelHold, "=");
  line += std::to_string(call.holdCode);
  label(" ", kLabelMedia, "=");
  line += std::to_string(call.extraNumber) + "." + std::to_string(call.musicOn);
  label(" ", kLabelFrom, "=\"");
  line += Field(call.aName, '"');
  line += "\" (" + std::to_string(call.aKind) + "." + std::to_string(call.aRef);
  label(") ", kLabelDest, "=\"");
  line += Field(call.bName, '"');
  // The target sits in brackets, so ']' is the character removed from it.
  line += "\" [" + Field(call.bTarget, ']');
  line += "] (" + std::to_string(call.bKind) + "." + std::to_string(call.bRef);
  label(") ", kLabelCalled, "=");
  // Numbers end at the next blank, so blanks are removed from them. Names sit in parentheses, so
  // ')' is removed from those.
  line += Field(call.calledNumber, ' ');
  line += " (" + Field(call.calledName, ')');
  label(") ", kLabelCalling, "=");
  line += Field(call.callingNumber, ' ');
  line += " (" + Field(call.callingName, ')');
  label(") ", kLabelIncoming, "=");
  line += std::to_string(call.inFlag);
  // "Time" is written literally rather than through a label constant. Its value is the elapsedMs
  // argument, not a field of the call.
  line += " Time=" + std::to_string(elapsedMs);
  label(" ", kLabelStateA, "=");
  line += std::to_string(call.stateA);
  return line;
}

std::string FormatDeletedLine(const SimCallKey& key) {
  return "CALL: " + FormatKey(key) + " Deleted";
}

}  // namespace linnet::pbxsim
