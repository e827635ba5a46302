/*
 * Drives SimCommands, the text command interpreter, against a simulator from SimFixture. Each test
 * checks the Result it returns (ok, output, waitMs, quit) and the simulator state the command
 * changed. SetUp builds a fresh simulator and interpreter for every test, so calls, faults and
 * sessions never carry over from one test to the next. Commands run one line at a time through
 * Exec, and later checks depend on what earlier lines in the same test left behind.
 */
#include <gtest/gtest.h>

#include "grammar_reader.h"
#include "pbxsim/sim_commands.h"
#include "sim_fixture.h"

namespace linnet::pbxsim::test {
namespace {

class CommandsTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    // Made only after the base SetUp, because the interpreter is bound to the simulator that SetUp
    // has just started.
    commands = std::make_unique<SimCommands>(*sim, 1, 1, "idle");
  }
  SimCommands::Result Exec(const std::string& line) { return commands->Execute(line); }
  std::unique_ptr<SimCommands> commands;
};

TEST_F(CommandsTest, AddSetAnswerAndDeleteCalls) {
  EXPECT_TRUE(
      Exec("call add 17.3 state=1 aname=\"Line 1\" akind=-1 aref=201 time=4000 statea=7").ok);
  // "17.3" is looked up as the key {17, 3, 0}: the two dotted numbers and a third part of zero.
  const SimCall* call = sim->Calls().Find({17, 3, 0});
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->aName, "Line 1");
  EXPECT_EQ(call->aKind, -1);
  // time=4000 backdates the call, so its elapsed time at the current clock reads exactly 4000 ms.
  EXPECT_EQ(sim->Calls().ElapsedMs({17, 3, 0}, sim->Now()), 4000u);

  // Adding an existing key fails rather than overwriting it; changes to a call go through "call
  // set".
  EXPECT_FALSE(Exec("call add 17.3").ok);  // exists
  EXPECT_TRUE(Exec("call set 17.3 hold=1 music=1 callingname=\"Harper & Sons\"").ok);
  // call still points into the table, so it sees what the set changed without a new Find.
  EXPECT_EQ(call->musicOn, 1u);
  EXPECT_EQ(call->callingName, "Harper & Sons");
  EXPECT_TRUE(Exec("call answer 17.3").ok);
  // Answering moves stateB to 2, the value the list shows below as state=2.
  EXPECT_EQ(call->stateB, 2u);

  // The test expects "call in" to create key 40.2.1 and to take the b name Sales from reference
  // 202. The words after the number become the calling name, with spaces kept. Reference 999 is
  // refused in the next test.
  EXPECT_TRUE(Exec("call in 40 202 01632960123 Harper & Sons").ok);
  const SimCall* in = sim->Calls().Find({40, 2, 1});
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->bName, "Sales");
  EXPECT_EQ(in->callingName, "Harper & Sons");
  EXPECT_EQ(in->inFlag, 1u);
  EXPECT_TRUE(Exec("call out 41 Dispatch 0800123456").ok);
  EXPECT_NE(sim->Calls().Find({41, 1, 0}), nullptr);

  const auto list = Exec("list");
  EXPECT_NE(list.output.find("CALL: 17.3 state=2"), std::string::npos);
  // Three calls are listed: 17.3, 40.2 and 41.1.
  EXPECT_NE(list.output.find("3 call(s)"), std::string::npos);

  EXPECT_TRUE(Exec("call delete 17.3").ok);
  // Deleting a key that is already gone fails.
  EXPECT_FALSE(Exec("call delete 17.3").ok);
  EXPECT_TRUE(Exec("call clear").ok);
  EXPECT_EQ(sim->Calls().Size(), 0u);
}

TEST_F(CommandsTest, FillAddsCallsForALongList) {
  EXPECT_TRUE(Exec("call out 41 Dispatch 0800123456").ok);
  const auto filled = Exec("call fill 8000");
  EXPECT_TRUE(filled.ok);
  // Numbering starts one past the highest existing id: 41 exists, so 8000 calls run from 42 to 42
  // + 8000 - 1 = 8041.
  EXPECT_EQ(filled.output, "8000 call(s) added, 42.1 to 8041.1\n");
  EXPECT_EQ(sim->Calls().Size(), 8001u);
  // 2u << 20 is 2,097,152 bytes, that is 2 MiB.
  EXPECT_GT(sim->Calls().CallListText(sim->Now()).size(), 2u << 20);

  // The second argument sets the list line length. These two calls follow 8041 as 8042 and 8043,
  // and the +2 below counts the line's \r\n.
  EXPECT_TRUE(Exec("call fill 2 1000").ok);
  EXPECT_EQ(FormatCallLine(*sim->Calls().Find({8043, 1, 0}), 60000).size() + 2, 1000u);
  for (const char* bad :
       {"call fill", "call fill 0", "call fill x", "call fill 2 x", "call fill 2 100 7"}) {
    EXPECT_FALSE(Exec(bad).ok) << bad;
  }
}

TEST_F(CommandsTest, RejectsWhatItCannotRead) {
  for (const char* bad :
       {"call add 17", "call add 17.3 colour=red", "call add 17.3 state=x", "call set 99.1 state=1",
        "call in 40 999 123", "loss 1.5", "loss", "silence -1", "restart cold",
        "scenario rush-hour", "speed fast", "frobnicate", "seed -3"}) {
    EXPECT_FALSE(Exec(bad).ok) << bad;
  }
  // Blank lines and lines starting with # count as success, not as errors.
  EXPECT_TRUE(Exec("").ok);
  EXPECT_TRUE(Exec("# a comment").ok);
}

TEST_F(CommandsTest, FaultsIdentityAndControl) {
  EXPECT_TRUE(Exec("loss 0.2").ok);
  EXPECT_TRUE(Exec("duplicate 0.1").ok);
  EXPECT_TRUE(Exec("reorder 0.3 400").ok);
  EXPECT_DOUBLE_EQ(sim->Faults().loss, 0.2);
  EXPECT_DOUBLE_EQ(sim->Faults().duplicate, 0.1);
  EXPECT_DOUBLE_EQ(sim->Faults().reorder, 0.3);
  EXPECT_EQ(sim->Faults().reorderDelayMs, 400u);

  EXPECT_TRUE(Exec("type TORRENT DEPOT").ok);
  // Surrounding spaces are trimmed from the name, while the type above keeps its inner space.
  EXPECT_TRUE(Exec("name   Back Office  ").ok);
  EXPECT_EQ(sim->Identity().type, "TORRENT DEPOT");
  EXPECT_EQ(sim->Identity().name, "Back Office");

  EXPECT_TRUE(Exec("silence 120").ok);
  EXPECT_TRUE(sim->Silent());
  // A duration of 0 ends the silence at once.
  EXPECT_TRUE(Exec("silence 0").ok);
  EXPECT_FALSE(sim->Silent());

  EXPECT_TRUE(Exec("scenario static").ok);
  // The static scenario fills the table with six calls, and switching to idle empties it again.
  EXPECT_EQ(sim->Calls().Size(), 6u);
  EXPECT_TRUE(Exec("scenario idle").ok);
  EXPECT_EQ(sim->Calls().Size(), 0u);

  const auto wait = Exec("wait 2.5");
  // The wait value is read in seconds with fractions: 2.5 gives 2500 ms, which is handed back to
  // the caller in waitMs.
  EXPECT_EQ(wait.waitMs, 2500u);
  EXPECT_TRUE(Exec("quit").quit);
  // status reports the loss that was set at the start of this test.
  EXPECT_NE(Exec("status").output.find("loss 0.2"), std::string::npos);
  EXPECT_NE(Exec("help").output.find("call add"), std::string::npos);
}

TEST_F(CommandsTest, RefreshAndRestartReachTheClient) {
  UdpTestClient client;
  // The client is logged in and subscribed, with the confirmation, the list and the sync line
  // drained, so the next frame is the one a command causes.
  Login(client);
  client.ReceiveAll();
  RequestCallList(client);
  ReceiveTransfer(client);
  client.ReceiveAll();
  EXPECT_TRUE(Exec("refresh").ok);
  EXPECT_EQ(NextFrame(client).text, "REFRESH:\r\n");
  EXPECT_TRUE(Exec("restart warm").ok);
  // A warm restart numbers from 1 again but keeps the session subscribed under its tag, as
  // sessions shows next.
  EXPECT_EQ(NextFrame(client).sequence, 1u);
  EXPECT_NE(Exec("sessions").output.find("subscribed (tag ln02)"), std::string::npos);
  // Without an argument the restart is cold and drops every session.
  EXPECT_TRUE(Exec("restart").ok);
  EXPECT_NE(Exec("sessions").output.find("0 session(s)"), std::string::npos);
}

}  // namespace
}  // namespace linnet::pbxsim::test
