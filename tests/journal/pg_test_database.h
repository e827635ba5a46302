#pragma once

#include <gtest/gtest.h>

#include <string>

#include "journal/pg_test_server.h"

// A test with a new, empty database of its own on the tests' server. A test
// that stopped the server has it started again for the next.
namespace linnet::testing {

class PgDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LINNET_REQUIRE_PG_SERVER(server);
    conninfo = server->NewDatabase();
    ASSERT_FALSE(conninfo.empty());
    database = conninfo.substr(conninfo.rfind('=') + 1);
  }
  void TearDown() override {
    if (server != nullptr && !server->Running()) {
      std::string whyNot;
      EXPECT_TRUE(server->Start(whyNot)) << whyNot;
    }
  }

  PgTestServer* server = nullptr;
  std::string conninfo;  // the superuser's, over the socket
  std::string database;
};

}  // namespace linnet::testing
