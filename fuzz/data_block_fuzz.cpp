// DATA acceptance and the transfer scan. The input is a sequence of records
// [source port][length][datagram]; each datagram, as an exact-size copy, is
// first checked by the DATA acceptance alone and then handed to a link without
// a socket, which stores the payload in the transfer buffer, acknowledges it
// (into nowhere) and, at the end of a transfer, scans the text for CALL lines
// (to a real call record manager) and identification lines.
#include <cstdint>

#include "fuzz_input.h"
#include "link/data_block.h"
#include "link/mgnic.h"
#include "link/transfer_buffer.h"
#include "link_harness.h"

using namespace linnet;

namespace {

// Source ports the input can name: 1000 + its control byte. The transfer
// buffer is process-wide; a block from a port outside that range starts each
// input with a finished transfer of its own, so no input continues another.
constexpr uint16_t kFirstPort = 1000;
constexpr uint16_t kResetPort = 999;

void CheckAccepted(const fuzz::ExactBytes& datagram) {
  const DataBlock block = AcceptDataBlock(datagram.Data(), static_cast<long>(datagram.Size()));
  if (!block.Ok()) return;
  fuzz::Require(datagram.Size() >= 4, "a DATA block shorter than its header");
  fuzz::Require(block.payload == datagram.Data() + 4, "payload not behind the header");
  fuzz::Require(block.payloadLength == datagram.Size() - 4, "payload length wrong");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TransferBuffer::Shared().Store(1, nullptr, 0, kResetPort);

  fuzz::LinkHarness harness(/*showRasCalls=*/true, /*now=*/45000.25);
  MgNIC& link = harness.Link();
  {
    fuzz::RecordReader records(data, size);
    uint8_t control = 0;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    while (records.Next(&control, &bytes, &length)) {
      fuzz::ExactBytes datagram(bytes, length);
      CheckAccepted(datagram);
      link.HandleDataPacket(datagram.Data(), static_cast<long>(datagram.Size()),
                            static_cast<uint16_t>(kFirstPort + control));
      harness.Check();
    }
    // What the identification lines left behind stays inside its fields.
    const WhoIsID& id = link.LastIdentity();
    fuzz::Require(id.end == 0, "the identification record lost its end mark");
  }
  return 0;
}
