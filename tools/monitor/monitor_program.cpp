/*
 * Turns the command line, the environment and the stored settings into a run of the monitor,
 * either a single fetch of the call list (--once) or a live session that prints changes until
 * stopped. ParseMonitorOptions fills MonitorOptions; RunMonitor answers --help and --version, then
 * ResolveSettings merges command line, environment and registry; RunMonitorWith builds the output
 * channel, phonebook, host, row lists and Session, and drives them. The live path shares a
 * mutex-guarded list of journal messages between the journal's threads and the loop's idle hooks,
 * which print it. Teardown order matters: renderers are unsubscribed and the session logs out
 * before the output is drained and the journal closed.
 */
#include "monitor/monitor_program.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/port_text.h"
#include "base/string_table.h"
#include "base/windows_1252.h"
#include "calls/in_memory_row_list.h"
#include "journal/journal_recorder.h"
#include "journal/journal_time.h"
#include "link/password_limit.h"
#include "monitor/jsonl_renderer.h"
#include "monitor/missed_call_limit.h"
#include "monitor/monitor_loop.h"
#include "monitor/output_channel.h"
#include "phonebook/phonebook.h"
#include "platform/registry/registry.h"
#include "platform/udp_socket/udp_socket.h"
#include "shell/app_settings.h"
#include "shell/ip_address.h"
#include "shell/preferences.h"
#include "shell/settings_store.h"

namespace linnet::monitor {

namespace {

// Prefixes every message on the error stream and is the argv[0] given to getopt_long.
constexpr const char* kProgram = "linnet-monitor";
// How long the end of a live run waits for its reader to take the last lines.
constexpr uint32_t kFinalDrainMs = 1000;

// Accepts decimal seconds, as strtod reads them, so "2.5" gives 2500 ms; fractions of a
// millisecond are truncated.
bool ParseSeconds(const std::string& text, uint32_t* milliseconds) {
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text.c_str(), &end);
  // errno catches out-of-range values, end == start means no digits, *end rejects trailing text
  // such as "10s", and !(seconds > 0) rejects zero, negatives and NaN; more than a day (86400 s)
  // is refused.
  if (errno != 0 || end == text.c_str() || *end != '\0' || !(seconds > 0) || seconds > 86400) {
    return false;
  }
  *milliseconds = static_cast<uint32_t>(seconds * 1000);
  return true;
}

// Used by both paths: --once prints it and exits, the live run adds that it keeps trying.
std::string NoAnswerText(const SessionSettings& settings) {
  return std::string(kProgram) + ": no answer from " + IpAddress(settings.address).format() +
         " (event port " + std::to_string(settings.ports.event) +
         "): check the address, the password and that the system is reachable";
}

// The phonebook options given before a lone "--", by name ("contacts", ...).
std::vector<std::string> PhonebookOptionsGiven(const std::vector<std::string>& arguments) {
  // Only the names are returned, so ResolveSettings can tell which stored phonebook settings the
  // command line replaces.
  std::vector<std::string> names;
  for (const std::string& argument : arguments) {
    // Everything after a lone "--" is positional, even if it looks like an option.
    if (argument == "--") break;
    if (argument.rfind("--", 0) != 0) continue;
    // "--region=GB" has '=' at 8, so the name is the 6 characters "region"; without '=' find gives
    // npos, the length wraps to a huge value and substr takes the rest, so "--contacts" gives
    // "contacts".
    const std::string name = argument.substr(2, argument.find('=') - 2);
    if (phonebook::IsPhonebookOption(name)) names.push_back(name);
  }
  return names;
}

// Writes the rest of the output to its reader (see OutputChannel::Drain);
// false, with a line on `err` unless the reader went away, when some of the
// output never reached it.
bool FinishOutput(OutputChannel* channel, MonitorHost& host, std::optional<uint32_t> limit,
                  int stopFd, std::ostream& err) {
  // Without a channel the output went straight to env.out, so there is nothing pending.
  if (channel == nullptr) return true;
  // The --once path passes no limit and the stop descriptor; the end of a live run passes
  // kFinalDrainMs and no descriptor.
  const bool drained = channel->Drain(host, limit, stopFd);
  // A reader that went away gets no message, as the header comment promises; the exit code alone
  // reports it.
  if (channel->Broken()) return false;
  if (!drained) {
    err << kProgram << ": the reader of the output stopped reading; " << channel->Pending()
        << " bytes were not written\n";
    return false;
  }
  // Lines dropped earlier in a live run mean the reader missed output even though the rest
  // arrived, so the run still fails with exit code 1.
  if (channel->Dropped() > 0) {
    err << kProgram << ": the reader of the output stopped reading for a while; "
        << channel->Dropped() << " lines were dropped\n";
    return false;
  }
  return true;
}

}  // namespace

// Phonebook options are removed first by TakePhonebookOptions; getopt_long then sees only the
// remaining arguments, with the program name put in front.
ParsedOptions ParseMonitorOptions(const std::vector<std::string>& arguments) {
  // Values start at 1000 so they never equal the short option 'h' or getopt's ':' and '?' returns;
  // the default branch relies on optopt >= kFormat to recognise a long option.
  enum : int {
    kFormat = 1000,
    kOnce,
    kTimeout,
    kTicks,
    kTftpPort,
    kEventPort,
    kVersion,
    kHelp,
    kJournal,
    kQuiet
  };
  // The all-null last entry ends the table for getopt_long and for nameOf's loop.
  static const option kOptions[] = {
      {"format", required_argument, nullptr, kFormat},
      {"once", no_argument, nullptr, kOnce},
      {"timeout", required_argument, nullptr, kTimeout},
      {"ticks", no_argument, nullptr, kTicks},
      {"tftp-port", required_argument, nullptr, kTftpPort},
      {"event-port", required_argument, nullptr, kEventPort},
      {"version", no_argument, nullptr, kVersion},
      {"help", no_argument, nullptr, kHelp},
      {"journal", optional_argument, nullptr, kJournal},
      {"quiet", no_argument, nullptr, kQuiet},
      {nullptr, 0, nullptr, 0},
  };
  // Maps a getopt value back to how the user spelled it for messages: kTimeout gives "--timeout",
  // 'h' gives "-h".
  auto nameOf = [](int value) -> std::string {
    for (const option* o = kOptions; o->name != nullptr; ++o) {
      if (o->val == value) return std::string("--") + o->name;
    }
    return std::string("-") + static_cast<char>(value);
  };

  ParsedOptions parsed;
  MonitorOptions& options = parsed.options;
  std::vector<std::string> rest = arguments;
  // The flags are set from the original arguments because TakePhonebookOptions removes these
  // options from rest.
  for (const std::string& name : PhonebookOptionsGiven(arguments)) {
    options.contactFilesGiven |= name == "contacts";
    options.regionGiven |= name == "region";
    options.outsidePrefixGiven |= name == "outside-prefix";
  }
  parsed.error = phonebook::TakePhonebookOptions(&rest, &options.contacts);
  if (!parsed.error.empty()) return parsed;

  // getopt_long wants mutable char* pointers with the program name at index 0 and a null after the
  // last; texts owns the bytes and is not resized afterwards, so the pointers stay valid.
  std::vector<std::string> texts{kProgram};
  texts.insert(texts.end(), rest.begin(), rest.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  opterr = 0;  // the messages are ours
  optind = 0;  // a fresh scan each call
  const int argc = static_cast<int>(texts.size());
  for (;;) {
    // The leading ':' in the short-option string makes getopt report a missing value as ':' rather
    // than '?', which keeps it apart from the default branch.
    const int c = getopt_long(argc, argv.data(), ":h", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kFormat:
        if (std::string(optarg) == "table") {
          options.format = OutputFormat::Table;
        } else if (std::string(optarg) == "jsonl") {
          options.format = OutputFormat::Jsonl;
        } else {
          parsed.error = std::string("unknown format '") + optarg + "' (table or jsonl)";
          return parsed;
        }
        break;
      case kOnce:
        options.once = true;
        break;
      case kTimeout:
        if (!ParseSeconds(optarg, &options.onceTimeoutMs)) {
          parsed.error = std::string("bad --timeout '") + optarg + "' (seconds, more than 0)";
          return parsed;
        }
        break;
      case kTicks:
        options.reportTicks = true;
        break;
      case kTftpPort:
      // Both ports share one parser; nameOf(c) puts the right option name in the message.
      case kEventPort: {
        const std::optional<uint16_t> port = ParsePort(optarg);
        if (!port) {
          parsed.error = "bad " + nameOf(c) + " '" + optarg + "' (a port from 1 to 65535)";
          return parsed;
        }
        (c == kTftpPort ? options.tftpPort : options.eventPort) = *port;
        break;
      }
      case kVersion:
        options.version = true;
        break;
      // An optional argument is taken only when attached with '=', so "--journal FILE" leaves FILE
      // as a positional argument; a bare --journal gives "", meaning the stored location.
      case kJournal:
        options.journal = optarg != nullptr ? optarg : "";
        break;
      case kQuiet:
        options.quiet = true;
        break;
      case 'h':
      case kHelp:
        options.help = true;
        break;
      // Reached only through the ':' at the start of the short-option string; optopt holds the
      // option lacking its value.
      case ':':
        parsed.error = nameOf(optopt) + " needs a value";
        return parsed;
      // Here getopt returned '?'. For "--once=yes" optopt is kOnce (>= kFormat, so "takes no
      // value"); for "-x" it is the letter. An unknown long option leaves optopt 0, and its text
      // is read back from argv[optind - 1] without any "=value", so "--colour=auto" gives "unknown
      // option --colour".
      default:
        if (optopt != 0) {
          // A known option given a value it does not take, or an unknown letter.
          parsed.error = optopt >= kFormat ? nameOf(optopt) + " takes no value"
                                           : "unknown option " + nameOf(optopt);
        } else {
          std::string given = argv[optind - 1];
          given = given.substr(0, given.find('='));
          parsed.error = "unknown option " + given;
        }
        return parsed;
    }
  }
  // getopt_long moves non-options behind the options it has scanned, so whatever follows optind is
  // positional, in the original order.
  const std::vector<std::string> positional(texts.begin() + optind, texts.end());
  if (positional.size() > 2) {
    parsed.error = "too many arguments (address and password at most)";
    return parsed;
  }
  // A one-shot fetch neither records calls nor stays silent, so these combinations are refused
  // rather than ignored.
  if (options.once && (options.journal || options.quiet)) {
    parsed.error = "--once cannot be used with --journal or --quiet";
    return parsed;
  }
  if (!positional.empty()) options.address = positional[0];
  if (positional.size() == 2) options.password = positional[1];
  return parsed;
}

// The exit codes listed here are the ExitCode values RunMonitor and RunMonitorWith return.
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
  --contacts=FILE    names for numbers from a vCard or CSV file (repeatable; the
                     first file wins); default: the files chosen in Linnet's
                     Preferences, if any
  --region=CC        home region of national numbers, e.g. GB, DE, US, FR
                     (default: Linnet's Preferences, else the locale's)
  --outside-prefix=D the digits the system puts before outside numbers, e.g. 9
                     (default: Linnet's Preferences)
  --tftp-port=N      the system's file-transfer port (default 69, or $LINNET_TFTP_PORT)
  --event-port=N     the system's event port (default 50794, or $LINNET_EVENT_PORT)
  --journal[=WHERE]  record every call that ends in the call journal: the
                     file or office server Linnet's preferences name, the
                     default file, a FILE, or a server (postgresql://user@host/db,
                     service=NAME); missed calls of the last days are put back
  --quiet            print no calls: only the journal's messages and errors
                     (a recorder service)
  --version          the version
  --help             this text

  linnet-monitor history [--since DATE] [--until DATE] [--kind KIND]
                         [--search TEXT] [--format=csv|jsonl|table] [--journal=WHERE]
                     prints the recorded calls (see linnet-monitor history --help)

Settings are read from $LINNET_REGISTRY_DIR (default ~/.config/linnet).
Without a password argument, $LINNET_SYSTEM_PASSWORD is used, then the stored one.
SIGINT, SIGTERM and SIGHUP end a live run; the monitor logs out first.
It never waits for its reader: up to 1 MiB of JSON lines wait, then lines are
dropped (output_dropped says how many); the table shows its newest drawing.
The newest 10,000 missed calls are kept.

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
                    (deleted, swept or cleared); and for scripts start
                    (UTC, 2024-05-01T12:34:56Z), duration_s (whole seconds),
                    direction_word (out, in or in_out)
  missed_added      key, id_first, id_second, id_flag, date_time,
                    extension, number, other_party, wait; start, wait_s,
                    direction_word
  call events and missed_added also have "contact" when the number is
                    known (such as Anna Berg — Harbour Marine (work))
  link_counters     stranger_datagrams, refused_calls, too_long_call_lists
                    (at most once a second, when one changed)
  output_dropped    lines (dropped while the reader was not reading)
  monitor_stopped

Exit codes:
  0  done (--once printed the calls; a live run was stopped by a signal)
  1  the output could not be written in full (the reader went away or stopped
     reading), or waiting for the socket failed
  2  bad option, bad address text or bad port
  3  the UDP socket could not be created or bound
  4  --once: the system did not answer the login, sent no call list in time or
     one longer than 8 MiB;
     also the password is too long for the system (in any mode)

Example:
  LINNET_TFTP_PORT=6969 linnet-monitor --once --format=jsonl 127.0.0.1 lanterns
)";
}

// Any failure to open the registry or load the preferences quietly gives the defaults, unlike
// ResolveSettings, which reports the error.
JournalPreferences StoredJournalPreferences(const MonitorEnvironment& env) {
  try {
    Registry registry(env.registryDirectory.value_or(Registry::DefaultDirectory()));
    return PreferencesStore(registry).Load().journal;
  } catch (const std::exception&) {
    return JournalPreferences{};
  }
}

// Precedence for each value is command line, then environment, then stored settings; the first
// problem found ends the resolution with only `error` meaningful.
ResolvedSettings ResolveSettings(const MonitorOptions& options, const MonitorEnvironment& env) {
  ResolvedSettings resolved;
  SessionSettings& settings = resolved.settings;

  // The stored settings as the window loads them, read without creating anything.
  AppSettings stored = AppSettings::Defaults();
  Preferences preferences = Preferences::Defaults();
  std::ostream* err = env.err;
  // Stored texts are Windows-1252 bytes, so messages about them are converted to UTF-8 before
  // printing.
  auto report = [err](const std::string& text) {
    if (err) *err << kProgram << ": settings: " << Windows1252ToUtf8(text) << "\n";
  };
  try {
    Registry registry(env.registryDirectory.value_or(Registry::DefaultDirectory()));
    SettingsStore(registry, {}, report).ReadStoredSettings(stored);
    preferences = PreferencesStore(registry).Load();
  } catch (const std::exception& error) {
    report(error.what());
    stored = AppSettings::Defaults();
  }
  // The window's contact files, region and prefix, each unless given here.
  ContactSettings& contacts = settings.contacts;
  // Each command-line phonebook option replaces only its own field: --region=DE alone keeps the
  // stored contact files and outside prefix.
  contacts.config = preferences.phonebook.Config();
  if (options.contactFilesGiven) contacts.config.files = options.contacts.files;
  if (options.regionGiven) contacts.config.region = options.contacts.region;
  if (options.outsidePrefixGiven) contacts.config.outsidePrefix = options.contacts.outsidePrefix;
  contacts.ownEntries = preferences.phonebook.ownEntries;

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
  // A password on the command line wins over $LINNET_SYSTEM_PASSWORD, which wins over the stored
  // one.
  settings.password = options.password     ? *options.password
                      : env.systemPassword ? *env.systemPassword
                                           : stored.Password();
  // One byte of the buffer is kept for the terminating null, hence the - 1.
  if (settings.password.size() > kPasswordBufferSize - 1) {
    resolved.error = "the password is longer than 255 characters";
    return resolved;
  }
  settings.showRasCalls = stored.showRasCalls;
  // env.ports already carries any $LINNET_TFTP_PORT or $LINNET_EVENT_PORT; the command-line ports
  // override them.
  settings.ports = env.ports;
  if (options.tftpPort) settings.ports.tftp = *options.tftpPort;
  if (options.eventPort) settings.ports.event = *options.eventPort;
  return resolved;
}

// --help and --version are answered before any settings are read, so they work without stored
// settings or an address.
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

// Expects settings that ResolveSettings accepted; tests may call it directly with their own
// settings.
int RunMonitorWith(const MonitorOptions& options, const SessionSettings& settings,
                   MonitorEnvironment& env) {
  std::ostream& err = *env.err;
  // Automatic chooses the table only when the output is a terminal.
  const bool table = options.format == OutputFormat::Table ||
                     (options.format == OutputFormat::Automatic && env.outIsTerminal);
  // A live run drops JSON lines its reader has no room for (and says so when
  // there is room again) and shows only the newest table; --once waits.
  std::unique_ptr<OutputChannel> channel;
  // The overflow mode follows the run: --once keeps every byte and waits, a live table replaces
  // unsent output with the newest drawing, and live JSON lines are dropped.
  if (env.outFd >= 0) {
    channel =
        std::make_unique<OutputChannel>(env.outFd, options.once ? OutputChannel::Overflow::Keep
                                                   : table      ? OutputChannel::Overflow::Replace
                                                                : OutputChannel::Overflow::Drop);
  }
  // Every later write goes to this stream, so the choice of channel is made once here.
  std::ostream& out = channel ? channel->Stream() : *env.out;

  // The link would refuse to send such a password, and the system would
  // never answer: say why instead of waiting for it.
  if (!PasswordFitsRequests(settings.password.c_str())) {
    err << kProgram << ": the password is too long for the system: scrambled it takes "
        << ScrambledPasswordLength(settings.password.c_str()) << " bytes, at most "
        << ScrambledPasswordLimit() << " fit\n";
    return kExitNoAnswer;
  }

  // The names are read once, before the first call can need them.
  std::unique_ptr<phonebook::Phonebook> book;
  JsonlRenderer::ContactLookup contactOf;
  // The phonebook is only built when there are contact files or own entries; WaitUntilIdle makes
  // the first lookups see the loaded names.
  if (settings.contacts.Any()) {
    book = std::make_unique<phonebook::Phonebook>();
    book->Configure(settings.contacts.config);
    book->SetOwnEntries(settings.contacts.ownEntries);
    book->WaitUntilIdle();
    for (const phonebook::FileProblem& problem : book->LastUpdate().newProblems) {
      err << kProgram << ": contacts: " << problem.Text() << "\n";
    }
    // book is declared before the renderers, so it outlives the lookups they hold.
    contactOf = [&book](std::string_view number) { return book->DisplayText(number); };
  }

  MonitorHost machine;
  // Tests supply a host with a virtual clock; otherwise the local machine host is used.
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
  // Detach is declared after session, so on every return it detaches the host before the session
  // is destroyed.
  struct Detach {
    MonitorHost& host;
    ~Detach() { host.Attach(nullptr); }
  } detach{host};

  std::string socketError;
  if (!session.OpenLink(&socketError)) {
    err << kProgram << ": cannot open the UDP socket: " << socketError << "\n";
    return kExitSocket;
  }
  // Timestamps come from the host, so tests with a virtual clock get predictable "ts" values.
  auto wallClock = [&host] { return host.WallTime(); };

  if (options.once) {
    if (!session.Start(settings.address, settings.password.c_str())) {
      err << NoAnswerText(settings) << "\n";
      return kExitNoAnswer;
    }
    // A family of 0 means no identification reply arrived; the calls are still fetched.
    if (session.SystemFamily() == 0) {
      err << kProgram << ": the system did not identify itself; going on without its name\n";
    }
    // Taking the count before waiting tells a call list that was too long apart from a plain
    // timeout.
    const uint64_t tooLongBefore = session.TooLongCallLists();
    if (!AwaitCallList(session, host, options.onceTimeoutMs)) {
      err << kProgram << ": " << IpAddress(settings.address).format();
      if (session.TooLongCallLists() > tooLongBefore) {
        err << " sent a call list longer than 8 MiB (over 30,000 calls), which is not read\n";
      } else {
        err << " sent no complete call list within " << options.onceTimeoutMs / 1000.0 << " s\n";
      }
      // Logs out even on failure, before exiting.
      if (session.IsLoggedIn()) session.Logout();
      return kExitNoAnswer;
    }
    if (table) {
      out << RenderTable(ContentOf(session, settings.address), TerminalSize{}) << std::flush;
    } else {
      // A one-off renderer that writes the active calls once; it is not subscribed to the session.
      JsonlRenderer once(out, wallClock);
      once.SetContactLookup(contactOf);
      once.WriteActiveCalls(session);
    }
    // The reader may take its time: the system need not wait for it.
    if (session.IsLoggedIn()) session.Logout();
    // No time limit, but the stop descriptor lets a signal end the wait.
    const bool written = FinishOutput(channel.get(), host, std::nullopt, env.stopFd, err);
    // A failed stream also counts, as well as a channel that could not deliver everything.
    return written && out ? kExitOk : kExitFailure;
  }

  // The journal's news come from its threads; they are printed between
  // the session's events.
  std::mutex newsMutex;
  std::vector<std::string> news;
  std::string lastStatus;
  // Runs only on the loop's thread, from the idle hooks and after teardown; it empties the queue
  // under the same lock the journal's callback takes.
  auto printNews = [&] {
    const std::lock_guard lock(newsMutex);
    for (const std::string& line : news) err << kProgram << ": " << line << "\n";
    if (!news.empty()) err << std::flush;
    news.clear();
  };
  std::unique_ptr<JournalRecording> recording;
  if (options.journal) {
    const JournalPreferences stored = StoredJournalPreferences(env);
    JournalRecordingOptions journal;
    // A bare --journal ("") takes the stored location.
    journal.location = options.journal->empty() ? stored.location : *options.journal;
    journal.program = "monitor";
    journal.retentionDays = stored.retentionDays;
    journal.keepsMissedRows = false;  // no Clear or Call here
    recording =
        std::make_unique<JournalRecording>(session, journal, [&](const JournalRecordingNews& item) {
          const std::lock_guard lock(newsMutex);
          if (!item.message.empty()) news.push_back("journal: " + item.message);
          if (item.statusText != lastStatus && item.statusText != item.message &&
              !item.statusText.empty()) {
            news.push_back(item.statusText);
          }
          if (lastStatus.empty() == false && item.statusText.empty()) {
            news.push_back("journal: recording again");
          }
          lastStatus = item.statusText;
        });
    JournalStatus status;
    // Puts back missed calls of the last stored.restoreMissedDays days, with the host's local date
    // and time converted to UTC; a failure is reported but the run goes on.
    recording->RestoreMissed(settings.address, stored.restoreMissedDays,
                             JournalUtcFromLocalDateTime(host.DateTime()), status);
    if (!status.IsOk()) err << kProgram << ": journal: " << status.message << "\n";
  }

  // Keeps the missed list bounded (the newest 10,000, per the usage text) while subscribed.
  MissedCallLimit missedLimit(missed);
  session.Subscribe(missedLimit);
  std::unique_ptr<JsonlRenderer> jsonl;
  std::unique_ptr<TableRenderer> tableView;
  MonitorLoop loop(session, host, env.stopFd);
  loop.SetOutput(channel.get());
  // --quiet subscribes no renderer; the hook only prints the journal's messages.
  if (options.quiet) {
    loop.SetIdleHook([&](uint32_t) -> std::optional<uint32_t> {
      printNews();
      return std::nullopt;
    });
  } else if (table) {
    tableView = std::make_unique<TableRenderer>(out, session, settings.address, env.terminalSize);
    session.Subscribe(*tableView);
    loop.SetIdleHook([&](uint32_t now) -> std::optional<uint32_t> {
      // A failed output stream ends the live run.
      if (!out) loop.Stop();
      printNews();
      return tableView->Idle(now);
    });
    // The first drawing appears before the login is sent.
    tableView->Draw();
  } else {
    jsonl = std::make_unique<JsonlRenderer>(out, wallClock, options.reportTicks);
    jsonl->SetContactLookup(contactOf);
    jsonl->WatchCounters(session);
    // After a stretch of dropped lines the channel asks the renderer for the output_dropped line
    // to send.
    if (channel) {
      channel->SetDropNotice([&jsonl](uint64_t lines) { return jsonl->OutputDroppedLine(lines); });
    }
    // Subscribed before Start so the login events and first call list reach the JSON lines.
    session.Subscribe(*jsonl);
    // The socket is open by now, so the local port it was bound to can be reported.
    jsonl->WriteStarted(settings.address, settings.ports.tftp, settings.ports.event,
                        session.Link()->LocalPort());
    loop.SetIdleHook([&](uint32_t) -> std::optional<uint32_t> {
      if (!jsonl->Ok()) loop.Stop();
      printNews();
      return std::nullopt;
    });
  }

  // Unlike --once, a failed first login does not end the live run.
  if (!session.Start(settings.address, settings.password.c_str())) {
    err << NoAnswerText(settings) << "; trying again while running\n";
  }
  std::string loopError;
  // runFor lets tests end the loop after a set time instead of by signal.
  const bool ran = loop.Run(env.runFor, &loopError);
  // The table keeps its last drawing on the screen; the JSON reader hears
  // the logout and the calls it cleared.
  if (tableView) session.Unsubscribe(*tableView);
  if (session.IsLoggedIn()) session.Logout();
  if (jsonl) {
    jsonl->WriteStopped();
    session.Unsubscribe(*jsonl);
  }
  // Unsubscribed after the logout, so the cleared rows still went through the limit.
  session.Unsubscribe(missedLimit);
  // Called once no more session events can reach the table.
  if (tableView) tableView->Finish();
  // The stop descriptor is not passed because the signal that ended the loop may have left it
  // readable; the wait is capped at kFinalDrainMs instead.
  const bool written = FinishOutput(channel.get(), host, kFinalDrainMs, -1, err);
  // What ended is written now; calls still running are not ended.
  recording.reset();
  // After the recording is destroyed, so messages it queued while finishing are printed too.
  printNews();
  // A loop failure is reported after teardown and gives exit code 1 even when all the output was
  // written.
  if (!ran) {
    err << kProgram << ": " << loopError << "\n";
    return kExitFailure;
  }
  return written && out ? kExitOk : kExitFailure;
}

// Both counters are taken first so only a call list that arrives during this wait counts.
bool AwaitCallList(Session& session, MonitorHost& host, uint32_t limit) {
  const size_t listsBefore = session.CallListsReceived();
  const uint64_t tooLongBefore = session.TooLongCallLists();
  const uint32_t start = host.TickCount();
  auto done = [&] { return session.CallListsReceived() > listsBefore && session.Synchronised(); };
  while (!done()) {
    if (session.TooLongCallLists() > tooLongBefore) return false;
    // Unsigned subtraction copes with a tick counter that wraps: start 0xFFFFFF00 and now 0x100
    // give 0x200 ms passed.
    const uint32_t passed = host.TickCount() - start;
    if (passed >= limit) return false;
    pollfd fd{session.SocketHandle(), POLLIN, 0};
    // A closed socket can never deliver the list.
    if (fd.fd < 0) return false;
    const uint32_t tick = host.MillisecondsToTick();
    // Waits at most one tick or the time left, whichever is shorter, so ProcessMessages runs at
    // least once per tick even when no datagram arrives.
    host.WaitReadable(&fd, 1, tick < limit - passed ? tick : limit - passed);
    host.ProcessMessages();
  }
  return true;
}

}  // namespace linnet::monitor
