// linnet-monitor: the call monitor without a window. Gathers the command line
// and the real environment (clock, terminal, signals) and runs the monitor.

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "monitor/monitor_history.h"
#include "monitor/monitor_program.h"
#include "monitor/signal_pipe.h"

int main(int argc, char** argv) {
  using namespace linnet::monitor;
  // The lists' date texts and sorting follow the user's locale, as in the window.
  std::setlocale(LC_ALL, "");
  // A reader that goes away shows as a failed write or a hang-up, not as a signal.
  signal(SIGPIPE, SIG_IGN);

  if (argc > 1 && std::string(argv[1]) == "history") {
    const ParsedHistoryOptions history =
        ParseHistoryOptions(std::vector<std::string>(argv + 2, argv + argc));
    if (!history.error.empty()) {
      std::cerr << "linnet-monitor history: " << history.error << " (see --help)\n";
      return kExitUsage;
    }
    MonitorEnvironment env;
    env.out = &std::cout;
    env.err = &std::cerr;
    env.outIsTerminal = isatty(STDOUT_FILENO) == 1;
    return RunHistory(history.options, env);
  }
  const ParsedOptions parsed = ParseMonitorOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::cerr << "linnet-monitor: " << parsed.error << " (see --help)\n";
    return kExitUsage;
  }

  SignalPipe signals;
  if (!signals.Ok()) {
    std::cerr << "linnet-monitor: cannot set up the signal handlers\n";
    return kExitFailure;
  }
  MonitorEnvironment env;
  env.out = &std::cout;
  env.err = &std::cerr;
  env.outFd = STDOUT_FILENO;
  env.outIsTerminal = isatty(STDOUT_FILENO) == 1;
  env.stopFd = signals.Fd();
  if (const char* password = std::getenv("LINNET_SYSTEM_PASSWORD")) env.systemPassword = password;
  env.terminalSize = [] {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return TerminalSize{};
    return TerminalSize{size.ws_col, size.ws_row};
  };
  return RunMonitor(parsed.options, env);
}
