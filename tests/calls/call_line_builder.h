#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "calls/call_line_reader.h"
#include "calls/call_record.h"

// Writes CALL lines field by field in the layout the telephone system uses,
// and feeds lines through buffers that end exactly where the line ends.
namespace linnet::testing {

struct LineFields {
  std::string key = "17.3";
  std::string stateB = "1";
  std::string holdCode = "0";
  std::string extraNumber = "0";
  std::string musicOn = "0";
  std::string aName = "Reception";
  std::string aKind = "0";
  std::string aRef = "201";
  std::string bName = "Line 1";
  std::string bTarget;
  std::string bKind = "2";
  std::string bRef = "0";
  std::string calledNumber = "9012345";
  std::string calledName;
  std::string callingNumber = "201";
  std::string callingName = "Reception";
  std::string inFlag = "0";
  std::optional<std::string> elapsedMs = "4000";
  std::optional<std::string> stateA = "7";
};

inline std::string MakeLine(const LineFields& f) {
  std::string line = "CALL: " + f.key + " state=" + f.stateB + " hld=" + f.holdCode +
                     " extra=" + f.extraNumber + "." + f.musicOn + " from=\"" + f.aName + "\" (" +
                     f.aKind + "." + f.aRef + ") dest=\"" + f.bName + "\" [" + f.bTarget + "] (" +
                     f.bKind + "." + f.bRef + ") calledNum=" + f.calledNumber + " (" +
                     f.calledName + ") callingNum=" + f.callingNumber + " (" + f.callingName +
                     ") incoming=" + f.inFlag;
  if (f.elapsedMs) line += " Time=" + *f.elapsedMs;
  if (f.stateA) line += " stateA=" + *f.stateA;
  return line;
}

// A heap copy of exactly the line's bytes, so that a read past its end is an
// AddressSanitizer error rather than a silent read of a terminating zero.
class ExactBuffer {
 public:
  explicit ExactBuffer(const std::string& text)
      : size_(text.size()), bytes_(new char[text.size() == 0 ? 1 : text.size()]) {
    if (size_ > 0) std::memcpy(bytes_.get(), text.data(), size_);
    // An empty text still gets a distinct heap block; its one byte is never read.
    data_ = size_ == 0 ? bytes_.get() + 1 : bytes_.get();
  }
  const char* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  size_t size_;
  std::unique_ptr<char[]> bytes_;
  const char* data_;
};

// Reads a whole line into `record` the way the manager does (key, then rest).
inline CallKey ParseLine(const std::string& line, CallRecord* record) {
  ExactBuffer buffer(line);
  CallLineReader reader(buffer.Data(), buffer.Size());
  CallKey key = CallRecord::ParseKey(reader);
  if (record != nullptr) record->Parse(reader);
  return key;
}

}  // namespace linnet::testing
