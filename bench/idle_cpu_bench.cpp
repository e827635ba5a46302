// Idle cost of the window: `linnet` (offscreen) logged in to linnet-pbxsim on
// 127.0.0.1 with no calls at all, so only keepalives and the system's signs of
// life pass; the CPU time it uses over a minute, as a share of one core.
#include <cstdio>
#include <thread>

#include "bench_options.h"
#include "bench_process.h"
#include "bench_programs.h"

namespace linnet::bench {
namespace {

int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  const double seconds = NumberOption(argc, argv, "seconds", quick ? 3 : 60);
  const std::string linnet = TextOption(argc, argv, "linnet", "");
  const std::string pbxsim = TextOption(argc, argv, "pbxsim", "");
  if (linnet.empty() || pbxsim.empty()) {
    std::fprintf(stderr, "usage: bench_idle_cpu --linnet=PATH --pbxsim=PATH [--seconds=N]\n");
    return 2;
  }

  TempFolder folder;
  const std::string registry = (folder.Path() / "registry").string();
  StoreSystemSettings(registry, "127.0.0.1", "lanterns");
  SimulatorProcess sim;
  std::string error;
  if (!StartSimulator(pbxsim, "idle", sim, &error)) {
    std::fprintf(stderr, "bench_idle_cpu: %s\n", error.c_str());
    return 1;
  }
  ChildProcess window;
  if (!window.Start(linnet, {"127.0.0.1", "lanterns"}, LinnetEnvironment(sim, registry), &error)) {
    std::fprintf(stderr, "bench_idle_cpu: %s\n", error.c_str());
    return 1;
  }
  if (!sim.process.WaitFor("call list delivered", std::chrono::seconds(30))) {
    std::fprintf(stderr, "bench_idle_cpu: the window did not subscribe\n%s%s\n",
                 window.Err().c_str(), sim.process.Out().c_str());
    return 1;
  }
  // Let the start-up settle: the sync line, the first paints.
  std::this_thread::sleep_for(std::chrono::seconds(1));

  const double cpu0 = ProcessCpuSeconds(window.Pid());
  const double run0 = ProcessRunSeconds(window.Pid());
  const double t0 = MonotonicMs();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu1 = ProcessCpuSeconds(window.Pid());
  const double run1 = ProcessRunSeconds(window.Pid());
  const double wall = (MonotonicMs() - t0) / 1000.0;
  sim.process.Drain();
  const bool stillIn = sim.process.Out().find("logout from") == std::string::npos;
  window.Stop();
  sim.process.Stop();

  const double share = (run1 - run0) / wall * 100.0;
  std::printf("idle window (offscreen, logged in, no calls) over %.1f s:\n", wall);
  std::printf("    CPU time (utime+stime)  %8.3f s\n", cpu1 - cpu0);
  std::printf("    CPU time (schedstat)    %8.4f s = %.4f %% of one core (goal < 0.1 %%)\n",
              run1 - run0, share);
  std::printf("    still logged in         %s\n", stillIn ? "yes" : "no");
  std::printf("summary: idle window %.4f %% of one core (%.4f s CPU in %.0f s)\n", share,
              run1 - run0, wall);
  return stillIn ? 0 : 1;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
