#pragma once

#include <cstddef>
#include <cstdint>

#include "calls/call_text.h"

// A cursor over one CALL line. The line ends at its first LF, its first NUL or
// at the end of the given bytes, whichever comes first; no operation reads or moves past
// that end, so lines need no terminating zero.
namespace linnet {

class CallLineReader {
 public:
  // `text` need not be NUL-terminated; `available` bytes may be read at most.
  CallLineReader(const char* text, size_t available);

  // Moves the cursor `count` bytes forward without looking at them, stopping
  // at the end of the line.
  void Skip(size_t count);

  // Reads an unsigned 32-bit number the way strtoul with base 0 does: leading
  // white space, an optional sign ('-' negates modulo 2^32), "0x"/"0X" hex,
  // leading "0" octal, else decimal; stops at the first byte that cannot
  // belong to the number. Too large reads as 4294967295. Without a digit the
  // value is 0 and the cursor stays where it was.
  uint32_t ReadNumber();

  // Copies bytes up to, not including, `stop` or the end of the line into
  // `out` (cut to its capacity); the cursor is left on the stop byte.
  void ReadText(char stop, CallText& out);

  // True when the line continues with exactly these `length` bytes.
  bool LooksAt(const char* expected, size_t length) const;

  bool AtEnd() const { return cursor_ == end_; }
  // The byte at the cursor; only meaningful when not AtEnd().
  char Peek() const { return *cursor_; }

  size_t Position() const { return static_cast<size_t>(cursor_ - begin_); }
  size_t LineLength() const { return static_cast<size_t>(end_ - begin_); }

 private:
  const char* begin_;
  const char* cursor_;
  const char* end_;
};

}  // namespace linnet
