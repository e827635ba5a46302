/*
 * Checks the common-controls version probe. With nothing injected it reports a loaded version 6.0.
 * The LINNET_COMCTL_VERSION variable can supply a major.minor version or a failure status instead.
 * SetCommonControlsProbe installs a fixed result that wins over the variable until it is reset
 * with nullopt.
 */
#include "platform/common_controls/common_controls.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace linnet {
namespace {

class CommonControlsTest : public ::testing::Test {
 protected:
  // The injected probe and the variable belong to the whole process, so both are cleared before
  // and after each test to keep tests independent.
  void SetUp() override {
    SetCommonControlsProbe(std::nullopt);
    unsetenv("LINNET_COMCTL_VERSION");
  }
  void TearDown() override { SetUp(); }
};

TEST_F(CommonControlsTest, ReportsVersion6ByDefault) {
  const ComctlProbe probe = ProbeCommonControls();
  EXPECT_EQ(probe.status, ComctlStatus::Loaded);
  EXPECT_EQ(probe.version.major, 6u);
  EXPECT_EQ(probe.version.minor, 0u);
}

struct EnvCase {
  const char* text;
  ComctlStatus status;
  unsigned major;
  unsigned minor;
};

TEST_F(CommonControlsTest, EnvironmentInjectsVersionsAndFailures) {
  // Only "major.minor" with plain digits, "none" and "missing" are understood. Anything else,
  // including "NONE" in capitals, falls back to 6.0 Loaded.
  const EnvCase cases[] = {
      {"4.71", ComctlStatus::Loaded, 4, 71},
      {"4.72", ComctlStatus::Loaded, 4, 72},
      {"5.81", ComctlStatus::Loaded, 5, 81},
      {"none", ComctlStatus::NoVersionInfo, 0, 0},
      {"missing", ComctlStatus::NotLoadable, 0, 0},
      // Text it does not understand leaves the default.
      {"", ComctlStatus::Loaded, 6, 0},
      {"banana", ComctlStatus::Loaded, 6, 0},
      {"4", ComctlStatus::Loaded, 6, 0},
      {"4.", ComctlStatus::Loaded, 6, 0},
      {"4.72x", ComctlStatus::Loaded, 6, 0},
      {"-4.72", ComctlStatus::Loaded, 6, 0},
      {"NONE", ComctlStatus::Loaded, 6, 0},
  };
  for (const EnvCase& c : cases) {
    setenv("LINNET_COMCTL_VERSION", c.text, 1);
    const ComctlProbe probe = ProbeCommonControls();
    EXPECT_EQ(probe.status, c.status) << c.text;
    EXPECT_EQ(probe.version.major, c.major) << c.text;
    EXPECT_EQ(probe.version.minor, c.minor) << c.text;
  }
}

TEST_F(CommonControlsTest, InjectedProbeWinsOverEnvironmentUntilCleared) {
  setenv("LINNET_COMCTL_VERSION", "4.71", 1);
  SetCommonControlsProbe(ComctlProbe{ComctlStatus::NoVersionInfo, {}});
  EXPECT_EQ(ProbeCommonControls().status, ComctlStatus::NoVersionInfo);

  SetCommonControlsProbe(ComctlProbe{ComctlStatus::Loaded, DllVersion{4, 72, 3110, 1}});
  const ComctlProbe probe = ProbeCommonControls();
  EXPECT_EQ(probe.version.minor, 72u);
  EXPECT_EQ(probe.version.build, 3110u);

  // Clearing the injected probe lets the variable's 4.71, still set, show through again.
  SetCommonControlsProbe(std::nullopt);
  EXPECT_EQ(ProbeCommonControls().version.minor, 71u);
}

}  // namespace
}  // namespace linnet
