/*
 * Shows and edits the phonebook part of the preferences: the ordered contact file list, the home
 * region, the outside-line prefix and the Contact column switch. The preferences dialog calls Show
 * to fill the widgets, Check to validate them before accepting, and Take to write them back. Check
 * and Take both pass the text through the phonebook's own option parser on a scratch config, so
 * what gets stored is what the phonebook would read. Edits to the file list stay in the widget
 * until Take.
 */
#include "ui/contacts_page.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <string>

#include "phonebook/phonebook_config.h"
#include "ui_preferences_contacts_page.h"

namespace linnet {

ContactsPage::ContactsPage(QWidget* parent)
    : PreferencesPage(parent), ui_(std::make_unique<Ui::ContactsPage>()) {
  ui_->setupUi(this);
  const QString region = QString::fromStdString(phonebook::DefaultRegion());
  // The placeholder shows what an empty field falls back to: the locale's region when there is
  // one, otherwise none.
  ui_->RegionEdit->setPlaceholderText(region.isEmpty() ? tr("none")
                                                       : tr("%1 (from your locale)").arg(region));
  ui_->OutsidePrefixEdit->setPlaceholderText(tr("none"));
  connect(ui_->AddFileButton, &QPushButton::clicked, this, &ContactsPage::ChooseFiles);
  connect(ui_->RemoveFileButton, &QPushButton::clicked, this, &ContactsPage::RemoveSelectedFiles);
  connect(ui_->FilesList, &QListWidget::itemSelectionChanged, this, &ContactsPage::UpdateEnabled);
  // No row is selected yet, so Remove starts disabled.
  UpdateEnabled();
}

ContactsPage::~ContactsPage() = default;

QString ContactsPage::Title() const { return tr("Contacts"); }

void ContactsPage::Show(const Preferences& preferences) {
  const PhonebookPreferences& phonebook = preferences.phonebook;
  ui_->FilesList->clear();
  for (const std::filesystem::path& file : phonebook.contactFiles) {
    ui_->FilesList->addItem(QString::fromStdString(file.string()));
  }
  ui_->RegionEdit->setText(QString::fromStdString(phonebook.region));
  ui_->OutsidePrefixEdit->setText(QString::fromStdString(phonebook.outsidePrefix));
  ui_->ShowContactColumnCheck->setChecked(phonebook.showContactColumn);
  UpdateEnabled();
}

QString ContactsPage::Check() {
  // A throwaway config: only the parser's error string is wanted here, not the parsed values.
  phonebook::PhonebookConfig scratch;
  const struct {
    const char* option;
    QLineEdit* edit;
    QString what;
  } fields[] = {{"region", ui_->RegionEdit, tr("Home region")},
                {"outside-prefix", ui_->OutsidePrefixEdit, tr("Outside-line prefix")}};
  for (const auto& field : fields) {
    const std::string error = phonebook::ApplyPhonebookOption(
        field.option, field.edit->text().trimmed().toStdString(), &scratch);
    // The first field that fails wins: it takes the focus with its text selected, and its message,
    // such as "Home region: <error>.", goes back to the caller. An empty return means both fields
    // parse.
    if (error.empty()) continue;
    field.edit->setFocus();
    field.edit->selectAll();
    return tr("%1: %2.").arg(field.what, QString::fromStdString(error));
  }
  return {};
}

void ContactsPage::Take(Preferences& preferences) const {
  PhonebookPreferences& phonebook = preferences.phonebook;
  phonebook.contactFiles.clear();
  for (const QString& file : Files()) phonebook.contactFiles.emplace_back(file.toStdString());
  // The phonebook's own reading of the two (a region in capitals).
  phonebook::PhonebookConfig config;
  const std::string region = ui_->RegionEdit->text().trimmed().toStdString();
  const std::string prefix = ui_->OutsidePrefixEdit->text().trimmed().toStdString();
  // A value the parser accepts is stored in the parser's form; for example, a region typed in
  // lower case comes back in capitals. A value it rejects is kept as typed.
  phonebook.region =
      phonebook::ApplyPhonebookOption("region", region, &config).empty() ? config.region : region;
  phonebook.outsidePrefix =
      phonebook::ApplyPhonebookOption("outside-prefix", prefix, &config).empty()
          ? config.outsidePrefix
          : prefix;
  phonebook.showContactColumn = ui_->ShowContactColumnCheck->isChecked();
}

void ContactsPage::ChooseFiles() {
  AddFiles(QFileDialog::getOpenFileNames(this, tr("Add Contact Files"), QDir::homePath(),
                                         tr("Contacts (*.vcf *.vcard *.csv);;All files (*)")));
}

void ContactsPage::AddFiles(const QStringList& files) {
  const QStringList present = Files();
  for (const QString& file : files) {
    // Stored absolute, as the phonebook reads them from any working folder.
    const QString path = QFileInfo(file).absoluteFilePath();
    // `present` is the list before this call; reading Files() again also skips a path that appears
    // twice within `files` itself. An empty path is dropped.
    if (path.isEmpty() || present.contains(path) || Files().contains(path)) continue;
    ui_->FilesList->addItem(path);
  }
  UpdateEnabled();
}

void ContactsPage::RemoveSelectedFiles() {
  // Deleting a QListWidgetItem also takes it out of the list.
  qDeleteAll(ui_->FilesList->selectedItems());
  UpdateEnabled();
}

QStringList ContactsPage::Files() const {
  QStringList files;
  for (int i = 0; i < ui_->FilesList->count(); ++i) files << ui_->FilesList->item(i)->text();
  return files;
}

void ContactsPage::UpdateEnabled() {
  // Remove is usable only while at least one row is selected.
  ui_->RemoveFileButton->setEnabled(!ui_->FilesList->selectedItems().isEmpty());
}

}  // namespace linnet
