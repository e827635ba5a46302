// linnet-pbxsim: the simulated telephone system as a program. Binds the two
// ports on a loopback address, runs a scenario and reads commands from stdin.

#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/port_text.h"
#include "pbx_simulator.h"
#include "scenario_factory.h"
#include "sim_commands.h"

namespace {

using namespace linnet::pbxsim;

// The signal handler only sets this flag; the main loop tests it on each pass, and poll's
// one-second cap below bounds how long a stop can go unnoticed.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

// These defaults match the port numbers printed in PrintUsage and in the startup banner's example
// command.
constexpr uint16_t kDefaultTftpPort = 6969;
constexpr uint16_t kDefaultEventPort = 50794;

void PrintUsage() {
  std::cout << R"(Usage: linnet-pbxsim [options]

A simulated telephone system for Linnet: it answers logins, keepalives and
logouts on its event port, serves "mgsystem/who_is" and "mgsystem/call_list"
over its TFTP-style port, and streams CALL lines of its calls to every
subscribed client. Commands typed on stdin change calls and inject faults
(type "help" once it runs).

Options:
  --address A        address to bind (default 127.0.0.1); only loopback
                     addresses unless --allow-network is given
  --allow-network    permit a non-loopback --address (serves a real network)
  --tftp-port N      file-transfer port (default 6969; 0 = any free port)
  --event-port N     event port (default 50794; 0 = any free port)
  --password P       system password (default "lanterns")
  --type T           model name in the who_is reply (default "TORRENT SUITE")
  --name N           system name in the who_is reply (default "Front Desk")
  --scenario S       office-day (default), idle or static
  --speed X          scenario time compression (default 1; 10 = ten times faster)
  --loss P           probability a datagram is lost, both directions (0..1)
  --duplicate P      probability a sent datagram goes out twice (0..1)
  --reorder P        probability a sent datagram is held back 250 ms (0..1)
  --seed N           seed of the random sources (default 1): same seed, same run
  --heartbeat S      status frame to each client after S quiet seconds
                     (default 20; 0 = only answers to keepalives)
  --verbose          print logins, requests and transfers as they happen
  --help             this text

Pointing Linnet at it (the environment moves the program's ports). Linnet
takes an address from its command line only once its settings exist; a first
run uses the default system instead, so store this address first:
  export LINNET_REGISTRY_DIR=$(mktemp -d)
  printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Velmora\\VX900\\Linnet]\n"ipaddr"="127.0.0.1"\n' \
    > "$LINNET_REGISTRY_DIR/HKEY_LOCAL_MACHINE.reg"
  LINNET_TFTP_PORT=6969 LINNET_EVENT_PORT=50794 linnet 127.0.0.1 lanterns
linnet-monitor takes the address from its command line in any case.

The event port must differ from every port the simulator sends file
transfers from; Linnet tells the two channels apart by the source port.
)" << SimCommands::Help();
}

// 0 asks for any free port.
bool ParsePort(const char* text, uint16_t* port) {
  // Zero passes validation here and reaches the simulator as a request for any free port; on
  // failure *port is left untouched.
  const std::optional<uint16_t> parsed = linnet::ParsePort(text, linnet::PortZero::Allowed);
  if (parsed) *port = *parsed;
  return parsed.has_value();
}

// A value is accepted only if the whole string is consumed, at least one character is read, and
// strtod sets no errno (an out-of-range value sets ERANGE). For example "0.5" passes, while "0.5x"
// and "" fail.
bool ParseNumber(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(text, &end);
  return errno == 0 && *end == '\0' && end != text;
}

}  // namespace

int main(int argc, char** argv) {
  SimulatorOptions options;
  options.tftpPort = kDefaultTftpPort;
  options.eventPort = kDefaultEventPort;
  std::string scenarioName = "office-day";
  double speed = 1;
  bool verbose = false;
  double loss = 0, duplicate = 0, reorder = 0;

  // The ids start at 1000 so they never collide with the short option 'h' or with the '?'
  // getopt_long returns for an unknown option, which falls to the default case.
  enum {
    kAddress = 1000,
    kAllow,
    kTftp,
    kEvent,
    kPassword,
    kType,
    kName,
    kScenario,
    kSpeed,
    kLoss,
    kDuplicate,
    kReorder,
    kSeed,
    kHeartbeat,
    kVerbose,
    kHelp,
  };
  static const option kOptions[] = {
      {"address", required_argument, nullptr, kAddress},
      {"allow-network", no_argument, nullptr, kAllow},
      {"tftp-port", required_argument, nullptr, kTftp},
      {"event-port", required_argument, nullptr, kEvent},
      {"password", required_argument, nullptr, kPassword},
      {"type", required_argument, nullptr, kType},
      {"name", required_argument, nullptr, kName},
      {"scenario", required_argument, nullptr, kScenario},
      {"speed", required_argument, nullptr, kSpeed},
      {"loss", required_argument, nullptr, kLoss},
      {"duplicate", required_argument, nullptr, kDuplicate},
      {"reorder", required_argument, nullptr, kReorder},
      {"seed", required_argument, nullptr, kSeed},
      {"heartbeat", required_argument, nullptr, kHeartbeat},
      {"verbose", no_argument, nullptr, kVerbose},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  auto bad = [](const std::string& what) {
    std::cerr << "linnet-pbxsim: " << what << " (see --help)\n";
    return 2;
  };
  for (;;) {
    const int c = getopt_long(argc, argv, "h", kOptions, nullptr);
    if (c == -1) break;
    double number = 0;
    switch (c) {
      case kAddress:
        options.address = optarg;
        break;
      case kAllow:
        options.allowNonLoopback = true;
        break;
      case kTftp:
        if (!ParsePort(optarg, &options.tftpPort)) return bad("bad --tftp-port");
        break;
      case kEvent:
        if (!ParsePort(optarg, &options.eventPort)) return bad("bad --event-port");
        break;
      case kPassword:
        options.password = optarg;
        break;
      case kType:
        options.identity.type = optarg;
        break;
      case kName:
        options.identity.name = optarg;
        break;
      case kScenario:
        scenarioName = optarg;
        break;
      case kSpeed:
        // A speed of 0 is accepted and passed on to the scenario.
        if (!ParseNumber(optarg, &speed) || speed < 0) return bad("bad --speed");
        break;
      case kLoss:
        if (!ParseNumber(optarg, &loss) || loss < 0 || loss > 1) return bad("bad --loss");
        break;
      case kDuplicate:
        if (!ParseNumber(optarg, &duplicate) || duplicate < 0 || duplicate > 1) {
          return bad("bad --duplicate");
        }
        break;
      case kReorder:
        if (!ParseNumber(optarg, &reorder) || reorder < 0 || reorder > 1) {
          return bad("bad --reorder");
        }
        break;
      case kSeed:
        // The upper bound is the largest uint32_t; any fraction is dropped by the cast, so "7.9"
        // gives seed 7.
        if (!ParseNumber(optarg, &number) || number < 0 || number > 4294967295.0) {
          return bad("bad --seed");
        }
        options.seed = static_cast<uint32_t>(number);
        break;
      case kHeartbeat:
        if (!ParseNumber(optarg, &number) || number < 0) return bad("bad --heartbeat");
        // Seconds are converted to milliseconds, so 2.5 gives 2500 and 0 gives 0.
        options.heartbeatMs = static_cast<uint32_t>(number * 1000);
        break;
      case kVerbose:
        verbose = true;
        break;
      case 'h':
      case kHelp:
        PrintUsage();
        return 0;
      default:
        return bad("unknown option");
    }
  }
  // Positional arguments are rejected; getopt_long leaves optind at the first one.
  if (optind < argc) return bad(std::string("unexpected argument ") + argv[optind]);
  // Two zeros are allowed, since each zero asks for its own free port; equal nonzero ports would
  // make the two channels indistinguishable by source port.
  if (options.eventPort != 0 && options.eventPort == options.tftpPort) {
    return bad("the event port and the file-transfer port must differ");
  }

  // The scenario is built before the simulator, so an unknown name exits with status 2 before any
  // port is bound.
  auto scenario = MakeScenario(scenarioName, options.seed, speed);
  if (!scenario) return bad("unknown scenario " + scenarioName);

  PbxSimulator sim(options);
  // Fault probabilities are set before Start, so they apply from the first datagram.
  sim.Faults().loss = loss;
  sim.Faults().duplicate = duplicate;
  sim.Faults().reorder = reorder;
  // Log timestamps count from here; the uint32_t subtraction stays correct across wraparound.
  const uint32_t startMs = sim.Now();
  if (verbose) {
    sim.SetLogger([&sim, startMs](const std::string& text) {
      std::printf("[%9.3f] %s\n", (sim.Now() - startMs) / 1000.0, text.c_str());
      std::fflush(stdout);
    });
  }
  sim.SetScenario(std::move(scenario));
  std::string error;
  // Start is what binds the ports, and its failure exits with 1, unlike usage errors, which exit
  // with 2.
  if (!sim.Start(&error)) {
    std::cerr << "linnet-pbxsim: " << error << "\n";
    return 1;
  }
  SimCommands commands(sim, options.seed, speed, scenarioName);

  std::printf(
      "linnet-pbxsim: system \"%s\" (%s) on %s, tftp port %u, event port %u, scenario %s\n"
      "Point linnet at it (with settings that already hold this address; see --help):\n"
      "  LINNET_TFTP_PORT=%u LINNET_EVENT_PORT=%u linnet %s %s\n"
      "Type help for commands.\n",
      sim.Identity().name.c_str(), sim.Identity().type.c_str(), options.address.c_str(),
      sim.TftpPort(), sim.EventPort(), scenarioName.c_str(), sim.TftpPort(), sim.EventPort(),
      options.address.c_str(), options.password.c_str());
  std::fflush(stdout);

  // Both signals only set g_stop; a poll interrupted by them returns EINTR, which the loop
  // tolerates before testing the flag again.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Writing to a closed pipe then fails as an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  bool stdinOpen = true;
  std::string pending;  // stdin text not yet run as commands
  uint32_t waitUntil = 0;
  bool waiting = false;
  while (!g_stop) {
    // This is a wrapping comparison, so a wait that crosses the millisecond counter's wraparound
    // still ends.
    if (waiting && static_cast<int32_t>(sim.Now() - waitUntil) >= 0) waiting = false;
    // Run the buffered commands; a "wait" stops at its line.
    while (!waiting && !pending.empty()) {
      size_t newline = pending.find('\n');
      if (newline == std::string::npos) {
        // While stdin is open a line without a newline waits for the rest; after end of input the
        // remainder runs as the final line.
        if (stdinOpen) break;  // a partial line: wait for the rest
        newline = pending.size();
      }
      const std::string line = pending.substr(0, newline);
      // The newline is removed together with its line; the final unterminated line leaves nothing
      // behind.
      pending.erase(0, newline < pending.size() ? newline + 1 : newline);
      const SimCommands::Result result = commands.Execute(line);
      std::fputs(result.output.c_str(), result.ok ? stdout : stderr);
      std::fflush(stdout);
      if (result.quit) return 0;
      // A wait stops the inner loop, so later buffered lines run only once sim.Now() reaches
      // waitUntil.
      if (result.waitMs > 0) {
        waiting = true;
        waitUntil = sim.Now() + result.waitMs;
      }
      // Polling after each command lets its effects go out before the next command runs.
      sim.Poll();
    }

    std::vector<pollfd> pfds;
    for (int fd : sim.Fds()) pfds.push_back({fd, POLLIN, 0});
    // During a wait stdin is not polled, so typed input stays in the kernel buffer instead of
    // piling up in pending.
    const bool readStdin = stdinOpen && !waiting;
    if (readStdin) pfds.push_back({STDIN_FILENO, POLLIN, 0});
    int timeout = sim.MillisecondsToNextTimer();
    // A negative value or one above a second is replaced by 1000, so the loop wakes at least once
    // per second to check g_stop and expired waits.
    if (timeout < 0 || timeout > 1000) timeout = 1000;
    if (waiting) {
      const int32_t left = static_cast<int32_t>(waitUntil - sim.Now());
      // When a wait ends sooner than the next timer, poll returns in time for it; a wait already
      // past gives 0.
      if (left < timeout) timeout = left < 0 ? 0 : left;
    }
    const int ready = ::poll(pfds.data(), pfds.size(), timeout);
    // EINTR comes from the signal handlers and is treated like a timeout.
    if (ready < 0 && errno != EINTR) {
      std::perror("linnet-pbxsim: poll");
      return 1;
    }
    sim.Poll();
    // When readStdin is true, stdin was pushed last, so pfds.back() is its entry; POLLHUP and
    // POLLERR also lead to a read so that end of input is noticed.
    if (!readStdin || ready <= 0 || !(pfds.back().revents & (POLLIN | POLLHUP | POLLERR))) {
      continue;
    }
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is end of input and any other error is treated the same way; the simulator keeps
    // serving the network after stdin closes.
    if (n <= 0) {
      // End of input: keep serving until a signal ends the program.
      stdinOpen = false;
      continue;
    }
    pending.append(buffer, static_cast<size_t>(n));
  }
  return 0;
}
