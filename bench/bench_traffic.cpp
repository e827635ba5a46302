/*
 * Builds one cycle of CALL-line traffic and its encoded event frames, and reads or writes the
 * sequence number in a frame's first four bytes. MakeCall gives each slot fixed parties and a key
 * that changes with the generation. MakeTraffic walks every call through the same steps in
 * lockstep, then deletes it. Senders stamp each frame with SetSequence right before sending it.
 */
#include "bench_traffic.h"

#include "pbxsim/event_frame.h"
#include "pbxsim/sim_call.h"

namespace linnet::bench {

namespace {

using pbxsim::SimCall;

SimCall MakeCall(int slot, int generation, int calls) {
  SimCall call;
  // Every third slot is an outgoing call; the others come in through the sales queue.
  const bool outgoing = slot % 3 == 0;
  const std::string ext = std::to_string(200 + slot % 40);
  // Keys differ per generation: with 32 calls, slot 5 of generation 2 gets 1000 + 5 + 64 = 1069.
  call.key = {static_cast<uint32_t>(1000 + slot + generation * calls), outgoing ? 1u : 2u,
              outgoing ? 0u : 1u};
  call.aName = "Extension " + ext;
  call.aKind = 0;
  call.aRef = static_cast<uint32_t>(200 + slot % 40);
  if (outgoing) {
    call.bName = "Line " + std::to_string(slot % 4 + 1);
    call.bKind = 2;
    call.calledNumber = "0044163296" + std::to_string(1000 + slot);
    call.callingNumber = ext;
    call.callingName = "Extension " + ext;
  } else {
    call.bName = "Sales Queue";
    call.bTarget = "Sales";
    call.bKind = 1;
    call.calledNumber = "305";
    call.calledName = "Sales";
    call.callingNumber = "030123" + std::to_string(4000 + slot);
    call.callingName = "Customer " + std::to_string(slot);
    call.inFlag = 1;
  }
  return call;
}

}  // namespace

BenchTraffic MakeTraffic(int calls, int generations) {
  struct Step {
    uint32_t stateB, stateA, hold, music;
  };
  // Ringing, answered, on hold with music, back, and gone.
  const Step steps[] = {{1, 7, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {2, 2, 1, 1},
                        {2, 2, 0, 0}, {2, 2, 0, 0}, {2, 2, 0, 0}};
  BenchTraffic traffic;
  const int stepCount = static_cast<int>(sizeof steps / sizeof steps[0]);
  for (int generation = 0; generation < generations; ++generation) {
    // The loops run generation, then step, then slot, so every call reaches a step before any call
    // moves on. The extra pass, where step == stepCount, deletes them all, giving 8 lines per call
    // per generation.
    for (int step = 0; step <= stepCount; ++step) {
      for (int slot = 0; slot < calls; ++slot) {
        SimCall call = MakeCall(slot, generation, calls);
        if (step == stepCount) {
          traffic.lines.push_back(pbxsim::FormatDeletedLine(call.key));
          continue;
        }
        call.stateB = steps[step].stateB;
        call.stateA = steps[step].stateA;
        call.holdCode = steps[step].hold;
        call.musicOn = steps[step].music;
        // Elapsed time grows by 4000 per step.
        traffic.lines.push_back(pbxsim::FormatCallLine(call, static_cast<uint32_t>(step) * 4000));
      }
    }
  }
  for (const std::string& line : traffic.lines) {
    pbxsim::SystemFrame frame;
    frame.type = pbxsim::kFrameText;
    frame.subtype = pbxsim::kSubtypeTextLine;
    frame.form = pbxsim::CountedForm::Empty;
    frame.text = line + "\r\n";
    traffic.frames.push_back(pbxsim::EncodeSystemFrame(frame));
    traffic.bytes += traffic.frames.back().size();
  }
  return traffic;
}

void SetSequence(std::vector<uint8_t>& frame, uint32_t sequence) {
  // Writes big-endian into bytes 0 to 3, so 0x01020304 gives 01 02 03 04. The frame must hold at
  // least four bytes.
  frame[0] = static_cast<uint8_t>(sequence >> 24);
  frame[1] = static_cast<uint8_t>(sequence >> 16);
  frame[2] = static_cast<uint8_t>(sequence >> 8);
  frame[3] = static_cast<uint8_t>(sequence);
}

uint32_t FrameSequence(const uint8_t* data, size_t length) {
  if (length < 4) return 0;
  return (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) | (uint32_t{data[2]} << 8) |
         uint32_t{data[3]};
}

}  // namespace linnet::bench
