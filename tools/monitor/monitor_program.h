#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/link_ports.h"
#include "monitor/monitor_host.h"
#include "monitor/table_renderer.h"
#include "phonebook/contact.h"
#include "phonebook/phonebook_config.h"
#include "shell/preferences.h"

// linnet-monitor as a function: its options, where it finds its settings, and
// the run itself (--once or live), so tests drive the whole program
// in-process with a virtual clock and string streams. main() only gathers
// the real environment.
namespace linnet::monitor {

// Where the names for numbers come from.
struct ContactSettings {
  phonebook::PhonebookConfig config;
  std::vector<phonebook::OwnEntry> ownEntries;  // "Name this number…" of the window
  bool Any() const { return !config.files.empty() || !ownEntries.empty(); }
};

// What the monitor connects to, and the names it gives numbers.
struct SessionSettings {
  uint32_t address = 0;  // host order
  std::string password;  // plain, Windows-1252 bytes
  LinkPorts ports;
  bool showRasCalls = true;
  bool firstRun = false;
  ContactSettings contacts;
};

enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,   // output could not be written, or waiting failed
  kExitUsage = 2,     // bad option, bad address text, bad port
  kExitSocket = 3,    // the UDP socket could not be created or bound
  kExitNoAnswer = 4,  // --once: no login confirmation, or no call list in time
};

enum class OutputFormat { Automatic, Table, Jsonl };

struct MonitorOptions {
  OutputFormat format = OutputFormat::Automatic;
  bool once = false;
  bool help = false;
  bool version = false;
  bool reportTicks = false;        // jsonl: Length changes of every second too
  uint32_t onceTimeoutMs = 10000;  // --once: wait for the call list after the login
  std::optional<std::string> address;
  std::optional<std::string> password;
  std::optional<uint16_t> tftpPort;
  std::optional<uint16_t> eventPort;
  // --contacts, --region, --outside-prefix; each one given replaces what the
  // window's preferences hold.
  phonebook::PhonebookConfig contacts;
  bool contactFilesGiven = false;
  bool regionGiven = false;
  bool outsidePrefixGiven = false;
  // --journal[=LOCATION]: record the calls; "" names the stored location or
  // the default file.
  std::optional<std::string> journal;
  bool quiet = false;  // no calls printed; only the journal's messages and errors
};

struct ParsedOptions {
  MonitorOptions options;
  std::string error;  // empty when the command line was good
};

// The arguments after the program name.
ParsedOptions ParseMonitorOptions(const std::vector<std::string>& arguments);

// The --help text.
std::string MonitorUsage();

struct MonitorEnvironment {
  MonitorHost* host = nullptr;  // clocks and waits; default: the machine's
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  // When set, a run writes its output here instead of to `out`, without ever
  // blocking the loop on the reader (see output_channel.h); `out` then
  // serves --help and --version only.
  int outFd = -1;
  bool outIsTerminal = false;
  int stopFd = -1;                                         // readable when the live run must end
  std::optional<std::filesystem::path> registryDirectory;  // default: $LINNET_REGISTRY_DIR ...
  LinkPorts ports = LinkPorts::FromEnvironment();
  std::function<TerminalSize()> terminalSize;
  std::optional<uint32_t> runFor;  // live run: end after this many milliseconds (tests)
  // $LINNET_SYSTEM_PASSWORD: the system's password when none is given on the
  // command line (a process's arguments are visible to every local user).
  std::optional<std::string> systemPassword;
};

// The settings a run uses: the command line first, then the stored settings
// (read only: the monitor never creates or writes the settings key). An empty
// `error` when they are usable.
struct ResolvedSettings {
  SessionSettings settings;
  std::string error;
};
ResolvedSettings ResolveSettings(const MonitorOptions& options, const MonitorEnvironment& env);
// The journal's stored preferences (location, retention, days of missed
// calls to put back); the defaults when none can be read.
JournalPreferences StoredJournalPreferences(const MonitorEnvironment& env);

// Runs the monitor; the process exit code.
int RunMonitor(const MonitorOptions& options, MonitorEnvironment& env);
// The run itself, once the settings are known to be usable.
int RunMonitorWith(const MonitorOptions& options, const SessionSettings& settings,
                   MonitorEnvironment& env);

// Serves the session until a call list asked for before the call has been
// taken in full and the live stream has begun (the sync line), or `limit`
// milliseconds passed, or a call list too long to read ended. True when both
// happened.
bool AwaitCallList(Session& session, MonitorHost& host, uint32_t limit);

}  // namespace linnet::monitor
