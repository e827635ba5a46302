/*
 * Tests PhonebookIndex, which is built once from contact sources and own entries, using a
 * NumberNormaliser for a home region and outside prefix, and is then only read. Lookup maps a
 * number, as any display shows it, to a PhonebookMatch with a display text. NumbersNamed maps a
 * name or company to every number form Lookup accepts for it. Person and Build turn lists of
 * contacts into numbered sources. The tests cover display texts, number forms per region,
 * extensions, own entries, duplicates, number blocks, warnings, text cutting, size and concurrent
 * lookups.
 */
#include "phonebook/phonebook_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "phonebook/phonebook_test_support.h"

namespace linnet::phonebook {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// line is the source line that warnings report; it defaults to 1.
Contact Person(std::string name, std::string company, std::vector<ContactNumber> numbers,
               int line = 1) {
  return Contact{std::move(name), std::move(company), std::move(numbers), line};
}

// Each inner vector becomes one source named "file0", "file1" and so on, in order, so earlier
// files come first when numbers clash. The region defaults to GB and the outside prefix to 9.
// Tests that check warnings pass a vector to collect them.
std::shared_ptr<const PhonebookIndex> Build(const std::vector<std::vector<Contact>>& files,
                                            const std::vector<OwnEntry>& own = {},
                                            const char* region = "GB", const char* prefix = "9",
                                            std::vector<SourceWarning>* warnings = nullptr) {
  std::vector<ContactSource> sources;
  for (size_t i = 0; i < files.size(); ++i) {
    sources.push_back(ContactSource::Of("file" + std::to_string(i), files[i]));
  }
  return PhonebookIndex::Build(NumberNormaliser(region, prefix), sources, own, warnings);
}

// An unmatched number gives "", which several tests compare against.
std::string Display(const PhonebookIndex& index, std::string_view number) {
  return std::string(index.Lookup(number).display);
}

// Anna has a company and labelled numbers. The firm's card names itself as its own company. Carl
// has neither company nor label, and Reception holds a bare extension.
const std::vector<Contact> kOffice = {
    Person("Anna Berg", "Harbour Marine",
           {{"+44 20 7946 0871", "work"}, {"07700 900123", "mobile"}}),
    Person("Harbour Marine", "Harbour Marine", {{"+44 20 7946 0800", "main"}}),
    Person("Carl Holm", "", {{"020 7946 0555", ""}}),
    Person("Reception", "", {{"201", ""}}),
};

// The display is "name — company (label)". The company is left out when it is empty or the same as
// the name, and the parentheses are left out when there is no label.
TEST(PhonebookIndexTest, DisplayTextsAsTheTooltipShowsThem) {
  const auto index = Build({kOffice});
  EXPECT_EQ(Display(*index, "02079460871"), "Anna Berg — Harbour Marine (work)");
  EXPECT_EQ(Display(*index, "07700900123"), "Anna Berg — Harbour Marine (mobile)");
  EXPECT_EQ(Display(*index, "02079460800"), "Harbour Marine (main)");
  EXPECT_EQ(Display(*index, "02079460555"), "Carl Holm");
  EXPECT_EQ(Display(*index, "201"), "Reception");

  // A full-number hit has kind Number. The fields are also given separately, and a firm's company
  // is kept even when the display leaves it out.
  const PhonebookMatch anna = index->Lookup("02079460871");
  EXPECT_EQ(anna.kind, MatchKind::Number);
  EXPECT_FALSE(anna.own);
  EXPECT_EQ(anna.name, "Anna Berg");
  EXPECT_EQ(anna.company, "Harbour Marine");
  EXPECT_EQ(anna.label, "work");
  const PhonebookMatch firm = index->Lookup("02079460800");
  EXPECT_EQ(firm.name, "Harbour Marine");
  EXPECT_EQ(firm.company, "Harbour Marine");
  EXPECT_EQ(firm.label, "main");
}

// Only ASCII letters are lowered; the bytes of "Å" or "ö" pass through unchanged.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// For Carl's 020 7946 0555 in GB with prefix 9, the forms come in sorted order. They are the +44,
// 0044, 0 and bare national forms, then the 0044, 0 and bare forms with the outside 9 in front.
// The extension 201 has a single form. The search ignores case and surrounding spaces, and a blank
// search finds nothing.
TEST(PhonebookIndexTest, NumbersNamedGivesEveryShownFormOfTheNamedNumbers) {
  const auto index = Build({kOffice}, {{"902079460999", "Björn Åström", ""}});
  // As the lookup reads them: the national number without its 0 as well.
  EXPECT_THAT(index->NumbersNamed(" carl "),
              ElementsAre("+442079460555", "00442079460555", "02079460555", "2079460555",
                          "900442079460555", "902079460555", "92079460555"));
  EXPECT_THAT(index->NumbersNamed("RECEPTION"), ElementsAre("201"));
  EXPECT_THAT(index->NumbersNamed("Nobody"), IsEmpty());
  EXPECT_THAT(index->NumbersNamed("  "), IsEmpty());
  // Latin letters in any case; an own entry is found by its name.
  EXPECT_EQ(index->NumbersNamed("ÅSTRÖM"), index->NumbersNamed("björn"));
  EXPECT_THAT(index->NumbersNamed("björn"), ::testing::Contains("902079460999"));
  // The company finds its people and its own number.
  const std::vector<std::string> harbour = index->NumbersNamed("harbour");
  for (const char* number : {"02079460871", "07700900123", "02079460800", "902079460800"}) {
    EXPECT_THAT(harbour, ::testing::Contains(number));
  }
  EXPECT_THAT(harbour, ::testing::Not(::testing::Contains("02079460555")));
  // Every form given is named by the entry searched for.
  for (const char* text : {"carl", "harbour", "björn", "reception"}) {
    for (const std::string& form : index->NumbersNamed(text)) {
      EXPECT_THAT(LowerAscii(Display(*index, form)), ::testing::HasSubstr(text)) << form;
    }
  }
}

// Spaces, "+44", "0044", the trunk 0, an outside 9 and the "(0)" after the country code all reduce
// to one key, so every one of these forms finds Anna's work number.
TEST(PhonebookIndexTest, EveryFormOfTheNumberFindsTheContact) {
  const auto index = Build({kOffice});
  for (const char* shown :
       {"+44 20 7946 0871", "0044 20 7946 0871", "020 7946 0871", "9 020 7946 0871", "902079460871",
        "+442079460871", "9 0044 20 7946 0871", "+44 (0)20 7946 0871"}) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(Display(*index, shown), "Anna Berg — Harbour Marine (work)");
  }
}

// Each case stores one number and looks it up in other forms. With DE and prefix 0, "00301234567"
// is the outside 0 followed by the national "030 1234567". With US and prefix 9, "912015550123" is
// 9, then the country code 1, then ten digits. An empty prefix means no outside digit at all.
TEST(PhonebookIndexTest, EachRegionWithItsOwnPrefix) {
  struct Case {
    const char* region;
    const char* prefix;
    const char* stored;
    std::vector<const char*> shown;
  } cases[] = {
      {"DE",
       "0",
       "+49 30 1234567",
       {"00301234567", "0 0049 30 1234567", "030 1234567", "+49301234567"}},
      {"US",
       "9",
       "(201) 555-0123",
       {"912015550123", "92015550123", "+1 201 555 0123", "2015550123"}},
      {"FR", "0", "01 23 45 67 89", {"0 01 23 45 67 89", "0033123456789", "+33 1 23 45 67 89"}},
      {"FR", "", "+33 6 12 34 56 78", {"06 12 34 56 78", "0033612345678"}},
  };
  for (const Case& c : cases) {
    const auto index = Build({{Person("Dora", "", {{c.stored, ""}})}}, {}, c.region, c.prefix);
    for (const char* shown : c.shown) {
      SCOPED_TRACE(std::string(c.region) + ": " + shown);
      EXPECT_EQ(Display(*index, shown), "Dora");
    }
  }
}

// A short extension is matched only exactly as stored: an added 0, an outside 9, a country code or
// an extra digit each miss.
TEST(PhonebookIndexTest, ExtensionsMatchExactly) {
  const auto index = Build({kOffice});
  EXPECT_EQ(Display(*index, "201"), "Reception");
  EXPECT_EQ(Display(*index, "0201"), "");
  EXPECT_EQ(Display(*index, "2010"), "");
  EXPECT_EQ(Display(*index, "9201"), "");
  EXPECT_EQ(Display(*index, "+44201"), "");
}

// Texts without digits and the empty string give a false match with kind None. "+1 201 555 0123"
// does not reach the extension 201 even though it ends in those digits. A default-built index
// finds nothing.
TEST(PhonebookIndexTest, UnknownNumbersAndNonNumbersFindNothing) {
  const auto index = Build({kOffice});
  for (const char* shown : {"02079460872", "", "Anonymous", "unknown", "+1 201 555 0123"}) {
    SCOPED_TRACE(shown);
    const PhonebookMatch match = index->Lookup(shown);
    EXPECT_FALSE(match);
    EXPECT_EQ(match.kind, MatchKind::None);
    EXPECT_TRUE(match.display.empty());
  }
  EXPECT_FALSE(PhonebookIndex().Lookup("02079460871"));
}

// Own entries win over every file for the same normalised number. Of two own entries for one
// number ("02079460555" and "020 7946 0555"), the later one wins. own is set only on matches that
// come from an own entry.
TEST(PhonebookIndexTest, OwnEntriesWinOverEveryFile) {
  const std::vector<OwnEntry> own = {
      {"902079460871", "Anna (private line)", ""},
      {"201", "Front desk", "Harbour Marine"},
      {"02079460555", "Carl", ""},
      {"020 7946 0555", "Carl Holm, buyer", ""},  // the later entry for a number wins
  };
  const auto index = Build({kOffice}, own);
  EXPECT_EQ(Display(*index, "+44 20 7946 0871"), "Anna (private line)");
  EXPECT_EQ(Display(*index, "201"), "Front desk — Harbour Marine");
  EXPECT_EQ(Display(*index, "02079460555"), "Carl Holm, buyer");
  EXPECT_TRUE(index->Lookup("201").own);
  EXPECT_FALSE(index->Lookup("07700900123").own);
}

// An own entry with a company but no name is kept and shown by its company. Warning lines are
// 1-based positions in the own list, and source kOwnEntries marks them apart from file indexes.
// Unlike file warnings, these texts carry no ", left out".
TEST(PhonebookIndexTest, OwnEntriesThatCannotBeUsedAreWarnings) {
  std::vector<SourceWarning> warnings;
  const auto index = Build({},
                           {{"201", "", ""},
                            {"Anonymous", "Nobody", ""},
                            {"202", "", "Firm"},
                            {"+44 2*", "Half the country", ""},
                            {"+44 20 7946 08xx", "Harbour Marine", ""}},
                           "GB", "9", &warnings);
  EXPECT_EQ(Display(*index, "202"), "Firm");
  // Dialled with the outside 9, 02079460812 falls in the own block "08xx". 02079461111 lies
  // outside it.
  EXPECT_EQ(Display(*index, "902079460812"), "Harbour Marine");
  EXPECT_TRUE(index->Lookup("902079460812").own);
  EXPECT_EQ(Display(*index, "902079461111"), "");
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].source, SourceWarning::kOwnEntries);
  EXPECT_EQ(warnings[0].warning, (ReadWarning{1, "an entry for \"201\" has no name"}));
  EXPECT_EQ(warnings[1].warning,
            (ReadWarning{2, "\"Anonymous\" (Nobody) is not a telephone number"}));
  EXPECT_EQ(warnings[2].warning,
            (ReadWarning{4,
                         "the number block \"+44 2*\" (Half the country) is too wide or not a "
                         "full number"}));
}

// When cards of one company share a number, the company names it, with the first card's label.
// When the cards belong to different firms, the first card keeps the number. The same person in a
// later file keeps the first card's label. numbers counts 3 distinct keys, and sharedNumbers
// counts the 3 later cards that found a number taken. Gus's second card is not counted. contacts
// counts all 6 + 2 = 8 cards.
TEST(PhonebookIndexTest, DuplicateNumbersAcrossCards) {
  const std::vector<Contact> first = {
      // Colleagues who list their firm's switchboard: the firm names it.
      Person("Anna Berg", "Harbour Marine", {{"+44 20 7946 0800", "work"}}),
      Person("Carl Holm", "Harbour Marine", {{"020 7946 0800", "work"}}),
      Person("Dora Lind", "Harbour Marine", {{"02079460800", "main"}}),
      // People of different firms: the first card keeps the number.
      Person("Eva Ek", "Quay Cafe", {{"020 7946 0111", "work"}}),
      Person("Finn Ek", "", {{"020 7946 0111", "home"}}),
      // The same person in two files.
      Person("Gus Berg", "", {{"020 7946 0222", "home"}}),
  };
  const std::vector<Contact> second = {
      Person("Gus Berg", "", {{"+44 20 7946 0222", "mobile"}}),
      Person("Hal Roe", "", {{"020 7946 0111", ""}}),
  };
  const auto index = Build({first, second});
  EXPECT_EQ(Display(*index, "02079460800"), "Harbour Marine (work)");
  EXPECT_EQ(Display(*index, "02079460111"), "Eva Ek — Quay Cafe (work)");
  EXPECT_EQ(Display(*index, "02079460222"), "Gus Berg (home)");
  EXPECT_EQ(index->Stats().numbers, 3u);
  EXPECT_EQ(index->Stats().sharedNumbers, 3u);  // Carl and Dora; Finn; Hal
  EXPECT_EQ(index->Stats().contacts, 8u);
}

// "x" stands for one digit and a trailing "*" for any further digits. A block match shows the
// company, or the name when there is no company, without a label. "12345-0" yields both the full
// number ending in 0 and a block for 12345 followed by any extension. So blocks are counted as
// 08xx, 085x, 12345 and 1*, which makes 4.
TEST(PhonebookIndexTest, NumberBlocksNameTheFirm) {
  const std::vector<Contact> contacts = {
      Person("Harbour Marine", "Harbour Marine", {{"+44 20 7946 08xx", ""}}),
      Person("Harbour Marine Sales", "Harbour Marine", {{"+44 20 7946 085x", ""}}),
      Person("Anna Berg", "Harbour Marine", {{"020 7946 0871", "work"}}),
      Person("Jens Kahl", "Kahl & Co KG", {{"+49 30 12345-0", "main"}}),
      Person("Quay Cafe", "", {{"+44 20 7946 1*", ""}}),
  };
  const auto gb = Build({contacts});
  // A full match comes first; then the longest block.
  EXPECT_EQ(Display(*gb, "02079460871"), "Anna Berg — Harbour Marine (work)");
  EXPECT_EQ(Display(*gb, "02079460812"), "Harbour Marine");
  EXPECT_EQ(gb->Lookup("02079460812").kind, MatchKind::Block);
  EXPECT_EQ(Display(*gb, "02079460855"), "Harbour Marine");
  EXPECT_EQ(Display(*gb, "9 020 7946 1234"), "Quay Cafe");
  EXPECT_EQ(Display(*gb, "02079462000"), "");
  // "-0": the switchboard is a number of its own, the block names the firm.
  EXPECT_EQ(Display(*gb, "00493012345 0"), "Jens Kahl — Kahl & Co KG (main)");
  EXPECT_EQ(Display(*gb, "00493012345 17"), "Kahl & Co KG");
  EXPECT_EQ(gb->Stats().blocks, 4u);
}

// The block with more fixed digits wins even when it is listed first: 0855 falls in 085x and 0845
// falls in 08xx.
TEST(PhonebookIndexTest, LongestBlockWinsWhateverTheOrder) {
  const auto index = Build({{Person("Sales", "Harbour Sales", {{"+44 20 7946 085x", ""}}),
                             Person("Firm", "Harbour Marine", {{"+44 20 7946 08xx", ""}})}});
  EXPECT_EQ(Display(*index, "02079460855"), "Harbour Sales");
  EXPECT_EQ(Display(*index, "02079460845"), "Harbour Marine");
}

// A number that cannot be used is left out and warned about, with its card's line (7) and source
// index 0. The card's good number 201 is still indexed.
TEST(PhonebookIndexTest, NumbersThatCannotBeUsedAreWarnings) {
  std::vector<SourceWarning> warnings;
  const auto index = Build({{Person("Anna", "", {{"n/a", ""}, {"+44 2*", ""}, {"201", ""}}, 7)}},
                           {}, "GB", "9", &warnings);
  EXPECT_EQ(Display(*index, "201"), "Anna");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].source, 0u);
  EXPECT_EQ(warnings[0].warning,
            (ReadWarning{7, "\"n/a\" (Anna) is not a telephone number, left out"}));
  EXPECT_EQ(warnings[1].warning,
            (ReadWarning{7,
                         "the number block \"+44 2*\" (Anna) is too wide or not a full number, "
                         "left out"}));
}

// kMaxTextBytes is 1000 here. Cutting stops before a split UTF-8 character, so the name keeps 999
// bytes. The company is cut at exactly the limit, and the label is cut to 100 bytes. The display
// still ends with ")", so the label's parentheses survive the cut.
TEST(PhonebookIndexTest, LongTextsAreCutAtACharacter) {
  // The 1000th byte is the first of "Å": the name ends before it.
  const std::string name = std::string(999, 'a') + "Å" + std::string(1000, 'a');
  const auto index =
      Build({{Person(name, std::string(3000, 'c'), {{"201", std::string(300, 'l')}})}});
  const PhonebookMatch match = index->Lookup("201");
  EXPECT_EQ(match.name.size(), PhonebookIndex::kMaxTextBytes - 1);
  EXPECT_EQ(match.company.size(), PhonebookIndex::kMaxTextBytes);
  EXPECT_EQ(match.label.size(), 100u);
  EXPECT_TRUE(match.display.ends_with(")"));
}

// The 5000 distinct numbers are 020 7946 1000 to 5999, and memoryBytes must exceed 16 bytes per
// number. i steps by 499, checking 11 spread entries dialled with the outside 9.
TEST(PhonebookIndexTest, ManyNumbersAndTheirMemory) {
  std::vector<Contact> contacts;
  for (int i = 0; i < 5000; ++i) {
    contacts.push_back(Person("Person " + std::to_string(i), "Firm " + std::to_string(i % 50),
                              {{"020 7946 " + std::to_string(1000 + i), "work"}}));
  }
  const auto index = Build({contacts});
  EXPECT_EQ(index->Stats().numbers, 5000u);
  EXPECT_GT(index->Stats().memoryBytes, 5000u * 16);
  for (int i = 0; i < 5000; i += 499) {
    EXPECT_EQ(index->Lookup("9020 7946 " + std::to_string(1000 + i)).name,
              "Person " + std::to_string(i));
  }
}

// Four threads each make 20000 lookups on the same const index with no lock. Any empty display
// counts as wrong.
TEST(PhonebookIndexTest, LookupsFromManyThreadsAtOnce) {
  const auto index = Build({kOffice});
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        if (index->Lookup(i % 2 ? "902079460871" : "201").display.empty()) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace linnet::phonebook
