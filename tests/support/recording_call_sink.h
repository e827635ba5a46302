#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "link/call_line_sink.h"

// A CallLineSink that records the calls it receives, in order. A call line is
// kept as the text from its first character to (not including) its line feed,
// or to the end of the available bytes. For link and integration tests that
// need no real call record manager.
namespace linnet::testsupport {

class RecordingCallSink : public CallLineSink {
 public:
  enum class Kind { ClearAll, BeginFullList, EndFullList, CallLine };
  struct Call {
    Kind kind;
    std::string line;  // CallLine only
  };

  void ClearAll() override { calls.push_back({Kind::ClearAll, {}}); }
  void BeginFullList() override { calls.push_back({Kind::BeginFullList, {}}); }
  void EndFullList() override { calls.push_back({Kind::EndFullList, {}}); }
  void HandleCallLine(const char* line, size_t available) override;

  // The recorded lines only, in order.
  std::vector<std::string> Lines() const;
  size_t Count(Kind kind) const;
  // The calls as short words: "ClearAll", "Begin", "End", "Line:<text>".
  std::vector<std::string> Trace() const;
  void Clear() { calls.clear(); }

  std::vector<Call> calls;
};

}  // namespace linnet::testsupport
