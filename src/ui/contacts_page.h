#pragma once

#include <QStringList>
#include <memory>

#include "ui/preferences_dialog.h"

namespace Ui {
class ContactsPage;
}

namespace linnet {

// The contact files (in order of precedence), the home region, the
// outside-line prefix and the Contact column of the call lists.
class ContactsPage : public PreferencesPage {
  Q_OBJECT

 public:
  explicit ContactsPage(QWidget* parent = nullptr);
  ~ContactsPage() override;

  QString Title() const override;
  void Show(const Preferences& preferences) override;
  QString Check() override;
  void Take(Preferences& preferences) const override;

  // Adds files to the end of the list, each once (what Add... chose).
  void AddFiles(const QStringList& files);
  void RemoveSelectedFiles();
  QStringList Files() const;

 private:
  void ChooseFiles();
  void UpdateEnabled();

  std::unique_ptr<Ui::ContactsPage> ui_;
};

}  // namespace linnet
