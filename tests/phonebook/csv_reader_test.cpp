/*
 * Tests the CSV side of contact reading. Read hands the text to ReadGood from the shared test
 * support with the CSV kind, and each test checks the contacts and warnings that come back. Cases
 * cover header layouts from several address book exports, comma, semicolon and tab separators,
 * doubled quotes, quoted fields that span lines, files with no header, and columns whose titles or
 * cells look like numbers but are not. Texts that are not contacts must be refused with a
 * line-numbered error. Numbers are compared with IsNumber as value and type pairs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "phonebook/contact_file.h"
#include "phonebook/phonebook_test_support.h"

namespace linnet::phonebook {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixes the expected kind once, so each test states only its text.
ContactFileResult Read(const std::string& text) { return ReadGood(text, ContactFileKind::Csv); }

TEST(CsvReaderTest, GoogleContactsExport) {
  // The older export: one Name column, numbers in "Phone N - Value" with their
  // type beside them, several numbers of a kind in one cell.
  const ContactFileResult result = Read(
      "Name,Given Name,Additional Name,Family Name,Nickname,Organization 1 - Name,"
      "Organization 1 - Title,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,"
      "Phone 2 - Type,Phone 2 - Value\n"
      "Anna Berg,Anna,,Berg,,Harbour Marine,Buyer,* Work,anna@example.org,Work,+44 20 7946 0871,"
      "* Mobile,07700 900123 ::: 07700 900124\n"
      ",Carl,,Holm,,,,,,Home,020 7946 0555,,\n");
  ASSERT_EQ(result.contacts.size(), 2u);
  EXPECT_EQ(result.contacts[0].name, "Anna Berg");
  EXPECT_EQ(result.contacts[0].company, "Harbour Marine");
  EXPECT_EQ(result.contacts[0].line, 2);
  // A leading "* " is dropped and the type lowercased. A cell holding " ::: " splits into one
  // number per part, each with the cell's type.
  EXPECT_THAT(result.contacts[0].numbers,
              ElementsAre(IsNumber("+44 20 7946 0871", "work"), IsNumber("07700 900123", "mobile"),
                          IsNumber("07700 900124", "mobile")));
  // With the Name cell empty, the name is built from Given Name and Family Name.
  EXPECT_EQ(result.contacts[1].name, "Carl Holm");
  EXPECT_THAT(result.contacts[1].numbers, ElementsAre(IsNumber("020 7946 0555", "home")));
}

TEST(CsvReaderTest, NewerGoogleExport) {
  const ContactFileResult result = Read(
      "First Name,Middle Name,Last Name,Organization Name,Organization Title,"
      "Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value\n"
      "Anna,Maria,Berg,Harbour Marine,,Work,+44 20 7946 0871,Switchboard,+44 20 7946 0800\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  EXPECT_EQ(result.contacts[0].name, "Anna Maria Berg");
  // The label "Switchboard" is expected to come out as the type "main".
  EXPECT_THAT(result.contacts[0].numbers, ElementsAre(IsNumber("+44 20 7946 0871", "work"),
                                                      IsNumber("+44 20 7946 0800", "main")));
}

TEST(CsvReaderTest, OutlookExport) {
  const ContactFileResult result = Read(
      "\"Title\",\"First Name\",\"Middle Name\",\"Last Name\",\"Suffix\",\"Company\","
      "\"Department\",\"Job Title\",\"Business Street\",\"Business Fax\",\"Business Phone\","
      "\"Business Phone 2\",\"Company Main Phone\",\"Home Phone\",\"Mobile Phone\","
      "\"Assistant's Phone\",\"Primary Phone\",\"E-mail Address\",\"Account\","
      "\"Government ID Number\"\r\n"
      "\"\",\"Anna\",\"\",\"Berg\",\"\",\"Harbour Marine\",\"Sales\",\"Buyer\","
      "\"1 Quay Street\",\"020 7946 0999\",\"020 7946 0871\",\"\",\"020 7946 0800\",\"\","
      "\"07700 900123\",\"020 7946 0870\",\"\",\"anna@example.org\",\"A-1\",\"123456789\"\r\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  EXPECT_EQ(result.contacts[0].name, "Anna Berg");
  EXPECT_EQ(result.contacts[0].company, "Harbour Marine");
  // Numbers come in column order, with fax and assistant kept as their own types. Empty phone
  // columns, Account and Government ID Number give nothing, although the last two hold digits.
  EXPECT_THAT(result.contacts[0].numbers,
              ElementsAre(IsNumber("020 7946 0999", "work fax"), IsNumber("020 7946 0871", "work"),
                          IsNumber("020 7946 0800", "main"), IsNumber("07700 900123", "mobile"),
                          IsNumber("020 7946 0870", "assistant")));
}

TEST(CsvReaderTest, ThunderbirdExport) {
  const ContactFileResult result = Read(
      "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,"
      "Work Phone,Home Phone,Fax Number,Pager Number,Mobile Number,Home Address,Work City,"
      "Organization,Department\n"
      "Anna,Berg,Anna B.,,anna@example.org,,,+44 20 7946 0871,,,,07700 900123,,London,"
      "Harbour Marine,\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  // Display Name is taken over First Name and Last Name, which would give "Anna Berg". Address and
  // city columns give no number.
  EXPECT_EQ(result.contacts[0].name, "Anna B.");  // the display name
  EXPECT_EQ(result.contacts[0].company, "Harbour Marine");
  EXPECT_THAT(result.contacts[0].numbers, ElementsAre(IsNumber("+44 20 7946 0871", "work"),
                                                      IsNumber("07700 900123", "mobile")));
}

// Both the semicolon separator and the single-byte charset must be found from the text alone.
// German column titles map to the same types as their English equivalents.
TEST(CsvReaderTest, GermanOutlookWithSemicolonsInWindows1252) {
  const ContactFileResult result = Read(
      "Vorname;Nachname;Firma;Telefon gesch\xE4"
      "ftlich;Mobiltelefon;Telefon privat;Fax gesch\xE4"
      "ftlich\r\n"
      "J\xFCrgen;M\xFCller;M\xFCller & S\xF6hne GmbH;030 12345-0;0151 23456789;;030 12345-99\r\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  EXPECT_EQ(result.contacts[0].name, "Jürgen Müller");
  EXPECT_EQ(result.contacts[0].company, "Müller & Söhne GmbH");
  EXPECT_THAT(result.contacts[0].numbers,
              ElementsAre(IsNumber("030 12345-0", "work"), IsNumber("0151 23456789", "mobile"),
                          IsNumber("030 12345-99", "work fax")));
}

TEST(CsvReaderTest, SeparatorsAndQuotes) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"comma", "Name,Company,Phone\n\"Berg, Anna\",\"Harbour \"\"Blue\"\" Marine\",201\n"},
      {"semicolon", "Name;Company;Phone\n\"Berg, Anna\";Harbour \"Blue\" Marine;201\n"},
      {"tab", "Name\tCompany\tPhone\nBerg, Anna\t\"Harbour \"\"Blue\"\" Marine\"\t201\n"},
      {"quoted titles",
       "\"Name\";\"Company\";\"Phone\"\r\n\"Berg, Anna\";\"Harbour \"\"Blue\"\" "
       "Marine\";\"201\"\r\n"},
      {"no newline at the end", "Name,Company,Phone\n\"Berg, Anna\",Harbour \"Blue\" Marine,201"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ContactFileResult result = Read(c.text);
    ASSERT_EQ(result.contacts.size(), 1u);
    EXPECT_EQ(result.contacts[0].name, "Berg, Anna");
    EXPECT_EQ(result.contacts[0].company, "Harbour \"Blue\" Marine");
    // A plain Phone column gives a number with an empty type.
    EXPECT_THAT(result.contacts[0].numbers, ElementsAre(IsNumber("201", "")));
  }
}

TEST(CsvReaderTest, QuotedFieldsSpanLinesAndLineNumbersFollow) {
  const ContactFileResult result = Read(
      "Name,Notes,Phone\n"
      "Anna Berg,\"first line\nsecond line\r\nthird\",201\n"
      "\n"
      "Carl Holm,,202\n"
      "Nobody,,\n"
      ",,203\n");
  ASSERT_EQ(result.contacts.size(), 2u);
  EXPECT_EQ(result.contacts[0].line, 2);
  EXPECT_EQ(result.contacts[1].name, "Carl Holm");
  EXPECT_EQ(result.contacts[1].line, 6);
  EXPECT_THAT(result.warnings,
              ElementsAre(ReadWarning{8, "a row with numbers but no name or company, left out"}));
}

TEST(CsvReaderTest, AFileWithoutAHeaderRow) {
  const ContactFileResult result = Read(
      "Anna Berg,+44 20 7946 0871,07700 900123\n"
      "Carl Holm,020 7946 0555\n");
  ASSERT_EQ(result.contacts.size(), 2u);
  EXPECT_EQ(result.contacts[0].name, "Anna Berg");
  EXPECT_EQ(result.contacts[0].line, 1);
  EXPECT_THAT(result.contacts[0].numbers,
              ElementsAre(IsNumber("+44 20 7946 0871", ""), IsNumber("07700 900123", "")));
  EXPECT_THAT(result.contacts[1].numbers, ElementsAre(IsNumber("020 7946 0555", "")));
}

TEST(CsvReaderTest, ColumnsThatOnlySoundLikeNumbers) {
  // Only Telephone is expected to give a number. Customer Number and Account hold digits but are
  // not phone columns, and a Type column with no Value column beside it gives nothing.
  const ContactFileResult result = Read(
      "Name,E-mail Address,Customer Number,Phone 1 - Type,Account,Telephone\n"
      "Anna Berg,anna@example.org,C-17,Work,12345,201\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  EXPECT_THAT(result.contacts[0].numbers, ElementsAre(IsNumber("201", "")));
}

TEST(CsvReaderTest, FilesThatAreNotContacts) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"Date,Amount,Payee\n2024-01-01,12.50,Grocer\n",
       "line 1: neither a header with columns of names and telephone numbers (such as \"Name\" "
       "and \"Phone\") nor a name with numbers"},
      {"Name,E-mail\nAnna,anna@example.org\n",
       "line 1: neither a header with columns of names and telephone numbers (such as \"Name\" "
       "and \"Phone\") nor a name with numbers"},
      {"Name,Phone\nAnna Berg,\"020 7946 0871\nCarl Holm,202\n",
       "line 2: a quoted field that begins here is not closed (the file may be cut short)"},
      {"\"Name,Phone\n",
       "line 1: a quoted field that begins here is not closed (the file may be "
       "cut short)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Calls ReadContacts directly rather than Read, since these texts are expected to fail.
    const ContactFileResult result = ReadContacts(c.text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
    EXPECT_THAT(result.contacts, IsEmpty());
  }
}

TEST(CsvReaderTest, AHeaderWithoutRowsIsAnEmptyAddressBook) {
  // A header with a phone column is enough; with no rows it yields zero contacts.
  const ContactFileResult result = Read("First Name,Last Name,Mobile Phone\n");
  EXPECT_THAT(result.contacts, IsEmpty());
}

}  // namespace
}  // namespace linnet::phonebook
