/*
 * Tests NumberNormaliser, which turns phone number text into NumberKey values. International keys
 * print with a leading plus; local keys are digit strings kept exactly. A normaliser is built from
 * a home region, an optional outside-line prefix and, in one case, a third argument that changes
 * which lengths count as extensions. Key gives one key per text, and DialledKeys fills up to two
 * keys in the order a lookup tries them. ReadsQuickly tells whether a text is read without
 * libphonenumber, and ReadBlock reads number ranges. Expected keys are checked against
 * libphonenumber's own parse.
 */
#include "phonebook/number_normaliser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <phonenumbers/phonenumberutil.h>

#include <set>
#include <string>
#include <vector>

namespace linnet::phonebook {
namespace {

// An empty key prints as an empty string, which the tests below use to mean "no key".
std::string KeyText(const NumberNormaliser& normaliser, std::string_view text) {
  return normaliser.Key(text).ToString();
}

// The first key a number shown by the system gets: the one lookups try first.
std::string DialledText(const NumberNormaliser& normaliser, std::string_view text) {
  // DialledKeys returns how many slots it filled, zero when the text holds no number.
  NumberKey keys[2];
  return normaliser.DialledKeys(text, keys) > 0 ? keys[0].ToString() : std::string();
}

// Every key a number shown by the system may stand for, in the order lookups try them.
std::vector<std::string> DialledTexts(const NumberNormaliser& normaliser, std::string_view text) {
  NumberKey keys[2];
  const int count = normaliser.DialledKeys(text, keys);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(keys[i].ToString());
  return texts;
}

TEST(NumberKeyTest, PacksDigitsKindAndLength) {
  // A key keeps its kind and digit count with the digits, so leading zeros survive and the same
  // digits as local and as international keys differ.
  EXPECT_EQ(NumberKey::International("442079460871").ToString(), "+442079460871");
  EXPECT_EQ(NumberKey::Local("0201").ToString(), "0201");
  EXPECT_FALSE(NumberKey::Local("0201") == NumberKey::Local("201"));
  EXPECT_FALSE(NumberKey::Local("201") == NumberKey::International("201"));
  // Seventeen digits is the most a key holds. Eighteen digits give an empty key, as do empty text
  // and any non-digit.
  EXPECT_EQ(NumberKey::International("12345678901234567").ToString(), "+12345678901234567");
  EXPECT_TRUE(NumberKey::International("123456789012345678").empty());
  EXPECT_TRUE(NumberKey::Local("").empty());
  EXPECT_TRUE(NumberKey::Local("12a").empty());

  const NumberKey key = NumberKey::International("4930123450");
  // Prefix(n) keeps the first n digits of an international key, so 8 of "4930123450" gives
  // "49301234". A count equal to the length returns the key. A count of 0, a count past the
  // length, or a local key gives an empty key.
  EXPECT_EQ(key.Prefix(8).ToString(), "+49301234");
  EXPECT_EQ(key.Prefix(10), key);
  EXPECT_TRUE(key.Prefix(0).empty());
  EXPECT_TRUE(key.Prefix(11).empty());
  EXPECT_TRUE(NumberKey::Local("201").Prefix(2).empty());
}

struct Form {
  const char* region;
  const char* prefix;  // outside-line prefix
  const char* shown;   // as the system or a contact writes it
  const char* key;     // the key lookups try first
};

// Every way of writing a number that must find the same contact.
const Form kForms[] = {
    // United Kingdom
    {"GB", "", "+44 20 7946 0871", "+442079460871"},
    {"GB", "", "0044 20 7946 0871", "+442079460871"},
    {"GB", "", "020 7946 0871", "+442079460871"},
    {"GB", "", "(020) 7946-0871", "+442079460871"},
    {"GB", "", "02079460871", "+442079460871"},
    {"GB", "", "+44 (0)20 7946 0871", "+442079460871"},
    {"GB", "", "+44 020 7946 0871", "+442079460871"},
    {"GB", "", "44 20 7946 0871", "+442079460871"},
    {"GB", "", "tel:+44-20-7946-0871;ext=12", "+442079460871"},
    {"GB", "", "07700 900123", "+447700900123"},
    {"GB", "9", "9 020 7946 0871", "+442079460871"},
    {"GB", "9", "902079460871", "+442079460871"},
    {"GB", "9", "90044 20 7946 0871", "+442079460871"},
    {"GB", "9", "02079460871", "+442079460871"},
    {"GB", "9", "+44 20 7946 0871", "+442079460871"},
    {"GB", "9", "9001 201 555 0123", "+12015550123"},
    // Germany
    {"DE", "", "+49 30 1234567", "+49301234567"},
    {"DE", "", "0049 30 1234567", "+49301234567"},
    {"DE", "", "030 1234567", "+49301234567"},
    {"DE", "", "030/123 45 67", "+49301234567"},
    {"DE", "", "+49 (0)30 1234567", "+49301234567"},
    {"DE", "", "0151 23456789", "+4915123456789"},
    {"DE", "0", "0030 1234567", "+49301234567"},
    {"DE", "0", "0 0049 30 1234567", "+49301234567"},
    {"DE", "0", "00151 23456789", "+4915123456789"},
    {"DE", "0", "+49 30 1234567", "+49301234567"},
    // United States
    {"US", "", "+1 201-555-0123", "+12015550123"},
    {"US", "", "1 (201) 555-0123", "+12015550123"},
    {"US", "", "(201) 555-0123", "+12015550123"},
    {"US", "", "201.555.0123", "+12015550123"},
    {"US", "", "011 44 20 7946 0871", "+442079460871"},
    {"US", "9", "9 1 201 555 0123", "+12015550123"},
    {"US", "9", "9 201 555 0123", "+12015550123"},
    {"US", "9", "9011 44 20 7946 0871", "+442079460871"},
    {"US", "9", "+1 201 555 0123", "+12015550123"},
    // France
    {"FR", "", "+33 1 23 45 67 89", "+33123456789"},
    {"FR", "", "0033 1 23 45 67 89", "+33123456789"},
    {"FR", "", "01 23 45 67 89", "+33123456789"},
    {"FR", "", "01.23.45.67.89", "+33123456789"},
    {"FR", "", "+33 (0)1 23 45 67 89", "+33123456789"},
    {"FR", "", "06 12 34 56 78", "+33612345678"},
    {"FR", "0", "0 01 23 45 67 89", "+33123456789"},
    {"FR", "0", "00 33 1 23 45 67 89", "+33123456789"},
    {"FR", "0", "+33 1 23 45 67 89", "+33123456789"},
};

// Only membership is checked, since a text with the outside prefix can also give a second key.
TEST(NumberNormaliserTest, EveryFormOfANumberGivesOneKeyPerRegion) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(std::string(form.region) + " prefix '" + form.prefix + "': " + form.shown);
    const NumberNormaliser normaliser(form.region, form.prefix);
    EXPECT_THAT(DialledTexts(normaliser, form.shown), ::testing::Contains(form.key));
  }
}

TEST(NumberNormaliserTest, ANumberWithTheOutsidePrefixIsTriedWithoutItFirst) {
  const NumberNormaliser gb("GB", "9");
  // With prefix 9, the text is tried first with the 9 taken off, then with the 9 kept among the
  // national digits.
  EXPECT_THAT(DialledTexts(gb, "9 020 7946 0871"),
              ::testing::ElementsAre("+442079460871", "+44902079460871"));
  // Texts that do not begin with the prefix give one key only.
  EXPECT_THAT(DialledTexts(gb, "020 7946 0871"), ::testing::ElementsAre("+442079460871"));
  EXPECT_THAT(DialledTexts(gb, "+44 20 7946 0871"), ::testing::ElementsAre("+442079460871"));
  // With 0 as the outside prefix, an international number the system passed on
  // unprefixed reads both ways; the lookup tries them in this order.
  const NumberNormaliser fr("FR", "0");
  // Stripping the 0 leaves the national "033 1 23 45 67 89", which gives +33 33123456789. Read
  // whole, "00" is the access code and the result is +33123456789.
  EXPECT_THAT(DialledTexts(fr, "0033 1 23 45 67 89"),
              ::testing::ElementsAre("+3333123456789", "+33123456789"));
  // Stripped, it is the national "01 23 45 67 89", which gives +33123456789. Read whole, "00" is
  // the access code and country 1 follows, giving +123456789.
  EXPECT_THAT(DialledTexts(fr, "0 01 23 45 67 89"),
              ::testing::ElementsAre("+33123456789", "+123456789"));
}

TEST(NumberNormaliserTest, KeysAgreeWithLibphonenumber) {
  // The table's answers are the reference library's own.
  auto& util = *i18n::phonenumbers::PhoneNumberUtil::GetInstance();
  for (const Form& form : kForms) {
    // Parse takes no outside prefix, so only the prefix-free forms are compared.
    if (*form.prefix) continue;
    SCOPED_TRACE(std::string(form.region) + ": " + form.shown);
    i18n::phonenumbers::PhoneNumber number;
    ASSERT_EQ(util.Parse(form.shown, form.region, &number),
              i18n::phonenumbers::PhoneNumberUtil::NO_PARSING_ERROR);
    std::string e164;
    util.Format(number, i18n::phonenumbers::PhoneNumberUtil::E164, &e164);
    EXPECT_EQ(e164, form.key);
    // A normaliser given only the region must produce the same E.164 text.
    EXPECT_EQ(KeyText(NumberNormaliser(form.region), form.shown), form.key);
  }
}

TEST(NumberNormaliserTest, QuickPathAgreesWithLibphonenumberInEveryRegion) {
  // The example numbers of every region, written nationally (read at home)
  // and internationally (read from GB and US), must read as libphonenumber
  // reads them wherever the quick path takes them.
  auto& util = *i18n::phonenumbers::PhoneNumberUtil::GetInstance();
  using Util = i18n::phonenumbers::PhoneNumberUtil;
  std::set<std::string> regions;
  util.GetSupportedRegions(&regions);
  const NumberNormaliser fromGb("GB");
  const NumberNormaliser fromUs("US");
  int quick = 0;
  // For each supported region and each of three number types with an example, five writings are
  // read by the normaliser of the region they are dialled from.
  for (const std::string& region : regions) {
    const NumberNormaliser home(region);
    for (Util::PhoneNumberType type : {Util::FIXED_LINE, Util::MOBILE, Util::TOLL_FREE}) {
      i18n::phonenumbers::PhoneNumber example;
      if (!util.GetExampleNumberForType(region, type, &example)) continue;
      std::string e164;
      std::string national;
      std::string international;
      std::string fromUk;
      util.Format(example, Util::E164, &e164);
      util.Format(example, Util::NATIONAL, &national);
      util.Format(example, Util::INTERNATIONAL, &international);
      // The form a caller in GB would dial to reach the example.
      util.FormatOutOfCountryCallingNumber(example, "GB", &fromUk);
      const struct {
        const NumberNormaliser& normaliser;
        std::string text;
        const char* parseRegion;
      } readings[] = {{home, national, region.c_str()},
                      {home, e164, region.c_str()},
                      {fromGb, international, "GB"},
                      {fromGb, fromUk, "GB"},
                      {fromUs, international, "US"}};
      for (const auto& reading : readings) {
        SCOPED_TRACE(region + ": " + reading.text + " read in " + reading.parseRegion);
        // Texts the normaliser hands to the library are skipped, so the comparison covers only the
        // quick path.
        if (!reading.normaliser.ReadsQuickly(reading.text)) continue;
        ++quick;
        i18n::phonenumbers::PhoneNumber parsed;
        ASSERT_EQ(util.Parse(reading.text, reading.parseRegion, &parsed), Util::NO_PARSING_ERROR);
        std::string significant;
        util.GetNationalSignificantNumber(parsed, &significant);
        const NumberKey key = reading.normaliser.Key(reading.text);
        // An international key must equal plus, country code and national significant number as
        // libphonenumber parses them. A local key is accepted only when the number is short enough
        // to be an extension.
        if (key.International()) {
          EXPECT_EQ(key.ToString(), "+" + std::to_string(parsed.country_code()) + significant);
        } else {
          EXPECT_LE(significant.size(), 6u);  // read as an extension: short numbers only
        }
      }
    }
  }
  // Without this bound, a quick path that declined every text would leave the loop checking
  // nothing.
  EXPECT_GT(quick, 1000);  // the quick path does serve most of them
}

TEST(NumberNormaliserTest, RegionsWhoseNationalPrefixChangesNumbersGoToTheLibrary) {
  // Argentina's "15" mobile prefix moves into the number: only the library knows.
  const NumberNormaliser ar("AR");
  // The national form with 15 and the international form with 9 must reach the same key.
  EXPECT_FALSE(ar.ReadsQuickly("011 15-2345-6789"));
  EXPECT_EQ(KeyText(ar, "011 15-2345-6789"), "+5491123456789");
  EXPECT_EQ(KeyText(ar, "+54 9 11 2345-6789"), "+5491123456789");
  // Regions with short service numbers (Norway's 5 digits) or none of their
  // own prefix rules keep the quick path.
  EXPECT_TRUE(NumberNormaliser("NO").ReadsQuickly("21 23 45 67"));
  EXPECT_TRUE(NumberNormaliser("NL").ReadsQuickly("010 123 4567"));
  EXPECT_EQ(KeyText(NumberNormaliser("NL"), "010 123 4567"), "+31101234567");
}

TEST(NumberNormaliserTest, ShortNumbersAreExtensionsMatchedDigitForDigit) {
  const NumberNormaliser normaliser("GB", "9");
  // Texts of up to six digits stay local keys digit for digit, leading zero kept and punctuation
  // dropped.
  EXPECT_EQ(KeyText(normaliser, "201"), "201");
  EXPECT_EQ(KeyText(normaliser, "0201"), "0201");
  EXPECT_EQ(KeyText(normaliser, "20-1"), "201");
  EXPECT_EQ(KeyText(normaliser, "999"), "999");
  EXPECT_EQ(KeyText(normaliser, "123456"), "123456");
  // The outside prefix is never taken from an extension.
  EXPECT_EQ(DialledText(normaliser, "9201"), "9201");
  // Seven digits is past the extension length, so the text is read as a national number and only
  // the reading with the 9 kept is given.
  EXPECT_THAT(DialledTexts(normaliser, "9123456"), ::testing::ElementsAre("+449123456"));
  // "+" makes any number international.
  EXPECT_EQ(KeyText(normaliser, "+44 201"), "+44201");
  // Set to three digits, four-digit numbers are no longer extensions.
  EXPECT_EQ(KeyText(NumberNormaliser("GB", "", 3), "2012"), "+442012");
}

TEST(NumberNormaliserTest, WithoutAHomeRegionOnlyPlusNumbersAreInternational) {
  // Unknown and malformed codes, including "UK" and a three-letter code, all leave the normaliser
  // with no region.
  for (const char* region : {"", "XX", "UK", "gbr"}) {
    SCOPED_TRACE(region);
    const NumberNormaliser normaliser(region);
    EXPECT_EQ(normaliser.Region(), "");
    EXPECT_EQ(KeyText(normaliser, "+44 20 7946 0871"), "+442079460871");
    EXPECT_EQ(KeyText(normaliser, "+44 (0)20 7946 0871"), "+442079460871");
    // With no region, national and 00-prefixed texts become local keys with every digit kept.
    EXPECT_EQ(KeyText(normaliser, "020 7946 0871"), "02079460871");
    EXPECT_EQ(KeyText(normaliser, "0044 20 7946 0871"), "00442079460871");
  }
  // Region codes are upper-cased before they are checked.
  EXPECT_EQ(NumberNormaliser("gb").Region(), "GB");
}

TEST(NumberNormaliserTest, TextsWithoutANumberGiveNoKey) {
  const NumberNormaliser normaliser("GB", "9");
  // Texts with no digits give an empty key and no dialled keys.
  for (const char* text : {"", "   ", "Anonymous", "unknown", "-", "()", "tel:"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(normaliser.Key(text).empty());
    NumberKey keys[2];
    EXPECT_EQ(normaliser.DialledKeys(text, keys), 0);
  }
}

TEST(NumberNormaliserTest, OddTextsGoToLibphonenumberAndStaySafe) {
  const NumberNormaliser normaliser("GB");
  // The "(0)" form goes to the library. Spaced national digits, and the separators in the text
  // below, stay on the quick path.
  EXPECT_FALSE(normaliser.ReadsQuickly("+44 (0)20 7946 0871"));
  EXPECT_FALSE(normaliser.ReadsQuickly("0800 FLOWERS"));
  EXPECT_TRUE(normaliser.ReadsQuickly("020 7946 0871"));
  EXPECT_TRUE(
      normaliser.ReadsQuickly("+44\xC2\xA0"
                              "20\xC2\xA0"
                              "7946\xC2\xA0"
                              "0871"));
  // The library maps the letters to keypad digits.
  EXPECT_EQ(KeyText(normaliser, "0800 FLOWERS"), "+448003569377");
  // Only the digits of "ext 201" are kept, as an extension key.
  EXPECT_EQ(KeyText(normaliser, "ext 201"), "201");
  // Windows-1252 bytes from the system: no UTF-8, no library, the digits still count.
  EXPECT_EQ(KeyText(normaliser, "020 7946 0871 \xAB\xBB"), "02079460871");
  // A number longer than any key.
  EXPECT_EQ(KeyText(normaliser, std::string(40, '5')), "");
  EXPECT_EQ(KeyText(normaliser, "+" + std::string(20, '4')), "");
}

TEST(NumberNormaliserTest, BlocksOfNumbers) {
  const NumberNormaliser gb("GB");
  const NumberNormaliser de("DE");
  // A trailing run of x, X, ? or * marks a block whose prefix is the digits before it. A trailing
  // "-0" is also a block, with the whole number as its exact key. A plain number, a trailing
  // "-10", a word or a bare "-0" gives no block and empty keys.
  struct Case {
    const NumberNormaliser& normaliser;
    const char* text;
    const char* prefix;  // empty: no usable prefix
    const char* exact;
    bool isBlock;
  } cases[] = {
      {gb, "+44 20 7946 08xx", "+4420794608", "", true},
      {gb, "020 7946 08XX", "+4420794608", "", true},
      {gb, "020 7946 08??", "+4420794608", "", true},
      {gb, "+44 20 7946 08*", "+4420794608", "", true},
      {gb, "020 7946 0*", "+442079460", "", true},
      {de, "030 12345-0", "+493012345", "+4930123450", true},
      {de, "+49 30 12345 - 0", "+493012345", "+4930123450", true},
      {de, "+49 (0)30 12345-0", "+493012345", "+4930123450", true},
      {gb, "020 7946 0871", "", "", false},
      {gb, "020 7946-10", "", "", false},
      {gb, "Fax", "", "", false},
      {gb, "-0", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const NumberNormaliser::Block block = c.normaliser.ReadBlock(c.text);
    EXPECT_EQ(block.isBlock, c.isBlock);
    EXPECT_EQ(block.prefix.ToString(), c.prefix);
    EXPECT_EQ(block.exact.ToString(), c.exact);
  }
}

TEST(NumberNormaliserTest, KnownRegions) {
  // Codes match in any case. "UK", one-letter codes and empty codes are not known.
  EXPECT_TRUE(NumberNormaliser::IsKnownRegion("GB"));
  EXPECT_TRUE(NumberNormaliser::IsKnownRegion("de"));
  EXPECT_FALSE(NumberNormaliser::IsKnownRegion("UK"));
  EXPECT_FALSE(NumberNormaliser::IsKnownRegion("G"));
  EXPECT_FALSE(NumberNormaliser::IsKnownRegion(""));
}

}  // namespace
}  // namespace linnet::phonebook
