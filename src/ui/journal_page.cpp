/*
 * Moves the journal preferences into the page's controls and back, and checks the server address
 * before the page is accepted. Check returns an empty text to accept, else the problem, with the
 * server field focused and selected. An empty location stands for this computer. A password in a
 * typed address is stripped by JournalLocationWithoutPassword both in Check, where the field shows
 * the result, and in Take, so none reaches the preferences.
 */
#include "ui/journal_page.h"

#include <string>

#include "journal/journal_location.h"
#include "ui_journal_page.h"

namespace linnet {

JournalPage::JournalPage(QWidget* parent)
    : PreferencesPage(parent), ui_(std::make_unique<Ui::JournalPage>()) {
  ui_->setupUi(this);
  ui_->RetentionDays->setRange(JournalPreferences::kMinRetentionDays,
                               JournalPreferences::kMaxRetentionDays);
  // The lower bound is 0 here, while the retention's minimum comes from JournalPreferences.
  ui_->RestoreMissedDays->setRange(0, JournalPreferences::kMaxRestoreMissedDays);
  ui_->LocalPathLabel->setText(QString::fromStdString(JournalDefaultLocation()));
  connect(ui_->ServerRadio, &QRadioButton::toggled, this, &JournalPage::UpdateEnabled);
  // toggled fires only on a change, so the field's initial enabled state is set by hand.
  UpdateEnabled();
}

JournalPage::~JournalPage() = default;

QString JournalPage::Title() const { return QStringLiteral("Journal"); }

void JournalPage::Show(const Preferences& preferences) {
  const JournalPreferences& journal = preferences.journal;
  ui_->RetentionDays->setValue(journal.retentionDays);
  ui_->RestoreMissedDays->setValue(journal.restoreMissedDays);
  // An empty location means this computer; any other text is a server address.
  const bool server = !journal.location.empty();
  ui_->ServerRadio->setChecked(server);
  ui_->LocalRadio->setChecked(!server);
  ui_->ServerEdit->setText(QString::fromStdString(journal.location));
  // setChecked may leave the radio as it was and fire no toggled, so the field is brought in step
  // here.
  UpdateEnabled();
}

QString JournalPage::Check() {
  // The local choice has nothing to check and is accepted.
  if (!ui_->ServerRadio->isChecked()) return {};
  const std::string typed = ui_->ServerEdit->text().trimmed().toStdString();
  bool valid = false;
  bool hadPassword = false;
  const std::string kept = JournalLocationWithoutPassword(typed, &valid, &hadPassword);
  QString problem;
  if (typed.empty()) {
    problem = QStringLiteral(
        "Enter the database server of the call journal, or keep it on this computer.");
  } else if (!valid) {
    problem = QStringLiteral(
        "The database server is named by a postgresql:// address "
        "(postgresql://desk@server/linnet) or by PostgreSQL's keyword=value text "
        "(service=office).");
  } else if (hadPassword) {
    // Taken out here, so the user sees what will be stored.
    ui_->ServerEdit->setText(QString::fromStdString(kept));
    problem = QStringLiteral(
        "The password was taken out of the database server's address: Linnet never stores "
        "one. Keep it in ~/.pgpass or a PostgreSQL service file, and press OK again.");
  } else {
    // A valid address without a password is accepted and the focus stays where it was.
    return {};
  }
  ui_->ServerEdit->setFocus();
  ui_->ServerEdit->selectAll();
  return problem;
}

void JournalPage::Take(Preferences& preferences) const {
  JournalPreferences& journal = preferences.journal;
  journal.retentionDays = ui_->RetentionDays->value();
  journal.restoreMissedDays = ui_->RestoreMissedDays->value();
  // Stripping again here keeps a password out of the preferences whatever Check did; the local
  // choice stores the empty string.
  journal.location =
      ui_->ServerRadio->isChecked()
          ? JournalLocationWithoutPassword(ui_->ServerEdit->text().trimmed().toStdString())
          : std::string();
}

void JournalPage::UpdateEnabled() { ui_->ServerEdit->setEnabled(ui_->ServerRadio->isChecked()); }

}  // namespace linnet
