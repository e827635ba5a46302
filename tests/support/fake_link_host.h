#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/link_host.h"
#include "support/virtual_clock.h"

// A LinkHost for tests. Its clock is virtual (its own, or one the test
// shares with a simulator): it moves only when the link sleeps or the test
// moves it, so waits of seconds run at once. It records what the link does to
// its window (captions, timer switches, beeps, message boxes, session events)
// and can run a hook whenever the link serves messages or sleeps, so an
// integration test can pump a socket or a simulator inside the link's waits.
// One per test; the link must not outlive it.
namespace linnet::testsupport {

struct RecordedMessageBox {
  std::string text;
  std::string caption;
  MessageBoxButtons buttons;
  MessageBoxIcon icon;
};

class FakeLinkHost : public LinkHost {
 public:
  // Keeps time on `clock` when given, else on a clock of its own.
  explicit FakeLinkHost(VirtualClock* clock = nullptr) : clock_(clock ? clock : &ownClock_) {}

  std::string ApplicationTitle() const override { return title; }
  void SetCaption(const std::string& caption) override;

  bool TimerEnabled() const override { return timerOn; }
  void SetTimerEnabled(bool enabled) override;

  bool firstRun() const override { return isFirstRun; }

  void ProcessMessages() override;
  uint32_t TickCount() override { return clock_->Now(); }
  void Sleep(uint32_t milliseconds) override;
  double DateTime() override { return clock_->DateTime(); }

  void Beep(BeepKind kind) override { beeps.push_back(kind); }
  MessageBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                              MessageBoxButtons buttons, MessageBoxIcon icon) override;

  void ReportLinkEvent(LinkEvent event) override;

  VirtualClock& Clock() { return *clock_; }
  // Moves the virtual clock without the link sleeping.
  void Advance(uint32_t milliseconds) { clock_->Advance(milliseconds); }
  // The last caption set, or "" when none was.
  std::string Caption() const { return captions.empty() ? std::string() : captions.back(); }
  // How often `event` was reported.
  size_t Count(LinkEvent event) const;
  // Forgets everything recorded; keeps the clock, the settings and the hooks.
  void ClearRecords();

  // Settings the test may change.
  std::string title = "Linnet";
  bool isFirstRun = false;
  bool timerOn = true;
  MessageBoxAnswer nextAnswer = MessageBoxAnswer::Ok;
  // Off: session events go only to onEvent, so a long run keeps no record.
  bool keepEvents = true;

  // Run inside ProcessMessages() / after each Sleep() / on each session
  // event when set.
  std::function<void()> onProcessMessages;
  std::function<void(uint32_t)> onSleep;
  std::function<void(LinkEvent)> onEvent;

  // What happened, in order.
  std::vector<std::string> captions;
  std::vector<bool> timerHistory;  // every setTimerEnabled argument
  std::vector<uint32_t> sleeps;
  std::vector<BeepKind> beeps;
  std::vector<RecordedMessageBox> messageBoxes;
  std::vector<LinkEvent> events;
  int processMessagesCalls = 0;

 private:
  VirtualClock ownClock_;
  VirtualClock* clock_;
};

}  // namespace linnet::testsupport
