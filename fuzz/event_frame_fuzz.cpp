// The incoming event-frame decoder and the link's handling of the frames it
// yields. The input is a sequence of records [control][length][frame]; every
// frame is decoded from an exact-size copy and then handed to a link without a
// socket, whose CALL lines reach a real call record manager.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "link/event_frame_decoder.h"
#include "link/mgnic.h"
#include "link_harness.h"

using namespace linnet;

namespace {

void CheckDecoded(const fuzz::ExactBytes& frame) {
  const DecodedEventFrame decoded = DecodeEventFrame(frame.Data(), static_cast<long>(frame.Size()));
  if (!decoded.Ok()) {
    fuzz::Require(decoded.text == nullptr, "a refused frame carries text");
    return;
  }
  fuzz::Require(decoded.bytesUsed <= frame.Size(), "header longer than the frame");
  if (decoded.type != kIncomingText) {
    fuzz::Require(decoded.text == nullptr, "text outside a text frame");
    return;
  }
  const char* begin = frame.Text();
  fuzz::Require(decoded.text == begin + decoded.bytesUsed, "text not behind the header");
  fuzz::Require(decoded.bytesUsed + decoded.textLength == frame.Size(), "text not to the end");
  // Touch every byte of the text: ASan reports any that lie outside the copy.
  unsigned sum = 0;
  for (size_t i = 0; i < decoded.textLength; ++i)
    sum += static_cast<unsigned char>(decoded.text[i]);
  volatile unsigned sink = sum;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole input as one frame.
  CheckDecoded(fuzz::ExactBytes(data, size));

  fuzz::LinkHarness harness(/*showRasCalls=*/false, /*now=*/45000.5);
  MgNIC& link = harness.Link();
  {
    fuzz::RecordReader records(data, size);
    uint8_t control = 0;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    while (records.Next(&control, &bytes, &length)) {
      fuzz::ExactBytes frame(bytes, length);
      CheckDecoded(frame);
      link.HandleEventFrame(frame.Data(), static_cast<long>(frame.Size()));
      if (control & 1) link.Tick();
      if (control & 2) harness.Manager().TickSecond();
      harness.Check();
    }
  }
  harness.Check();
  return 0;
}
