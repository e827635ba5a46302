/*
 * Applies the configured faults to datagrams using one seeded SimRandom, so the same seed and the
 * same calls reproduce the same drops. Send either drops a datagram, sends it once or twice, or
 * queues copies in held_ until they are due. Flush has to be called regularly to release due
 * datagrams and to end an expired silence, and NextDue tells the caller when to do so. Times are
 * wrapping millisecond counters compared with Reached.
 */
#include "faulty_wire.h"

namespace linnet::pbxsim {

FaultyWire::FaultyWire(uint32_t seed) : random_(seed) {}

void FaultyWire::Silence(uint32_t now, uint32_t ms) {
  silent_ = ms > 0;
  silentUntil_ = now + ms;
}

bool FaultyWire::Silent(uint32_t now) const { return silent_ && !Reached(now, silentUntil_); }

std::optional<uint32_t> FaultyWire::SilenceEnd() const {
  if (!silent_) return std::nullopt;
  return silentUntil_;
}

void FaultyWire::Send(const std::shared_ptr<SimSocket>& socket, uint32_t address, uint16_t port,
                      std::vector<uint8_t> datagram, uint32_t now) {
  // Silence short-circuits the loss draw, so a silent period consumes no random numbers, and each
  // datagram draws in a fixed order: loss, duplicate, reorder.
  if (Silent(now) || random_.Chance(settings_.loss)) {
    ++stats_.lostOutgoing;
    return;
  }
  const bool twice = random_.Chance(settings_.duplicate);
  if (random_.Chance(settings_.reorder)) {
    ++stats_.reordered;
    if (twice) ++stats_.duplicated;
    for (int copies = twice ? 2 : 1; copies > 0; --copies) {
      // Both copies share one due time and are released together by Flush.
      held_.push_back(Held{socket, address, port, datagram, now + settings_.reorderDelayMs});
    }
    return;
  }
  Transmit(*socket, address, port, datagram);
  if (twice) {
    ++stats_.duplicated;
    Transmit(*socket, address, port, datagram);
  }
}

bool FaultyWire::Admit(uint32_t now) {
  if (Silent(now) || random_.Chance(settings_.loss)) {
    ++stats_.lostIncoming;
    return false;
  }
  return true;
}

void FaultyWire::Flush(uint32_t now) {
  if (silent_ && Reached(now, silentUntil_)) silent_ = false;
  for (auto it = held_.begin(); it != held_.end();) {
    if (!Reached(now, it->due)) {
      ++it;
      continue;
    }
    Held held = std::move(*it);
    it = held_.erase(it);
    // A held datagram that falls due during a silence is counted as lost.
    if (Silent(now)) {
      ++stats_.lostOutgoing;
    } else {
      Transmit(*held.socket, held.address, held.port, held.datagram);
    }
  }
}

std::optional<uint32_t> FaultyWire::NextDue() const {
  std::optional<uint32_t> next;
  for (const Held& held : held_) {
    if (!next || static_cast<int32_t>(held.due - *next) < 0) next = held.due;
  }
  return next;
}

void FaultyWire::Transmit(SimSocket& socket, uint32_t address, uint16_t port,
                          const std::vector<uint8_t>& datagram) {
  ++stats_.sent;
  socket.SendTo(address, port, datagram.data(), datagram.size());
}

}  // namespace linnet::pbxsim
