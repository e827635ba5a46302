#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "sim_random.h"
#include "sim_socket.h"

// The simulator's wire: every datagram the system sends or receives passes
// through here, where the configured faults (loss both ways, duplication,
// reordering, silence) are applied with a seeded random source. Owned by the
// simulator.
namespace linnet::pbxsim {

struct FaultSettings {
  double loss = 0;       // probability that a datagram is lost, either direction
  double duplicate = 0;  // probability that a sent datagram goes out twice
  double reorder = 0;    // probability that a sent datagram is held back
  uint32_t reorderDelayMs = 250;
};

struct WireStats {
  uint64_t sent = 0;
  uint64_t lostOutgoing = 0;
  uint64_t lostIncoming = 0;
  uint64_t duplicated = 0;
  uint64_t reordered = 0;
};

class FaultyWire {
 public:
  explicit FaultyWire(uint32_t seed);

  FaultSettings& Settings() { return settings_; }
  const FaultSettings& Settings() const { return settings_; }
  void Seed(uint32_t seed) { random_.Seed(seed); }

  // Neither sends nor receives anything for `ms` from `now` (0 ends a silence).
  void Silence(uint32_t now, uint32_t ms);
  bool Silent(uint32_t now) const;
  std::optional<uint32_t> SilenceEnd() const;

  void Send(const std::shared_ptr<SimSocket>& socket, uint32_t address, uint16_t port,
            std::vector<uint8_t> datagram, uint32_t now);
  // Decides the fate of one received datagram: true when it gets through.
  bool Admit(uint32_t now);
  // Sends the held-back datagrams that are due.
  void Flush(uint32_t now);
  // Time of the next held-back datagram.
  std::optional<uint32_t> NextDue() const;
  void DropHeld() { held_.clear(); }

  const WireStats& Stats() const { return stats_; }

 private:
  struct Held {
    std::shared_ptr<SimSocket> socket;
    uint32_t address;
    uint16_t port;
    std::vector<uint8_t> datagram;
    uint32_t due;
  };
  void Transmit(SimSocket& socket, uint32_t address, uint16_t port,
                const std::vector<uint8_t>& datagram);

  FaultSettings settings_;
  SimRandom random_;
  bool silent_ = false;
  uint32_t silentUntil_ = 0;
  std::deque<Held> held_;
  WireStats stats_;
};

// Wrapping millisecond comparison: true when `now` has reached `at`.
inline bool Reached(uint32_t now, uint32_t at) { return static_cast<int32_t>(now - at) >= 0; }

}  // namespace linnet::pbxsim
