#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "faulty_wire.h"
#include "sim_socket.h"

// One outgoing file transfer: the text cut into 512-byte DATA blocks, sent
// from the transfer's own ephemeral port, each block waiting for its ACK and
// sent again when none comes in time. A text whose length is a multiple of
// 512 ends with an empty block. Block numbers are 16 bits on the wire: they
// wrap round to 0 after 65535, that is in a text of over 32 MiB. Owned by the simulator until it
// ends.
namespace linnet::pbxsim {

struct TransferTiming {
  uint32_t retransmitMs = 1000;
  int maxSends = 5;  // sends of one block before the transfer gives up
};

class TftpTransfer {
 public:
  enum class Kind { WhoIs, CallList };
  enum class Outcome { Running, Completed, Abandoned };

  TftpTransfer(Kind kind, std::shared_ptr<SimSocket> socket, uint32_t peerAddress,
               uint16_t peerPort, std::string content, std::string tag);

  // Sends block 1.
  void Begin(FaultyWire& wire, uint32_t now, const TransferTiming& timing);
  // A datagram that arrived on this transfer's port.
  void OnDatagram(const uint8_t* data, size_t length, uint32_t address, uint16_t port,
                  FaultyWire& wire, uint32_t now, const TransferTiming& timing);
  // Retransmits or gives up when the ACK is overdue.
  void OnTimer(FaultyWire& wire, uint32_t now, const TransferTiming& timing);

  Kind GetKind() const { return kind_; }
  Outcome GetOutcome() const { return outcome_; }
  uint32_t Deadline() const { return deadline_; }
  int Fd() const { return socket_->Fd(); }
  SimSocket& Socket() { return *socket_; }
  uint16_t LocalPort() const { return socket_->Port(); }
  uint32_t PeerAddress() const { return peerAddress_; }
  uint16_t PeerPort() const { return peerPort_; }
  const std::string& Tag() const { return tag_; }
  size_t BlockCount() const { return blockCount_; }
  uint64_t Retransmissions() const { return retransmissions_; }

 private:
  void SendCurrent(FaultyWire& wire, uint32_t now, const TransferTiming& timing);

  Kind kind_;
  std::shared_ptr<SimSocket> socket_;
  uint32_t peerAddress_;
  uint16_t peerPort_;
  std::string content_;
  std::string tag_;
  size_t blockCount_;
  size_t block_ = 1;  // the block waiting for its ACK, counted from 1
  int sends_ = 0;
  uint32_t deadline_ = 0;
  Outcome outcome_ = Outcome::Running;
  uint64_t retransmissions_ = 0;
};

}  // namespace linnet::pbxsim
