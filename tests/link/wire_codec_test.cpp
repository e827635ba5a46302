/*
 * Checks how outgoing packets are encoded and incoming ones decoded. This covers the who-is and
 * call-list read requests (opcode 1, mode "octet"), the scrambled-password limit, acks, and
 * outgoing event frames with their 14-byte header. It also covers the big-endian FrameReader, the
 * decoding of incoming event frames with their variable counted field, and accepting opcode-3 data
 * blocks. The call-list and event-frame builders refuse anything past 256 bytes, returning
 * PayloadTooLong with length 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/ack_packet.h"
#include "link/call_list_request.h"
#include "link/data_block.h"
#include "link/event_frame.h"
#include "link/event_frame_decoder.h"
#include "link/frame_reader.h"
#include "link/password_limit.h"
#include "link/password_scrambler.h"
#include "link/who_is_request.h"
#include "support/system_packets.h"

namespace linnet {
namespace {

using testsupport::Bytes;
using testsupport::BytesOf;
using testsupport::Hex;
using testsupport::PasswordWithoutZeroes;

Bytes Sent(const OutgoingPacket& packet) {
  // Only the first length bytes of the packet buffer form the datagram.
  return Bytes(packet.Data(), packet.Data() + packet.length);
}

std::string Scrambled(std::string text) {
  // Cut at the first zero because a scrambled byte can come out as 0, which ends the password as a
  // C string.
  ScramblePassword(text.data());
  return std::string(text.c_str());
}

TEST(WhoIsRequest, IsTwentyFourBytes) {
  const OutgoingPacket packet = BuildWhoIsRequest();
  ASSERT_TRUE(packet.Ok());
  Bytes expected = {0x00, 0x01};
  // 2 opcode bytes, 15 name bytes, a zero, 5 mode bytes and a zero make 24.
  for (char c : std::string("mgsystem/who_is")) expected.push_back(static_cast<uint8_t>(c));
  expected.push_back(0);
  for (char c : std::string("octet")) expected.push_back(static_cast<uint8_t>(c));
  expected.push_back(0);
  ASSERT_EQ(expected.size(), 24u);
  EXPECT_EQ(Hex(Sent(packet)), Hex(expected));
}

TEST(CallListRequest, JoinsNamePasswordAndTag) {
  const OutgoingPacket packet = BuildCallListRequest(kCallListFileName, "abc", "ln02");
  ASSERT_TRUE(packet.Ok());
  // "abc" scrambles to "ppp".
  const std::string name = "mgsystem/call_list/ppp/ln02";
  Bytes expected = {0x00, 0x01};
  for (char c : name) expected.push_back(static_cast<uint8_t>(c));
  expected.push_back(0);
  for (char c : std::string("octet")) expected.push_back(static_cast<uint8_t>(c));
  expected.push_back(0);
  // The fixed part is 33 bytes: the 2 opcode bytes, "mgsystem/call_list/" (19), "/ln02" (5), a
  // zero, "octet" (5) and a zero. The 3 bytes of "ppp" come on top.
  EXPECT_EQ(packet.length, 33u + 3u);
  EXPECT_EQ(Hex(Sent(packet)), Hex(expected));
}

TEST(CallListRequest, LengthIsThirtyThreePlusScrambledPassword) {
  for (const std::string& password : {std::string(), std::string("x"), std::string("secret"),
                                      std::string(20, 'Q'), std::string(100, 'k')}) {
    SCOPED_TRACE(password);
    const OutgoingPacket packet = BuildCallListRequest(kCallListFileName, password.c_str(), "ln02");
    ASSERT_TRUE(packet.Ok());
    const std::string p = Scrambled(password);
    EXPECT_EQ(packet.length, 33u + p.size());
    const Bytes bytes = Sent(packet);
    EXPECT_EQ(Hex(Bytes(bytes.end() - 6, bytes.end())), Hex(BytesOf(std::string("octet", 6))));
    // The scrambled password sits between "mgsystem/call_list/" and "/ln02".
    EXPECT_EQ(std::string(bytes.begin() + 21, bytes.begin() + 21 + static_cast<long>(p.size())), p);
    // The buffer behind the datagram stays zero.
    for (size_t i = packet.length; i < packet.bytes.size(); ++i) ASSERT_EQ(packet.bytes[i], 0);
  }
}

TEST(CallListRequest, RefusesAPasswordThatDoesNotFit) {
  // 223 scrambled bytes plus the 33 fixed ones fill the 256-byte buffer exactly.
  const std::string fits = PasswordWithoutZeroes(223);
  ASSERT_EQ(Scrambled(fits).size(), 223u);
  const OutgoingPacket full = BuildCallListRequest(kCallListFileName, fits.c_str(), "ln02");
  ASSERT_TRUE(full.Ok());
  EXPECT_EQ(full.length, 256u);
  // The zero after "octet" lands on the buffer's last byte.
  EXPECT_EQ(full.bytes[255], 0);

  const std::string tooLong = PasswordWithoutZeroes(224);
  ASSERT_EQ(Scrambled(tooLong).size(), 224u);
  const OutgoingPacket refused = BuildCallListRequest(kCallListFileName, tooLong.c_str(), "ln02");
  EXPECT_EQ(refused.status, EncodeStatus::PayloadTooLong);
  // 224 bytes would need 257, one more than the buffer holds, so nothing is built.
  EXPECT_EQ(refused.length, 0u);
}

TEST(PasswordLimit, BothRequestsMustHoldTheScrambledPassword) {
  // With "ln02", 33 bytes are fixed, leaving 223. An empty tag fixes 29 and leaves 227, and a
  // 40-byte tag fixes 29 + 40 = 69 and leaves 187.
  EXPECT_EQ(ScrambledPasswordLimit(), 223u);
  EXPECT_EQ(ScrambledPasswordLimit("ln02"), 223u);
  EXPECT_EQ(ScrambledPasswordLimit(""), 227u);
  EXPECT_EQ(ScrambledPasswordLimit(std::string(40, 't').c_str()), 187u);
  struct Case {
    std::string password;
    size_t scrambledLength;
    bool fits;
  };
  // 224 and 242 scrambled bytes still fit the login frame's 242-byte payload but not the call-list
  // request, and a password must fit both. 243 'a' pass because 'a' scrambles to 0 where 147 bytes
  // remain, so only the first 96 scrambled bytes count.
  const Case cases[] = {
      {"", 0, true},
      {PasswordWithoutZeroes(223), 223, true},
      {PasswordWithoutZeroes(224), 224, false},  // fits the login frame only
      {PasswordWithoutZeroes(242), 242, false},
      {PasswordWithoutZeroes(243), 243, false},
      {std::string(243, 'a'), 96, true},  // a byte scrambling to 0 ends the text
      {std::string(300, 'p'), 300, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScrambledPasswordLength(c.password.c_str()), c.scrambledLength) << c.password.size();
    EXPECT_EQ(PasswordFitsRequests(c.password.c_str()), c.fits) << c.password.size();
    // Exactly when the call-list request can be built.
    if (c.password.size() < 256) {
      EXPECT_EQ(BuildCallListRequest(kCallListFileName, c.password.c_str(), kClientTag).Ok(),
                c.fits);
    }
  }
}

TEST(CallListRequest, ScrambledZeroByteShortensThePassword) {
  // 147 bytes from the end, 'a' scrambles to 0: the scrambled text ends there.
  const std::string password(243, 'a');
  const OutgoingPacket packet = BuildCallListRequest(kCallListFileName, password.c_str(), "ln02");
  ASSERT_TRUE(packet.Ok());
  // 33 fixed bytes plus the 96 scrambled bytes that come before the first zero.
  EXPECT_EQ(packet.length, 33u + 96u);
}

TEST(Ack, CarriesTheBlockNumberBigEndian) {
  // 258 is 0x0102, written high byte first after opcode 0x00 0x04.
  EXPECT_EQ(Hex(Sent(BuildAck(258))), "00 04 01 02");
  EXPECT_EQ(Hex(Sent(BuildAck(1))), "00 04 00 01");
  EXPECT_EQ(Hex(Sent(BuildAck(65535))), "00 04 ff ff");
}

TEST(OutgoingEventFrame, LoginKeepAliveLogout) {
  const std::string password = Scrambled("abc");
  // Login is type 7 and carries the scrambled password; keepalive (6) and logout (5) carry no
  // payload.
  EXPECT_EQ(Hex(Sent(BuildEventFrame(kFrameLogin, 0, 0, password.size(), password.data()))),
            "00 00 00 00 00 00 00 07 00 00 00 00 00 03 70 70 70");
  EXPECT_EQ(Hex(Sent(BuildEventFrame(kFrameKeepAlive, 0, 0, 0, nullptr))),
            "00 00 00 00 00 00 00 06 00 00 00 00 00 00");
  EXPECT_EQ(Hex(Sent(BuildEventFrame(kFrameLogout, 0, 0, 0, nullptr))),
            "00 00 00 00 00 00 00 05 00 00 00 00 00 00");
}

TEST(OutgoingEventFrame, WritesEveryFieldAndRefusesOversizedPayloads) {
  const std::string payload(242, 'z');
  const OutgoingPacket largest =
      BuildEventFrame(0x01020304, 0x0A0B0C0D, 0x7F, payload.size(), payload.data());
  ASSERT_TRUE(largest.Ok());
  EXPECT_EQ(largest.length, 256u);
  // The header is four zero bytes, the 32-bit type, the 32-bit second argument, the one-byte third
  // argument, and the payload length 242 (0xf2) as one byte: 14 + 242 = 256.
  EXPECT_EQ(Hex(largest.Data(), 14), "00 00 00 00 01 02 03 04 0a 0b 0c 0d 7f f2");
  EXPECT_EQ(largest.bytes[255], 'z');

  const std::string tooLong(243, 'z');
  EXPECT_EQ(BuildEventFrame(kFrameLogin, 0, 0, tooLong.size(), tooLong.data()).status,
            EncodeStatus::PayloadTooLong);
}

TEST(FrameReader, ReadsBigEndianAndNeverPastTheEnd) {
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  FrameReader reader(bytes, sizeof bytes);
  // Bytes are read high first, so the first four make 0x12345678.
  EXPECT_EQ(reader.ReadLong(), 0x12345678u);
  EXPECT_EQ(reader.Remaining(), 2);
  EXPECT_EQ(reader.ReadByte(), 0x9A);
  // One byte left: the long's missing bytes read as zero and the count goes
  // negative.
  EXPECT_EQ(reader.ReadLong(), 0xBC000000u);
  // -3 is the 1 byte that was left minus the 4 a long needs, and Overrun reports that the reader
  // went past the end.
  EXPECT_EQ(reader.Remaining(), -3);
  EXPECT_TRUE(reader.Overrun());
}

struct CountedCase {
  const char* name;
  testsupport::SystemFrame frame;
};

TEST(IncomingEventFrame, CountedFieldOfEveryForm) {
  testsupport::SystemFrame withLong;
  withLong.longCounted = true;
  withLong.countedLong = 0xFFFFFFFF;
  withLong.text = "CALL: 1\r\n";
  testsupport::SystemFrame empty;
  empty.text = "CALL: 2\r\n";
  testsupport::SystemFrame bytes;
  bytes.counted = std::string(254, '\x02');
  bytes.text = "CALL: 3\r\n";
  // Three forms of the counted field: length byte 255 followed by a 4-byte long, length byte 0
  // with nothing after it, and length byte 254 followed by 254 bytes.
  const CountedCase cases[] = {{"255 then a long", withLong}, {"0", empty}, {"254", bytes}};
  for (const CountedCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SystemFrame frame = c.frame;
    frame.sequence = 0x01020304;
    frame.filler = 0xEEEEEEEE;  // would show up in the text if a field were skipped wrongly
    const Bytes datagram = frame.Build();
    const DecodedEventFrame decoded =
        DecodeEventFrame(datagram.data(), static_cast<long>(datagram.size()));
    ASSERT_TRUE(decoded.Ok());
    EXPECT_EQ(decoded.sequence, 0x01020304u);
    // The test sets neither type nor subtype, so 2 and 162 are what the SystemFrame builder
    // writes.
    EXPECT_EQ(decoded.type, 2u);
    EXPECT_EQ(decoded.subtype, 162u);
    EXPECT_EQ(std::string(decoded.text, decoded.textLength), frame.text);
  }
  // The field with length byte 255 takes exactly 4 bytes; with 0 none.
  EXPECT_EQ(withLong.Build().size(), 17u + 4u + 16u + 9u);
  EXPECT_EQ(empty.Build().size(), 17u + 16u + 9u);
}

TEST(IncomingEventFrame, TypeFiveAndOtherTypesCarryNoText) {
  for (uint32_t type : {5u, 6u, 0u}) {
    const Bytes datagram = testsupport::PlainFrame(9, type);
    const DecodedEventFrame decoded =
        DecodeEventFrame(datagram.data(), static_cast<long>(datagram.size()));
    ASSERT_TRUE(decoded.Ok());
    EXPECT_EQ(decoded.type, type);
    EXPECT_EQ(decoded.sequence, 9u);
    // These types carry no text, so text stays null and the decoder uses exactly the 25 bytes of a
    // plain frame.
    EXPECT_EQ(decoded.text, nullptr);
    EXPECT_EQ(decoded.bytesUsed, 25u);
  }
}

TEST(IncomingEventFrame, EmptyTextAtTheEnd) {
  const Bytes datagram = testsupport::TextFrame(3, "");
  const DecodedEventFrame decoded =
      DecodeEventFrame(datagram.data(), static_cast<long>(datagram.size()));
  ASSERT_TRUE(decoded.Ok());
  EXPECT_EQ(decoded.textLength, 0u);
  // A text frame with empty text ends right after its 33-byte header and still decodes, with
  // textLength 0.
  EXPECT_EQ(decoded.bytesUsed, 33u);
}

TEST(IncomingEventFrame, ShorterThanItsHeaderIsRefused) {
  const Bytes text = testsupport::TextFrame(1, "");   // 33 bytes of header
  const Bytes plain = testsupport::PlainFrame(1, 6);  // 25
  testsupport::SystemFrame counted;
  counted.type = 6;
  counted.counted = std::string(200, 'x');  // the count runs past the end
  Bytes countedBytes = counted.Build();
  // Cut to 60 bytes while the counted field claims 200, so the count runs past the datagram's end.
  countedBytes.resize(60);
  struct Case {
    const char* name;
    Bytes bytes;
    size_t keep;
  } cases[] = {{"text header cut", text, 32},
               {"plain header cut", plain, 24},
               {"four bytes", plain, 4},
               {"counted field past the end", countedBytes, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedEventFrame decoded = DecodeEventFrame(c.bytes.data(), static_cast<long>(c.keep));
    EXPECT_EQ(decoded.status, EventFrameStatus::TooShort);
  }
  // A length of 0 or less gives Empty rather than TooShort.
  EXPECT_EQ(DecodeEventFrame(text.data(), 0).status, EventFrameStatus::Empty);
  EXPECT_EQ(DecodeEventFrame(text.data(), -1).status, EventFrameStatus::Empty);
}

TEST(DataBlock, AcceptsOnlyOpcodeThreeOfFourBytesOrMore) {
  const Bytes full = testsupport::DataBlockBytes(258, std::string(512, 'x'));
  const DataBlock block = AcceptDataBlock(full.data(), static_cast<long>(full.size()));
  ASSERT_TRUE(block.Ok());
  EXPECT_EQ(block.block, 258);
  EXPECT_EQ(block.payloadLength, 512u);
  // The payload points into the datagram, 4 bytes in, past the opcode and block number.
  EXPECT_EQ(block.payload, full.data() + 4);
  // A full 512-byte block does not end the transfer; a shorter one, even an empty one, does.
  EXPECT_FALSE(block.EndsTransfer());

  const Bytes empty = testsupport::DataBlockBytes(1, "");
  const DataBlock last = AcceptDataBlock(empty.data(), 4);
  ASSERT_TRUE(last.Ok());
  EXPECT_EQ(last.payloadLength, 0u);
  EXPECT_TRUE(last.EndsTransfer());

  const Bytes ack = {0x00, 0x04, 0x00, 0x01};
  // 0x01 0x03 differs from 0x00 0x03 only in the high byte, so the whole 16-bit opcode must equal
  // 3.
  const Bytes wrongHigh = {0x01, 0x03, 0x00, 0x01};
  EXPECT_FALSE(AcceptDataBlock(ack.data(), 4).Ok());
  EXPECT_FALSE(AcceptDataBlock(wrongHigh.data(), 4).Ok());
  // Fewer than 4 bytes cannot hold the opcode and block number, and 0 or -1 are refused as well.
  EXPECT_FALSE(AcceptDataBlock(empty.data(), 3).Ok());
  EXPECT_FALSE(AcceptDataBlock(empty.data(), 0).Ok());
  EXPECT_FALSE(AcceptDataBlock(empty.data(), -1).Ok());
}

}  // namespace
}  // namespace linnet
