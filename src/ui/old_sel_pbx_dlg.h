#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "session/link_control.h"

namespace Ui {
class TOldSelPbxDlg;
}

class QLineEdit;
class QPushButton;

// The system selection dialog: address and password of the telephone system
// to monitor. Before it closes with OK it tries the entries through the main
// window's link and stays open when that login fails, so an OK always leaves a
// logged-in link. Created hidden at start-up and reused by the Open command.
namespace linnet {

class TOldSelPbxDlg : public QDialog {
  Q_OBJECT

 public:
  enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

  // The password must fit the call-list request once scrambled (223 bytes;
  // scrambling never makes a text longer).
  static constexpr int kPasswordMaxLength = 223;

  // `applicationTitle` captions the dialog's own message boxes.
  TOldSelPbxDlg(LinkControl& link, QString applicationTitle, QWidget* parent = nullptr);
  ~TOldSelPbxDlg() override;

  QLineEdit* Edit1() const;
  QLineEdit* Edit2() const;
  QPushButton* OKBtn() const;
  QPushButton* CancelBtn() const;

  const QString& lastAddressText() const { return lastAddressText_; }
  const QString& lastPasswordText() const { return lastPasswordText_; }
  // A trial login is running (the controls are disabled).
  bool Trying() const { return trying_; }

  void done(int result) override;
  void reject() override;

  void FormActivate();
  // May the dialog close with this modal result?
  bool FormCloseQuery(int modalResult);
  void OKBtnClick();
  void CancelBtnClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void SetTrying(bool trying);
  bool AddressAcceptable();

  std::unique_ptr<Ui::TOldSelPbxDlg> ui_;
  LinkControl& link_;
  QString applicationTitle_;
  bool trying_ = false;
  QString lastAddressText_;
  QString lastPasswordText_;
};

// The button accelerator rule: "&" before the first letter of the OK caption,
// and in the Cancel caption before the first letter after any leading run of
// that same letter (compared upper-cased), so the two never share a key. When
// the Cancel caption is all that letter, or either caption is empty, neither
// changes.
void AddButtonAccelerators(QString& okCaption, QString& cancelCaption);

}  // namespace linnet
