/*
 * Implements the Notifications and Tray and Log-in pages of the Preferences dialog. Each page
 * fills its form in Show and writes the checked state back in Take. Each also enables dependent
 * controls through UpdateEnabled, which runs from the constructor, on checkbox toggles, and after
 * Show. NotificationsPage also checks the extension list before OK. It keeps the stored lost-after
 * seconds unless the user changes the minutes shown.
 */
#include "ui/preferences_pages.h"

#include <algorithm>
#include <string>

#include "ui_preferences_desktop_page.h"
#include "ui_preferences_notifications_page.h"

namespace linnet {

namespace {

constexpr int kSecondsPerMinute = 60;

}  // namespace

// ---------------------------------------------------------------- notifications

NotificationsPage::NotificationsPage(QWidget* parent)
    : PreferencesPage(parent), ui_(std::make_unique<Ui::NotificationsPage>()) {
  ui_->setupUi(this);
  // Either checkbox can change which controls apply.
  for (QCheckBox* check : {ui_->ConnectionCheck, ui_->QuietCheck}) {
    connect(check, &QCheckBox::toggled, this, &NotificationsPage::UpdateEnabled);
  }
  // Sets a consistent enabled state before Show fills the form.
  UpdateEnabled();
}

NotificationsPage::~NotificationsPage() = default;

QString NotificationsPage::Title() const { return tr("Notifications"); }

void NotificationsPage::Show(const Preferences& preferences) {
  const NotificationPreferences& notify = preferences.notifications;
  ui_->IncomingCallsCheck->setChecked(notify.incomingCalls);
  ui_->MissedCallsCheck->setChecked(notify.missedCalls);
  ui_->ConnectionCheck->setChecked(notify.connection);
  // Whole minutes, rounded; seconds the spin box cannot show stay stored
  // unless the user picks another number.
  shownMinutes_ = std::clamp((notify.lostAfterSeconds + kSecondsPerMinute / 2) / kSecondsPerMinute,
                             ui_->LostAfterMinutes->minimum(), ui_->LostAfterMinutes->maximum());
  // For 90 seconds (90+30)/60 gives 2 minutes, for 89 it gives 1; the clamped value is kept in
  // shownMinutes_ for Take to compare.
  ui_->LostAfterMinutes->setValue(shownMinutes_);
  ui_->MyExtensionsEdit->setText(QString::fromStdString(ExtensionListText(notify.myExtensions)));
  ui_->QuietCheck->setChecked(notify.quiet);
  // setChecked emits toggled only on a change, so the state is refreshed explicitly.
  UpdateEnabled();
}

QString NotificationsPage::Check() {
  std::string error;
  // Parsed here only for its error; Take parses the text again.
  ParseExtensionList(ui_->MyExtensionsEdit->text().toStdString(), &error);
  if (error.empty()) return {};
  // The focused edit is what the dialog refocuses after showing this page.
  ui_->MyExtensionsEdit->setFocus();
  ui_->MyExtensionsEdit->selectAll();
  return tr("My extensions: %1.").arg(QString::fromStdString(error));
}

void NotificationsPage::Take(Preferences& preferences) const {
  NotificationPreferences& notify = preferences.notifications;
  notify.incomingCalls = ui_->IncomingCallsCheck->isChecked();
  notify.missedCalls = ui_->MissedCallsCheck->isChecked();
  notify.connection = ui_->ConnectionCheck->isChecked();
  // A spin box left at 2 keeps the stored 90 seconds; changing it to 3 stores 180.
  if (ui_->LostAfterMinutes->value() != shownMinutes_) {
    notify.lostAfterSeconds = ui_->LostAfterMinutes->value() * kSecondsPerMinute;
  }
  // No error is asked for here, since Check must pass before OK closes the dialog.
  notify.myExtensions = ParseExtensionList(ui_->MyExtensionsEdit->text().toStdString());
  notify.quiet = ui_->QuietCheck->isChecked();
}

// Quiet mode silences every kind; the threshold belongs to the connection.
void NotificationsPage::UpdateEnabled() {
  const bool notifying = !ui_->QuietCheck->isChecked();
  ui_->KindsGroup->setEnabled(notifying);
  ui_->MyExtensionsLabel->setEnabled(notifying);
  ui_->MyExtensionsEdit->setEnabled(notifying);
  // The threshold follows the connection checkbox alone, whether or not quiet is on.
  const bool connection = ui_->ConnectionCheck->isChecked();
  ui_->LostAfterLabel->setEnabled(connection);
  ui_->LostAfterMinutes->setEnabled(connection);
}

// ---------------------------------------------------------------- desktop

DesktopPage::DesktopPage(QWidget* parent)
    : PreferencesPage(parent), ui_(std::make_unique<Ui::DesktopPage>()) {
  ui_->setupUi(this);
  connect(ui_->ShowTrayIconCheck, &QCheckBox::toggled, this, &DesktopPage::UpdateEnabled);
  UpdateEnabled();
}

DesktopPage::~DesktopPage() = default;

QString DesktopPage::Title() const { return tr("Tray and Log-in"); }

void DesktopPage::Show(const Preferences& preferences) {
  ui_->ShowTrayIconCheck->setChecked(preferences.tray.showIcon);
  ui_->CloseToTrayCheck->setChecked(preferences.tray.closeToTray);
  ui_->StartHiddenCheck->setChecked(preferences.tray.startHidden);
  ui_->StartAtLoginCheck->setChecked(preferences.startAtLogin);
  UpdateEnabled();
}

void DesktopPage::Take(Preferences& preferences) const {
  preferences.tray.showIcon = ui_->ShowTrayIconCheck->isChecked();
  preferences.tray.closeToTray = ui_->CloseToTrayCheck->isChecked();
  preferences.tray.startHidden = ui_->StartHiddenCheck->isChecked();
  // Each checkbox is taken as shown, even when disabled.
  preferences.startAtLogin = ui_->StartAtLoginCheck->isChecked();
}

// Without the icon a hidden window could not be brought back.
void DesktopPage::UpdateEnabled() {
  // The icon checkbox alone decides both dependent options.
  const bool icon = ui_->ShowTrayIconCheck->isChecked();
  ui_->CloseToTrayCheck->setEnabled(icon);
  ui_->StartHiddenCheck->setEnabled(icon);
}

}  // namespace linnet
