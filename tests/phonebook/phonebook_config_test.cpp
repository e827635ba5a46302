/*
 * Tests how phonebook options are read from a command line and from single name/value pairs into a
 * PhonebookConfig. TakePhonebookOptions removes the phonebook options from an argument list,
 * leaves every other argument in its order, and returns the first error text, or "" when all are
 * good. ApplyPhonebookOption handles one option by its bare name and returns its error text. The
 * tests also check RegionOfLocale, the usage text and IsPhonebookOption.
 */
#include "phonebook/phonebook_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linnet::phonebook {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(PhonebookConfigTest, OptionsTakenOutOfACommandLine) {
  std::vector<std::string> arguments = {
      "--format=jsonl", "--contacts=/srv/office.vcf", "--region=gb",
      "--contacts",     "/srv/suppliers.csv",         "--outside-prefix=9",
      "127.0.0.1",      "--contacts=/srv/office.vcf", "--",
      "--region=DE"};
  PhonebookConfig config;
  EXPECT_EQ(TakePhonebookOptions(&arguments, &config), "");
  EXPECT_THAT(arguments, ElementsAre("--format=jsonl", "127.0.0.1", "--", "--region=DE"));
  EXPECT_THAT(config.files, ElementsAre("/srv/office.vcf", "/srv/suppliers.csv"));
  EXPECT_EQ(config.region, "GB");
  EXPECT_EQ(config.outsidePrefix, "9");
}

// The path is made absolute against the current directory, and its "." step is dropped:
// "contacts/./office.vcf" becomes current_path()/"contacts/office.vcf".
TEST(PhonebookConfigTest, RelativeFilesBecomeAbsolute) {
  PhonebookConfig config;
  EXPECT_EQ(ApplyPhonebookOption("contacts", "contacts/./office.vcf", &config), "");
  ASSERT_EQ(config.files.size(), 1u);
  EXPECT_TRUE(config.files[0].is_absolute());
  EXPECT_EQ(config.files[0], std::filesystem::current_path() / "contacts/office.vcf");
}

// Each rejected value must leave the config equal to a default one, so a failed option changes
// nothing. "UK" gets an extra hint that "XX" and "GBR" do not get.
TEST(PhonebookConfigTest, ClearErrors) {
  struct Case {
    const char* name;
    const char* value;
    const char* error;
  } cases[] = {
      {"contacts", "", "--contacts needs a file (a vCard or CSV file of contacts)"},
      {"region", "UK",
       "--region=UK: not a region code (two letters, such as GB, DE, US or FR); the United "
       "Kingdom is GB"},
      {"region", "XX", "--region=XX: not a region code (two letters, such as GB, DE, US or FR)"},
      {"region", "GBR", "--region=GBR: not a region code (two letters, such as GB, DE, US or FR)"},
      {"outside-prefix", "x9",
       "--outside-prefix=x9: digits only, such as 9 or 0 (the digits the system puts before "
       "outside numbers)"},
      {"outside-prefix", "+9",
       "--outside-prefix=+9: digits only, such as 9 or 0 (the digits the system puts before "
       "outside numbers)"},
      {"outside-prefix", "90000", "--outside-prefix=90000: at most four digits"},
      {"phonebook", "x", "unknown option --phonebook"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    PhonebookConfig config;
    EXPECT_EQ(ApplyPhonebookOption(c.name, c.value, &config), c.error);
    EXPECT_EQ(config, PhonebookConfig());
  }
}

// Unlike an empty --contacts, which is an error, an empty region or prefix is accepted and clears
// the setting.
TEST(PhonebookConfigTest, EmptyValuesClearRegionAndPrefix) {
  PhonebookConfig config;
  config.region = "GB";
  config.outsidePrefix = "9";
  EXPECT_EQ(ApplyPhonebookOption("region", "", &config), "");
  EXPECT_EQ(ApplyPhonebookOption("outside-prefix", "", &config), "");
  EXPECT_EQ(config.region, "");
  EXPECT_EQ(config.outsidePrefix, "");
}

// Only the first error comes back: "--region=XX" comes first, so the bad prefix and the bare
// "--contacts" after it are not reported. A "--contacts" at the end has no next argument to take,
// so it gives "needs a value" rather than the empty-file message.
TEST(PhonebookConfigTest, TheFirstErrorOfACommandLine) {
  std::vector<std::string> arguments = {"--region=XX", "--outside-prefix=a", "--contacts"};
  PhonebookConfig config;
  EXPECT_THAT(TakePhonebookOptions(&arguments, &config), HasSubstr("--region=XX"));
  arguments = {"--contacts"};
  EXPECT_EQ(TakePhonebookOptions(&arguments, &config), "--contacts needs a value");
}

// The region is the two letters after "_", ending at "." or "@", upper-cased. A locale with no "_"
// part, or with a code that is not a region, such as "XX", gives "".
TEST(PhonebookConfigTest, RegionOfTheLocale) {
  EXPECT_EQ(RegionOfLocale("en_GB.UTF-8"), "GB");
  EXPECT_EQ(RegionOfLocale("de_AT@euro"), "AT");
  EXPECT_EQ(RegionOfLocale("fr_FR"), "FR");
  EXPECT_EQ(RegionOfLocale("en_us.utf8"), "US");
  EXPECT_EQ(RegionOfLocale("C.UTF-8"), "");
  EXPECT_EQ(RegionOfLocale("POSIX"), "");
  EXPECT_EQ(RegionOfLocale("de"), "");
  EXPECT_EQ(RegionOfLocale("eo_XX.UTF-8"), "");
}

// IsPhonebookOption takes the bare name without "--". "format" is not one of the phonebook
// options.
TEST(PhonebookConfigTest, UsageNamesEveryOption) {
  const std::string usage = PhonebookOptionsUsage();
  for (const char* option : {"--contacts=FILE", "--region=", "--outside-prefix="}) {
    EXPECT_THAT(usage, HasSubstr(option));
  }
  EXPECT_TRUE(IsPhonebookOption("contacts"));
  EXPECT_FALSE(IsPhonebookOption("format"));
}

}  // namespace
}  // namespace linnet::phonebook
