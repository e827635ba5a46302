/*
 * Tests the TFTP side of the simulator: who_is, the call-list transfer with its sync line and
 * later live changes, retransmission, abandonment and replacement. It also tests TftpTransfer on
 * its own. Each transfer is answered from a fresh port, apart from the event and TFTP ports. Its
 * blocks go out one at a time, each after the ACK of the one before. A block shorter than
 * kTftpBlockSize ends the transfer. A subscribed session gets its CALLSYNC line only after the
 * last block. Changes made before that wait behind it on the event port.
 */
#include <gtest/gtest.h>

#include "grammar_reader.h"
#include "pbxsim/filler_calls.h"
#include "pbxsim/sim_call.h"
#include "pbxsim/tftp_transfer.h"
#include "sim_fixture.h"

namespace linnet::pbxsim::test {
namespace {

using TransferTest = SimFixture;

// Builds a connected outgoing call keyed id.1.0 whose called number ends in 100 + id, so each
// line's content differs with its id.
SimCall MakeCall(uint32_t id) {
  SimCall c;
  c.key = {id, 1, 0};
  c.stateB = 2;
  c.stateA = 2;
  c.aName = "Reception";
  c.aRef = 201;
  c.bName = "Line 1";
  c.bKind = 2;
  c.calledNumber = "01632960" + std::to_string(100 + id);
  c.callingNumber = "201";
  c.callingName = "Reception";
  return c;
}

TEST_F(TransferTest, WhoIsIsAnsweredFromAFreshPort) {
  UdpTestClient client;
  client.Send(sim->TftpPort(), EncodeReadRequest("mgsystem/who_is", "octet"));
  Pump();
  auto block = client.Receive();
  ASSERT_TRUE(block);
  EXPECT_NE(block->sourcePort, sim->EventPort());
  EXPECT_NE(block->sourcePort, sim->TftpPort());
  const std::string line =
      "mac=\"00:0B:82:3C:41:7E\" ipa=\"127.0.0.1\" type=\"TORRENT SUITE\" class=\"PBX\" "
      "icon=\"pbx1\" ver=\"4.2.17\" name=\"Front Desk\"\r\n";
  // A DATA header: the two opcode bytes 0, 3 and block number 1, then the whole who_is line in the
  // one short block.
  std::vector<uint8_t> expected = {0, 3, 0, 1};
  expected.insert(expected.end(), line.begin(), line.end());
  EXPECT_EQ(block->bytes, expected);

  client.Send(block->sourcePort, EncodeAck(1));
  Pump();
  EXPECT_EQ(sim->Stats().transfersCompleted, 1u);
  // Done: no retransmission later, and its port is closed.
  Advance(5000);
  EXPECT_TRUE(client.ReceiveAll().empty());
  // Only the event and TFTP sockets remain after completion, so the transfer's own port is closed.
  EXPECT_EQ(sim->Fds().size(), 2u);
}

TEST_F(TransferTest, IdentityCanBeChanged) {
  SystemIdentity id = sim->Identity();
  id.type = "TORRENT DEPOT";
  id.name = "Warehouse";
  sim->SetIdentity(id);
  UdpTestClient client;
  client.Send(sim->TftpPort(), EncodeReadRequest("mgsystem/who_is", "octet"));
  Pump();
  const std::string text = ReceiveTransfer(client);
  EXPECT_NE(text.find("type=\"TORRENT DEPOT\""), std::string::npos);
  EXPECT_NE(text.find("name=\"Warehouse\"\r\n"), std::string::npos);
}

TEST_F(TransferTest, MultiBlockCallListThenSyncLineThenLiveChanges) {
  for (uint32_t id = 1; id <= 40; ++id) sim->AddCall(MakeCall(id), id * 1000);
  const std::string expected = sim->Calls().CallListText(sim->Now());
  // More than three full blocks of text, so the transfer must step through several ACKs.
  ASSERT_GT(expected.size(), 3 * kTftpBlockSize);

  UdpTestClient client;
  Login(client);
  EXPECT_EQ(NextFrame(client).sequence, 1u);
  // Logged in but not subscribed: changes are not sent.
  sim->AddCall(MakeCall(99));
  sim->DeleteCall({99, 1, 0});
  EXPECT_TRUE(client.ReceiveAll().empty());

  RequestCallList(client);
  int blocks = 0;
  uint16_t transferPort = 0;
  const std::string text = ReceiveTransfer(client, &blocks, &transferPort);
  EXPECT_EQ(text, expected);
  // The last block is always short, empty when the size is an exact multiple. For example, 1600
  // bytes make three full blocks of 512 and one of 64, so 1600 / 512 + 1 = 4.
  EXPECT_EQ(blocks, static_cast<int>(expected.size() / kTftpBlockSize + 1));
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 40u);

  const SystemFrame sync = NextFrame(client);
  // The sync line takes the session's next number after the confirmation.
  EXPECT_EQ(sync.sequence, 2u);
  EXPECT_EQ(sync.type, kFrameText);
  EXPECT_EQ(sync.subtype, kSubtypeTextLine);
  EXPECT_EQ(sync.text, "CALLSYNC: ln02\r\n");

  SimCall changed = MakeCall(7);
  changed.holdCode = 1;
  // Adding an existing key replaces the call and is sent as a change line with the new holdCode.
  sim->AddCall(changed);
  sim->DeleteCall({8, 1, 0});
  const SystemFrame change = NextFrame(client);
  EXPECT_EQ(change.sequence, 3u);
  EXPECT_EQ(change.text.substr(0, 11), "CALL: 7.1 s");
  EXPECT_EQ(change.text.substr(change.text.size() - 2), "\r\n");
  EXPECT_EQ(ReadCallLine(change.text).holdCode, 1u);
  const SystemFrame deleted = NextFrame(client);
  EXPECT_EQ(deleted.sequence, 4u);
  EXPECT_EQ(deleted.text, "CALL: 8.1 Deleted\r\n");
}

// A call list of 2 MiB (8,000 calls) in over 4,000 blocks: every block is
// numbered on from the last, through the high byte (256 is 01 00), and the
// sync line follows the last one.
TEST_F(TransferTest, LongCallListIsNumberedOnBlockByBlock) {
  // Over 2 MiB makes more than 4096 blocks, so block numbers pass 256 and the high byte is used;
  // ReceiveTransfer checks every number.
  sim->FillCalls(8000, kFillerLineBytes);
  const std::string expected = sim->Calls().CallListText(sim->Now());
  ASSERT_GT(expected.size(), 2u << 20);

  UdpTestClient client;
  Login(client);
  EXPECT_EQ(NextFrame(client).sequence, 1u);
  RequestCallList(client);
  int blocks = 0;
  const std::string text = ReceiveTransfer(client, &blocks);  // checks each block's number
  EXPECT_EQ(text.size(), expected.size());
  EXPECT_TRUE(text == expected);
  EXPECT_EQ(blocks, static_cast<int>(expected.size() / kTftpBlockSize + 1));
  EXPECT_EQ(NextFrame(client).text, "CALLSYNC: ln02\r\n");
  EXPECT_EQ(sim->Stats().transfersCompleted, 1u);
  EXPECT_EQ(sim->Stats().retransmissions, 0u);
}

TEST_F(TransferTest, ChangesDuringTheTransferWaitBehindTheSyncLine) {
  for (uint32_t id = 1; id <= 10; ++id) sim->AddCall(MakeCall(id));
  UdpTestClient client;
  Login(client);
  NextFrame(client);
  RequestCallList(client, "lanterns", "mon7");
  // Block 1 is taken by hand so a change can be made mid-transfer, then handed to ReceiveTransfer
  // as its first block.
  auto first = client.Receive();
  ASSERT_TRUE(first);
  sim->AddCall(MakeCall(50));  // after the snapshot, before the end
  // A change during the transfer sends nothing yet; it follows the sync line.
  EXPECT_TRUE(client.ReceiveAll().empty());
  const std::string text = ReceiveTransfer(client, nullptr, nullptr, first);
  EXPECT_EQ(text.find("CALL: 50.1"), std::string::npos);
  const SystemFrame sync = NextFrame(client);
  EXPECT_EQ(sync.text, "CALLSYNC: mon7\r\n");
  EXPECT_EQ(NextFrame(client).text.substr(0, 10), "CALL: 50.1");
}

TEST_F(TransferTest, WrongPasswordOrUnknownFileGetsNoList) {
  sim->AddCall(MakeCall(1));
  UdpTestClient client;
  Login(client);
  NextFrame(client);
  RequestCallList(client, "wrong");
  client.Send(sim->TftpPort(), EncodeReadRequest("mgsystem/call_list/lanterns/ln02", "octet"));
  Pump();
  EXPECT_TRUE(client.ReceiveAll().empty());
  // A wrong password and the unscrambled right one are both refused without any answer.
  EXPECT_EQ(sim->Stats().requestsRefused, 2u);

  client.Send(sim->TftpPort(), EncodeReadRequest("mgsystem/secrets", "octet"));
  Pump();
  auto error = client.Receive();
  ASSERT_TRUE(error);
  // An unknown file gets a TFTP ERROR packet instead of silence.
  EXPECT_EQ(error->bytes[1], kOpError);
  EXPECT_EQ(sim->Sessions()[0].sync, SyncState::None);
}

TEST_F(TransferTest, BlockIsSentAgainWhenTheAckIsWithheldThenAbandoned) {
  for (uint32_t id = 1; id <= 10; ++id) sim->AddCall(MakeCall(id));
  UdpTestClient client;
  // No login is needed to start a transfer.
  RequestCallList(client);
  auto first = client.Receive();
  ASSERT_TRUE(first);

  // The first retransmission comes exactly 1000 ms after the send.
  Advance(999);
  EXPECT_TRUE(client.ReceiveAll().empty());
  Advance(1);
  auto again = client.Receive();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->bytes, first->bytes);
  EXPECT_EQ(again->sourcePort, first->sourcePort);

  // An ACK from another port does not count; a stale ACK number neither.
  UdpTestClient other;
  other.Send(first->sourcePort, EncodeAck(1));
  client.Send(first->sourcePort, EncodeAck(0));
  // Neither the ACK from another port nor the ACK for block 0 moves the transfer on or sends
  // anything.
  Pump();
  EXPECT_TRUE(client.ReceiveAll().empty());

  // Five sends in all, then the transfer gives up.
  for (int i = 0; i < 3; ++i) {
    Advance(1000);
    EXPECT_TRUE(client.Receive()) << i;
  }
  // The sends were at 0, 1000, 2000, 3000 and 4000 ms, that is the first send and four
  // retransmissions; at 5000 the transfer gives up.
  Advance(1000);
  EXPECT_TRUE(client.ReceiveAll().empty());
  EXPECT_EQ(sim->Stats().transfersAbandoned, 1u);
  EXPECT_EQ(sim->Stats().retransmissions, 4u);
  Advance(5000);
  EXPECT_TRUE(client.ReceiveAll().empty());
}

TEST_F(TransferTest, RetransmissionContinuesTheTransferOnceAcked) {
  for (uint32_t id = 1; id <= 10; ++id) sim->AddCall(MakeCall(id));
  const std::string expected = sim->Calls().CallListText(sim->Now());
  UdpTestClient client;
  RequestCallList(client);
  auto first = client.Receive();
  ASSERT_TRUE(first);
  Advance(1000);
  auto again = client.Receive();
  ASSERT_TRUE(again);
  client.Send(again->sourcePort, EncodeAck(1));
  Pump();
  // The duplicate ACK of block 1 sends nothing twice.
  client.Send(again->sourcePort, EncodeAck(1));
  Pump();
  std::string text(first->bytes.begin() + 4, first->bytes.end());
  auto second = client.Receive();
  ASSERT_TRUE(second);
  // Byte 3 is the low byte of the block number, which is enough for this short list.
  EXPECT_EQ(second->bytes[3], 2);
  text.append(second->bytes.begin() + 4, second->bytes.end());
  client.Send(second->sourcePort, EncodeAck(2));
  Pump();
  while (auto block = client.Receive()) {
    text.append(block->bytes.begin() + 4, block->bytes.end());
    client.Send(block->sourcePort,
                EncodeAck(static_cast<uint16_t>((block->bytes[2] << 8) | block->bytes[3])));
    Pump();
    if (block->bytes.size() < 4 + kTftpBlockSize) break;
  }
  EXPECT_EQ(text, expected);
}

TEST_F(TransferTest, NewRequestReplacesTheRunningList) {
  sim->AddCall(MakeCall(1));
  UdpTestClient client;
  RequestCallList(client);
  auto first = client.Receive();
  ASSERT_TRUE(first);
  RequestCallList(client);
  auto second = client.Receive();
  ASSERT_TRUE(second);
  // The new transfer answers from a new port, and the old transfer's socket is closed, leaving
  // three descriptors.
  EXPECT_NE(second->sourcePort, first->sourcePort);
  EXPECT_EQ(sim->Fds().size(), 3u);  // event, tftp and one transfer
}

// A text of exactly 512 bytes takes a full block and an empty one.
TEST(TftpTransferTest, FullLastBlockIsFollowedByAnEmptyOne) {
  UdpTestClient client;
  std::string error;
  std::shared_ptr<SimSocket> socket = SimSocket::Open(0x7F000001, 0, &error);
  ASSERT_TRUE(socket) << error;
  FaultyWire wire(1);
  TransferTiming timing;
  TftpTransfer transfer(TftpTransfer::Kind::WhoIs, socket, 0x7F000001, client.Port(),
                        std::string(512, 'x'), "");
  EXPECT_EQ(transfer.BlockCount(), 2u);
  transfer.Begin(wire, 0, timing);
  auto one = client.Receive();
  ASSERT_TRUE(one);
  // Block 1 is 516 bytes: the four header bytes and 512 of text.
  EXPECT_EQ(one->bytes.size(), 516u);
  const auto ack1 = EncodeAck(1);
  transfer.OnDatagram(ack1.data(), ack1.size(), 0x7F000001, client.Port(), wire, 10, timing);
  auto two = client.Receive();
  ASSERT_TRUE(two);
  // Block 2 is the header alone: an empty block marks the end after a full one.
  EXPECT_EQ(two->bytes, (std::vector<uint8_t>{0, 3, 0, 2}));
  EXPECT_EQ(transfer.GetOutcome(), TftpTransfer::Outcome::Running);
  const auto ack2 = EncodeAck(2);
  transfer.OnDatagram(ack2.data(), ack2.size(), 0x7F000001, client.Port(), wire, 20, timing);
  // The transfer completes only when the empty final block is acknowledged.
  EXPECT_EQ(transfer.GetOutcome(), TftpTransfer::Outcome::Completed);
}

}  // namespace
}  // namespace linnet::pbxsim::test
