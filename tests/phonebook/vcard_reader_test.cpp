/*
 * Tests ReadContacts on vCard files given as literal text, mostly through ReadGood, which also
 * expects the read to succeed as ContactFileKind::VCard. Each test checks the contacts that come
 * out: display name, company, the line where the card begins, and numbers with their labels. Some
 * tests also check the warnings. The cases cover versions 2.1, 3.0 and 4.0, folded lines, every
 * line ending, escapes and charsets, UTF-16, Apple's grouped labels, photos and nested agent cards
 * that must be skipped, and damaged files. The last two tests separate a fatal error (ok false, no
 * contacts) from stray lines that only warn.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "phonebook/contact_file.h"
#include "phonebook/phonebook_test_support.h"

namespace linnet::phonebook {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

// Every test but the cut-short one goes through here, so a file that fails to read or is taken for
// another kind fails the test before any contact is checked.
ContactFileResult Read(const std::string& text) { return ReadGood(text, ContactFileKind::VCard); }

// The expected labels show how TYPE values map: WORK,VOICE gives "work", CELL gives "mobile", and
// HOME and FAX in two separate TYPE parameters join as "home fax". A TEL without parameters keeps
// an empty label. ORG keeps only its first component, so Sales is dropped. EMAIL adds nothing.
TEST(VCardReaderTest, Version30WithEveryTelAndItsType) {
  const ContactFileResult result = Read(
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "N:Berg;Anna;;;\r\n"
      "FN:Anna Berg\r\n"
      "ORG:Harbour Marine;Sales\r\n"
      "TEL;TYPE=WORK,VOICE:+44 20 7946 0871\r\n"
      "TEL;TYPE=CELL:07700 900123\r\n"
      "TEL;TYPE=HOME;TYPE=FAX:020 7946 0999\r\n"
      "TEL:201\r\n"
      "EMAIL:anna@example.org\r\n"
      "END:VCARD\r\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  const Contact& anna = result.contacts[0];
  EXPECT_EQ(anna.name, "Anna Berg");
  EXPECT_EQ(anna.company, "Harbour Marine");
  // The line is where BEGIN:VCARD stands, here the file's first line.
  EXPECT_EQ(anna.line, 1);
  EXPECT_THAT(anna.numbers,
              ElementsAre(IsNumber("+44 20 7946 0871", "work"), IsNumber("07700 900123", "mobile"),
                          IsNumber("020 7946 0999", "home fax"), IsNumber("201", "")));
  EXPECT_THAT(result.warnings, IsEmpty());
}

// In version 2.1 style, the quoted-printable soft break "=" at the end of the FN line joins
// "(Einkauf)" onto the name. Each CHARSET decides how the decoded bytes become UTF-8. ORG names
// QUOTED-PRINTABLE as a bare parameter without ENCODING=, and TEL types are bare parameters too.
// The N line is decoded but not used, because FN is present.
TEST(VCardReaderTest, Version21QuotedPrintableAndCharsets) {
  const ContactFileResult result = Read(
      "BEGIN:VCARD\r\n"
      "VERSION:2.1\r\n"
      "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
      "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller =\r\n"
      "(Einkauf)\r\n"
      "ORG;CHARSET=WINDOWS-1252;QUOTED-PRINTABLE:Br=E4u & S=F6hne=80\r\n"
      "TEL;WORK;VOICE:030 1234567\r\n"
      "TEL;CELL:0151 23456789\r\n"
      "END:VCARD\r\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  EXPECT_EQ(result.contacts[0].name, "Jürgen Müller (Einkauf)");
  EXPECT_EQ(result.contacts[0].company, "Bräu & Söhne€");
  EXPECT_THAT(result.contacts[0].numbers,
              ElementsAre(IsNumber("030 1234567", "work"), IsNumber("0151 23456789", "mobile")));
}

// The file uses LF endings. TYPE holds a quoted comma list. With VALUE=uri, the whole "tel:" URI
// is kept as the number, including its ";ext=55". The quoted LABEL holds a colon and a semicolon,
// and neither may end the parameters. PREF adds nothing to the label.
TEST(VCardReaderTest, Version40WithQuotedTypesAndTelUris) {
  const ContactFileResult result = Read(
      "BEGIN:VCARD\n"
      "VERSION:4.0\n"
      "FN:Carl Holm\n"
      "TEL;VALUE=uri;PREF=1;TYPE=\"voice,work\":tel:+1-201-555-0123;ext=55\n"
      "TEL;TYPE=\"cell,text\";LABEL=\"a:b;c\":tel:+1-201-555-0199\n"
      "END:VCARD\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  EXPECT_THAT(result.contacts[0].numbers,
              ElementsAre(IsNumber("tel:+1-201-555-0123;ext=55", "work"),
                          IsNumber("tel:+1-201-555-0199", "mobile")));
}

// Lines are counted as physical lines. In the 3.0 card, "Anna Be" plus " rg" loses its blank and
// gives "Anna Berg". "TYPE=WO" plus a tab-led "RK" gives WORK. "020 7946" plus "  0871" loses one
// of its two blanks and keeps the separating space.
TEST(VCardReaderTest, FoldedLines) {
  // 3.0 and 4.0 drop the blank that begins a continuation; 2.1 keeps it.
  const ContactFileResult result = Read(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Be\r\n rg\r\nTEL;TYPE=WO\r\n\tRK:020 7946\r\n  "
      "0871\r\n"
      "END:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Carl\r\n Holm\r\nTEL:201\r\nEND:VCARD\r\n");
  ASSERT_EQ(result.contacts.size(), 2u);
  EXPECT_EQ(result.contacts[0].name, "Anna Berg");
  EXPECT_THAT(result.contacts[0].numbers, ElementsAre(IsNumber("020 7946 0871", "work")));
  EXPECT_EQ(result.contacts[1].name, "Carl Holm");
  EXPECT_EQ(result.contacts[1].line, 9);
}

// None of these cards has a VERSION line, and the final END:VCARD has no line ending after it. A
// lone "\r" must count as a line end just as "\r\n" and "\n" do.
TEST(VCardReaderTest, LineEndingsOfEveryKind) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(end));
    const std::string eol = end;
    const ContactFileResult result =
        Read("BEGIN:VCARD" + eol + "FN:Anna Berg" + eol + "TEL:201" + eol + "END:VCARD" + eol +
             "BEGIN:VCARD" + eol + "FN:Carl Holm" + eol + "TEL:202" + eol + "END:VCARD");
    ASSERT_EQ(result.contacts.size(), 2u);
    EXPECT_EQ(result.contacts[1].line, 5);
    EXPECT_EQ(result.contacts[1].numbers[0].text, "202");
  }
}

// Without FN, the name is built from N as prefix, given, additional, family and suffix. An empty
// FN and an empty N fall through to ORG. A comma inside an N component becomes a space. The fourth
// card has no name at all and is left out with a warning.
TEST(VCardReaderTest, NameFallsBackToNThenOrg) {
  const ContactFileResult result = Read(
      "BEGIN:VCARD\nVERSION:3.0\nN:Berg;Anna;Maria;Dr.;PhD\nTEL:201\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nFN:\nN:;;;;\nORG:Harbour Marine\nTEL;TYPE=WORK:202\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nN:Holm;Carl,Johan;;;\nTEL:203\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nEMAIL:nobody@example.org\nTEL:204\nEND:VCARD\n");
  ASSERT_EQ(result.contacts.size(), 3u);
  EXPECT_EQ(result.contacts[0].name, "Dr. Anna Maria Berg PhD");
  EXPECT_EQ(result.contacts[1].name, "Harbour Marine");
  EXPECT_EQ(result.contacts[1].company, "Harbour Marine");
  EXPECT_EQ(result.contacts[2].name, "Carl Johan Holm");
  EXPECT_THAT(result.warnings,
              ElementsAre(ReadWarning{18, "a card without a name (FN, N or ORG), left out"}));
}

TEST(VCardReaderTest, EscapesAndUtf8) {
  const ContactFileResult result = Read(
      "BEGIN:VCARD\nVERSION:3.0\nFN:Berg\\, Anna\\nSales\\; Export\nORG:Sm\\;th \\\\ Co;Unit\n"
      "TEL:201\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:4.0\nFN:Åsa Ström 李\nTEL:202\nEND:VCARD\n");
  ASSERT_EQ(result.contacts.size(), 2u);
  EXPECT_EQ(result.contacts[0].name, "Berg, Anna Sales; Export");
  EXPECT_EQ(result.contacts[0].company, "Sm;th \\ Co");
  EXPECT_EQ(result.contacts[1].name, "Åsa Ström 李");
}

// Bytes that are not valid UTF-8, in a field with no CHARSET, are read as Windows-1252 and come
// out as UTF-8.
TEST(VCardReaderTest, FieldsThatAreNotUtf8AreWindows1252) {
  // An older exporter's file in its code page, without a CHARSET.
  const ContactFileResult result =
      Read("BEGIN:VCARD\nVERSION:2.1\nFN:J\xFCrgen M\xFCller\nTEL:201\nEND:VCARD\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  EXPECT_EQ(result.contacts[0].name, "Jürgen Müller");
}

// The reader must find UTF-16 by its byte order mark, both little-endian (FF FE) and big-endian
// (FE FF).
TEST(VCardReaderTest, Utf16FileWithByteOrderMark) {
  const std::string text = "BEGIN:VCARD\r\nFN:Åsa\r\nTEL:201\r\nEND:VCARD\r\n";
  std::string utf16le = "\xFF\xFE";
  std::string utf16be = "\xFE\xFF";
  // Every character of the text is below U+0100 except Å (U+00C5), so one unit each.
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t unit = c;
    // Only the two-byte UTF-8 sequences led by 0xC3 occur here. For Å, C3 85 gives 0xC0 | (0x85 &
    // 0x3F) = 0xC5, and i skips the continuation byte.
    if (c == 0xC3) unit = 0xC0 | (static_cast<unsigned char>(text[++i]) & 0x3F);
    // Little-endian puts the low byte first and big-endian the high byte. The high byte is zero
    // for every unit of this text.
    utf16le += static_cast<char>(unit & 0xFF);
    utf16le += static_cast<char>(unit >> 8);
    utf16be += static_cast<char>(unit >> 8);
    utf16be += static_cast<char>(unit & 0xFF);
  }
  for (const std::string& bytes : {utf16le, utf16be}) {
    const ContactFileResult result = Read(bytes);
    ASSERT_EQ(result.contacts.size(), 1u);
    EXPECT_EQ(result.contacts[0].name, "Åsa");
  }
}

// An "itemN." group ties an X-ABLabel to the TEL of the same group, whether the label comes before
// or after it. The expectations show "Switchboard" becoming "main" and the wrapped HomeFAX label
// becoming "home fax". type=pref does not change a label. IPHONE with CELL gives "mobile".
TEST(VCardReaderTest, AppleLabelsByGroup) {
  const ContactFileResult result = Read(
      "BEGIN:VCARD\nVERSION:3.0\nFN:Harbour Marine\n"
      "item1.TEL:+44 20 7946 0800\nitem1.X-ABLabel:Switchboard\n"
      "item2.X-ABLabel:_$!<HomeFAX>!$_\nitem2.TEL;type=pref:+44 20 7946 0801\n"
      "TEL;type=IPHONE;type=CELL;type=VOICE:07700 900123\nEND:VCARD\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  EXPECT_THAT(result.contacts[0].numbers, ElementsAre(IsNumber("+44 20 7946 0800", "main"),
                                                      IsNumber("+44 20 7946 0801", "home fax"),
                                                      IsNumber("07700 900123", "mobile")));
}

// A card with no usable number is dropped without a warning, unlike a nameless card. The repeated
// "201" is kept once, and a TEL holding only a blank adds nothing.
TEST(VCardReaderTest, CardsWithoutNumbersAreLeftOutQuietly) {
  const ContactFileResult result = Read(
      "BEGIN:VCARD\nFN:Only Mail\nEMAIL:a@example.org\nEND:VCARD\n"
      "BEGIN:VCARD\nFN:Anna\nTEL:201\nTEL:201\nTEL: \nEND:VCARD\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  EXPECT_THAT(result.contacts[0].numbers, ElementsAre(IsNumber("201", "")));
  EXPECT_THAT(result.warnings, IsEmpty());
}

// The 2.1 photo's base64 runs over unfolded lines up to a blank line, and those lines must not
// warn as stray text. The 3.0 photo continues as an ordinary folded line.
TEST(VCardReaderTest, PhotosInEveryStyleAreSkipped) {
  const ContactFileResult result = Read(
      "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Anna\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n"
      "/9j/4AAQSkZJRgABAQEASABIAAD\r\n"
      "AAQSkZJRgABAQEASABIAAD/9j/4\r\n\r\nTEL:201\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carl\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgAB\r\n"
      " AQEASABIAAD\r\nTEL:202\r\nEND:VCARD\r\n");
  ASSERT_EQ(result.contacts.size(), 2u);
  EXPECT_THAT(result.contacts[0].numbers, ElementsAre(IsNumber("201", "")));
  EXPECT_THAT(result.warnings, IsEmpty());
}

// The nested BEGIN/END after AGENT belongs to Anna's card. It must yield no second contact, its
// TEL 299 must not join Anna's numbers, and its END must not close Anna's card early.
TEST(VCardReaderTest, AnAgentsCardIsNotACardOfTheFile) {
  const ContactFileResult result = Read(
      "BEGIN:VCARD\nVERSION:2.1\nFN:Anna Berg\nAGENT:\nBEGIN:VCARD\nVERSION:2.1\n"
      "FN:Her Assistant\nTEL:299\nEND:VCARD\nTEL:201\nEND:VCARD\n");
  ASSERT_EQ(result.contacts.size(), 1u);
  EXPECT_EQ(result.contacts[0].name, "Anna Berg");
  EXPECT_THAT(result.contacts[0].numbers, ElementsAre(IsNumber("201", "")));
}

// Numbers are kept as written in each card, with no normalising and no dropping of duplicates
// across contacts.
TEST(VCardReaderTest, DuplicateNumbersAcrossCardsAreKeptForTheIndex) {
  const ContactFileResult result = Read(
      "BEGIN:VCARD\nFN:Anna Berg\nORG:Harbour Marine\nTEL:+44 20 7946 0800\nEND:VCARD\n"
      "BEGIN:VCARD\nFN:Carl Holm\nORG:Harbour Marine\nTEL:020 7946 0800\nEND:VCARD\n");
  ASSERT_EQ(result.contacts.size(), 2u);
  EXPECT_EQ(result.contacts[1].numbers[0].text, "020 7946 0800");
}

// ReadContacts is called directly because this file must fail. The error names the last line (7)
// and the line where the unfinished card began (5). Anna's complete card is discarded too, since
// contacts is empty.
TEST(VCardReaderTest, ACardCutShortIsADamagedFile) {
  const ContactFileResult result =
      ReadContacts("BEGIN:VCARD\nFN:Anna\nTEL:201\nEND:VCARD\nBEGIN:VCARD\nFN:Carl\nTEL:2");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error,
            "line 7: the card that begins on line 5 has no END:VCARD (the file may be cut short)");
  EXPECT_THAT(result.contacts, IsEmpty());
}

TEST(VCardReaderTest, StrayLinesAreWarningsNotErrors) {
  const ContactFileResult result = Read(
      "BEGIN:VCARD\nFN:Anna\nTEL:201\nthis is not a property\nEND:VCARD\n"
      "END:VCARD\n"
      "BEGIN:VCARD\nFN:Carl\nTEL:202\n"
      "BEGIN:VCARD\nFN:Dora\nTEL:203\nEND:VCARD\n");
  EXPECT_THAT(result.contacts,
              ElementsAre(Field(&Contact::name, "Anna"), Field(&Contact::name, "Carl"),
                          Field(&Contact::name, "Dora")));
  EXPECT_THAT(result.warnings,
              ElementsAre(ReadWarning{4, "not a vCard property, left out"},
                          ReadWarning{6, "END:VCARD without BEGIN:VCARD, left out"},
                          ReadWarning{7,
                                      "the card that begins here has no END:VCARD; it ends "
                                      "where the next begins"}));
}

}  // namespace
}  // namespace linnet::phonebook
