/*
 * Keeps the simulated calls in a map ordered by key, each with the tick at which it started, and
 * hands every change through Report to the listener as a formatted line. Durations are derived as
 * now minus the start, so Lines and CallListText show each call's age at the given time.
 */
#include "call_table.h"

namespace linnet::pbxsim {

void CallTable::SetListener(Listener listener) { listener_ = std::move(listener); }

void CallTable::Upsert(const SimCall& call, uint32_t now, std::optional<uint32_t> elapsedMs) {
  auto it = calls_.find(call.key);
  if (it == calls_.end()) {
    // A new call without elapsedMs starts at now and shows a duration of 0; with elapsedMs 5000 at
    // now 12000, its start is 7000.
    it = calls_.emplace(call.key, Entry{call, now - elapsedMs.value_or(0)}).first;
  } else {
    it->second.call = call;
    if (elapsedMs) it->second.startMs = now - *elapsedMs;
  }
  Report(FormatCallLine(it->second.call, now - it->second.startMs));
}

bool CallTable::Remove(const SimCallKey& key) {
  if (calls_.erase(key) == 0) return false;
  Report(FormatDeletedLine(key));
  return true;
}

void CallTable::Clear() {
  // Iterates a copy of the keys, because Remove erases from the map that would otherwise be
  // walked.
  for (const SimCallKey& key : Keys()) Remove(key);
}

const SimCall* CallTable::Find(const SimCallKey& key) const {
  auto it = calls_.find(key);
  return it == calls_.end() ? nullptr : &it->second.call;
}

std::vector<SimCallKey> CallTable::Keys() const {
  std::vector<SimCallKey> keys;
  keys.reserve(calls_.size());
  for (const auto& [key, entry] : calls_) keys.push_back(key);
  return keys;
}

uint32_t CallTable::ElapsedMs(const SimCallKey& key, uint32_t now) const {
  auto it = calls_.find(key);
  return it == calls_.end() ? 0 : now - it->second.startMs;
}

std::vector<std::string> CallTable::Lines(uint32_t now) const {
  std::vector<std::string> lines;
  lines.reserve(calls_.size());
  for (const auto& [key, entry] : calls_) {
    lines.push_back(FormatCallLine(entry.call, now - entry.startMs));
  }
  return lines;
}

std::string CallTable::CallListText(uint32_t now) const {
  std::string text;
  for (const std::string& line : Lines(now)) text += line + "\r\n";
  return text;
}

void CallTable::Report(const std::string& line) {
  if (listener_) listener_(line);
}

}  // namespace linnet::pbxsim
