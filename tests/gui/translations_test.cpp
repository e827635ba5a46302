// The German edition: every text of the code has its German translation, and the window
// speaks German under a German locale and exactly as before under any other.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QXmlStreamReader>
#include <map>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "platform/locale_names/locale_names.h"
#include "shell/help_file.h"
#include "ui/message_boxes.h"
#include "ui/preferences_dialog.h"
#include "ui/translations.h"
#include "ui_main_form.h"

namespace linnet::guitest {
namespace {

// The source tree comes from the build as LINNET_SOURCE_DIR, so the tests read the committed
// translation file itself and not a copy in the build directory.
const QString kSourceDir = QStringLiteral(LINNET_SOURCE_DIR);
const QString kCommittedTs = kSourceDir + "/translations/linnet_de.ts";

// One translatable text as ReadTs collects it: context is the last <name> seen before the message,
// and unfinished is set when the translation's type attribute is "unfinished".
struct TsMessage {
  QString context;
  QString source;
  QString translation;
  bool unfinished = false;
};

// Walks the XML as a flat stream of start elements, not as a tree. A <name> sets the context for
// every later message, a <message> starts a fresh record, and its <translation> completes it.
// Source must therefore come before translation inside each message. A file that cannot be opened
// gives one recorded failure and an empty list.
std::vector<TsMessage> ReadTs(const QString& path) {
  std::vector<TsMessage> messages;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return messages;
  }
  QXmlStreamReader xml(&file);
  QString context;
  TsMessage message;
  while (!xml.atEnd()) {
    xml.readNext();
    // End elements, text and comments carry nothing needed here; element text is taken with
    // readElementText instead.
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (xml.name() == QLatin1String("message")) {
      // Resets source and translation, so nothing from the previous message leaks into one that
      // lacks a <source>.
      message = TsMessage{context, {}, {}, false};
    } else if (xml.name() == QLatin1String("source")) {
      message.source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      // A missing type attribute yields an empty string, so a plain translation counts as
      // finished.
      const QString type = xml.attributes().value(QLatin1String("type")).toString();
      message.unfinished = type == QLatin1String("unfinished");
      message.translation = xml.readElementText();
      // The record is stored only when its <translation> is read, so a message without one is
      // never collected; vanished and obsolete entries are dropped here.
      if (type != QLatin1String("vanished") && type != QLatin1String("obsolete")) {
        messages.push_back(message);
      }
    }
  }
  // A non-fatal check, because the function must still return: on a parse error the caller gets
  // the messages read up to that point.
  EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
  return messages;
}

// An unreadable file gives an empty array, so two missing files compare equal.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The committed file run through the update the coordinator runs (./dev translations).
QString UpdatedCopy(const QTemporaryDir& dir) {
  // The update runs on a copy, leaving the committed file untouched for the byte comparison in the
  // test.
  const QString copy = dir.filePath(QStringLiteral("linnet_de.ts"));
  // The temporary directory is new, so no existing file blocks the copy; QFile::copy does not
  // overwrite.
  QFile::copy(kCommittedTs, copy);
  QProcess update;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The update-ts script is handed the lupdate binary the build chose, through the LUPDATE
  // variable.
  environment.insert(QStringLiteral("LUPDATE"), QStringLiteral(LINNET_LUPDATE));
  update.setProcessEnvironment(environment);
  update.start(kSourceDir + "/translations/update-ts", {copy});
  // Waits up to two minutes. A timeout or a non-zero exit is recorded, but the copy's path is
  // still returned, and later checks run on whatever the script left.
  EXPECT_TRUE(update.waitForFinished(120000));
  EXPECT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();
  return copy;
}

// Two conditions together: the updated copy has no text without a translation, and it is
// byte-identical to the committed file. So the committed file already holds everything the update
// would add.
TEST(TranslationFile, EveryTextOfTheCodeHasAGermanTranslation) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString updated = UpdatedCopy(dir);
  std::string untranslated;
  for (const TsMessage& message : ReadTs(updated)) {
    // An empty translation counts as missing even when it is not marked unfinished.
    if (message.unfinished || message.translation.isEmpty()) {
      untranslated +=
          "  " + message.context.toStdString() + ": \"" + message.source.toStdString() + "\"\n";
    }
  }
  EXPECT_TRUE(untranslated.empty())
      << "texts without a German translation (run ./dev translations, then translate them in "
         "translations/linnet_de.ts):\n"
      << untranslated;
  // Compares raw bytes, so any change the update makes shows here, even one that leaves every
  // translation intact.
  EXPECT_TRUE(ReadAll(updated) == ReadAll(kCommittedTs))
      << "translations/linnet_de.ts is not up to date with the code: run ./dev translations";
}

// Collects %0 to %9 and sorts them, so a translation may reorder placeholders: "%2 von %1" and "%1
// of %2" both give "%1 %2". Only one digit is read, so "%10" counts as "%1".
std::string Placeholders(const QString& text) {
  QStringList found;
  static const QRegularExpression placeholder(QStringLiteral("%[0-9]"));
  for (const auto& match : placeholder.globalMatch(text)) found.append(match.captured());
  found.sort();
  return found.join(' ').toStdString();
}

// The '&' that marks an accelerator key ("&&" is a literal ampersand).
int Accelerators(QString text) {
  // Removing the literal pairs first keeps them from counting: "Save && E&xit" becomes "Save
  // E&xit", which has one accelerator.
  text.remove(QStringLiteral("&&"));
  return static_cast<int>(text.count(QLatin1Char('&')));
}

// Checks only the committed file: each translation must have the same sorted placeholders and the
// same accelerator count as its source.
TEST(TranslationFile, TranslationsKeepPlaceholdersAndAcceleratorKeys) {
  const std::vector<TsMessage> messages = ReadTs(kCommittedTs);
  ASSERT_FALSE(messages.empty());
  for (const TsMessage& message : messages) {
    const std::string where = message.context.toStdString() + ": " + message.source.toStdString();
    EXPECT_EQ(Placeholders(message.translation), Placeholders(message.source)) << where;
    EXPECT_EQ(Accelerators(message.translation), Accelerators(message.source)) << where;
  }
}

// Accelerator keys of one page must differ, or Alt+key reaches only the first control.
TEST(TranslationFile, AcceleratorKeysOfAFormAreDistinct) {
  // Maps each context to the keys its translations use; the context stands in for the page.
  const std::vector<TsMessage> messages = ReadTs(kCommittedTs);
  std::map<QString, std::map<QChar, QString>> keys;
  for (const TsMessage& message : messages) {
    // Only the first '&' of a translation is looked at, and the character after it is taken as the
    // key.
    const qsizetype at = message.translation.indexOf(QLatin1Char('&'));
    // A '&' at the very end has no key after it and is skipped.
    if (at < 0 || at + 1 >= message.translation.size()) continue;
    // Lowercased, so "&Datei" and "&dauer" clash on d.
    const QChar key = message.translation.at(at + 1).toLower();
    // emplace keeps the first translation for a key; on a clash inserted is false and entry points
    // to the earlier text, which the failure message names.
    auto [entry, inserted] = keys[message.context].emplace(key, message.translation);
    EXPECT_TRUE(inserted) << message.context.toStdString() << ": \""
                          << message.translation.toStdString() << "\" and \""
                          << entry->second.toStdString() << "\" share Alt+"
                          << QString(key).toStdString();
  }
}

// ---------------------------------------------------------------- the help files

TEST(GermanHelp, GermanLocalesFindTheGermanHelpFile) {
  // The registry lives in a fresh temporary directory, so the lookup does not read the real user's
  // settings.
  QTemporaryDir registryDir;
  Registry registry(registryDir.path().toStdString());
  const std::string folder = LINNET_BUILD_DATA_DIR "/Help/";
  const struct {
    const char* locale;
    std::string file;
  } cases[] = {
      {"de_DE.UTF-8", folder + "LinnetDEU.hlp"},
      {"de_AT.UTF-8", folder + "LinnetDE.hlp"},
      {"de_CH.UTF-8", folder + "LinnetDE.hlp"},
      {"C.UTF-8", folder + "LinnetENU.hlp"},
      {"en_GB.UTF-8", folder + "LinnetENG.hlp"},
      {"fr_FR.UTF-8", "Linneten.hlp"},  // the bare name the help window looks up
  };
  for (const auto& c : cases) {
    HelpSearch search;
    search.helpDirectory = folder;
    // User and system language are set alike, so the result does not depend on which one the
    // search prefers.
    search.userLanguage = LanguageAbbreviation(c.locale);
    search.systemLanguage = search.userLanguage;
    EXPECT_EQ(findHelpFile("Linnet", registry, search), c.file) << c.locale;
  }
  // Besides the lookup, the German file must be German HTML, and both German files must be
  // identical, so either lookup shows the same help.
  const QByteArray german = ReadAll(QStringLiteral(LINNET_BUILD_DATA_DIR "/Help/LinnetDEU.hlp"));
  EXPECT_TRUE(german.contains("<html lang=\"de\">"));
  EXPECT_TRUE(german.contains("Anruf übernehmen"));
  EXPECT_TRUE(german == ReadAll(QStringLiteral(LINNET_BUILD_DATA_DIR "/Help/LinnetDE.hlp")));
}

// ---------------------------------------------------------------- the window

// What the window shows in one language.
struct WindowTexts {
  const char* fileMenu;
  const char* fileButton;
  // The action text carries a tab and its shortcut after this part; the test cuts at the tab.
  const char* openItem;  // before the tab and the shortcut
  const char* stealItem;
  const char* timeColumn;
  const char* waitColumn;
  const char* direction;  // of the fed call
  const char* status;
  const char* stealQuestion;
  const char* selectTitle;
  const char* cancelButton;
  const char* invalidAddress;
  const char* preferencesTitle;
  const char* firstPage;
};

// The menu title has no '&' but the tool button's text does, so the two are compared separately.
const WindowTexts kEnglish = {"File",
                              "&File",
                              "Open...",
                              "Steal Call",
                              "Time",
                              "Wait",
                              "Out",
                              "Dial",
                              "Are you sure you want to steal this call?",
                              "Select System",
                              "&Cancel",
                              "\"10.0.0.300\" is not a valid IP address.",
                              "Linnet Preferences",
                              "Notifications"};

// Non-ASCII literals, compared as UTF-8 bytes through Utf8.
const WindowTexts kGerman = {"Datei",
                             "&Datei",
                             "Öffnen...",
                             "Anruf übernehmen",
                             "Zeit",
                             "Wartezeit",
                             "Ab",
                             "Wahl",
                             "Möchten Sie diesen Anruf wirklich übernehmen?",
                             "Telefonanlage wählen",
                             "&Abbrechen",
                             "„10.0.0.300“ ist keine gültige IP-Adresse.",
                             "Linnet – Einstellungen",
                             "Benachrichtigungen"};

struct LanguageCase {
  const char* locale;
  // Compared by address with kGerman to tell which language the case expects.
  const WindowTexts* texts;
};

class WindowLanguageTest : public GuiFixture, public ::testing::WithParamInterface<LanguageCase> {};

std::string Header(QTreeView* list, int column) {
  return list->model()->headerData(column, Qt::Horizontal).toString().toStdString();
}

// QString::toStdString yields UTF-8, matching the byte literals of WindowTexts.
std::string Utf8(const QString& text) { return text.toStdString(); }

TEST_P(WindowLanguageTest, MenusListsDialogsAndMessagesSpeakTheLocalesLanguage) {
  const WindowTexts& texts = *GetParam().texts;
  // Built before the form, so the form's texts are created under this language; it stays alive for
  // the whole test.
  const WindowLanguage language(GetParam().locale);
  EXPECT_EQ(language.IsGerman(), &texts == &kGerman);
  TMainForm& form = CreateForm();
  Ui::TMainForm& ui = form.Form();

  EXPECT_EQ(Utf8(ui.File1->title()), std::string(texts.fileMenu));
  EXPECT_EQ(Utf8(ui.ToolButtonFile1->text()), std::string(texts.fileButton));
  EXPECT_EQ(Utf8(ui.Open1->text().section('\t', 0, 0)), std::string(texts.openItem));
  EXPECT_EQ(Utf8(ui.StealCall1->text()), std::string(texts.stealItem));
  EXPECT_EQ(Header(ui.ListView1, 0), std::string(texts.timeColumn));
  EXPECT_EQ(Header(ui.ListView2, 4), std::string(texts.waitColumn));

  // The string table's texts in the list; the system's own texts stay as they come.
  FeedCall("21.22", "555", 2);
  ASSERT_EQ(RowsShown(ui.ListView1), 1);
  // The extension's name comes from the telephone system and stays the same in both languages.
  EXPECT_EQ(Utf8(TextShown(ui.ListView1, 0, 1)), "Reception [201]");
  EXPECT_EQ(Utf8(TextShown(ui.ListView1, 0, 4)), std::string(texts.direction));
  EXPECT_EQ(Utf8(TextShown(ui.ListView1, 0, 5)), std::string(texts.status));

  // The steal question, from the string table.
  SelectRow(ui.ListView1, 0);
  // The queued Cancel records the question and closes it without stealing the call.
  MessageBoxes::QueueAnswer(MessageBoxAnswer::Cancel);
  form.CalllsStealActionCheck();
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_EQ(Utf8(MessageBoxes::Shown()[0].text), std::string(texts.stealQuestion));
  EXPECT_EQ(Utf8(MessageBoxes::Shown()[0].caption), "Linnet");

  // The selection dialog and its message box.
  TOldSelPbxDlg& dialog = *dialog_;
  EXPECT_EQ(Utf8(dialog.windowTitle()), std::string(texts.selectTitle));
  EXPECT_EQ(Utf8(dialog.CancelBtn()->text()), std::string(texts.cancelButton));
  MessageBoxes::ClearShown();
  // The last octet is over 255, so OK rejects the address and shows a message that quotes it in
  // each language's own quotation marks.
  dialog.Edit1()->setText(QStringLiteral("10.0.0.300"));
  dialog.show();
  dialog.OKBtn()->click();
  ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
  EXPECT_EQ(Utf8(MessageBoxes::Shown()[0].text), std::string(texts.invalidAddress));
  dialog.CancelBtn()->click();

  // The preferences, with Qt's own buttons.
  PreferencesDialog preferences(form.GetPreferences());
  EXPECT_EQ(Utf8(preferences.windowTitle()), std::string(texts.preferencesTitle));
  EXPECT_EQ(Utf8(preferences.PageList()->item(0)->text()), std::string(texts.firstPage));
  // Qt's own button texts come from Qt's German catalogue; the assert names the package to install
  // when it is absent.
  if (language.IsGerman()) {
    ASSERT_TRUE(language.HasQtTranslation()) << "Qt's German texts (qt6-translations-l10n)";
    EXPECT_EQ(Utf8(preferences.ButtonBox()->button(QDialogButtonBox::Cancel)->text()), "Abbrechen");
  }
}

// "de_AT@euro" and bare "de" are German, while "deu_XX" is not, so a locale that merely starts
// with the letters de is not taken as German; the empty string falls to English.
INSTANTIATE_TEST_SUITE_P(
    Locales, WindowLanguageTest,
    ::testing::Values(LanguageCase{"de_DE.UTF-8", &kGerman}, LanguageCase{"de_AT@euro", &kGerman},
                      LanguageCase{"de", &kGerman}, LanguageCase{"C", &kEnglish},
                      LanguageCase{"C.UTF-8", &kEnglish}, LanguageCase{"POSIX", &kEnglish},
                      LanguageCase{"", &kEnglish}, LanguageCase{"en_US.UTF-8", &kEnglish},
                      LanguageCase{"fr_FR.UTF-8", &kEnglish}, LanguageCase{"deu_XX", &kEnglish}));

// Without a German locale nothing is installed, so nothing can change a text.
TEST(WindowLanguage, OtherLocalesInstallNothingAndKeepTheEnglishStringTable) {
  // Each locale gets its own short-lived WindowLanguage; translate returns the source text
  // unchanged.
  for (const char* locale : {"C", "en_GB.UTF-8", "nl_NL.UTF-8"}) {
    const WindowLanguage language(locale);
    EXPECT_FALSE(language.IsGerman()) << locale;
    EXPECT_FALSE(language.HasQtTranslation()) << locale;
    EXPECT_EQ(Utf8(QCoreApplication::translate("TMainForm", "File")), "File") << locale;
  }
  {
    // The inner block ends this object's life before the final check.
    const WindowLanguage german("de_DE.UTF-8");
    EXPECT_EQ(Utf8(QCoreApplication::translate("TMainForm", "File")), "Datei");
  }
  // Given up again at the end of its life.
  EXPECT_EQ(Utf8(QCoreApplication::translate("TMainForm", "File")), "File");
}

}  // namespace
}  // namespace linnet::guitest
