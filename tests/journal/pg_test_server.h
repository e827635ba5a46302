#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

// A PostgreSQL server of the tests' own: a new cluster in a temporary
// folder, listening on a Unix socket there and on 127.0.0.1 at a free port,
// run as a child of the test program (by the "postgres" user, or nobody,
// when the tests run as root: the server refuses root). It dies with the
// test program. The superuser "postgres" comes in through the socket
// without a password; other roles come over TCP with a password.
namespace linnet::testing {

class PgTestServer {
 public:
  // The test program's server, started on first use; null with `whyNot`
  // set when the server's programs are not installed or it cannot start.
  static PgTestServer* Shared(std::string& whyNot);

  // Stopped by the end of the test program.
  static void StopShared();

  // A server of one's own (benchmarks): `durable` keeps every commit on
  // disk as a production server does; the tests' server does not. With
  // `keep`, the cluster lives in that folder and stays there: a later
  // Launch with the same folder starts it again, with its databases.
  static std::unique_ptr<PgTestServer> Launch(bool durable, std::string& whyNot,
                                              const std::filesystem::path& keep = {});

  ~PgTestServer();
  PgTestServer(const PgTestServer&) = delete;
  PgTestServer& operator=(const PgTestServer&) = delete;

  int Port() const { return port_; }
  const std::filesystem::path& Folder() const { return folder_; }

  // A connection string for the superuser over the socket.
  std::string SuperuserConninfo(const std::string& database = "postgres") const;
  // A new, empty database (its own for each call) owned by the superuser.
  std::string NewDatabase();
  // The database of this name, made when missing; `existed` tells which.
  std::string Database(const std::string& name, bool& existed);
  // Runs SQL as the superuser in `database`; the error text, empty when it worked.
  std::string Run(const std::string& sql, const std::string& database = "postgres") const;

  // Stops the server (fast shutdown: connections are cut) and starts it
  // again on the same folder and port.
  bool Stop();
  bool Start(std::string& whyNot);
  bool Running() const { return pid_ > 0; }

 private:
  PgTestServer() = default;
  bool Create(std::string& whyNot);

  std::filesystem::path bin_;
  std::filesystem::path folder_;
  int port_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  pid_t pid_ = -1;
  int databases_ = 0;
  bool durable_ = false;
  bool kept_ = false;
};

// Skips the test, saying why, when the server's programs are missing; fails
// it when they are there but the server does not start.
#define LINNET_REQUIRE_PG_SERVER(server)                                                  \
  do {                                                                                    \
    std::string whyNot_;                                                                  \
    server = ::linnet::testing::PgTestServer::Shared(whyNot_);                            \
    if (server == nullptr) {                                                              \
      if (whyNot_.starts_with("not installed")) GTEST_SKIP() << "PostgreSQL " << whyNot_; \
      FAIL() << whyNot_;                                                                  \
    }                                                                                     \
  } while (false)

}  // namespace linnet::testing
