#pragma once

#include <memory>

#include "ui/preferences_dialog.h"

namespace Ui {
class NotificationsPage;
class DesktopPage;
}  // namespace Ui

namespace linnet {

// Which calls and events notify, for which extensions, and quiet mode.
class NotificationsPage : public PreferencesPage {
  Q_OBJECT

 public:
  explicit NotificationsPage(QWidget* parent = nullptr);
  ~NotificationsPage() override;

  QString Title() const override;
  void Show(const Preferences& preferences) override;
  QString Check() override;
  void Take(Preferences& preferences) const override;

 private:
  void UpdateEnabled();

  std::unique_ptr<Ui::NotificationsPage> ui_;
  int shownMinutes_ = 0;  // what the stored seconds showed as
};

// The tray icon and the start at login.
class DesktopPage : public PreferencesPage {
  Q_OBJECT

 public:
  explicit DesktopPage(QWidget* parent = nullptr);
  ~DesktopPage() override;

  QString Title() const override;
  void Show(const Preferences& preferences) override;
  void Take(Preferences& preferences) const override;

 private:
  void UpdateEnabled();

  std::unique_ptr<Ui::DesktopPage> ui_;
};

}  // namespace linnet
