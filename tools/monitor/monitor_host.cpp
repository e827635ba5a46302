#include "monitor/monitor_host.h"

#include "shell/windows_1252.h"

namespace linnet::monitor {

MonitorHost::MonitorHost(MonitorClock& clock, std::ostream& messages)
    : clock_(clock), messages_(messages) {}

void MonitorHost::processMessages() {
  if (pump_) pump_();
}

// No one is there to press OK: the text goes to the message stream and the
// box counts as acknowledged.
MessageBoxAnswer MonitorHost::messageBox(const std::string& text, const std::string& caption,
                                         MessageBoxButtons, MessageBoxIcon) {
  messages_ << Windows1252ToUtf8(caption) << ": " << Windows1252ToUtf8(text) << std::endl;
  return MessageBoxAnswer::Ok;
}

void MonitorHost::linkEvent(LinkEvent event) {
  if (listener_) listener_(event);
}

}  // namespace linnet::monitor
