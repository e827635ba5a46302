#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "shell/preferences.h"

namespace Ui {
class PreferencesDialog;
}

class QDialogButtonBox;
class QListWidget;
class QStackedWidget;

namespace linnet {

// One page of the Preferences dialog: shows its part of the preferences and
// takes the user's changes back. Each page has a form of its own.
class PreferencesPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // The name in the dialog's list of pages.
  virtual QString Title() const = 0;
  // Fills the controls.
  virtual void Show(const Preferences& preferences) = 0;
  // What the user must mend before the dialog can close with OK (the page then
  // focuses the control); empty when everything can be taken.
  virtual QString Check() { return {}; }
  // Writes the controls into `preferences`; leaves what the page does not show.
  virtual void Take(Preferences& preferences) const = 0;
};

// File -> "Preferences…": the pages in a list beside them, OK and Cancel. OK
// closes only when every page's entries can be taken; the window then stores
// and applies GetPreferences(). Cancel changes nothing. Built for each use.
class PreferencesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PreferencesDialog(const Preferences& current, QWidget* parent = nullptr);
  ~PreferencesDialog() override;

  // The preferences as the pages show them now.
  Preferences GetPreferences() const;

  const std::vector<PreferencesPage*>& AllPages() const { return pages_; }
  // The page of that object name ("NotificationsPage", "DesktopPage"), or null.
  PreferencesPage* Page(const QString& name) const;
  void ShowPage(PreferencesPage* page);

  QListWidget* PageList() const;
  QStackedWidget* Pages() const;
  QDialogButtonBox* ButtonBox() const;

  void done(int result) override;

 private:
  void AddPage(PreferencesPage* page);

  std::unique_ptr<Ui::PreferencesDialog> ui_;
  Preferences current_;
  std::vector<PreferencesPage*> pages_;
};

}  // namespace linnet
