#include "calls/call_line_reader.h"

#include <cstring>
#include <string_view>

namespace linnet {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

CallLineReader::CallLineReader(const char* text, size_t available)
    : begin_(text), cursor_(text), end_(text + available) {
  // A transfer holds many lines separated by LF; this line ends at the first.
  // It also ends at a NUL, as the text of an event frame does, so a line reads
  // the same whichever way it came.
  if (available > 0) {
    const void* lf = std::memchr(text, '\n', available);
    if (lf != nullptr) end_ = static_cast<const char*>(lf);
    const void* nul = std::memchr(text, '\0', static_cast<size_t>(end_ - text));
    if (nul != nullptr) end_ = static_cast<const char*>(nul);
  }
}

void CallLineReader::Skip(size_t count) {
  size_t left = static_cast<size_t>(end_ - cursor_);
  cursor_ += count < left ? count : left;
}

uint32_t CallLineReader::ReadNumber() {
  const char* p = cursor_;
  while (p < end_ && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end_ && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  int base = 10;
  if (p < end_ && *p == '0') {
    // "0x" counts as a prefix only when a hex digit follows; otherwise the
    // number is the lone "0" and the cursor stops on the 'x'.
    if (end_ - p > 2 && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
      base = 16;
      p += 2;
    } else {
      base = 8;
    }
  }
  const char* digits = p;
  uint64_t value = 0;
  bool overflow = false;
  while (p < end_) {
    int digit = DigitValue(*p);
    if (digit >= base) break;
    if (!overflow) {
      value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
      overflow = value > 0xFFFFFFFFu;
    }
    ++p;
  }
  if (p == digits) return 0;  // no digit: the cursor stays before the white space
  cursor_ = p;
  if (overflow) return 0xFFFFFFFFu;
  uint32_t result = static_cast<uint32_t>(value);
  return negative ? 0u - result : result;
}

void CallLineReader::ReadText(char stop, CallText& out) {
  size_t left = static_cast<size_t>(end_ - cursor_);
  const void* found = left > 0 ? std::memchr(cursor_, stop, left) : nullptr;
  const char* textEnd = found != nullptr ? static_cast<const char*>(found) : end_;
  out.Assign(std::string_view(cursor_, static_cast<size_t>(textEnd - cursor_)));
  cursor_ = textEnd;
}

bool CallLineReader::LooksAt(const char* expected, size_t length) const {
  return static_cast<size_t>(end_ - cursor_) >= length &&
         std::memcmp(cursor_, expected, length) == 0;
}

}  // namespace linnet
