#pragma once

#include <QString>

#include "gui_fixture.h"
#include "support/private_bus.h"

// The GUI fixture with a D-Bus daemon of the test's own: the window's
// connection to it is made in SetUp (before the window), and the test makes
// more for the services it stands up (siblings, a notification server).
// Skipped where no dbus-daemon can be started.
namespace linnet::guitest {

class BusFixture : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    if (!bus.IsRunning()) GTEST_SKIP() << "no dbus-daemon";
    bus_ = bus.Connect(QStringLiteral("linnet"));
  }

  testsupport::PrivateBus bus;
};

}  // namespace linnet::guitest
