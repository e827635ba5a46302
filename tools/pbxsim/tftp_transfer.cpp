/*
 * Drives one transfer: Begin sends block 1, each matching ACK from the requester moves on to the
 * next block, and OnTimer resends the current block until maxSends is used up, so the outcome ends
 * as Completed or Abandoned.
 */
#include "tftp_transfer.h"

#include "tftp_packet.h"

namespace linnet::pbxsim {

TftpTransfer::TftpTransfer(Kind kind, std::shared_ptr<SimSocket> socket, uint32_t peerAddress,
                           uint16_t peerPort, std::string content, std::string tag)
    : kind_(kind),
      socket_(std::move(socket)),
      peerAddress_(peerAddress),
      peerPort_(peerPort),
      content_(std::move(content)),
      tag_(std::move(tag)),
      blockCount_(content_.size() / kTftpBlockSize + 1) {}

void TftpTransfer::Begin(FaultyWire& wire, uint32_t now, const TransferTiming& timing) {
  block_ = 1;
  sends_ = 0;
  SendCurrent(wire, now, timing);
}

void TftpTransfer::OnDatagram(const uint8_t* data, size_t length, uint32_t address, uint16_t port,
                              FaultyWire& wire, uint32_t now, const TransferTiming& timing) {
  if (outcome_ != Outcome::Running) return;
  // Only the requester's own port takes part in its transfer.
  if (address != peerAddress_ || port != peerPort_) return;
  const auto ack = ParseAck(data, length);
  // An ACK of an earlier block is a late duplicate; answering it would send
  // every following block twice.
  if (!ack || *ack != static_cast<uint16_t>(block_)) return;
  // The ACK of the last block ends the transfer without sending anything more.
  if (block_ == blockCount_) {
    outcome_ = Outcome::Completed;
    return;
  }
  ++block_;
  sends_ = 0;
  SendCurrent(wire, now, timing);
}

void TftpTransfer::OnTimer(FaultyWire& wire, uint32_t now, const TransferTiming& timing) {
  if (outcome_ != Outcome::Running || !Reached(now, deadline_)) return;
  // sends_ counts the first send too, so with maxSends 5 a block goes out five times and the next
  // timeout abandons the transfer.
  if (sends_ >= timing.maxSends) {
    outcome_ = Outcome::Abandoned;
    return;
  }
  ++retransmissions_;
  SendCurrent(wire, now, timing);
}

void TftpTransfer::SendCurrent(FaultyWire& wire, uint32_t now, const TransferTiming& timing) {
  const size_t offset = (block_ - 1) * kTftpBlockSize;
  // An offset equal to the text's size yields the empty last block.
  const std::string_view payload = std::string_view(content_).substr(offset, kTftpBlockSize);
  wire.Send(socket_, peerAddress_, peerPort_, EncodeData(static_cast<uint16_t>(block_), payload),
            now);
  ++sends_;
  deadline_ = now + timing.retransmitMs;
}

}  // namespace linnet::pbxsim
