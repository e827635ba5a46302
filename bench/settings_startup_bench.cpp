// Start-up and exit with a large settings file: the settings key holds 10,000
// values besides the program's own (a user's or another tool's), and the
// programs must still start and close at once. Measured with such a hive and,
// as the reference, with the program's values alone:
//   - in-process: SettingsStore loading and saving the settings;
//   - linnet-monitor: process start to its "monitor_started" line;
//   - linnet (offscreen): process start to the first painted window and to
//     the first call shown, and the close (log out, save) to the process end.
// Everything runs against linnet-pbxsim on 127.0.0.1.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_options.h"
#include "bench_process.h"
#include "bench_programs.h"
#include "platform/registry/registry.h"
#include "shell/app_settings.h"
#include "shell/settings_store.h"

namespace linnet::bench {
namespace {

// Upper bound for each wait on a child process.
constexpr auto kWaitLimit = std::chrono::seconds(900);

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes, without line-end translation.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A settings folder pointing at 127.0.0.1 whose settings key also holds
// `extra` values of its own.
bool MakeSettings(const std::filesystem::path& folder, int extra, std::string* error) {
  // The system settings are stored first, then loaded through SettingsStore only to learn the key
  // path and the hive file that hold them.
  StoreSystemSettings(folder, "127.0.0.1", "lanterns");
  Registry registry(folder);
  SettingsStore store(registry, {}, nullptr);
  AppSettings settings;
  store.loadSettings(settings);
  const std::filesystem::path file = registry.HiveFile(RegistryHive::LocalMachine);
  std::string text = ReadText(file);
  // The header must match exactly, including the "\n" line end; if it is absent, nothing is
  // written and false is returned with the reason.
  const std::string header = "[HKEY_LOCAL_MACHINE\\" + store.settingsKeyPath() + "]\n";
  const size_t at = text.find(header);
  if (at == std::string::npos) {
    if (error) *error = "the settings key is not in " + file.string();
    return false;
  }
  std::string values;
  char line[64];
  // With extra = 0 nothing is added and the file is rewritten unchanged, which is the reference
  // hive. Each line looks like "Extra00042"="value number 42", well within 64 bytes.
  for (int i = 0; i < extra; ++i) {
    std::snprintf(line, sizeof line, "\"Extra%05d\"=\"value number %d\"\n", i, i);
    values += line;
  }
  // Inserted directly after the header, so the values sit inside the settings key, ahead of the
  // program's own.
  text.insert(at + header.size(), values);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // Sorts a copy and takes the upper middle for an even count; an empty list gives -1, the same
  // "not measured" mark Figures uses.
  return values.empty() ? -1 : values[values.size() / 2];
}

// A field left at -1 was not measured, as the window fields are when no window is run.
struct Figures {
  double load = -1;       // in-process, ms
  double save = -1;       // in-process, ms
  double monitor = -1;    // start to "monitor_started", ms
  double painted = -1;    // start to the first paint, ms
  double firstCall = -1;  // start to the first call shown, ms
  double close = -1;      // close to the process end, ms
};

void MeasureInProcess(const std::filesystem::path& folder, Figures& figures) {
  Registry registry(folder);
  SettingsStore store(registry, {}, nullptr);
  AppSettings settings;
  // Load is timed first, then saving the same settings it produced.
  double start = MonotonicMs();
  store.loadSettings(settings);
  figures.load = MonotonicMs() - start;
  start = MonotonicMs();
  store.saveSettings(settings);
  figures.save = MonotonicMs() - start;
}

bool MeasureMonitor(const std::string& monitor, const std::vector<std::string>& env,
                    Figures& figures, std::string* error) {
  ChildProcess child;
  // Taken before the launch, so the figure includes starting the process.
  const double start = MonotonicMs();
  if (!child.Start(monitor, {"--format=jsonl"}, env, error)) return false;
  const bool started = child.WaitFor("\"monitor_started\"", kWaitLimit);
  // Recorded even when the line never arrives, and the child is stopped in either case.
  figures.monitor = MonotonicMs() - start;
  child.Stop();
  if (!started && error) *error = "linnet-monitor did not start: " + child.Err();
  return started;
}

// Parses the number after the first "what " in the output, e.g. "painted 812.4" gives 812.4, and
// -1 if the key is missing. The values are compared with MonotonicMs readings here, so they must
// come from the same clock.
double Reported(const std::string& output, const char* what) {
  const std::string key = std::string(what) + " ";
  const size_t at = output.find(key);
  if (at == std::string::npos) return -1;
  return std::strtod(output.c_str() + at + key.size(), nullptr);
}

bool MeasureWindow(const std::string& linnet, const std::vector<std::string>& env, Figures& figures,
                   std::string* error) {
  ChildProcess child;
  const double start = MonotonicMs();
  // No arguments: the stored address is used and the settings are saved at exit.
  if (!child.Start(linnet, {}, env, error)) return false;
  // The process ends on its own: the wait is first for its closing report, then for it to exit.
  if (!child.WaitFor("closing ", kWaitLimit)) {
    if (error) *error = "linnet did not show a call: " + child.Err();
    return false;
  }
  child.Wait(kWaitLimit);
  const double end = MonotonicMs();
  figures.painted = Reported(child.Err(), "painted") - start;
  figures.firstCall = Reported(child.Err(), "first-call") - start;
  // From the moment the child reports closing to the moment Wait returns.
  figures.close = end - Reported(child.Err(), "closing");
  return true;
}

int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  const int extra = static_cast<int>(NumberOption(argc, argv, "values", quick ? 300 : 10000));
  const int runs = static_cast<int>(NumberOption(argc, argv, "runs", quick ? 1 : 3));
  const std::string monitor = TextOption(argc, argv, "monitor", "");
  const std::string linnet = TextOption(argc, argv, "linnet", "");
  const std::string pbxsim = TextOption(argc, argv, "pbxsim", "");
  const std::string plugins = TextOption(argc, argv, "plugins", "");
  if (monitor.empty() || pbxsim.empty()) {
    std::fprintf(stderr,
                 "usage: bench_settings_startup --monitor=PATH --pbxsim=PATH "
                 "[--linnet=PATH --plugins=DIR] [--values=N] [--runs=N]\n");
    return 2;
  }
  // The window is measured only when both paths are given and the linnet file is executable;
  // otherwise only in-process and monitor figures are taken.
  const bool window = !linnet.empty() && !plugins.empty() && ::access(linnet.c_str(), X_OK) == 0;

  SimulatorProcess sim;
  std::string error;
  // One simulator serves every run for both hives and is stopped once all runs finish.
  if (!StartSimulator(pbxsim, "static", sim, &error)) {
    std::fprintf(stderr, "bench_settings_startup: %s\n", error.c_str());
    return 1;
  }

  TempFolder folder;
  // Index 0 is the reference with only the program's values, index 1 the hive with `extra` added;
  // each gets its own registry folder.
  const int sizes[2] = {0, extra};
  std::vector<Figures> all[2];
  for (int which = 0; which < 2; ++which) {
    const std::filesystem::path registry = folder.Path() / ("registry-" + std::to_string(which));
    if (!MakeSettings(registry, sizes[which], &error)) {
      std::fprintf(stderr, "bench_settings_startup: %s\n", error.c_str());
      return 1;
    }
    std::vector<std::string> env = LinnetEnvironment(sim, registry.string());
    // The window runs use the same environment plus the probe plugin settings, which the monitor
    // runs do not get.
    std::vector<std::string> windowEnv = env;
    windowEnv.insert(windowEnv.end(),
                     {"QT_PLUGIN_PATH=" + plugins, "QT_QPA_GENERIC_PLUGINS=linnetbenchprobe",
                      "LINNET_BENCH_PROBE_CLOSE=first-call"});
    for (int run = 0; run < runs; ++run) {
      Figures figures;
      // Each run measures in-process first, then the monitor and the window, all on the same
      // folder; any failure ends the benchmark with status 1.
      MeasureInProcess(registry, figures);
      if (!MeasureMonitor(monitor, env, figures, &error) ||
          (window && !MeasureWindow(linnet, windowEnv, figures, &error))) {
        std::fprintf(stderr, "bench_settings_startup: %s\n", error.c_str());
        return 1;
      }
      all[which].push_back(figures);
    }
  }
  sim.process.Stop();

  // Takes the median of one Figures field across runs, selected by pointer to member.
  auto median = [](const std::vector<Figures>& list, double Figures::*field) {
    std::vector<double> values;
    for (const Figures& f : list) values.push_back(f.*field);
    return Median(values);
  };
  struct Row {
    const char* name;
    double Figures::*field;
  };
  const Row rows[] = {
      {"settings loaded (in-process)", &Figures::load},
      {"settings saved (in-process)", &Figures::save},
      {"linnet-monitor started", &Figures::monitor},
      {"linnet painted", &Figures::painted},
      {"linnet first call shown", &Figures::firstCall},
      {"linnet closed (log out, save)", &Figures::close},
  };
  std::printf("settings with %d extra values against the program's values alone (median of %d):\n",
              extra, runs);
  std::printf("    %-32s %12s %12s\n", "", "alone", "with extra");
  for (const Row& row : rows) {
    // Without a window run only the load, save and monitor rows are printed; the other fields
    // would still be -1.
    if (!window && row.field != &Figures::load && row.field != &Figures::save &&
        row.field != &Figures::monitor) {
      continue;
    }
    std::printf("    %-32s %9.2f ms %9.2f ms\n", row.name, median(all[0], row.field),
                median(all[1], row.field));
  }
  // The summary gives the hive with extra values first and the reference in parentheses.
  std::printf(
      "summary: settings with %d extra values: monitor started in %.1f ms (%.1f ms without)", extra,
      median(all[1], &Figures::monitor), median(all[0], &Figures::monitor));
  if (window) {
    std::printf(", window painted in %.1f ms (%.1f ms), closed in %.1f ms (%.1f ms)",
                median(all[1], &Figures::painted), median(all[0], &Figures::painted),
                median(all[1], &Figures::close), median(all[0], &Figures::close));
  }
  std::printf("\n");
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
