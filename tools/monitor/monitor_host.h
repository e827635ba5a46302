#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "link/link_host.h"
#include "monitor/monitor_clock.h"

// The monitor's stand-in for the main window, as the link sees it: a caption,
// the one-second timer's enabled flag, the first-run flag, message pumping
// (the session reads the socket), the clock and sleeping of a MonitorClock,
// messages written to a text stream (stderr) instead of boxes, and no sounds.
// Owned by the session; the clock and the stream must outlive it.
namespace linnet::monitor {

class MonitorHost : public LinkHost {
 public:
  static constexpr const char* kTitle = "Linnet";

  MonitorHost(MonitorClock& clock, std::ostream& messages);

  // Served by processMessages(): reads whatever the socket holds.
  void SetMessagePump(std::function<void()> pump) { pump_ = std::move(pump); }
  void SetEventListener(std::function<void(LinkEvent)> listener) {
    listener_ = std::move(listener);
  }
  void SetFirstRun(bool firstRun) { firstRun_ = firstRun; }

  const std::string& caption() const { return caption_; }

  // LinkHost
  std::string applicationTitle() const override { return kTitle; }
  void setCaption(const std::string& caption) override { caption_ = caption; }
  bool timerEnabled() const override { return timerEnabled_; }
  void setTimerEnabled(bool enabled) override { timerEnabled_ = enabled; }
  bool firstRun() const override { return firstRun_; }
  void processMessages() override;
  uint32_t tickCount() override { return clock_.Now(); }
  void sleep(uint32_t milliseconds) override { clock_.Sleep(milliseconds); }
  void beep(BeepKind) override {}
  MessageBoxAnswer messageBox(const std::string& text, const std::string& caption,
                              MessageBoxButtons buttons, MessageBoxIcon icon) override;
  void linkEvent(LinkEvent event) override;

 private:
  MonitorClock& clock_;
  std::ostream& messages_;
  std::function<void()> pump_;
  std::function<void(LinkEvent)> listener_;
  std::string caption_ = kTitle;
  bool timerEnabled_ = true;
  bool firstRun_ = false;
};

}  // namespace linnet::monitor
