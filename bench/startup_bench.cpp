// Start-up: from starting the process to the first painted window, and to
// the first call shown, for `linnet` (offscreen, pointed at linnet-pbxsim with
// its steady set of calls) against a bare Qt window with an empty list. The
// times come from a probe plugin loaded into both programs alike.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_options.h"
#include "bench_process.h"
#include "bench_programs.h"

namespace linnet::bench {
namespace {

// Both times are milliseconds since the moment noted just before the child was started; a
// milestone that is not measured stays -1, as firstCall does for the bare window.
struct Startup {
  double painted = -1;
  double firstCall = -1;
};

// Looks for the first "<what> " in everything the child wrote to stderr and reads the probe's
// clock reading after it; returns -1 when the text never appeared.
double Reported(const ChildProcess& child, const char* what) {
  const std::string key = std::string(what) + " ";
  const size_t at = child.Err().find(key);
  if (at == std::string::npos) return -1;
  return std::strtod(child.Err().c_str() + at + key.size(), nullptr);
}

// Waits up to 30 s for the milestone asked for, then stops the child; the time noted before Start
// is subtracted from the probe's readings.
bool Measure(const std::string& program, const std::vector<std::string>& arguments,
             std::vector<std::string> env, bool waitForCall, Startup& result, std::string* error) {
  ChildProcess child;
  const double start = MonotonicMs();
  if (!child.Start(program, arguments, env, error)) return false;
  const bool seen =
      child.WaitFor(waitForCall ? "first-call " : "painted ", std::chrono::seconds(30));
  // A run that waits for the first call also needs the painted reading, so that line gets up to
  // one more second to arrive before the child is stopped.
  child.WaitFor("painted ", std::chrono::seconds(1));
  child.Stop(std::chrono::milliseconds(1000));
  if (!seen) {
    if (error) *error = program + " reported no start-up: " + child.Err();
    return false;
  }
  // Example: start noted at 5000.0 and "painted 5123.4" on stderr give 123.4 ms.
  result.painted = Reported(child, "painted") - start;
  if (waitForCall) result.firstCall = Reported(child, "first-call") - start;
  return true;
}

int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  // Seven runs by default, one with --quick; --runs overrides both.
  const int runs = static_cast<int>(NumberOption(argc, argv, "runs", quick ? 1 : 7));
  const std::string linnet = TextOption(argc, argv, "linnet", "");
  const std::string pbxsim = TextOption(argc, argv, "pbxsim", "");
  const std::string reference = TextOption(argc, argv, "reference", "");
  const std::string plugins = TextOption(argc, argv, "plugins", "");
  if (linnet.empty() || pbxsim.empty() || reference.empty() || plugins.empty()) {
    std::fprintf(stderr,
                 "usage: bench_startup --linnet=PATH --pbxsim=PATH --reference=PATH "
                 "--plugins=DIR [--runs=N]\n");
    return 2;
  }

  TempFolder folder;
  const std::string registry = (folder.Path() / "registry").string();
  // Linnet gets its system address and key from this registry, and the same two values on its
  // command line below.
  StoreSystemSettings(registry, "127.0.0.1", "lanterns");
  SimulatorProcess sim;
  std::string error;
  if (!StartSimulator(pbxsim, "static", sim, &error)) {
    std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
    return 1;
  }
  // The bare window gets exactly these three variables; linnet gets its own environment with the
  // same three appended, so both load the probe alike.
  const std::vector<std::string> probe{"QT_QPA_PLATFORM=offscreen", "QT_PLUGIN_PATH=" + plugins,
                                       "QT_QPA_GENERIC_PLUGINS=linnetbenchprobe"};
  std::vector<std::string> linnetEnv = LinnetEnvironment(sim, registry);
  linnetEnv.insert(linnetEnv.end(), probe.begin(), probe.end());

  std::vector<double> referencePainted, linnetPainted, linnetFirstCall;
  // One unmeasured start of each warms the page cache.
  for (int run = -1; run < runs; ++run) {
    Startup ref, win;
    if (!Measure(reference, {}, probe, false, ref, &error) ||
        !Measure(linnet, {"127.0.0.1", "lanterns"}, linnetEnv, true, win, &error)) {
      std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
      return 1;
    }
    if (run < 0) continue;
    referencePainted.push_back(ref.painted);
    linnetPainted.push_back(win.painted);
    linnetFirstCall.push_back(win.firstCall);
  }
  sim.process.Stop();

  // The median is taken over the recorded runs only; with --quick it is the single value.
  const double ref = Median(referencePainted);
  const double painted = Median(linnetPainted);
  const double firstCall = Median(linnetFirstCall);
  std::printf("start-up (offscreen, median of %d):\n", runs);
  std::printf("    bare Qt window, painted     %8.1f ms\n", ref);
  // Example: painted 180.0 ms against a bare 120.0 ms prints ratio 1.50, just at the goal.
  std::printf("    linnet, painted             %8.1f ms   ratio %.2f (goal <= 1.5)\n", painted,
              painted / ref);
  std::printf("    linnet, first call shown    %8.1f ms   ratio %.2f to the bare window\n",
              firstCall, firstCall / ref);
  std::printf(
      "summary: start-up painted %.1f ms vs %.1f ms bare (ratio %.2f), first call %.1f ms "
      "(ratio %.2f)\n",
      painted, ref, painted / ref, firstCall, firstCall / ref);
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
