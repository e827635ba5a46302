/*
 * Parses and runs one command line against the PbxSimulator. Execute splits the line into words,
 * dispatches on the first word, and passes the "call" family to CallCommand and "scenario" to
 * SetScenario. Every path returns a Result built by Done or Fail, whose output, if any, ends in a
 * newline. The object keeps its own seed, speed and scenario name, so that Status can report them
 * and SetScenario can build a new scenario from the current values. "wait" does not sleep: it only
 * returns the delay in waitMs, and the caller holds off reading.
 */
#include "sim_commands.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "filler_calls.h"
#include "office_directory.h"
#include "scenario_factory.h"

namespace linnet::pbxsim {

namespace {

// Splits at blanks; double quotes group words and are dropped, so
// aname="Line 1" is one word.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      // A blank outside quotes ends the word. A run of blanks adds nothing, because any is false
      // until a character or quote arrives.
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  // If a quote is left open, everything after it up to the end of the line becomes the last word.
  if (any) words.push_back(word);
  return words;
}

// The rest of the line after the first word, blanks trimmed.
std::string RestAfterFirstWord(const std::string& line) {
  // Used by "type" and "name" so the value keeps its inner blanks and quotes as typed. For
  // example, "name  Front Desk  " yields "Front Desk", and "name" alone yields an empty value.
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  start = line.find_first_of(" \t", start);
  if (start == std::string::npos) return {};
  start = line.find_first_not_of(" \t", start);
  if (start == std::string::npos) return {};
  // The first word was non-blank, so end is never npos here. The subtraction also trims the CR or
  // LF that a line may carry.
  size_t end = line.find_last_not_of(" \t\r\n");
  return line.substr(start, end - start + 1);
}

bool ToDouble(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be consumed, so "1.5s" is refused. errno catches values strtod reports as
  // out of range.
  if (errno != 0 || *end != '\0') return false;
  *value = v;
  return true;
}

bool ToUint(const std::string& text, uint32_t* value) {
  // strtoul would accept "-1" and wrap it to a huge value, so a leading minus is refused first.
  // The 0xFFFFFFFF check matters where unsigned long is 64 bits.
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFul) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

bool ToInt(const std::string& text, int32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // long may be 64 bits, so the range is checked against int32 before narrowing.
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

bool Probability(const std::string& text, double* p) {
  // Anything outside 0..1, such as "1.5" or "-0.1", is refused.
  return ToDouble(text, p) && *p >= 0 && *p <= 1;
}

// The fields are ok, output, quit and waitMs, in declaration order.
SimCommands::Result Fail(const std::string& text) { return {false, text + "\n", false, 0}; }
SimCommands::Result Done(const std::string& text = {}) {
  // Empty text stays empty, so a silent command prints nothing, not a blank line.
  return {true, text.empty() ? std::string() : text + "\n", false, 0};
}

// Applies "field=value" to a call; false with a reason for an unknown field
// or a bad number.
bool SetField(SimCall& call, const std::string& assignment, std::optional<uint32_t>* elapsed,
              std::string* error) {
  // The split is at the first '=', so the value may itself contain '='. For example, "aname=a=b"
  // sets aName to "a=b".
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos) {
    *error = "expected field=value, got: " + assignment;
    return false;
  }
  const std::string field = assignment.substr(0, eq);
  const std::string value = assignment.substr(eq + 1);
  struct Number {
    const char* name;
    uint32_t SimCall::*member;
  };
  // Pointers to members let one loop serve every unsigned field. Field names match only in exact
  // lower case, so "State=1" is an unknown field.
  static const Number kNumbers[] = {
      {"state", &SimCall::stateB},  {"hold", &SimCall::holdCode}, {"extra", &SimCall::extraNumber},
      {"music", &SimCall::musicOn}, {"aref", &SimCall::aRef},     {"bref", &SimCall::bRef},
      {"inflag", &SimCall::inFlag}, {"statea", &SimCall::stateA},
  };
  struct Text {
    const char* name;
    std::string SimCall::*member;
  };
  static const Text kTexts[] = {
      {"aname", &SimCall::aName},
      {"bname", &SimCall::bName},
      {"btarget", &SimCall::bTarget},
      {"callednum", &SimCall::calledNumber},
      {"calledname", &SimCall::calledName},
      {"callingnum", &SimCall::callingNumber},
      {"callingname", &SimCall::callingName},
  };
  for (const Number& n : kNumbers) {
    if (field == n.name) {
      // ToUint writes only on success, so a bad number leaves the member as it was.
      if (!ToUint(value, &(call.*n.member))) {
        *error = "not a number: " + assignment;
        return false;
      }
      return true;
    }
  }
  for (const Text& t : kTexts) {
    if (field == t.name) {
      // Texts are stored unfiltered. Quotes, brackets and line breaks are removed only when the
      // line is formatted.
      call.*t.member = value;
      return true;
    }
  }
  // The kinds are signed, so they go through ToInt and accept negative values.
  if (field == "akind" || field == "bkind") {
    if (!ToInt(value, field == "akind" ? &call.aKind : &call.bKind)) {
      *error = "not a number: " + assignment;
      return false;
    }
    return true;
  }
  // "time" does not change the call. It is handed back through `elapsed` so the caller can pass it
  // to AddCall with the call.
  if (field == "time") {
    uint32_t ms = 0;
    if (!ToUint(value, &ms)) {
      *error = "not a number: " + assignment;
      return false;
    }
    *elapsed = ms;
    return true;
  }
  *error = "unknown field: " + field;
  return false;
}

const Extension* FindExtension(const std::string& text) {
  uint32_t number = 0;
  // A numeric text matches by extension number, and any text matches by exact name. The first
  // entry in kExtensions that matches is returned.
  const bool numeric = ToUint(text, &number);
  for (const Extension& ext : kExtensions) {
    if ((numeric && ext.number == number) || ext.name == text) return &ext;
  }
  return nullptr;
}

const char* SyncName(SyncState sync) {
  switch (sync) {
    case SyncState::None:
      return "logged in";
    case SyncState::Pending:
      return "call list on its way";
    case SyncState::Live:
      return "subscribed";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

}  // namespace

SimCommands::SimCommands(PbxSimulator& simulator, uint32_t seed, double speed, std::string scenario)
    : sim_(simulator), seed_(seed), speed_(speed), scenario_(std::move(scenario)) {}

SimCommands::Result SimCommands::Execute(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  // Empty lines and lines whose first word starts with '#' succeed with no output, so a script may
  // hold blank lines and comments.
  if (words.empty() || words[0][0] == '#') return Done();
  const std::string& command = words[0];
  const size_t argc = words.size() - 1;

  if (command == "help" || command == "?") return Done(Help());
  // Quitting counts as success and carries no output.
  if (command == "quit" || command == "exit") return {true, {}, true, 0};
  if (command == "call") return CallCommand(words);
  if (command == "list" || command == "calls") {
    std::string out;
    const uint32_t now = sim_.Now();
    for (const std::string& callLine : sim_.Calls().Lines(now)) out += callLine + "\n";
    out += std::to_string(sim_.Calls().Size()) + " call(s)";
    return Done(out);
  }
  if (command == "sessions") {
    std::string out;
    for (const SessionInfo& s : sim_.Sessions()) {
      out += FormatIpv4(s.address) + ":" + std::to_string(s.port) + "  " + SyncName(s.sync) +
             (s.tag.empty() ? "" : " (tag " + s.tag + ")") + ", next frame " +
             std::to_string(s.nextSequence) + "\n";
    }
    out += std::to_string(sim_.Sessions().size()) + " session(s)";
    return Done(out);
  }
  if (command == "status") return Done(Status());
  if (command == "refresh") {
    sim_.SendRefresh();
    return Done("REFRESH sent");
  }
  if (command == "silence") {
    double seconds = 0;
    if (argc != 1 || !ToDouble(words[1], &seconds) || seconds < 0) {
      return Fail("usage: silence <seconds>");
    }
    // Seconds become whole milliseconds by truncation: 1.2345 gives 1234 ms.
    sim_.Silence(static_cast<uint32_t>(seconds * 1000));
    return Done(seconds > 0 ? "silent for " + words[1] + " s" : "talking again");
  }
  if (command == "restart") {
    // Only the literal word "warm" is accepted. Any other argument, or more than one, prints the
    // usage.
    const bool warm = argc == 1 && words[1] == "warm";
    if (argc > 1 || (argc == 1 && !warm)) return Fail("usage: restart [warm]");
    sim_.Restart(warm);
    return Done(warm ? "restarted warm: numbering from 1" : "restarted: sessions dropped");
  }
  if (command == "garbage") {
    uint32_t count = 1;
    // With no argument, count stays 1.
    if (argc > 1 || (argc == 1 && !ToUint(words[1], &count))) return Fail("usage: garbage [n]");
    sim_.InjectGarbage(static_cast<int>(count));
    return Done("garbage sent");
  }
  if (command == "loss" || command == "duplicate" || command == "reorder") {
    double p = 0;
    // "loss" and "duplicate" take exactly one argument, while "reorder" takes one or two. The
    // probability must pass Probability in every case.
    if (argc < 1 || !Probability(words[1], &p) || (argc > 1 && command != "reorder") || argc > 2) {
      return Fail("usage: " + command + " <probability 0..1>" +
                  (command == "reorder" ? " [delay ms]" : ""));
    }
    FaultSettings& faults = sim_.Faults();
    if (command == "loss") faults.loss = p;
    if (command == "duplicate") faults.duplicate = p;
    if (command == "reorder") {
      faults.reorder = p;
      uint32_t delay = 0;
      if (argc == 2) {
        if (!ToUint(words[2], &delay)) return Fail("usage: reorder <probability> [delay ms]");
        faults.reorderDelayMs = delay;
      }
    }
    return Done(command + " " + words[1]);
  }
  if (command == "seed") {
    uint32_t seed = 0;
    if (argc != 1 || !ToUint(words[1], &seed)) return Fail("usage: seed <n>");
    // The seed is kept here as well, so later scenarios are built with it and Status shows it.
    seed_ = seed;
    sim_.Reseed(seed);
    return Done("seed " + words[1]);
  }
  if (command == "type" || command == "name") {
    // The raw line is used, not `words`, so the quotes and inner blanks in the value are kept
    // exactly as typed.
    const std::string value = RestAfterFirstWord(line);
    SystemIdentity identity = sim_.Identity();
    (command == "type" ? identity.type : identity.name) = value;
    sim_.SetIdentity(identity);
    return Done(command + " \"" + value + "\"");
  }
  if (command == "password") {
    if (argc != 1) return Fail("usage: password <text>");
    sim_.SetPassword(words[1]);
    return Done("password changed");
  }
  if (command == "scenario") {
    if (argc != 1) return Fail("usage: scenario office-day|idle|static");
    return SetScenario(words[1]);
  }
  if (command == "speed") {
    double speed = 0;
    if (argc != 1 || !ToDouble(words[1], &speed) || speed < 0) return Fail("usage: speed <x>");
    speed_ = speed;
    // The speed is stored even when no scenario is running, and SetScenario applies it to the next
    // scenario it builds.
    if (sim_.GetScenario()) sim_.GetScenario()->SetSpeed(speed);
    return Done("speed " + words[1]);
  }
  if (command == "heartbeat") {
    double seconds = 0;
    if (argc != 1 || !ToDouble(words[1], &seconds) || seconds < 0) {
      return Fail("usage: heartbeat <seconds>");
    }
    sim_.SetHeartbeat(static_cast<uint32_t>(seconds * 1000));
    return Done("heartbeat " + words[1] + " s");
  }
  if (command == "wait") {
    double seconds = 0;
    if (argc != 1 || !ToDouble(words[1], &seconds) || seconds < 0) {
      return Fail("usage: wait <seconds>");
    }
    // No output: the caller pauses for waitMs, for example 2500 ms for "wait 2.5".
    return {true, {}, false, static_cast<uint32_t>(seconds * 1000)};
  }
  return Fail("unknown command: " + command + " (try help)");
}

SimCommands::Result SimCommands::CallCommand(const std::vector<std::string>& words) {
  if (words.size() < 2) return Fail("usage: call add|set|delete|clear|in|out|answer|fill ...");
  const std::string& verb = words[1];
  if (verb == "clear") {
    sim_.Calls().Clear();
    return Done("all calls deleted");
  }
  // Every verb other than "clear" needs at least a third word.
  if (words.size() < 3) return Fail("usage: call " + verb + " <key> ...");

  if (verb == "in" || verb == "out") {
    uint32_t id = 0;
    // The extension is looked up only when a number follows it. So "call in 5 201" fails with the
    // usage text, not with "unknown extension".
    const Extension* ext = words.size() >= 5 ? FindExtension(words[3]) : nullptr;
    if (!ToUint(words[2], &id) || ext == nullptr) {
      return Fail("usage: call " + verb + " <id> <extension 201..208 or name> <number> [name]");
    }
    const std::string number = words[4];
    std::string name;
    // Any words after the number are joined with single blanks into the name.
    for (size_t i = 5; i < words.size(); ++i) name += (i > 5 ? " " : "") + words[i];
    SimCall call;
    if (verb == "in") {
      // The flag 1 makes this call reported from its B end. Both ends ring with state 1. The line
      // name cycles through kLines by id modulo the list size.
      call.key = {id, 2, 1};
      call.stateB = 1;
      call.stateA = 1;
      call.aName = kLines[id % kLines.size()];
      call.aKind = kKindLine;
      call.bName = ext->name;
      call.bKind = kKindExtension;
      call.bRef = ext->number;
      call.calledNumber = kMainNumber;
      call.callingNumber = number;
      call.callingName = name;
      call.inFlag = 1;
    } else {
      // An outgoing call is keyed with flag 0. Only the A end is set, to 7, which Help lists as
      // Dial; the B end keeps 0.
      call.key = {id, 1, 0};
      call.stateA = 7;
      call.aName = ext->name;
      call.aKind = kKindExtension;
      call.aRef = ext->number;
      call.bName = kLines[id % kLines.size()];
      call.bKind = kKindLine;
      call.calledNumber = number;
      call.calledName = name;
      call.callingNumber = std::to_string(ext->number);
      call.callingName = ext->name;
    }
    // A new call from "in" or "out" is always added with elapsed time 0.
    sim_.AddCall(call, 0);
    return Done("call " + FormatKey(call.key) + " added");
  }

  if (verb == "fill") {
    uint32_t count = 0;
    uint32_t lineBytes = kFillerLineBytes;
    // Zero calls and a fourth argument that is not a number are both refused. Without that
    // argument, each line is kFillerLineBytes long.
    if (words.size() > 4 || !ToUint(words[2], &count) || count == 0 ||
        (words.size() == 4 && !ToUint(words[3], &lineBytes))) {
      return Fail("usage: call fill <count> [line bytes]");
    }
    const uint32_t first = sim_.FillCalls(count, lineBytes);
    // If FillCalls returns 100 for a count of 3, the reply reads "3 call(s) added, 100.1 to
    // 102.1".
    return Done(std::to_string(count) + " call(s) added, " + FormatKey({first, 1, 0}) + " to " +
                FormatKey({first + count - 1, 1, 0}));
  }

  const auto key = ParseKeyText(words[2]);
  if (!key) return Fail("not a call key (like 17.3 or 17.3.1): " + words[2]);
  // The lookup happens once, before the verb is handled. "answer", "add" and "set" decide on this
  // pointer.
  const SimCall* existing = sim_.Calls().Find(*key);

  if (verb == "delete") {
    if (!sim_.DeleteCall(*key)) return Fail("no call " + words[2]);
    return Done("call " + words[2] + " deleted");
  }
  if (verb == "answer") {
    if (existing == nullptr) return Fail("no call " + words[2]);
    // A copy is changed and handed back to AddCall, so the stored call is replaced as a whole and
    // keeps its other fields.
    SimCall call = *existing;
    call.stateA = 2;
    call.stateB = 2;
    sim_.AddCall(call);
    return Done("call " + words[2] + " answered");
  }
  if (verb == "add" || verb == "set") {
    if (verb == "add" && existing != nullptr) return Fail("call " + words[2] + " exists; use set");
    if (verb == "set" && existing == nullptr) return Fail("no call " + words[2]);
    // "set" starts from the stored call, while "add" starts from an all-default SimCall. The
    // parsed key is written in either way.
    SimCall call = existing ? *existing : SimCall{};
    call.key = *key;
    std::optional<uint32_t> elapsed;
    for (size_t i = 3; i < words.size(); ++i) {
      std::string error;
      // The first bad assignment returns at once, and nothing is stored.
      if (!SetField(call, words[i], &elapsed, &error)) return Fail(error);
    }
    // When no time= is given, `elapsed` stays empty.
    sim_.AddCall(call, elapsed);
    return Done("call " + words[2] + (verb == "add" ? " added" : " changed"));
  }
  return Fail("unknown call command: " + verb);
}

SimCommands::Result SimCommands::SetScenario(const std::string& name) {
  // The scenario is built from the current seed_ and speed_. The name is recorded only after it is
  // accepted, so an unknown name leaves Status reporting the old scenario.
  auto scenario = MakeScenario(name, seed_, speed_);
  if (!scenario) return Fail("unknown scenario: " + name + " (office-day, idle, static)");
  scenario_ = name;
  sim_.SetScenario(std::move(scenario));
  return Done("scenario " + name);
}

std::string SimCommands::Status() const {
  // Only reads simulator state and counters, and changes nothing.
  const SimulatorStats& s = sim_.Stats();
  const WireStats& w = sim_.GetWireStats();
  const FaultSettings& f = sim_.Faults();
  std::ostringstream out;
  out << "system \"" << sim_.Identity().name << "\" (" << sim_.Identity().type << ") on "
      << FormatIpv4(sim_.Address()) << ", tftp port " << sim_.TftpPort() << ", event port "
      << sim_.EventPort() << "\n"
      << "scenario " << scenario_ << " at speed " << speed_ << ", " << sim_.Calls().Size()
      << " call(s), " << sim_.Sessions().size() << " session(s)"
      << (sim_.Silent() ? ", SILENT" : "") << "\n"
      << "faults: loss " << f.loss << ", duplicate " << f.duplicate << ", reorder " << f.reorder
      << " (" << f.reorderDelayMs << " ms), seed " << seed_ << "\n"
      << "logins " << s.loginsAccepted << " (refused " << s.loginsRefused << "), keepalives "
      << s.keepAlives << ", logouts " << s.logouts << ", frames " << s.framesSent << "\n"
      << "who_is " << s.whoIsRequests << ", call_list " << s.callListRequests << " (refused "
      << s.requestsRefused << "), transfers done " << s.transfersCompleted << ", abandoned "
      << s.transfersAbandoned << ", retransmissions " << s.retransmissions << "\n"
      << "wire: sent " << w.sent << ", lost out " << w.lostOutgoing << ", lost in "
      << w.lostIncoming << ", duplicated " << w.duplicated << ", reordered " << w.reordered;
  return out.str();
}

std::string SimCommands::Help() {
  // Returned unchanged for "help" and "?".
  return R"(Commands (one per line):
  call add <key> [field=value ...]   add a call; key like 17.3 or 17.3.1 (third number
                                     non-zero: reported from the B end, may become missed)
  call set <key> field=value ...     change fields of a call
      fields: state (B end state), statea (A end state), hold, music, extra,
              aname, akind, aref, bname, btarget, bkind, bref, callednum,
              calledname, callingnum, callingname, inflag, time (elapsed ms);
              quote texts with blanks: aname="Line 1"
      states: 0 Idle 1 Ring 2 Conn 3 Disc 4/5 Susp 6 Resu 7/8/9/13 Dial 10 Queu
              11 Park 12 Held
  call in <id> <ext> <number> [name] an outside call ringing on extension 201..208
  call out <id> <ext> <number> [name] an extension dialling out
  call answer <key>                  both ends connected
  call delete <key>                  the call ends ("CALL: <key> Deleted")
  call clear                         every call ends
  call fill <count> [line bytes]     add connected calls after the existing ones, each
                                     in a call-list line of that length (default 264:
                                     8000 calls make a 2 MiB list)
  list                               the current CALL lines
  sessions                           the logged-in clients
  status                             identity, faults and counters
  refresh                            send "REFRESH:" to subscribed clients
  silence <seconds>                  neither answer nor send for a while (0 ends it)
  restart [warm]                     drop every session (warm: keep them, number
                                     frames from 1 again)
  garbage [n]                        send n unreadable datagrams to each client
  loss <p> | duplicate <p> | reorder <p> [delay ms]   wire faults, p from 0 to 1
  seed <n>                           reseed the fault random source
  type <model>  |  name <text>       what the system answers to who_is
  password <text>                    the system password
  scenario office-day|idle|static    replace the traffic (current calls end)
  speed <x>                          scenario time compression
  heartbeat <seconds>                status frame after this much quiet (0: none)
  wait <seconds>                     pause before reading the next command
  quit
)";
}

}  // namespace linnet::pbxsim
