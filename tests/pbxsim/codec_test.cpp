/*
 * Tests the simulator's wire codecs: password scrambling and matching, client and system event
 * frames, file-transfer requests and data, ack and error packets, classification of requested file
 * names, and the discovery line. Expected bytes are written out with B and Append, so each test
 * pins down the exact encoding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pbxsim/event_frame.h"
#include "pbxsim/system_identity.h"
#include "pbxsim/system_password.h"
#include "pbxsim/tftp_packet.h"

namespace linnet::pbxsim::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Each int is cut to its low byte; 255 stays 255.
Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Append(Bytes a, const std::string& text) {
  a.insert(a.end(), text.begin(), text.end());
  return a;
}

TEST(SystemPassword, ScramblesAndDecodesLikeTheClient) {
  EXPECT_EQ(SystemScramble("abc"), "ppp");
  EXPECT_EQ(SystemScramble("zz"), "('");
  EXPECT_EQ(SystemUnscramble("ppp"), "abc");
  EXPECT_EQ(SystemScramble(""), "");
  // Scrambling and unscrambling undo each other for short text, and the empty string maps to
  // itself.
  EXPECT_EQ(SystemUnscramble(SystemScramble("lanterns")), "lanterns");
}

TEST(SystemPassword, Matches) {
  EXPECT_TRUE(PasswordMatches(SystemScramble("lanterns"), "lanterns"));
  EXPECT_FALSE(PasswordMatches(SystemScramble("lantern"), "lanterns"));
  EXPECT_FALSE(PasswordMatches("lanterns", "lanterns"));  // sent in clear: refused
  EXPECT_FALSE(PasswordMatches("", "lanterns"));
  // Past 20 characters the decode loses bytes; the scrambled form still matches.
  const std::string longPassword = "ZEBRA crossing at the old mill!";
  ASSERT_NE(SystemUnscramble(SystemScramble(longPassword)), longPassword);
  EXPECT_TRUE(PasswordMatches(SystemScramble(longPassword), longPassword));
}

TEST(EventFrame, ClientFrames) {
  EXPECT_EQ(EncodeClientFrame(kFrameLogin, "ppp"),
            Append(B({0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 3}), "ppp"));
  // The same 14-byte header with a zero count and no payload.
  EXPECT_EQ(EncodeClientFrame(kFrameKeepAlive, ""), B({0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0}));

  const Bytes login = Append(B({0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 3}), "pppXX");
  auto frame = ParseClientFrame(login.data(), login.size());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, 7u);
  EXPECT_EQ(frame->payload, "ppp");  // bytes behind the counted payload are ignored

  const Bytes header = B({0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0});
  EXPECT_FALSE(ParseClientFrame(header.data(), header.size()));  // 13 bytes
  const Bytes claims = Append(B({0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 9}), "ppp");
  EXPECT_FALSE(ParseClientFrame(claims.data(), claims.size()));  // announces more than it has
}

TEST(EventFrame, SystemFramesInAllThreeCountedForms) {
  SystemFrame status{1, kFrameLoginAccepted, 0, CountedForm::Label, "Hub", ""};
  // Only the status and text frames are read back: an Empty-form frame drops its text, as the 25
  // logout bytes show with no "ignored" in them.
  EXPECT_EQ(EncodeSystemFrame(status),
            Append(B({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 3}), "Hub") +
                B({0, 0, 0, 0, 0, 0, 0, 1}));

  SystemFrame text{258, kFrameText, kSubtypeTextLine, CountedForm::LongValue, "", "REFRESH:\r\n"};
  EXPECT_EQ(EncodeSystemFrame(text),
            Append(B({0,    0,    1, 2, 0, 0, 0, 2, 0, 0, 0, 0xA2, 0, 1, 0, 0, 255, 0, 0,
                      0xC6, 0x6A, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,    0, 0, 0, 0, 0,   0}),
                   "REFRESH:\r\n"));

  SystemFrame logout{9, kFrameLogout, 0, CountedForm::Empty, "", "ignored"};
  EXPECT_EQ(EncodeSystemFrame(logout),
            B({0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

  for (const SystemFrame& f : {status, text}) {
    const Bytes bytes = EncodeSystemFrame(f);
    auto back = ParseSystemFrame(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sequence, f.sequence);
    EXPECT_EQ(back->type, f.type);
    EXPECT_EQ(back->subtype, f.subtype);
    EXPECT_EQ(back->form, f.form);
    EXPECT_EQ(back->text, f.text);
  }
}

TEST(TftpPacket, ReadRequests) {
  const Bytes whoIs = EncodeReadRequest("mgsystem/who_is", "octet");
  // 24 bytes: a 2-byte opcode, the 15-character name, a NUL, the 5-character mode and a NUL.
  ASSERT_EQ(whoIs.size(), 24u);
  auto request = ParseReadRequest(whoIs.data(), whoIs.size());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->filename, "mgsystem/who_is");
  EXPECT_EQ(request->mode, "octet");

  const Bytes noMode = Append(B({0, 1}), "mgsystem/who_is");
  EXPECT_FALSE(ParseReadRequest(noMode.data(), noMode.size()));  // no NUL inside
  const Bytes write = B({0, 2, 'a', 0, 'o', 0});
  // Opcode 2 is a write request, which is refused even though it is well formed.
  EXPECT_FALSE(ParseReadRequest(write.data(), write.size()));
  const Bytes emptyName = B({0, 1, 0, 'o', 0});
  EXPECT_FALSE(ParseReadRequest(emptyName.data(), emptyName.size()));

  // Block numbers are big-endian: 258 is sent as bytes 1, 2.
  EXPECT_EQ(EncodeData(258, "ab"), B({0, 3, 1, 2, 'a', 'b'}));
  EXPECT_EQ(EncodeAck(258), B({0, 4, 1, 2}));
  const Bytes ack = B({0, 4, 1, 2});
  EXPECT_EQ(ParseAck(ack.data(), ack.size()), 258);
  // A 3-byte ack is too short, and a 4-byte data packet is refused for its opcode.
  EXPECT_FALSE(ParseAck(ack.data(), 3));
  const Bytes data = B({0, 3, 0, 1});
  EXPECT_FALSE(ParseAck(data.data(), data.size()));
  // Opcode 5, a two-byte error code, then the message with a closing NUL.
  EXPECT_EQ(EncodeError(1, "x"), B({0, 5, 0, 1, 'x', 0}));
}

TEST(TftpPacket, ClassifiesFileNames) {
  EXPECT_EQ(ClassifyFileName("mgsystem/who_is").kind, FileRequest::Kind::WhoIs);
  // " ab" scrambles to "/oo": a password may put slashes in the name.
  ASSERT_EQ(SystemScramble(" ab"), "/oo");
  // Here the name splits at its last slash: the slashes inside the password stay in it, and the
  // tag follows.
  const FileRequest list = ClassifyFileName("mgsystem/call_list/a/b/ln02");
  EXPECT_EQ(list.kind, FileRequest::Kind::CallList);
  EXPECT_EQ(list.scrambledPassword, "a/b");
  EXPECT_EQ(list.tag, "ln02");
  const FileRequest emptyTag = ClassifyFileName("mgsystem/call_list/ppp/");
  EXPECT_EQ(emptyTag.kind, FileRequest::Kind::CallList);
  EXPECT_EQ(emptyTag.tag, "");
  // Without a trailing slash a call-list name has no tag part and is Unknown; who_is matches only
  // exactly and in lower case.
  for (const char* other : {"mgsystem/call_list/ppp", "mgsystem/call_list", "mgsystem/WHO_IS",
                            "mgsystem/who_is/x", "who_is"}) {
    EXPECT_EQ(ClassifyFileName(other).kind, FileRequest::Kind::Unknown) << other;
  }
}

TEST(SystemIdentity, DiscoveryLine) {
  SystemIdentity id;
  EXPECT_EQ(FormatDiscoveryLine(id, "127.0.0.1"),
            "mac=\"00:0B:82:3C:41:7E\" ipa=\"127.0.0.1\" type=\"TORRENT SUITE\" class=\"PBX\" "
            "icon=\"pbx1\" ver=\"4.2.17\" name=\"Front Desk\"\r\n");
  id.ipa = "192.0.2.7";
  id.name = "Back \"Office\"\r\n";
  // Quotes, CR and LF are removed from the name so that the quoted field and the CRLF ending stay
  // intact. A set ipa replaces the address passed in, which is used only while ipa is empty.
  EXPECT_EQ(FormatDiscoveryLine(id, "127.0.0.1"),
            "mac=\"00:0B:82:3C:41:7E\" ipa=\"192.0.2.7\" type=\"TORRENT SUITE\" class=\"PBX\" "
            "icon=\"pbx1\" ver=\"4.2.17\" name=\"Back Office\"\r\n");
}

}  // namespace
}  // namespace linnet::pbxsim::test
