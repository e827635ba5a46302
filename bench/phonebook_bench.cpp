// The phonebook with 100,000 contacts: the time to read a 100,000-card vCard
// file and build the index from it, lookups per second for the numbers the
// telephone system shows (each form apart, and numbers it does not know), and
// the memory the index costs. The vCard file is generated into a temporary
// folder (--keep leaves it there), in the mix of vCard versions and ways of
// writing numbers that real address books have.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_options.h"
#include "bench_process.h"
#include "phonebook/contact_file.h"
#include "phonebook/phonebook_index.h"

namespace linnet::bench {
namespace {

using phonebook::ContactFileResult;
using phonebook::ContactSource;
using phonebook::NumberNormaliser;
using phonebook::PhonebookIndex;

using Clock = std::chrono::steady_clock;

// Wall time on the monotonic clock in seconds, so changes to the system clock during a run do not
// distort the figure.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of this thread: what a build costs, whoever else wants the CPUs.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  // Seconds plus nanoseconds as one double; for example 1 s and 250,000,000 ns give 1.25, and the
  // difference of two readings is the CPU this thread spent between them.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The name pools hold letters outside ASCII and an apostrophe, so the parser meets multi-byte
// UTF-8 names, and in 2.1 cards also their quoted-printable escapes.
constexpr const char* kGiven[] = {"Anna",  "Carl",   "Dora",  "Erik", "Frida", "Gustav", "Hanna",
                                  "Ivar",  "Jürgen", "Karin", "Lars", "Maja",  "Nils",   "Åsa",
                                  "Oskar", "Petra",  "Ruth",  "Sven", "Tove",  "Zoë"};
constexpr const char* kFamily[] = {"Berg", "Holm",    "Lind",    "Ek",     "Ström",  "Nyström",
                                   "Dahl", "Sjöberg", "Wiklund", "Moreau", "Müller", "O'Neill",
                                   "Roe",  "Kahl",    "Quist",   "Yates"};
// Twelve entries, matching the `% 12` arithmetic MakeVCards uses to build firm names.
constexpr const char* kFirmParts[] = {"Harbour", "Quay",  "North",  "Marine", "Dock", "Anchor",
                                      "Tide",    "Cable", "Signal", "Beacon", "Keel", "Rope"};

// The national significant number of contact i's n-th number (unique).
std::string Significant(int contact, int n) {
  char digits[16];
  // Each contact owns the values contact*3 to contact*3+2, so no two numbers repeat; contact 5
  // gives "2000000015" for n = 0 and "7700000016" for n = 1. The ten characters and the terminator
  // fit in 16 bytes while contact*3+n stays below 100,000,000.
  std::snprintf(digits, sizeof digits, n == 1 ? "77%08d" : "20%08d", contact * 3 + n);
  return digits;
}

// One way of writing a UK number, as address books hold them.
std::string Written(const std::string& significant, int style) {
  // Two leading digits as the area and eight as the rest: "2000000015" splits into "20" and
  // "00000015".
  const std::string area = significant.substr(0, 2);
  const std::string rest = significant.substr(2);
  // Styles 0–3 (40 %) are spaced international, 4–6 (30 %) national with the leading 0, 7 dialled
  // with 0044, 8 bracketed with a hyphen, and 9 one of two forms below.
  switch (style % 10) {
    case 0:
    case 1:
    case 2:
    case 3:
      return "+44 " + area + " " + rest.substr(0, 4) + " " + rest.substr(4);
    case 4:
    case 5:
    case 6:
      return "0" + area + " " + rest.substr(0, 4) + " " + rest.substr(4);
    case 7:
      return "0044 " + area + " " + rest;
    case 8:
      // For example "(020) 0000-0015".
      return "(0" + area + ") " + rest.substr(0, 4) + "-" + rest.substr(4);
    default:
      // Only a style of exactly 9 of the 0–99 drawn gives "+44 (0)20 00000015"; 19, 29 … 99 give
      // the run-together "+442000000015".
      return style % 100 == 9 ? "+44 (0)" + area + " " + rest : "+44" + significant;
  }
}

// A vCard file of `count` cards: 80 % version 3.0, 10 % 2.1 with
// quoted-printable names, 10 % 4.0 with tel: URIs; one to three numbers each.
std::string MakeVCards(int count, std::mt19937& random) {
  std::string text;
  // About 190 bytes per card, so the text is not copied repeatedly as it grows.
  text.reserve(static_cast<size_t>(count) * 190);
  for (int i = 0; i < count; ++i) {
    // Every card draws from the shared generator in a fixed order; adding or removing a draw
    // changes this fixture and also the queries MakeQueries draws afterwards.
    const std::string given = kGiven[random() % std::size(kGiven)];
    const std::string family = kFamily[random() % std::size(kFamily)];
    const std::string firm = std::string(kFirmParts[i % 12]) + " " + kFirmParts[(i / 12) % 12] +
                             " " + std::to_string(i % 997);
    // One card in ten is 2.1 (i % 10 == 0), one in ten 4.0 (i % 10 == 1), the other eight 3.0.
    const int version = i % 10 == 0 ? 21 : i % 10 == 1 ? 40 : 30;
    const int numbers = 1 + static_cast<int>(random() % 3);
    text += "BEGIN:VCARD\r\n";
    text += version == 21   ? "VERSION:2.1\r\n"
            : version == 40 ? "VERSION:4.0\r\n"
                            : "VERSION:3.0\r\n";
    if (version == 21) {
      text += "N;CHARSET=UTF-8:" + family + ";" + given + ";;;\r\n";
      std::string encoded;
      // Quoted-printable: ASCII bytes other than '=' stay as they are, and every other byte
      // becomes "=XX", so "Åsa" turns into two escapes followed by "sa".
      for (unsigned char c : given + " " + family) {
        char hex[4];
        // Four bytes hold '=', two hex digits and the terminator.
        std::snprintf(hex, sizeof hex, "=%02X", c);
        encoded += c < 0x80 && c != '=' ? std::string(1, static_cast<char>(c)) : hex;
      }
      text += "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + encoded + "\r\n";
    } else {
      text += "N:" + family + ";" + given + ";;;\r\n";
      text += "FN:" + given + " " + family + "\r\n";
    }
    // Every third card (i % 3 == 2) has no ORG line.
    if (i % 3 != 2) text += "ORG:" + firm + ";Sales\r\n";
    text += "EMAIL;TYPE=INTERNET:" + std::to_string(i) + "@example.org\r\n";
    static const char* const kTypes[] = {"WORK,VOICE", "CELL", "HOME"};
    for (int n = 0; n < numbers; ++n) {
      // A style is drawn for each number even on 4.0 cards, which ignore it, so the random
      // sequence does not depend on the version mix.
      const std::string number = Written(Significant(i, n), static_cast<int>(random() % 100));
      if (version == 21) {
        text += std::string("TEL;") +
                (n == 0   ? "WORK;VOICE"
                 : n == 1 ? "CELL"
                          : "HOME") +
                ":" + number + "\r\n";
      } else if (version == 40) {
        // 4.0 cards always carry the canonical "tel:+44…" URI, not one of the written forms.
        std::string uri = "tel:+44" + Significant(i, n);
        text += std::string("TEL;VALUE=uri;TYPE=\"") + kTypes[n] + "\":" + uri + "\r\n";
      } else {
        text += std::string("TEL;TYPE=") + kTypes[n] + ":" + number + "\r\n";
      }
    }
    text += "END:VCARD\r\n";
  }
  return text;
}

// Numbers as the system shows them, each form apart.
struct Queries {
  // Label printed in the lookup results.
  const char* title;
  std::vector<std::string> numbers;
};

// For each of perForm rounds, one known contact's first number (n = 0, which every card has) is
// written four ways, so forms 0–3 ask for the same numbers. Form 1's "9" prefix matches the "9"
// passed to NumberNormaliser when the index is built. Form 4 draws contact indices from contacts
// to 2*contacts−1, whose values start at 3*contacts, past every generated value (at most
// 3*contacts−1). Form 5 draws 200–299.
std::vector<Queries> MakeQueries(int contacts, size_t perForm, std::mt19937& random) {
  std::vector<Queries> forms = {{"national 020...", {}},        {"outside prefix 9020...", {}},
                                {"international +4420...", {}}, {"dialled abroad 004420...", {}},
                                {"unknown numbers 020...", {}}, {"unknown extensions 2xx", {}}};
  for (size_t i = 0; i < perForm; ++i) {
    const std::string significant = Significant(static_cast<int>(random() % contacts), 0);
    forms[0].numbers.push_back("0" + significant);
    forms[1].numbers.push_back("90" + significant);
    forms[2].numbers.push_back("+44" + significant);
    forms[3].numbers.push_back("0044" + significant);
    forms[4].numbers.push_back("0" +
                               Significant(contacts + static_cast<int>(random() % contacts), 0));
    forms[5].numbers.push_back(std::to_string(200 + random() % 100));
  }
  return forms;
}

int Main(int argc, char** argv) {
  const bool quick = HasFlag(argc, argv, "--quick");
  const bool keep = HasFlag(argc, argv, "--keep");
  const int contacts =
      static_cast<int>(NumberOption(argc, argv, "contacts", quick ? 2000 : 100000));
  const int runs = static_cast<int>(NumberOption(argc, argv, "runs", quick ? 1 : 5));
  // The query count per form is fixed; only the quick flag changes it.
  const size_t perForm = quick ? 20000 : 1000000;

  // A fixed seed makes the fixture and the queries the same on every run of the benchmark.
  std::mt19937 random(1234);
  TempFolder folder;
  const std::filesystem::path file = folder.Path() / "contacts.vcf";
  {
    // Scoped so the stream is flushed and closed before the size is read and the file is parsed.
    std::ofstream out(file, std::ios::binary);
    out << MakeVCards(contacts, random);
  }
  std::printf("fixture: %d cards, %.1f MiB (%s)\n", contacts,
              static_cast<double>(std::filesystem::file_size(file)) / (1 << 20),
              keep ? file.c_str() : "generated, removed at exit");

  // Reading and building, the median of several runs.
  const pid_t self = getpid();
  // Resident memory before any card is read, the base of both memory differences printed below.
  const long rssBefore = ProcessStatusKiB(self, "VmRSS");
  long rssWithContacts = 0;
  long rssWithIndex = 0;
  std::vector<double> readTimes;
  std::vector<double> buildTimes;
  std::vector<double> cpuTimes;
  std::shared_ptr<const PhonebookIndex> index;
  ContactFileResult read;
  for (int run = 0; run < runs; ++run) {
    // Drop the previous run's index and contacts before timing, so each run starts without them.
    index.reset();
    read = ContactFileResult();
    const Clock::time_point start = Clock::now();
    // Taken together with the wall start, so the CPU figure covers both reading and building.
    const double cpuStart = ThreadCpuSeconds();
    read = phonebook::ReadContactFile(file);
    readTimes.push_back(SecondsSince(start));
    // A failed read, or one that yields a different card count, ends the benchmark with status 1.
    if (!read.ok || read.contacts.size() != static_cast<size_t>(contacts)) {
      std::fprintf(stderr, "bench_phonebook: read %zu of %d cards: %s\n", read.contacts.size(),
                   contacts, read.error.c_str());
      return 1;
    }
    // Only the first run's memory is sampled; later runs reuse heap already taken.
    if (run == 0) rssWithContacts = ProcessStatusKiB(self, "VmRSS");
    const Clock::time_point built = Clock::now();
    index = PhonebookIndex::Build(NumberNormaliser("GB", "9"),
                                  {ContactSource::Of(file.string(), std::move(read.contacts))}, {});
    buildTimes.push_back(SecondsSince(built));
    cpuTimes.push_back(ThreadCpuSeconds() - cpuStart);
    // The contacts went with the source; hand their pages back before measuring.
    if (run == 0) {
      // Returns freed heap pages to the system, so VmRSS reflects the index without the contacts
      // released before it.
      malloc_trim(0);
      rssWithIndex = ProcessStatusKiB(self, "VmRSS");
    }
  }
  const double readMs = Median(readTimes) * 1000;
  const double buildMs = Median(buildTimes) * 1000;
  const double totalMs = readMs + buildMs;
  // The statistics come from the last run's index, which is also the one queried below.
  const auto& stats = index->Stats();
  std::printf(
      "read and parse: %.0f ms; index build: %.0f ms; together %.0f ms, CPU %.0f ms "
      "(medians of %d)\n",
      readMs, buildMs, totalMs, Median(cpuTimes) * 1000, runs);
  std::printf("index: %zu contacts, %zu numbers, %zu shared\n", stats.contacts, stats.numbers,
              stats.sharedNumbers);
  std::printf(
      "memory: index %.1f MiB (%.0f bytes per number); first run: resident +%ld KiB "
      "with the contacts read, +%ld KiB with the index alone (VmRSS %ld KiB before)\n",
      static_cast<double>(stats.memoryBytes) / (1 << 20),
      static_cast<double>(stats.memoryBytes) / static_cast<double>(stats.numbers),
      rssWithContacts - rssBefore, rssWithIndex - rssBefore, rssBefore);

  // Lookups, one thread, each form of number apart.
  const std::vector<Queries> forms = MakeQueries(contacts, perForm, random);
  // Starts above any real rate so the first form's median replaces it.
  double slowest = 1e300;
  double totalLookups = 0;
  double totalSeconds = 0;
  for (const Queries& form : forms) {
    std::vector<double> rates;
    size_t hits = 0;
    // Half the build runs, at least one: 5 runs give 2 passes, 1 run gives 1.
    for (int run = 0; run < std::max(1, runs / 2); ++run) {
      hits = 0;
      const Clock::time_point start = Clock::now();
      // `hits` is reset before each pass, so the count printed is the last pass's.
      for (const std::string& number : form.numbers) hits += index->Lookup(number) ? 1 : 0;
      const double seconds = SecondsSince(start);
      rates.push_back(static_cast<double>(form.numbers.size()) / seconds);
      // Every pass of every form adds to the totals, so the overall rate is all lookups over all
      // time, not an average of the per-form medians.
      totalLookups += static_cast<double>(form.numbers.size());
      totalSeconds += seconds;
    }
    const double rate = Median(rates);
    slowest = std::min(slowest, rate);
    std::printf("lookups, %-26s %6.2f M/s  (%zu of %zu found)\n", form.title, rate / 1e6, hits,
                form.numbers.size());
  }
  const double overall = totalLookups / totalSeconds;
  std::printf("lookups, %-26s %6.2f M/s\n", "all forms together", overall / 1e6);

  std::printf(
      "summary: phonebook of %d contacts: %.2f M lookups/s (slowest form %.2f M/s; goal "
      "over 1 M/s)\n",
      contacts, overall / 1e6, slowest / 1e6);
  std::printf(
      "summary: phonebook: %d-card vCard file read and indexed in %.0f ms (goal under "
      "1000 ms)\n",
      contacts, totalMs);
  std::printf("summary: phonebook index memory %.1f MiB, %.0f bytes per number\n",
              static_cast<double>(stats.memoryBytes) / (1 << 20),
              static_cast<double>(stats.memoryBytes) / static_cast<double>(stats.numbers));
  if (keep) {
    // The temporary fixture is copied to a fixed name, replacing a copy from an earlier run; the
    // path printed at the start is the temporary one.
    const std::filesystem::path kept =
        std::filesystem::temp_directory_path() / "linnet-phonebook-bench.vcf";
    std::filesystem::copy_file(file, kept, std::filesystem::copy_options::overwrite_existing);
    std::printf("kept the fixture as %s\n", kept.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace linnet::bench

int main(int argc, char** argv) { return linnet::bench::Main(argc, argv); }
