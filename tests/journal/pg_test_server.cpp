/*
 * Starts and runs a PostgreSQL server for the tests. Create finds the server's programs, picks the
 * user to run as, makes or reuses a folder, initialises a cluster there with initdb, and calls
 * Start, which launches postgres as a child process and polls until it answers. Shared keeps one
 * such server for the whole test program, tries to start it once, and registers StopShared at
 * exit; Launch builds servers of one's own. Run opens a fresh superuser connection for each
 * statement through the folder's socket. The destructor stops the child and removes the folder
 * unless it was kept.
 */
#include "journal/pg_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace linnet::testing {

namespace {

namespace fs = std::filesystem;

// Where Debian puts the server's programs; LINNET_PG_BINDIR names another place.
fs::path FindBinaries() {
  // LINNET_PG_BINDIR is used only when initdb is found in it; otherwise the search falls through
  // to the fixed places.
  if (const char* configured = std::getenv("LINNET_PG_BINDIR")) {
    if (fs::exists(fs::path(configured) / "initdb")) return configured;
  }
  // Tries the major versions in this order and takes the first folder holding both initdb and
  // postgres; an empty path means none was found.
  for (const char* version : {"15", "16", "17", "14", "13"}) {
    const fs::path bin = fs::path("/usr/lib/postgresql") / version / "bin";
    if (fs::exists(bin / "initdb") && fs::exists(bin / "postgres")) return bin;
  }
  return {};
}

// Binds port 0 on loopback so the kernel picks an unused port, reads it back and closes the
// socket. The port is only known to be free at that moment, and 0 means failure.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// Runs a server program as the server's user. With `wait`, waits for it and
// returns its exit status; otherwise returns its process id. Its output goes to `log`.
pid_t Spawn(const std::vector<std::string>& arguments, uid_t uid, gid_t gid, const fs::path& log,
            bool wait, int& exitStatus) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The child drops to the server's user only when running as root, setting gid before uid
    // because setgid is refused once root is given up; 126 marks that failure.
    if (getuid() == 0 && (setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
    // The server goes when the test program goes, whatever way it ends.
    if (!wait) prctl(PR_SET_PDEATHSIG, SIGQUIT);
    // Append mode keeps earlier output in a kept folder. O_CLOEXEC closes this descriptor on exec,
    // leaving only the dup2 copies as stdout and stderr.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // argv[0] is the program's full path. execv returns only on failure, which exits with 127.
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (!wait) return pid;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code, so it is reported as 128, which callers treat as
  // failure like any nonzero status.
  exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return pid;
}

std::string Tail(const fs::path& log) {
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the last 2000 characters go into the error message.
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// The server lives in a function-local static so that StopShared can reset it from the atexit
// handler.
std::unique_ptr<PgTestServer>& SharedServer() {
  static std::unique_ptr<PgTestServer> server;
  return server;
}

}  // namespace

PgTestServer* PgTestServer::Shared(std::string& whyNot) {
  static std::string failure;
  static bool tried = false;
  std::unique_ptr<PgTestServer>& server = SharedServer();
  // Launch is tried at most once per program; a failure is remembered and returned to every later
  // caller without a retry.
  if (!tried) {
    tried = true;
    server = Launch(false, failure);
    // The handler is registered only after a successful start. Resetting the pointer runs the
    // destructor, which stops the child and removes its folder.
    if (server) std::atexit([] { StopShared(); });
  }
  whyNot = failure;
  return server.get();
}

void PgTestServer::StopShared() { SharedServer().reset(); }

std::unique_ptr<PgTestServer> PgTestServer::Launch(bool durable, std::string& whyNot,
                                                   const std::filesystem::path& keep) {
  std::unique_ptr<PgTestServer> server(new PgTestServer);
  server->durable_ = durable;
  server->folder_ = keep;
  // A non-empty keep folder makes the cluster persistent: a later Launch reuses it, and the
  // destructor does not delete it.
  server->kept_ = !keep.empty();
  if (!server->Create(whyNot)) return nullptr;
  return server;
}

bool PgTestServer::Create(std::string& whyNot) {
  bin_ = FindBinaries();
  if (bin_.empty()) {
    whyNot =
        "not installed: no initdb and postgres in /usr/lib/postgresql/*/bin (Debian's "
        "postgresql-15; LINNET_PG_BINDIR names another folder)";
    return false;
  }
  uid_ = getuid();
  gid_ = getgid();
  // The server refuses to run as root, so a root test program hands the cluster to postgres, or
  // else to nobody.
  if (uid_ == 0) {
    const passwd* user = getpwnam("postgres");
    if (user == nullptr) user = getpwnam("nobody");
    if (user == nullptr) {
      whyNot = "no user to run the server as (postgres or nobody)";
      return false;
    }
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
  }
  if (kept_) {
    std::error_code error;
    fs::create_directories(folder_, error);
    folder_ = fs::absolute(folder_);
    // An initialised cluster is started again rather than created. Its port is read from the port
    // file; a missing or unreadable file leaves port_ at 0, which gets a fresh port.
    if (fs::exists(folder_ / "data" / "PG_VERSION")) {
      // A cluster kept from an earlier run, on its port.
      std::ifstream(folder_ / "port") >> port_;
      if (port_ <= 0) port_ = FreePort();
      return Start(whyNot);
    }
  } else {
    // mkdtemp replaces the six X's in the string's own buffer with a unique name and creates that
    // folder.
    std::string pattern = (fs::temp_directory_path() / "linnet-pg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      whyNot = std::string("cannot make a folder: ") + std::strerror(errno);
      return false;
    }
    folder_ = pattern;
  }
  // initdb and the server both run as uid_, so they must own the folder.
  if (chown(folder_.c_str(), uid_, gid_) != 0) {
    whyNot = std::string("cannot give the folder to the server's user: ") + std::strerror(errno);
    return false;
  }
  port_ = FreePort();
  // The port is saved for a kept cluster so that a later Launch listens on the same one.
  if (kept_) std::ofstream(folder_ / "port") << port_ << "\n";
  int status = 0;
  // Connections over the local socket are trusted, so the superuser needs no password, while TCP
  // connections need a scram-sha-256 password; --no-sync skips flushing the new cluster to disk.
  if (Spawn({(bin_ / "initdb").string(), "-D", (folder_ / "data").string(), "-U", "postgres",
             "--auth-local=trust", "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8",
             "--no-sync", "--no-instructions"},
            uid_, gid_, folder_ / "initdb.log", true, status) < 0 ||
      status != 0) {
    whyNot = "initdb failed: " + Tail(folder_ / "initdb.log");
    return false;
  }
  return Start(whyNot);
}

PgTestServer::~PgTestServer() {
  Stop();
  std::error_code ignored;
  if (!kept_) fs::remove_all(folder_, ignored);
}

bool PgTestServer::Start(std::string& whyNot) {
  // Start does nothing when the server is already running, so TearDown can call it after any test.
  if (pid_ > 0) return true;
  int unused = 0;
  std::vector<std::string> arguments = {(bin_ / "postgres").string(),
                                        "-D",
                                        (folder_ / "data").string(),
                                        "-p",
                                        std::to_string(port_),
                                        "-c",
                                        "listen_addresses=127.0.0.1",
                                        "-c",
                                        "unix_socket_directories=" + folder_.string(),
                                        "-c",
                                        "max_connections=60"};
  if (durable_) {
    // A small office server: a quarter of this machine's memory would be more.
    for (const char* setting : {"shared_buffers=512MB", "maintenance_work_mem=512MB",
                                "work_mem=32MB", "max_wal_size=4GB"}) {
      arguments.insert(arguments.end(), {"-c", setting});
    }
  } else {
    // Nothing the tests write needs to survive a crash of the machine.
    for (const char* setting :
         {"fsync=off", "synchronous_commit=off", "full_page_writes=off", "shared_buffers=32MB"}) {
      arguments.insert(arguments.end(), {"-c", setting});
    }
  }
  // The server is not waited for: it keeps running as a child and dies with the test program
  // through the death signal set in Spawn.
  pid_ = Spawn(arguments, uid_, gid_, folder_ / "server.log", false, unused);
  if (pid_ < 0) {
    whyNot = "cannot start the server";
    return false;
  }
  const std::string conninfo = SuperuserConninfo();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < giveUp) {
    // Polls every 20 ms for up to 60 s. A child that has exited meanwhile ends the wait at once,
    // with the log's tail as the reason.
    if (PQping(conninfo.c_str()) == PQPING_OK) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      whyNot = "the server stopped at start: " + Tail(folder_ / "server.log");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  whyNot = "the server did not answer within 60 s: " + Tail(folder_ / "server.log");
  // A server that never answered is shut down, which leaves pid_ at -1 so a later Start can try
  // again.
  Stop();
  return false;
}

bool PgTestServer::Stop() {
  if (pid_ <= 0) return true;
  kill(pid_, SIGINT);  // fast shutdown: cuts the connections, then stops cleanly
  int status = 0;
  // Waits for the child to exit so that its port and socket are free before any restart.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return true;
}

// host names the folder, an absolute path, which libpq takes as the directory of a Unix socket.
std::string PgTestServer::SuperuserConninfo(const std::string& database) const {
  return "host=" + folder_.string() + " port=" + std::to_string(port_) +
         " user=postgres dbname=" + database;
}

std::string PgTestServer::Run(const std::string& sql, const std::string& database) const {
  PGconn* connection = PQconnectdb(SuperuserConninfo(database).c_str());
  // Notices, such as those from DROP ... IF EXISTS, are swallowed instead of being printed into
  // the test output.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  std::string error;
  // A failed connection still has to be released; PQfinish below runs on both paths.
  if (PQstatus(connection) != CONNECTION_OK) {
    error = PQerrorMessage(connection);
  } else {
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      error = PQresultErrorMessage(result);
      // A failed status with no message still gives non-empty text, because callers read empty as
      // success.
      if (error.empty()) error = "failed";
    }
    PQclear(result);
  }
  PQfinish(connection);
  return error;
}

std::string PgTestServer::Database(const std::string& name, bool& existed) {
  // A database that answers a query already exists; otherwise it is created, and a failed create
  // returns an empty string.
  existed = Run("SELECT 1", name).empty();
  if (!existed && !Run("CREATE DATABASE " + name).empty()) return {};
  return SuperuserConninfo(name);
}

std::string PgTestServer::NewDatabase() {
  // Names are numbered per server object (journal_1, journal_2 and so on), and WITH (FORCE) drops
  // a leftover database even while sessions are connected to it.
  const std::string name = "journal_" + std::to_string(++databases_);
  // A kept cluster may hold one of that name from an earlier run.
  const std::string error = Run("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").empty()
                                ? Run("CREATE DATABASE " + name)
                                : "cannot drop";
  // A failed drop or create gives an empty string, which PgDatabaseTest's SetUp treats as fatal.
  if (!error.empty()) return {};
  return SuperuserConninfo(name);
}

}  // namespace linnet::testing
