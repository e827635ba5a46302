#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim_call.h"

// The calls the simulated telephone system is carrying, keyed by their three
// numbers. Every change yields the CALL line that reports it, handed to the
// listener (the simulator streams it to subscribed clients). Owned by the
// simulator; scenarios and commands change it.
namespace linnet::pbxsim {

class CallTable {
 public:
  using Listener = std::function<void(const std::string& line)>;

  void SetListener(Listener listener);

  // Adds the call, or replaces the fields of the call with its key. A new
  // call starts `elapsedMs` before `now`; an existing one keeps its start
  // unless `elapsedMs` is given. Reports the call's new line.
  void Upsert(const SimCall& call, uint32_t now, std::optional<uint32_t> elapsedMs = {});
  // Removes the call and reports "Deleted"; false when there is no such call.
  bool Remove(const SimCallKey& key);
  // Removes every call, reporting each.
  void Clear();

  const SimCall* Find(const SimCallKey& key) const;
  size_t Size() const { return calls_.size(); }
  std::vector<SimCallKey> Keys() const;
  uint32_t ElapsedMs(const SimCallKey& key, uint32_t now) const;

  // The current line of every call, in key order.
  std::vector<std::string> Lines(uint32_t now) const;
  // The call list file: every line followed by CR LF.
  std::string CallListText(uint32_t now) const;

 private:
  struct Entry {
    SimCall call;
    uint32_t startMs = 0;
  };
  void Report(const std::string& line);

  std::map<SimCallKey, Entry> calls_;
  Listener listener_;
};

}  // namespace linnet::pbxsim
