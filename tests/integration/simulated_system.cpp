#include "integration/simulated_system.h"

#include <poll.h>

#include <vector>

namespace linnet::integration {

namespace {

bool Readable(int fd) {
  if (fd < 0) return false;
  pollfd pfd{fd, POLLIN, 0};
  return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0;
}

bool AnyReadable(const std::vector<int>& fds) {
  std::vector<pollfd> pfds;
  for (int fd : fds) pfds.push_back({fd, POLLIN, 0});
  return ::poll(pfds.data(), pfds.size(), 0) > 0;
}

}  // namespace

SimulatedSystem::SimulatedSystem(CallLineSink& sink, pbxsim::SimulatorOptions options) {
  host_.now = 100000;
  options.address = "127.0.0.1";
  options.tftpPort = 0;
  options.eventPort = 0;
  options.clock = [this] { return host_.now; };
  sim_ = std::make_unique<pbxsim::PbxSimulator>(std::move(options));
  if (!sim_->Start(&error_)) return;
  LinkPorts ports;
  ports.tftp = sim_->tftpPort();
  ports.event = sim_->eventPort();
  link_ = std::make_unique<MgNIC>(host_, sink, ports);
  if (!link_->OpenSocket(&error_)) return;
  host_.onProcessMessages = [this] { Pump(); };
  ok_ = true;
}

SimulatedSystem::~SimulatedSystem() {
  // The link logs out on destruction and sleeps; nothing is pumped then.
  host_.onProcessMessages = nullptr;
  link_.reset();
}

void SimulatedSystem::Pump() {
  if (pumping_ || !ok_) return;
  pumping_ = true;
  // Bounded, so a fault that makes the two sides ping-pong forever shows as
  // a failing test rather than a hang.
  for (int round = 0; round < 1000; ++round) {
    sim_->Poll();
    bool moved = false;
    while (Readable(link_->SocketHandle())) {
      link_->ReceivePending();
      moved = true;
    }
    if (!moved && !AnyReadable(sim_->Fds())) break;
  }
  pumping_ = false;
}

void SimulatedSystem::TickSeconds(int count) {
  for (int i = 0; i < count; ++i) {
    host_.now += 1000;
    Pump();
    if (host_.timerOn) link_->Tick();
    Pump();
  }
}

void SimulatedSystem::Advance(uint32_t milliseconds) {
  host_.now += milliseconds;
  Pump();
}

bool SimulatedSystem::Connect(const char* password) {
  if (!ok_ || !link_->LoginAtStartup(kLoopbackAddress, password)) return false;
  Advance(350);  // the window serves messages for 350 ms before the Refresh command
  link_->WhoIs();
  link_->RequestCallList();
  Pump();
  return link_->IsLoggedIn() && link_->State().SyncWait == 0;
}

}  // namespace linnet::integration
