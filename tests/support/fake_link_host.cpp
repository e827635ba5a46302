/*
 * Implements the recording fake host. Each window call is appended to its public record. Sleep and
 * the hooks tie the link's waits to the virtual clock and to the test. ClearRecords empties the
 * records between phases of a long run without touching settings or hooks.
 */
#include "support/fake_link_host.h"

#include <algorithm>

namespace linnet::testsupport {

void FakeLinkHost::SetCaption(const std::string& caption) { captions.push_back(caption); }

void FakeLinkHost::SetTimerEnabled(bool enabled) {
  timerOn = enabled;
  timerHistory.push_back(enabled);
}

void FakeLinkHost::ProcessMessages() {
  ++processMessagesCalls;
  if (onProcessMessages) onProcessMessages();
}

void FakeLinkHost::Sleep(uint32_t milliseconds) {
  sleeps.push_back(milliseconds);
  // The clock moves before onSleep runs, so the hook already sees the time after the sleep.
  clock_->Advance(milliseconds);
  if (onSleep) onSleep(milliseconds);
}

void FakeLinkHost::ReportLinkEvent(LinkEvent event) {
  if (keepEvents) events.push_back(event);
  if (onEvent) onEvent(event);
}

MessageBoxAnswer FakeLinkHost::MessageBox(const std::string& text, const std::string& caption,
                                          MessageBoxButtons buttons, MessageBoxIcon icon) {
  messageBoxes.push_back({text, caption, buttons, icon});
  return nextAnswer;
}

size_t FakeLinkHost::Count(LinkEvent event) const {
  return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

void FakeLinkHost::ClearRecords() {
  captions.clear();
  timerHistory.clear();
  sleeps.clear();
  beeps.clear();
  messageBoxes.clear();
  events.clear();
  processMessagesCalls = 0;
}

}  // namespace linnet::testsupport
