#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "bench_process.h"
#include "bench_system.h"
#include "ui/main_form.h"

// The real main window (offscreen), logged in to a BenchSystem and
// synchronised, for the GUI benchmarks. Needs a QApplication.
namespace linnet::bench {

class BenchWindow {
 public:
  BenchWindow() = default;
  ~BenchWindow();

  // Shows the window and serves the system until it is synchronised.
  bool Open(std::string* error);

  TMainForm& Form() { return *form_; }
  BenchSystem& System() { return system_; }

 private:
  void StopServing();

  TempFolder folder_;
  BenchSystem system_;
  std::atomic<bool> stop_{false};
  std::thread server_;
  std::unique_ptr<TMainForm> form_;
};

// Serves Qt events for `milliseconds`.
void ServeEvents(int milliseconds);

}  // namespace linnet::bench
