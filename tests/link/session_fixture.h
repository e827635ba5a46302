#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "link/mgnic.h"
#include "support/fake_link_host.h"
#include "support/recording_call_sink.h"
#include "support/system_packets.h"

// A link without a socket driven by hand: datagrams go straight to its
// handlers, the clock is virtual, nothing is sent anywhere.
namespace linnet::testsupport {

class SessionTest : public ::testing::Test {
 protected:
  void Frame(const Bytes& bytes) {
    link->HandleEventFrame(bytes.data(), static_cast<long>(bytes.size()));
  }
  void Text(uint32_t sequence, std::string_view line) { Frame(TextFrame(sequence, line)); }
  void Block(uint16_t number, std::string_view payload) {
    const Bytes bytes = DataBlockBytes(number, payload);
    link->HandleDataPacket(bytes.data(), static_cast<long>(bytes.size()), dataPort);
  }
  void Transfer(std::string_view text) {
    for (const Bytes& bytes : DataBlocksFor(text)) {
      link->HandleDataPacket(bytes.data(), static_cast<long>(bytes.size()), dataPort);
    }
    dataPort = NextDataPort();  // the next transfer comes from a new port
  }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) link->Tick();
  }
  void LogIn() { Frame(PlainFrame(1, 6)); }
  size_t Requests() const { return host.Count(LinkEvent::CallListRequested); }
  const MgNICState& State() const { return link->State(); }

  FakeLinkHost host;
  RecordingCallSink calls;
  std::unique_ptr<MgNIC> link = std::make_unique<MgNIC>(host, calls, LinkPorts{});
  uint16_t dataPort = NextDataPort();
};

inline std::string DiscoveryLine(const std::string& type, const std::string& name) {
  return "mac=\"00:0a:0b:0c:0d:0e\" ipa=\"127.0.0.1\" type=\"" + type + "\" name=\"" + name +
         "\"\r\n";
}

}  // namespace linnet::testsupport
