/*
 * Records each CallLineSink call as a Call entry in arrival order. Lines, Count and Trace each
 * scan that whole record to give the lines alone, a count per kind, or a word per call.
 */
#include "support/recording_call_sink.h"

#include <cstring>

namespace linnet::testsupport {

void RecordingCallSink::HandleCallLine(const char* line, size_t available) {
  const void* lineFeed = std::memchr(line, '\n', available);
  // Example: "12,3\n99" with available 7 keeps "12,3". With no line feed in range the whole span
  // is kept, and available 0 keeps an empty line.
  const size_t length = lineFeed != nullptr
                            ? static_cast<size_t>(static_cast<const char*>(lineFeed) - line)
                            : available;
  calls.push_back({Kind::CallLine, std::string(line, length)});
}

std::vector<std::string> RecordingCallSink::Lines() const {
  std::vector<std::string> result;
  for (const Call& call : calls) {
    if (call.kind == Kind::CallLine) result.push_back(call.line);
  }
  return result;
}

size_t RecordingCallSink::Count(Kind kind) const {
  size_t n = 0;
  // A kind never recorded counts 0.
  for (const Call& call : calls) n += call.kind == kind ? 1 : 0;
  return n;
}

std::vector<std::string> RecordingCallSink::Trace() const {
  std::vector<std::string> result;
  for (const Call& call : calls) {
    switch (call.kind) {
      case Kind::ClearAll:
        result.push_back("ClearAll");
        break;
      case Kind::BeginFullList:
        result.push_back("Begin");
        break;
      case Kind::EndFullList:
        result.push_back("End");
        break;
      case Kind::CallLine:
        result.push_back("Line:" + call.line);
        break;
    }
  }
  return result;
}

}  // namespace linnet::testsupport
