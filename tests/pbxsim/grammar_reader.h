#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Reads a CALL line the way a client does: fixed skips, numbers with
// automatic radix, texts up to their stop character. The skipped characters
// are never looked at, so a label of the wrong length shifts every field after
// it and shows up as a wrong value.
namespace linnet::pbxsim::test {

struct ReadCall {
  uint32_t idFirst = 0, idSecond = 0;
  bool hasThird = false;
  uint32_t idThird = 0;
  bool deleted = false;
  uint32_t stateB = 0, holdCode = 0, extraNumber = 0, musicOn = 0;
  std::string aName;
  uint32_t aKind = 0, aRef = 0;
  std::string bName, bTarget;
  uint32_t bKind = 0, bRef = 0;
  std::string calledNumber, calledName, callingNumber, callingName;
  uint32_t inFlag = 0;
  bool hasTime = false;
  uint32_t elapsedMs = 0;
  bool hasStateA = false;
  uint32_t stateA = 0;
  bool ranPastEnd = false;  // a skip or read went beyond the line
};

class GrammarReader {
 public:
  explicit GrammarReader(std::string_view line) : line_(line.substr(0, line.find('\n'))) {}

  ReadCall Read() {
    ReadCall c;
    Skip(6, c);
    c.idFirst = Number();
    Skip(1, c);
    c.idSecond = Number();
    if (pos_ < line_.size() && line_[pos_] == '.') {
      Skip(1, c);
      c.hasThird = true;
      c.idThird = Number();
    }
    Skip(1, c);
    if (line_.substr(pos_, 7) == "Deleted") {
      c.deleted = true;
      return c;
    }
    Skip(6, c);
    c.stateB = Number();
    Skip(5, c);
    c.holdCode = Number();
    Skip(7, c);
    c.extraNumber = Number();
    Skip(1, c);
    c.musicOn = Number();
    Skip(7, c);
    c.aName = Text('"');
    Skip(3, c);
    c.aKind = Number();
    Skip(1, c);
    c.aRef = Number();
    Skip(8, c);
    c.bName = Text('"');
    Skip(3, c);
    c.bTarget = Text(']');
    Skip(3, c);
    c.bKind = Number();
    Skip(1, c);
    c.bRef = Number();
    Skip(12, c);
    c.calledNumber = Text(' ');
    Skip(2, c);
    c.calledName = Text(')');
    Skip(13, c);
    c.callingNumber = Text(' ');
    Skip(2, c);
    c.callingName = Text(')');
    Skip(11, c);
    c.inFlag = Number() & 0xFF;
    if (line_.substr(pos_, 6) == " Time=") {
      Skip(6, c);
      c.hasTime = true;
      c.elapsedMs = Number();
    }
    if (pos_ < line_.size() && line_[pos_] != '\r') {
      Skip(8, c);
      c.hasStateA = true;
      c.stateA = Number();
    }
    return c;
  }

  // The unread rest of the line (after a full read: "" or "\r").
  std::string_view Rest() const { return line_.substr(pos_ < line_.size() ? pos_ : line_.size()); }

 private:
  void Skip(size_t n, ReadCall& c) {
    pos_ += n;
    if (pos_ > line_.size()) c.ranPastEnd = true;
  }
  uint32_t Number() {
    if (pos_ >= line_.size()) return 0;
    const std::string rest(line_.substr(pos_));
    char* end = nullptr;
    const unsigned long v = std::strtoul(rest.c_str(), &end, 0);
    pos_ += static_cast<size_t>(end - rest.c_str());
    return static_cast<uint32_t>(v);
  }
  std::string Text(char stop) {
    std::string out;
    while (pos_ < line_.size() && line_[pos_] != stop) out += line_[pos_++];
    return out;
  }

  std::string_view line_;
  size_t pos_ = 0;
};

inline ReadCall ReadCallLine(std::string_view line) { return GrammarReader(line).Read(); }

}  // namespace linnet::pbxsim::test
