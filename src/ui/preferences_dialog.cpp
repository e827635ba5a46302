#include "ui/preferences_dialog.h"

#include <QPushButton>
#include <algorithm>

#include "ui/application_title.h"
#include "ui/journal_page.h"
#include "ui/message_boxes.h"
#include "ui/preferences_pages.h"
#include "ui_preferences_dialog.h"

namespace linnet {

PreferencesDialog::PreferencesDialog(const Preferences& current, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PreferencesDialog>()), current_(current) {
  ui_->setupUi(this);
  setWindowTitle(tr("%1 Preferences").arg(ApplicationTitle()));
  connect(ui_->ButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui_->ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ui_->PageList, &QListWidget::currentRowChanged, ui_->Pages,
          &QStackedWidget::setCurrentIndex);

  // The pages, in the order of the list. A later page (the journal's, the
  // contacts') is a PreferencesPage with its own form, added here and only here.
  AddPage(new NotificationsPage(this));
  AddPage(new DesktopPage(this));
  AddPage(new JournalPage(this));

  ui_->PageList->setCurrentRow(0);
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::AddPage(PreferencesPage* page) {
  page->Show(current_);
  pages_.push_back(page);
  ui_->Pages->addWidget(page);
  ui_->PageList->addItem(page->Title());
}

Preferences PreferencesDialog::GetPreferences() const {
  Preferences preferences = current_;
  for (const PreferencesPage* page : pages_) page->Take(preferences);
  return preferences;
}

PreferencesPage* PreferencesDialog::Page(const QString& name) const {
  for (PreferencesPage* page : pages_) {
    if (page->objectName() == name) return page;
  }
  return nullptr;
}

void PreferencesDialog::ShowPage(PreferencesPage* page) {
  const auto found = std::find(pages_.begin(), pages_.end(), page);
  if (found != pages_.end()) ui_->PageList->setCurrentRow(static_cast<int>(found - pages_.begin()));
}

QListWidget* PreferencesDialog::PageList() const { return ui_->PageList; }
QStackedWidget* PreferencesDialog::Pages() const { return ui_->Pages; }
QDialogButtonBox* PreferencesDialog::ButtonBox() const { return ui_->ButtonBox; }

void PreferencesDialog::done(int result) {
  if (result == QDialog::Accepted) {
    for (PreferencesPage* page : pages_) {
      // Once: a page may mend an entry while it checks it (a password taken out).
      const QString problem = page->Check();
      if (problem.isEmpty()) continue;
      // The control the page focused, once the page is on screen.
      QWidget* focused = page->focusWidget();
      ShowPage(page);
      if (focused) focused->setFocus();
      MessageBoxes::Show(this, problem, ApplicationTitle(), MessageBoxButtons::Ok,
                         MessageBoxIcon::Warning);
      return;
    }
  }
  QDialog::done(result);
}

}  // namespace linnet
