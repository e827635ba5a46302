/*
 * Tests Phonebook, which holds the configured files and own entries and rebuilds its index on a
 * worker after Configure, FileChanged, SetOwnEntries or ReloadAll. Each build is reported to a
 * callback as a PhonebookUpdate carrying the new index, per-file results, new problems and
 * recovered files. The fixture records updates under a mutex, and Settle waits with WaitUntilIdle
 * before taking the newest. DisplayText and Index serve lookups from any thread while indexes are
 * swapped.
 */
#include "phonebook/phonebook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "phonebook/phonebook_test_support.h"
#include "support/temp_registry.h"

namespace linnet::phonebook {
namespace {

using linnet::testsupport::TempDirectory;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A minimal vCard with CRLF line ends and one TYPE=WORK number, which Lookup shows with the label
// "(work)".
std::string Card(const std::string& name, const std::string& number) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nTEL;TYPE=WORK:" + number +
         "\r\nEND:VCARD\r\n";
}

// A phonebook whose updates the test can read.
class PhonebookTest : public ::testing::Test {
 protected:
  // The callback runs on the Phonebook's worker, so appending takes the same mutex the test thread
  // reads under.
  PhonebookTest()
      : phonebook_([this](const PhonebookUpdate& update) {
          std::lock_guard lock(mutex_);
          updates_.push_back(update);
        }) {}

  PhonebookConfig Config(std::vector<std::filesystem::path> files) {
    PhonebookConfig config;
    config.files = std::move(files);
    config.region = "GB";
    config.outsidePrefix = "9";
    return config;
  }

  // The update of the newest build, after waiting for it.
  PhonebookUpdate Settle() {
    phonebook_.WaitUntilIdle();
    std::lock_guard lock(mutex_);
    EXPECT_FALSE(updates_.empty());
    // With no update recorded, the failed expectation is reported and a default update is returned
    // instead of calling back() on an empty vector.
    return updates_.empty() ? PhonebookUpdate() : updates_.back();
  }

  size_t UpdateCount() {
    std::lock_guard lock(mutex_);
    return updates_.size();
  }

  TempDirectory folder_;
  std::mutex mutex_;
  std::vector<PhonebookUpdate> updates_;
  Phonebook phonebook_;  // last: its worker may call back into the members above
};

// Before any build, Index() is already a non-null empty index, while LastUpdate() holds no index.
TEST_F(PhonebookTest, BeforeTheFirstBuildNothingIsFound) {
  ASSERT_NE(phonebook_.Index(), nullptr);
  EXPECT_EQ(phonebook_.DisplayText("201"), "");
  EXPECT_EQ(phonebook_.LastUpdate().index, nullptr);
}

TEST_F(PhonebookTest, ReadsEveryFileAndAnswersLookups) {
  const auto vcf = folder_.WriteFile("office.vcf", Card("Anna Berg", "+44 20 7946 0871"));
  const auto csv = folder_.WriteFile("suppliers.csv",
                                     "Name,Company,Business Phone\n"
                                     "Carl Holm,Quay Cafe,020 7946 0555\n"
                                     "Nobody,,\n,,203\n");
  phonebook_.Configure(Config({vcf, csv}));
  const PhonebookUpdate update = Settle();
  EXPECT_EQ(phonebook_.DisplayText("902079460871"), "Anna Berg (work)");
  EXPECT_EQ(phonebook_.DisplayText("02079460555"), "Carl Holm — Quay Cafe (work)");
  EXPECT_EQ(update.index, phonebook_.Index());
  ASSERT_EQ(update.files.size(), 2u);
  EXPECT_EQ(update.files[0].file, vcf);
  EXPECT_TRUE(update.files[0].loaded);
  EXPECT_EQ(update.files[0].contacts, 1u);
  EXPECT_EQ(update.files[1].contacts, 1u);
  EXPECT_THAT(update.files[1].warnings,
              ElementsAre(ReadWarning{4, "a row with numbers but no name or company, left out"}));
  EXPECT_THAT(update.newProblems, IsEmpty());
  EXPECT_EQ(UpdateCount(), 1u);
}

// FileChanged makes the worker read the file again and rebuild. A path outside the configuration
// adds no problem.
TEST_F(PhonebookTest, AFileChangedOnDiskWhileRunning) {
  const auto file = folder_.WriteFile("office.vcf", Card("Anna Berg", "020 7946 0871"));
  phonebook_.Configure(Config({file}));
  Settle();
  EXPECT_EQ(phonebook_.DisplayText("02079460871"), "Anna Berg (work)");

  folder_.WriteFile("office.vcf", Card("Anna Lind", "020 7946 0871") + Card("Carl", "202"));
  phonebook_.FileChanged(file);
  const PhonebookUpdate update = Settle();
  EXPECT_EQ(phonebook_.DisplayText("02079460871"), "Anna Lind (work)");
  EXPECT_EQ(phonebook_.DisplayText("202"), "Carl (work)");
  EXPECT_EQ(update.files[0].contacts, 2u);

  // Changes of files the phonebook does not hold are no concern of it.
  phonebook_.FileChanged(folder_.Path() / "other.vcf");
  EXPECT_THAT(Settle().newProblems, IsEmpty());
}

// A file that fails to read keeps its last good contacts, so loaded stays true with 1 contact
// while error is set. A problem is new only when its text differs from the file's previous error.
// Once the file reads well again, recovered names it and error is cleared.
TEST_F(PhonebookTest, ADamagedFileKeepsItsLastGoodContentsAndIsReportedOnce) {
  const auto file = folder_.WriteFile("office.vcf", Card("Anna Berg", "020 7946 0871"));
  phonebook_.Configure(Config({file}));
  Settle();

  // Half written: the card has no end yet.
  folder_.WriteFile("office.vcf", "BEGIN:VCARD\r\nFN:Anna Lind\r\nTEL:020 79");
  phonebook_.FileChanged(file);
  PhonebookUpdate update = Settle();
  EXPECT_EQ(phonebook_.DisplayText("02079460871"), "Anna Berg (work)");
  ASSERT_EQ(update.newProblems.size(), 1u);
  EXPECT_EQ(update.newProblems[0].Text(),
            file.string() +
                ": line 3: the card that begins on line 1 has no END:VCARD (the file may be cut "
                "short)");
  EXPECT_TRUE(update.files[0].loaded);
  EXPECT_EQ(update.files[0].contacts, 1u);
  EXPECT_FALSE(update.files[0].error.empty());

  // The same fault again is not news.
  phonebook_.FileChanged(file);
  update = Settle();
  EXPECT_THAT(update.newProblems, IsEmpty());
  EXPECT_FALSE(update.files[0].error.empty());

  // A different fault is.
  folder_.WriteFile("office.vcf", "");
  phonebook_.FileChanged(file);
  update = Settle();
  ASSERT_EQ(update.newProblems.size(), 1u);
  EXPECT_EQ(update.newProblems[0].error, "the file is empty");

  // Mended.
  folder_.WriteFile("office.vcf", Card("Anna Lind", "020 7946 0871"));
  phonebook_.FileChanged(file);
  update = Settle();
  EXPECT_THAT(update.recovered, ElementsAre(file));
  EXPECT_TRUE(update.files[0].error.empty());
  EXPECT_EQ(phonebook_.DisplayText("02079460871"), "Anna Lind (work)");
}

// A missing file is not loaded, and its error carries the system's text. When it appears and
// FileChanged is called, it is listed as recovered.
TEST_F(PhonebookTest, AFileThatIsMissingAtFirstAndAppearsLater) {
  const auto file = folder_.Path() / "later.vcf";
  phonebook_.Configure(Config({file}));
  PhonebookUpdate update = Settle();
  ASSERT_EQ(update.newProblems.size(), 1u);
  EXPECT_EQ(update.newProblems[0].error, "the file cannot be opened: No such file or directory");
  EXPECT_FALSE(update.files[0].loaded);

  folder_.WriteFile("later.vcf", Card("Anna Berg", "201"));
  phonebook_.FileChanged(file);
  update = Settle();
  EXPECT_THAT(update.recovered, ElementsAre(file));
  EXPECT_EQ(phonebook_.DisplayText("201"), "Anna Berg (work)");
}

// SetOwnEntries rebuilds from the contacts already read, so the deleted file is not noticed.
// Own-entry warnings come in ownEntryWarnings with 1-based positions. ReloadAll does read again:
// the missing file is a new problem, yet its last good contacts stay in use.
TEST_F(PhonebookTest, OwnEntriesRebuildWithoutReadingFiles) {
  const auto file = folder_.WriteFile("office.vcf", Card("Anna Berg", "020 7946 0871"));
  phonebook_.Configure(Config({file}));
  Settle();
  std::filesystem::remove(file);  // not read again: no problem appears

  phonebook_.SetOwnEntries({{"902079460871", "Anna (desk)", ""}, {"Anonymous", "Nobody", ""}});
  PhonebookUpdate update = Settle();
  EXPECT_EQ(phonebook_.DisplayText("02079460871"), "Anna (desk)");
  EXPECT_THAT(update.newProblems, IsEmpty());
  EXPECT_THAT(update.ownEntryWarnings,
              ElementsAre(ReadWarning{2, "\"Anonymous\" (Nobody) is not a telephone number"}));

  phonebook_.SetOwnEntries({});
  Settle();
  EXPECT_EQ(phonebook_.DisplayText("02079460871"), "Anna Berg (work)");

  // Reading everything again finds the file gone, and keeps its names.
  phonebook_.ReloadAll();
  update = Settle();
  EXPECT_EQ(update.newProblems.size(), 1u);
  EXPECT_EQ(phonebook_.DisplayText("02079460871"), "Anna Berg (work)");
}

// A new configuration drops a.vcf's contacts and rereads b.vcf in DE. "020 7946 0871" is now a
// German national number, found with the outside 0 in front, while its UK international form no
// longer matches.
TEST_F(PhonebookTest, AConfigurationOfOtherFilesAndAnotherRegion) {
  const auto first = folder_.WriteFile("a.vcf", Card("Anna Berg", "020 7946 0871"));
  const auto second = folder_.WriteFile(
      "b.vcf", Card("Carl Holm", "020 7946 0871") + Card("Dora Lind", "030 1234567"));
  phonebook_.Configure(Config({first, second}));
  Settle();
  EXPECT_EQ(phonebook_.DisplayText("02079460871"), "Anna Berg (work)");  // the first file wins

  PhonebookConfig config = Config({second});
  config.region = "DE";
  config.outsidePrefix = "0";
  phonebook_.Configure(config);
  const PhonebookUpdate update = Settle();
  ASSERT_EQ(update.files.size(), 1u);
  EXPECT_EQ(phonebook_.DisplayText("00301234567"), "Dora Lind (work)");
  // National numbers of a file are read in the home region: now a German one.
  EXPECT_EQ(phonebook_.DisplayText("0020 7946 0871"), "Carl Holm (work)");
  EXPECT_EQ(phonebook_.DisplayText("0004402079460871"), "");
  EXPECT_EQ(phonebook_.Index()->Normaliser().Region(), "DE");
}

// Three readers look up while own entries are switched on and off. They must only ever see one of
// the two whole texts. Each swap waits for WaitUntilIdle. The loop runs at least 40 times and
// until both texts have been seen 100 times, capped at 100000 swaps.
TEST_F(PhonebookTest, LookupsOnOtherThreadsWhileIndexesAreSwapped) {
  const auto file = folder_.WriteFile("a.vcf", Card("Anna Berg", "020 7946 0871"));
  phonebook_.Configure(Config({file}));
  Settle();
  std::atomic<bool> done = false;
  std::atomic<int> seenFile = 0;
  std::atomic<int> seenOwn = 0;
  std::atomic<int> wrong = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        const std::string text = phonebook_.DisplayText("902079460871");
        if (text == "Anna Berg (work)") {
          ++seenFile;
        } else if (text == "Anna (desk)") {
          ++seenOwn;
        } else {
          ++wrong;
        }
      }
    });
  }
  // Swap until the readers have seen both indexes (however the threads are
  // scheduled), with a bound against a hang. Each swap is published before
  // the next; requests in a burst would be taken together.
  for (int i = 0; i < 40 || ((seenFile < 100 || seenOwn < 100) && i < 100000); ++i) {
    if (i % 2) {
      phonebook_.SetOwnEntries({});
    } else {
      phonebook_.SetOwnEntries({{"02079460871", "Anna (desk)", ""}});
    }
    phonebook_.WaitUntilIdle();
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GE(seenFile, 100);
  EXPECT_GE(seenOwn, 100);
  // A burst of requests: the last one holds.
  for (int i = 0; i < 10; ++i) phonebook_.SetOwnEntries({{"02079460871", "Burst", ""}});
  phonebook_.SetOwnEntries({});
  phonebook_.WaitUntilIdle();
  EXPECT_EQ(phonebook_.DisplayText("02079460871"), "Anna Berg (work)");
}

// The Phonebook is destroyed with up to 20 rebuilds of a 2000-card file still queued. Passing
// means destruction returned without hanging or crashing.
TEST(PhonebookLifetimeTest, StopsWithWorkStillQueued) {
  TempDirectory folder;
  std::string big;
  for (int i = 0; i < 2000; ++i)
    big += Card("P" + std::to_string(i), "020 7946 " + std::to_string(1000 + i));
  const auto file = folder.WriteFile("big.vcf", big);
  {
    Phonebook phonebook;
    PhonebookConfig config;
    config.files = {file};
    config.region = "GB";
    for (int i = 0; i < 10; ++i) {
      phonebook.Configure(config);
      phonebook.ReloadAll();
    }
  }
  SUCCEED();
}

}  // namespace
}  // namespace linnet::phonebook
