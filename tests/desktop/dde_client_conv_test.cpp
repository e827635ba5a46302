/*
 * Tests DdeClientConv, which sends execute texts over D-Bus. A service maps to the bus name
 * "dde.<service>" and a topic to the object path "/dde/<topic>". SetLink checks and stores the
 * pair, and OpenLink needs a stored link, a connected bus and a current owner of the name.
 * ExecuteMacro sends only while the conversation is open. Bus tests run against a private
 * dbus-daemon and are skipped when it is missing. FakeSibling plays the receiving application and
 * records the texts for each topic.
 */
#include "platform/dde_client/dde_client_conv.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/dde_client/dde_service_names.h"
#include "recording_topic.h"
#include "support/private_bus.h"

namespace linnet {
namespace {

using test::RecordingTopic;
using testsupport::PrivateBus;

// A sibling application on the private bus: owns dde.<service> and serves Recall and Dial.
class FakeSibling {
 public:
  // Each sibling uses its own connection, so the names it owns stay separate from the client's.
  FakeSibling(PrivateBus& bus, const QString& service)
      : connection_(bus.Connect(QStringLiteral("sibling-") + service)),
        busName_(QStringLiteral("dde.") + service) {
    connection_.registerObject(QStringLiteral("/dde/Recall"), &recall,
                               QDBusConnection::ExportAllSlots);
    connection_.registerObject(QStringLiteral("/dde/Dial"), &dial, QDBusConnection::ExportAllSlots);
    // registerService fails when another connection already owns the name. Tests assert Owned
    // before relying on the sibling.
    owned_ = connection_.registerService(busName_);
  }
  bool Owned() const { return owned_; }
  // Drops the name so another connection can take it, while this connection keeps serving its
  // objects.
  void Release() { connection_.unregisterService(busName_); }

  RecordingTopic recall;
  RecordingTopic dial;

 private:
  QDBusConnection connection_;
  QString busName_;
  bool owned_ = false;
};

class DdeClientConvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.IsRunning()) GTEST_SKIP() << "dbus-daemon is not available";
  }

  QDBusConnection ClientBus() { return bus_.Connect(QStringLiteral("client")); }

  PrivateBus bus_;
};

TEST(DdeNames, MapsServiceAndTopicToBusNameAndObjectPath) {
  EXPECT_EQ(DdeClientConv::BusNameFor("SwitchboardDesk"), QStringLiteral("dde.SwitchboardDesk"));
  EXPECT_EQ(DdeClientConv::ObjectPathFor("Recall"), QStringLiteral("/dde/Recall"));
}

// The order of the table decides which sibling the search below reaches first. The empty string
// marks its end.
TEST(DdeNames, ServiceTableIsInOrderAndEndsEmpty) {
  const std::vector<std::string> names(std::begin(DdeServiceNames), std::end(DdeServiceNames));
  EXPECT_EQ(names, (std::vector<std::string>{"SwitchboardDesk", "TandryDialDesk",
                                             "MarrowgatePhoneStatus", "Dialpoint", ""}));
}

struct LinkCase {
  const char* service;
  const char* topic;
  bool accepted;
};

// "dde." plus the service must fit in 255 characters and follow the D-Bus element rules. The topic
// must be one object-path element made of letters, digits and underscores.
TEST(DdeSetLink, AcceptsOnlyNamesDBusCanCarry) {
  const std::string longName(252, 'x');  // "dde." + 252 = 256 characters, one too many
  const std::string longestName(251, 'x');
  const LinkCase cases[] = {
      {"SwitchboardDesk", "Recall", true},
      {"Dialpoint", "Dial", true},
      {"Dial-point", "Dial", true},  // hyphens are allowed in bus names
      {"Desk.Two", "Dial", true},
      {"_desk", "Dial_1", true},
      {longestName.c_str(), "Dial", true},
      {"", "Recall", false},
      {"Switchboard Desk", "Recall", false},
      {"1Desk", "Recall", false},  // an element may not begin with a digit
      {"Desk.2nd", "Recall", false},
      {"Desk..Two", "Recall", false},
      {"Desk.", "Recall", false},
      {"D\xEBsk", "Recall", false},  // Windows-1252 e-diaeresis
      {"Desk/1", "Recall", false},
      {longName.c_str(), "Dial", false},
      {"Dialpoint", "", false},
      {"Dialpoint", "Re call", false},
      {"Dialpoint", "Re-call", false},  // hyphens are not allowed in object paths
      {"Dialpoint", "Recall/", false},
      {"Dialpoint", "Re.call", false},
  };
  for (const LinkCase& c : cases) {
    // An unconnected bus is enough because only the names are checked. A rejected link leaves
    // DdeService empty.
    DdeClientConv conv{QDBusConnection(QStringLiteral("not-connected"))};
    EXPECT_EQ(conv.SetLink(c.service, c.topic), c.accepted)
        << "service \"" << c.service << "\" topic \"" << c.topic << "\"";
    EXPECT_EQ(conv.DdeService(), c.accepted ? c.service : "");
  }
}

// The rejected second SetLink also drops the good link, so OpenLink has nothing to open.
TEST_F(DdeClientConvTest, FailedSetLinkForgetsThePreviousLink) {
  FakeSibling sibling(bus_, QStringLiteral("Dialpoint"));
  ASSERT_TRUE(sibling.Owned());
  DdeClientConv conv(ClientBus());
  ASSERT_TRUE(conv.SetLink("Dialpoint", "Dial"));
  EXPECT_FALSE(conv.SetLink("Dial point", "Dial"));
  EXPECT_FALSE(conv.OpenLink());
}

TEST_F(DdeClientConvTest, OpenFailsWhenNobodyOwnsTheService) {
  DdeClientConv conv(ClientBus());
  ASSERT_TRUE(conv.SetLink("SwitchboardDesk", "Recall"));
  EXPECT_FALSE(conv.OpenLink());
  EXPECT_FALSE(conv.IsOpen());
  EXPECT_FALSE(conv.ExecuteMacro("12.34.0"));
}

TEST_F(DdeClientConvTest, OpenFailsWithoutLinkOrBus) {
  DdeClientConv unlinked(ClientBus());
  EXPECT_FALSE(unlinked.OpenLink());

  DdeClientConv noBus{QDBusConnection(QStringLiteral("not-connected"))};
  ASSERT_TRUE(noBus.SetLink("SwitchboardDesk", "Recall"));
  EXPECT_FALSE(noBus.OpenLink());
  EXPECT_FALSE(noBus.ExecuteMacro("12.34.0"));
}

// Texts go in as Windows-1252 bytes and arrive as Unicode: 0xBB becomes U+00BB and 0x80 becomes
// U+20AC.
TEST_F(DdeClientConvTest, ExecuteDeliversTheExactTextDecodedFromWindows1252) {
  FakeSibling sibling(bus_, QStringLiteral("SwitchboardDesk"));
  ASSERT_TRUE(sibling.Owned());
  DdeClientConv conv(ClientBus());

  ASSERT_TRUE(conv.SetLink("SwitchboardDesk", "Recall"));
  ASSERT_TRUE(conv.OpenLink());
  EXPECT_TRUE(conv.ExecuteMacro("12.34.0"));
  EXPECT_TRUE(conv.ExecuteMacro("-2147483648.7.1"));
  conv.CloseLink();

  ASSERT_TRUE(conv.SetLink("SwitchboardDesk", "Dial"));
  ASSERT_TRUE(conv.OpenLink());
  EXPECT_TRUE(conv.ExecuteMacro("Sales \xBB Reception"));
  EXPECT_TRUE(conv.ExecuteMacro(""));  // an empty Number column is sent as it is
  EXPECT_TRUE(conv.ExecuteMacro("\x80 0171 555"));
  EXPECT_TRUE(conv.ExecuteMacro(std::string_view("201\0junk", 8)));  // ends at the NUL
  conv.CloseLink();

  // Delivery without waiting can lag, so the test polls for up to 10 s until all four dial texts
  // have arrived before comparing both topics.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sibling.dial.received.size() == 4; }, 10000));
  EXPECT_EQ(sibling.recall.received, (QStringList{"12.34.0", "-2147483648.7.1"}));
  EXPECT_EQ(sibling.dial.received, (QStringList{QStringLiteral("Sales \u00BB Reception"), "",
                                                QStringLiteral("\u20AC 0171 555"), "201"}));
}

// With the second argument true, ExecuteMacro returns after the sibling has the text, so the check
// below needs no polling.
TEST_F(DdeClientConvTest, WaitedExecuteIsAcknowledged) {
  FakeSibling sibling(bus_, QStringLiteral("SwitchboardDesk"));
  ASSERT_TRUE(sibling.Owned());
  DdeClientConv conv(ClientBus());
  ASSERT_TRUE(conv.SetLink("SwitchboardDesk", "Dial"));
  ASSERT_TRUE(conv.OpenLink());
  EXPECT_TRUE(conv.ExecuteMacro("201", true));
  EXPECT_EQ(sibling.dial.received, QStringList{"201"});
}

TEST_F(DdeClientConvTest, ClosedOrRelinkedConversationSendsNothing) {
  FakeSibling sibling(bus_, QStringLiteral("SwitchboardDesk"));
  ASSERT_TRUE(sibling.Owned());
  DdeClientConv conv(ClientBus());
  ASSERT_TRUE(conv.SetLink("SwitchboardDesk", "Recall"));
  ASSERT_TRUE(conv.OpenLink());
  // After CloseLink, ExecuteMacro fails rather than sending on the old link.
  conv.CloseLink();
  EXPECT_FALSE(conv.ExecuteMacro("1.2.0"));

  ASSERT_TRUE(conv.OpenLink());
  ASSERT_TRUE(conv.SetLink("SwitchboardDesk", "Dial"));  // closes the open conversation
  EXPECT_FALSE(conv.IsOpen());
  EXPECT_FALSE(conv.ExecuteMacro("1.2.0"));
  EXPECT_FALSE(conv.ExecuteMacro("1.2.0", true));
  EXPECT_TRUE(sibling.recall.received.isEmpty());
}

// The steal and call-back commands' search: the first service of the table that opens.
int ConnectFirstSibling(DdeClientConv& conv, const char* topic) {
  for (int i = 0; DdeServiceNames[i][0] != '\0'; ++i) {
    if (!conv.SetLink(DdeServiceNames[i], topic)) continue;
    if (conv.OpenLink()) return i;
  }
  return -1;
}

// Only the fourth table entry has a running sibling, so the first three OpenLink calls fail and
// index 3 comes back.
TEST_F(DdeClientConvTest, TableSearchReachesTheOnlyRunningSiblingFourth) {
  FakeSibling dialpoint(bus_, QStringLiteral("Dialpoint"));
  ASSERT_TRUE(dialpoint.Owned());
  DdeClientConv conv(ClientBus());
  ASSERT_EQ(ConnectFirstSibling(conv, kDdeTopicDial), 3);
  EXPECT_EQ(conv.DdeService(), "Dialpoint");
  EXPECT_TRUE(conv.ExecuteMacro("0171 555 0100"));
  conv.CloseLink();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialpoint.dial.received.isEmpty(); }, 10000));
  EXPECT_EQ(dialpoint.dial.received, QStringList{"0171 555 0100"});
}

TEST_F(DdeClientConvTest, TableSearchPrefersTheEarlierService) {
  FakeSibling dialpoint(bus_, QStringLiteral("Dialpoint"));
  FakeSibling tandry(bus_, QStringLiteral("TandryDialDesk"));
  ASSERT_TRUE(dialpoint.Owned() && tandry.Owned());
  DdeClientConv conv(ClientBus());
  // The first entry has no owner, and the second opens before the later Dialpoint entry is tried.
  EXPECT_EQ(ConnectFirstSibling(conv, kDdeTopicRecall), 1);
  EXPECT_EQ(conv.DdeService(), "TandryDialDesk");
}

TEST_F(DdeClientConvTest, TableSearchEndsWithoutPartnerWhenNoSiblingRuns) {
  DdeClientConv conv(ClientBus());
  EXPECT_EQ(ConnectFirstSibling(conv, kDdeTopicRecall), -1);
  EXPECT_FALSE(conv.IsOpen());
  EXPECT_FALSE(conv.ExecuteMacro("12.34.0"));
}

// A new owner takes the name after the first one releases it, yet the open conversation still
// delivers to the first connection. The partner is fixed when the link opens, not looked up again
// for each execute.
TEST_F(DdeClientConvTest, ConversationStaysWithTheOwnerThatAnswered) {
  FakeSibling first(bus_, QStringLiteral("Dialpoint"));
  ASSERT_TRUE(first.Owned());
  DdeClientConv conv(ClientBus());
  ASSERT_TRUE(conv.SetLink("Dialpoint", "Dial"));
  ASSERT_TRUE(conv.OpenLink());

  first.Release();
  FakeSibling second(bus_, QStringLiteral("Dialpoint"));  // a new owner of the name
  ASSERT_TRUE(second.Owned());
  EXPECT_TRUE(conv.ExecuteMacro("201", true));
  EXPECT_EQ(first.dial.received, QStringList{"201"});
  EXPECT_TRUE(second.dial.received.isEmpty());
}

}  // namespace
}  // namespace linnet
