/*
 * Tests reading a contact file from disk. The file's kind must be told from its bytes, not its
 * name. Missing, unreadable, empty, blank, binary and malformed UTF-16 files must each give a
 * failed result with a fixed error text. The file also tests the helpers that check UTF-8, decode
 * a field by its declared charset, tidy whitespace and cut text to a byte budget. Each test writes
 * its files into a TempDirectory that lives for the test.
 */
#include "phonebook/contact_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "phonebook/text_decoding.h"
#include "support/temp_registry.h"

namespace linnet::phonebook {
namespace {

using linnet::testsupport::TempDirectory;

TEST(ContactFileTest, KindComesFromTheContentNotTheName) {
  const TempDirectory folder;
  // The .csv name holds vCard text after leading bytes, a blank line, a whitespace-only line and a
  // lowercase begin line. The .vcf name holds CSV. Each must still be read by its content.
  const auto vcard = folder.WriteFile("contacts.csv",
                                      "\xEF\xBB\xBF\r\n  \r\nbegin:vcard\r\n"
                                      "FN:Anna\r\nTEL:201\r\nEND:VCARD\r\n");
  const auto csv = folder.WriteFile("contacts.vcf", "Name,Phone\nCarl,202\n");
  const ContactFileResult fromVcard = ReadContactFile(vcard);
  ASSERT_TRUE(fromVcard.ok) << fromVcard.error;
  EXPECT_EQ(fromVcard.kind, ContactFileKind::VCard);
  EXPECT_EQ(fromVcard.contacts.at(0).name, "Anna");
  const ContactFileResult fromCsv = ReadContactFile(csv);
  ASSERT_TRUE(fromCsv.ok) << fromCsv.error;
  EXPECT_EQ(fromCsv.kind, ContactFileKind::Csv);
  EXPECT_EQ(fromCsv.contacts.at(0).name, "Carl");
}

TEST(ContactFileTest, FilesThatCannotBeRead) {
  const TempDirectory folder;
  struct Case {
    std::filesystem::path file;
    const char* error;
  } cases[] = {
      {folder.Path() / "missing.vcf", "the file cannot be opened: No such file or directory"},
      {folder.Path(), "this is a folder, not a file"},
      {folder.WriteFile("empty.vcf", ""), "the file is empty"},
      {folder.WriteFile("blank.csv", "\r\n  \n\t\n"), "the file holds nothing but blank lines"},
      {folder.WriteFile("photo.vcf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
       "the file is not text (it holds NUL bytes)"},
      {folder.WriteFile("odd.vcf",
                        "\xFF\xFE"
                        "B\0E\0G"),
       "the UTF-16 text ends in the middle of a character"},
      {folder.WriteFile("surrogate.vcf", std::string("\xFF\xFE\x00\xD8"
                                                     "A\0",
                                                     6)),
       "the UTF-16 text holds a broken character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    const ContactFileResult result = ReadContactFile(c.file);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
  }
}

TEST(ContactFileTest, AFileWithoutReadPermission) {
  // Root ignores file permissions, so the chmod below would not stop the read.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const TempDirectory folder;
  const auto file = folder.WriteFile("private.vcf", "BEGIN:VCARD\nFN:A\nTEL:1\nEND:VCARD\n");
  ::chmod(file.c_str(), 0);
  const ContactFileResult result = ReadContactFile(file);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "the file cannot be opened: Permission denied");
}

TEST(TextDecodingTest, Utf8Validation) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("Åsa Ström 李 \xF0\x9F\x93\x9E"));
  EXPECT_FALSE(IsValidUtf8("J\xFCrgen"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));              // cut short
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

TEST(TextDecodingTest, FieldsByCharset) {
  EXPECT_EQ(DecodeField("M\xFCller", "ISO-8859-1"), "Müller");
  EXPECT_EQ(DecodeField("\x80", "windows-1252"), "€");
  EXPECT_EQ(DecodeField("M\xC3\xBCller", "UTF-8"), "Müller");
  // Bytes that are not valid UTF-8 are expected to decode as in the ISO-8859-1 line above, despite
  // the label.
  EXPECT_EQ(DecodeField("M\xFCller", "UTF-8"), "Müller");  // mislabelled: every byte kept
  // Valid UTF-8 under another label is expected to come out unchanged rather than re-decoded.
  EXPECT_EQ(DecodeField("M\xC3\xBCller", "KOI8-R"), "Müller");
  // With no charset given, the same bytes must decode as in the ISO-8859-1 case.
  EXPECT_EQ(DecodeField("M\xFCller"), "Müller");
}

TEST(TextDecodingTest, CleanAndCut) {
  // Outer whitespace is dropped, and an inner run of newlines and tabs becomes one space.
  EXPECT_EQ(CleanText("  Anna\n\tBerg \r\n"), "Anna Berg");
  EXPECT_EQ(CleanText("\x01\x7F"), "");
  // The second argument is a byte budget. The first letter takes two bytes, so a budget of 1 cuts
  // before it rather than splitting it.
  EXPECT_EQ(CutUtf8("Åsa", 1), "");
  EXPECT_EQ(CutUtf8("Åsa", 2), "Å");
  EXPECT_EQ(CutUtf8("Åsa", 10), "Åsa");
}

}  // namespace
}  // namespace linnet::phonebook
