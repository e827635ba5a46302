/*
 * Lets the user give a number a name and company of their own, and keeps those own entries in a
 * plain vector. The dialog only shows and returns the edited text. The caller looks up the current
 * entry with FindOwnEntry, shows the dialog, and writes the result back with SetOwnEntry, whose
 * return value tells whether anything needs saving.
 */
#include "ui/contacts_name_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/application_title.h"

namespace linnet {

NameNumberDialog::NameNumberDialog(const QString& number, const phonebook::OwnEntry* own,
                                   const QString& known, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("NameNumberDialog"));
  setWindowTitle(tr("Name This Number - %1").arg(ApplicationTitle()));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  auto* numberLabel = new QLabel(number, this);
  // Plain text, so a number or name containing markup is shown as typed rather than rendered.
  numberLabel->setTextFormat(Qt::PlainText);
  numberLabel->setObjectName(QStringLiteral("NumberLabel"));
  numberLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(tr("Number:"), numberLabel);
  // The phonebook's name is shown only as a hint when the user has no entry of their own; when
  // there is one, the edits already hold it.
  if (!known.isEmpty() && !own) {
    auto* knownLabel = new QLabel(known, this);
    knownLabel->setTextFormat(Qt::PlainText);
    knownLabel->setObjectName(QStringLiteral("KnownLabel"));
    form->addRow(tr("Contacts say:"), knownLabel);
  }
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("NameEdit"));
  name_->setMaxLength(200);
  company_ = new QLineEdit(this);
  company_->setObjectName(QStringLiteral("CompanyEdit"));
  company_->setMaxLength(200);
  if (own) {
    name_->setText(QString::fromStdString(own->name));
    company_->setText(QString::fromStdString(own->company));
  }
  // With an own entry, the placeholder says that clearing the name removes it, which SetOwnEntry
  // does on an empty name.
  name_->setPlaceholderText(own ? tr("empty: forget this name") : tr("Anna Berg"));
  form->addRow(tr("&Name:"), name_);
  form->addRow(tr("&Company:"), company_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("ButtonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  name_->setFocus();
  // At least 360 pixels wide, otherwise as large as the contents need.
  resize(sizeHint().expandedTo(QSize(360, 0)));
}

// simplified() trims and collapses inner whitespace, so "  Anna   Berg " gives "Anna Berg" and a
// name of spaces only comes back empty.
QString NameNumberDialog::Name() const { return name_->text().simplified(); }

QString NameNumberDialog::Company() const { return company_->text().simplified(); }

const phonebook::OwnEntry* FindOwnEntry(const std::vector<phonebook::OwnEntry>& entries,
                                        const std::string& number) {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const phonebook::OwnEntry& e) { return e.number == number; });
  // Matches the exact number string; the pointer is into `entries` and goes stale when the vector
  // grows or the entry is erased.
  return found == entries.end() ? nullptr : &*found;
}

bool SetOwnEntry(std::vector<phonebook::OwnEntry>& entries, const std::string& number,
                 const std::string& name, const std::string& company) {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const phonebook::OwnEntry& e) { return e.number == number; });
  // Removing an entry that is not there changes nothing, hence false.
  if (name.empty()) {
    if (found == entries.end()) return false;
    entries.erase(found);
    return true;
  }
  const phonebook::OwnEntry entry{number, name, company};
  if (found == entries.end()) {
    entries.push_back(entry);
    return true;
  }
  // Same number, name and company as stored: nothing to write, so false.
  if (*found == entry) return false;
  *found = entry;
  return true;
}

}  // namespace linnet
