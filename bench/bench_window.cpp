/*
 * Drives the real main window offscreen against a BenchSystem. Open stores the settings, serves
 * the system on a thread, and pumps Qt events until the window is logged in and synchronised. It
 * stops that thread before returning, whether or not it succeeded.
 */
#include "bench_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "link/mgnic.h"

namespace linnet::bench {

void ServeEvents(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    // Processes events for at most 5 ms a round, then sleeps 1 ms, until the time is up.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

BenchWindow::~BenchWindow() {
  StopServing();
  if (form_) form_->hide();
}

void BenchWindow::StopServing() {
  stop_ = true;
  // Serve notices stop_ within its 20 ms poll timeout, so the join ends soon after.
  if (server_.joinable()) server_.join();
}

bool BenchWindow::Open(std::string* error) {
  if (!system_.Open(error)) return false;
  const std::filesystem::path registry = folder_.Path() / "registry";
  // The settings are written before the form exists, so the window finds the address and password
  // when it starts.
  StoreSystemSettings(registry, "127.0.0.1", "lanterns");
  server_ = std::thread([this] { system_.Serve(stop_); });

  MainFormServices services;
  services.registryDirectory = registry;
  services.ports = system_.Ports();
  form_ = std::make_unique<TMainForm>(std::move(services));
  form_->show();
  QElapsedTimer timer;
  timer.start();
  auto ready = [this] {
    const MgNIC* link = form_->Link();
    return system_.Synced() && link != nullptr && link->IsLoggedIn() &&
           link->State().SyncWait == 0 && !form_->StartupPending();
  };
  // Gives up after 15 s. ready() is checked again once serving stops, to decide the result.
  while (!ready() && timer.elapsed() < 15000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  ServeEvents(100);  // the first paints
  StopServing();
  if (!ready()) {
    if (error) *error = "the window did not log in and synchronise";
    return false;
  }
  return true;
}

}  // namespace linnet::bench
