#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "phonebook/contact.h"

class QLineEdit;

// "Name this number…": the user's own name (and company) for a number as the
// telephone system shows it. An empty name takes the user's own name away.
namespace linnet {

class NameNumberDialog : public QDialog {
  Q_OBJECT

 public:
  // `known`: what the phonebook shows for the number now (empty: nothing).
  NameNumberDialog(const QString& number, const phonebook::OwnEntry* own, const QString& known,
                   QWidget* parent = nullptr);

  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* CompanyEdit() const { return company_; }
  QString Name() const;
  QString Company() const;

 private:
  QLineEdit* name_ = nullptr;
  QLineEdit* company_ = nullptr;
};

// The user's own entry for `number`, or null.
const phonebook::OwnEntry* FindOwnEntry(const std::vector<phonebook::OwnEntry>& entries,
                                        const std::string& number);
// Sets the entry for `number` (in place, or at the end); an empty name removes it.
// True when the entries changed.
bool SetOwnEntry(std::vector<phonebook::OwnEntry>& entries, const std::string& number,
                 const std::string& name, const std::string& company);

}  // namespace linnet
