#include "monitor/monitor_program.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "calls/in_memory_row_list.h"
#include "monitor/jsonl_renderer.h"
#include "monitor/monitor_loop.h"
#include "platform/registry/registry.h"
#include "platform/udp_socket/udp_socket.h"
#include "shell/app_settings.h"
#include "shell/distribution.h"
#include "shell/ip_address.h"
#include "shell/settings_store.h"
#include "shell/string_table.h"
#include "shell/windows_1252.h"

namespace linnet::monitor {

namespace {

constexpr const char* kProgram = "linnet-monitor";

bool ParsePortText(const std::string& text, uint16_t* port) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (value < 1 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

bool ParseSeconds(const std::string& text, uint32_t* milliseconds) {
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0' || !(seconds > 0) || seconds > 86400) {
    return false;
  }
  *milliseconds = static_cast<uint32_t>(seconds * 1000);
  return true;
}

std::string NoAnswerText(const SessionSettings& settings) {
  return std::string(kProgram) + ": no answer from " + formatIPv4(settings.address) +
         " (event port " + std::to_string(settings.ports.event) +
         "): check the address, the password and that the system is reachable";
}

}  // namespace

ParsedOptions ParseMonitorOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  MonitorOptions& options = parsed.options;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      if (!optionsEnded && argument.size() > 1 && argument[0] == '-' && argument != "-h") {
        parsed.error = "unknown option " + argument;
        return parsed;
      }
      if (argument == "-h") {
        options.help = true;
        continue;
      }
      positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = argument.substr(2);
    std::optional<std::string> value;
    if (const size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    auto needValue = [&]() -> bool {
      if (value) return true;
      if (i + 1 >= arguments.size()) {
        parsed.error = "--" + name + " needs a value";
        return false;
      }
      value = arguments[++i];
      return true;
    };
    auto noValue = [&]() -> bool {
      if (!value) return true;
      parsed.error = "--" + name + " takes no value";
      return false;
    };
    if (name == "help") {
      if (!noValue()) return parsed;
      options.help = true;
    } else if (name == "version") {
      if (!noValue()) return parsed;
      options.version = true;
    } else if (name == "once") {
      if (!noValue()) return parsed;
      options.once = true;
    } else if (name == "ticks") {
      if (!noValue()) return parsed;
      options.reportTicks = true;
    } else if (name == "format") {
      if (!needValue()) return parsed;
      if (*value == "table") {
        options.format = OutputFormat::Table;
      } else if (*value == "jsonl") {
        options.format = OutputFormat::Jsonl;
      } else {
        parsed.error = "unknown format '" + *value + "' (table or jsonl)";
        return parsed;
      }
    } else if (name == "tftp-port" || name == "event-port") {
      if (!needValue()) return parsed;
      uint16_t port = 0;
      if (!ParsePortText(*value, &port)) {
        parsed.error = "bad --" + name + " '" + *value + "' (a port from 1 to 65535)";
        return parsed;
      }
      (name == "tftp-port" ? options.tftpPort : options.eventPort) = port;
    } else if (name == "timeout") {
      if (!needValue()) return parsed;
      if (!ParseSeconds(*value, &options.onceTimeoutMs)) {
        parsed.error = "bad --timeout '" + *value + "' (seconds, more than 0)";
        return parsed;
      }
    } else {
      parsed.error = "unknown option --" + name;
      return parsed;
    }
  }
  if (positional.size() > 2) {
    parsed.error = "too many arguments (address and password at most)";
    return parsed;
  }
  if (!positional.empty()) options.address = positional[0];
  if (positional.size() == 2) options.password = positional[1];
  return parsed;
}

std::string MonitorUsage() {
  return R"(Usage: linnet-monitor [options] [address [password]]

Shows, live, the calls a Linnet telephone system carries and the missed
calls, as the Linnet window does, without a display. The address and the
password default to the ones Linnet stored (read only; nothing is saved).

Options:
  --format=table     a live table, redrawn as calls change (default on a terminal)
  --format=jsonl     one JSON object per line for each change (default otherwise)
  --once             log in, fetch the call list, print the active calls, log out
  --timeout=SECONDS  --once: how long to wait for the call list (default 10)
  --ticks            jsonl: also report the Length cells rewritten every second
  --tftp-port=N      the system's file-transfer port (default 69, or $LINNET_TFTP_PORT)
  --event-port=N     the system's event port (default 50794, or $LINNET_EVENT_PORT)
  --version          the version
  --help             this text

Settings are read from $LINNET_REGISTRY_DIR (default ~/.config/linnet).
SIGINT and SIGTERM end a live run; the monitor logs out first.

JSON lines (texts are UTF-8, decoded from the system's Windows-1252):
  every object has "ts" (UTC, 2024-05-01T12:34:56.789Z) and "event":
  monitor_started   address, tftp_port, event_port, local_port, version
  login_sent, logged_in, logged_out, relogin, call_list_requested,
  synchronised      logged_in, synchronised (booleans)
  system_identified name, family, type, caption, logged_in, synchronised
  call_added, call_changed, call_removed, and call (--once)
                    key ("%d.%d.%d"), id_first, id_second, id_flag, time,
                    extension, number, other_party, direction, status,
                    length, image; call_removed also reason
                    (deleted, swept or cleared)
  missed_added      key, id_first, id_second, id_flag, date_time,
                    extension, number, other_party, wait
  monitor_stopped

Exit codes:
  0  done (--once printed the calls; a live run was stopped by a signal)
  1  the output could not be written, or waiting for the socket failed
  2  bad option, bad address text or bad port
  3  the UDP socket could not be created or bound
  4  --once: the system did not answer the login, or sent no call list in time

Example:
  LINNET_TFTP_PORT=6969 linnet-monitor --once --format=jsonl 127.0.0.1 lanterns
)";
}

ResolvedSettings ResolveSettings(const MonitorOptions& options, const MonitorEnvironment& env) {
  ResolvedSettings resolved;
  SessionSettings& settings = resolved.settings;

  // The stored settings, read without creating anything.
  AppSettings stored = AppSettings::Defaults();
  std::ostream* err = env.err;
  try {
    Registry registry(env.registryDirectory.value_or(Registry::defaultDirectory()));
    SettingsStore store(registry, {}, [err](const std::string& text) {
      if (err) *err << kProgram << ": settings: " << Windows1252ToUtf8(text) << "\n";
    });
    if (!store.readSettingsFrom(RegistryHive::CurrentConfig, kOlderSettingsKey, false, stored)) {
      store.readSettingsFrom(RegistryHive::LocalMachine, registryRoot(registry) + "Linnet", false,
                             stored);
    }
  } catch (const RegistryError& error) {
    if (err) *err << kProgram << ": settings: " << Windows1252ToUtf8(error.what()) << "\n";
    stored = AppSettings::Defaults();
  }

  if (options.address) {
    const IpAddress address = IpAddress::parse(*options.address);
    if (!address.valid || address.value == 0) {
      resolved.error = "not a system address: '" + *options.address + "' (dotted IPv4, a.b.c.d)";
      return resolved;
    }
    settings.address = address.value;
  } else {
    settings.address = stored.systemAddress;
    if (settings.address == 0) {
      resolved.error = "the stored system address is 0.0.0.0; give one on the command line";
      return resolved;
    }
  }
  settings.password = options.password ? *options.password : stored.password();
  if (settings.password.size() > kPasswordBufferSize - 1) {
    resolved.error = "the password is longer than 255 characters";
    return resolved;
  }
  settings.showRasCalls = stored.showRasCalls;
  settings.ports = env.ports;
  if (options.tftpPort) settings.ports.tftp = *options.tftpPort;
  if (options.eventPort) settings.ports.event = *options.eventPort;
  return resolved;
}

int RunMonitor(const MonitorOptions& options, MonitorEnvironment& env) {
  std::ostream& out = *env.out;
  std::ostream& err = *env.err;
  if (options.help) {
    out << MonitorUsage() << std::flush;
    return kExitOk;
  }
  if (options.version) {
    out << kProgram << " " << versionText() << "\n" << std::flush;
    return kExitOk;
  }

  const ResolvedSettings resolved = ResolveSettings(options, env);
  if (!resolved.error.empty()) {
    err << kProgram << ": " << resolved.error << " (see --help)\n";
    return kExitUsage;
  }
  return RunMonitorWith(options, resolved.settings, env);
}

int RunMonitorWith(const MonitorOptions& options, const SessionSettings& settings,
                   MonitorEnvironment& env) {
  std::ostream& out = *env.out;
  std::ostream& err = *env.err;
  const bool table = options.format == OutputFormat::Table ||
                     (options.format == OutputFormat::Automatic && env.outIsTerminal);

  MonitorHost machine;
  MonitorHost& host = env.host ? *env.host : machine;
  host.SetMessages(&err);
  host.SetFirstRun(settings.firstRun);
  InMemoryRowList active;
  InMemoryRowList missed;
  SessionSetup setup;
  setup.ports = settings.ports;
  setup.showRasCalls = [&settings] { return settings.showRasCalls; };
  Session session(host, active, missed, std::move(setup));
  host.Attach(&session);
  struct Detach {
    MonitorHost& host;
    ~Detach() { host.Attach(nullptr); }
  } detach{host};

  std::string socketError;
  if (!session.OpenLink(&socketError)) {
    err << kProgram << ": cannot open the UDP socket: " << socketError << "\n";
    return kExitSocket;
  }
  auto wallClock = [&host] { return host.wallTime(); };

  if (options.once) {
    if (!session.Start(settings.address, settings.password.c_str())) {
      err << NoAnswerText(settings) << "\n";
      return kExitNoAnswer;
    }
    if (session.SystemFamily() == 0) {
      err << kProgram << ": the system did not identify itself; going on without its name\n";
    }
    if (!AwaitCallList(session, host, options.onceTimeoutMs)) {
      err << kProgram << ": " << formatIPv4(settings.address)
          << " sent no complete call list within " << options.onceTimeoutMs / 1000.0 << " s\n";
      if (session.IsLoggedIn()) session.Logout();
      return kExitNoAnswer;
    }
    if (table) {
      out << RenderTable(ContentOf(session, settings.address), TerminalSize{}) << std::flush;
    } else {
      JsonlRenderer(out, wallClock).WriteActiveCalls(session);
    }
    if (session.IsLoggedIn()) session.Logout();
    return out ? kExitOk : kExitFailure;
  }

  std::unique_ptr<JsonlRenderer> jsonl;
  std::unique_ptr<TableRenderer> tableView;
  MonitorLoop loop(session, host, env.stopFd);
  if (table) {
    tableView = std::make_unique<TableRenderer>(out, session, settings.address, env.terminalSize);
    session.Subscribe(*tableView);
    loop.SetIdleHook([&](uint32_t now) -> std::optional<uint32_t> {
      if (!out) loop.Stop();
      return tableView->Idle(now);
    });
    tableView->Draw();
  } else {
    jsonl = std::make_unique<JsonlRenderer>(out, wallClock, options.reportTicks);
    session.Subscribe(*jsonl);
    jsonl->WriteStarted(settings.address, settings.ports.tftp, settings.ports.event,
                        session.Link()->LocalPort());
    loop.SetIdleHook([&](uint32_t) -> std::optional<uint32_t> {
      if (!jsonl->ok()) loop.Stop();
      return std::nullopt;
    });
  }

  if (!session.Start(settings.address, settings.password.c_str())) {
    err << NoAnswerText(settings) << "; trying again while running\n";
  }
  std::string loopError;
  const bool ran = loop.Run(env.runFor, &loopError);
  // The table keeps its last drawing on the screen; the JSON reader hears
  // the logout and the calls it cleared.
  if (tableView) session.Unsubscribe(*tableView);
  if (session.IsLoggedIn()) session.Logout();
  if (jsonl) {
    jsonl->WriteStopped();
    session.Unsubscribe(*jsonl);
  }
  if (tableView) tableView->Finish();
  if (!ran) {
    err << kProgram << ": " << loopError << "\n";
    return kExitFailure;
  }
  return out ? kExitOk : kExitFailure;
}

bool AwaitCallList(Session& session, MonitorHost& host, uint32_t limit) {
  const size_t listsBefore = session.CallListsReceived();
  const uint32_t start = host.tickCount();
  auto done = [&] { return session.CallListsReceived() > listsBefore && session.Synchronised(); };
  while (!done()) {
    const uint32_t passed = host.tickCount() - start;
    if (passed >= limit) return false;
    pollfd fd{session.SocketHandle(), POLLIN, 0};
    if (fd.fd < 0) return false;
    const uint32_t tick = host.MillisecondsToTick();
    host.waitReadable(&fd, 1, tick < limit - passed ? tick : limit - passed);
    host.processMessages();
  }
  return true;
}

}  // namespace linnet::monitor
