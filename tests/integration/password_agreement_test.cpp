#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "link/password_scrambler.h"
#include "pbxsim/system_password.h"
#include "support/loopback_rig.h"
#include "support/recording_call_sink.h"

// The program and the simulated system scramble passwords with code written
// apart; they must agree byte for byte, and every password must get through
// both the login frame and the call-list file name (where a scrambled '/' may
// appear).
namespace linnet::integration {
namespace {

const char* const kPasswords[] = {
    "lanterns",
    "",
    " ab",  // scrambles to "/oo"
    "x",
    "Pa55 w0rd!",
    "ZEBRA crossing at the old mill!",  // longer than 20: the decode is lossy
    "0123456789012345678901234567890123456789012345678901234567890123456789",
};

TEST(PasswordAgreement, ScramblersAgree) {
  for (const char* plain : kPasswords) {
    char copy[256] = {};
    std::snprintf(copy, sizeof copy, "%s", plain);
    ScramblePassword(copy);
    EXPECT_EQ(std::string(copy), pbxsim::SystemScramble(plain)) << plain;
    UnscramblePassword(copy);
    EXPECT_EQ(std::string(copy), pbxsim::SystemUnscramble(pbxsim::SystemScramble(plain))) << plain;
  }
}

TEST(PasswordAgreement, EveryPasswordLogsInAndSubscribes) {
  for (const char* password : kPasswords) {
    SCOPED_TRACE(password);
    testsupport::RecordingCallSink sink;
    testsupport::RigOptions options;
    options.password = password;
    testsupport::LoopbackRig system(options);
    ASSERT_TRUE(system.Ok()) << system.Error();
    system.GetSession().TapCallLines(&sink);
    pbxsim::SimCall call;
    call.key = {1, 1, 0};
    system.Sim().AddCall(call);
    EXPECT_TRUE(system.Connect(password));
    EXPECT_EQ(sink.Lines().size(), 1u);
    EXPECT_EQ(system.Sim().Stats().requestsRefused, 0u);
  }
}

}  // namespace
}  // namespace linnet::integration
