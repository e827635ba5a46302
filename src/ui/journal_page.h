#pragma once

#include <memory>

#include "ui/preferences_dialog.h"

namespace Ui {
class JournalPage;
}

namespace linnet {

// The call journal's page of the Preferences dialog: how long calls are kept,
// how many days of missed calls return at start, and where the journal is
// kept (this computer, or a database server named without a password).
class JournalPage : public PreferencesPage {
  Q_OBJECT

 public:
  explicit JournalPage(QWidget* parent = nullptr);
  ~JournalPage() override;

  QString Title() const override;
  void Show(const Preferences& preferences) override;
  QString Check() override;
  void Take(Preferences& preferences) const override;

 private:
  void UpdateEnabled();

  std::unique_ptr<Ui::JournalPage> ui_;
};

}  // namespace linnet
