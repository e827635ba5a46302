/*
 * Implements the system selection dialog, whose OK closes it only after the link has logged in
 * with the address and password typed. OK, Cancel, Escape and the close box all end in done().
 * done() refuses while a trial login runs, then asks FormCloseQuery. FormCloseQuery validates the
 * address and skips the trial when nothing changed on a logged-in link. Otherwise it logs out and
 * logs in again with the Windows-1252 bytes of both entries. Activation records the entries as the
 * baseline for that unchanged check.
 */
#include "ui/old_sel_pbx_dlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "base/qt_windows_1252.h"
#include "shell/ip_address.h"
#include "ui/message_boxes.h"
#include "ui_old_sel_pbx_dlg.h"

namespace linnet {

void AddButtonAccelerators(QString& okCaption, QString& cancelCaption) {
  if (okCaption.isEmpty() || cancelCaption.isEmpty()) return;
  const QChar first = okCaption.at(0).toUpper();
  // i counts the leading Cancel characters equal to the OK caption's first, upper-cased: with "Ok"
  // and "Off" it stops at 1, giving "&Ok" and "O&ff".
  qsizetype i = 0;
  while (i < cancelCaption.size() && cancelCaption.at(i).toUpper() == first) ++i;
  if (i >= cancelCaption.size()) return;
  okCaption.insert(0, QLatin1Char('&'));
  cancelCaption.insert(i, QLatin1Char('&'));
}

TOldSelPbxDlg::TOldSelPbxDlg(LinkControl& link, QString applicationTitle, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::TOldSelPbxDlg>()),
      link_(link),
      applicationTitle_(std::move(applicationTitle)) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // The limit comes from the header constant.
  ui_->Edit2->setMaxLength(kPasswordMaxLength);

  // Captions are read from the form, marked, then written back, so both carry accelerators from
  // the first show.
  QString ok = ui_->OKBtn->text();
  QString cancel = ui_->CancelBtn->text();
  AddButtonAccelerators(ok, cancel);
  ui_->OKBtn->setText(ok);
  ui_->CancelBtn->setText(cancel);

  connect(ui_->OKBtn, &QPushButton::clicked, this, &TOldSelPbxDlg::OKBtnClick);
  connect(ui_->CancelBtn, &QPushButton::clicked, this, &TOldSelPbxDlg::CancelBtnClick);
}

TOldSelPbxDlg::~TOldSelPbxDlg() = default;

QLineEdit* TOldSelPbxDlg::Edit1() const { return ui_->Edit1; }
QLineEdit* TOldSelPbxDlg::Edit2() const { return ui_->Edit2; }
QPushButton* TOldSelPbxDlg::OKBtn() const { return ui_->OKBtn; }
QPushButton* TOldSelPbxDlg::CancelBtn() const { return ui_->CancelBtn; }

void TOldSelPbxDlg::FormActivate() {
  // These become the baseline that FormCloseQuery compares against to skip an unchanged OK.
  lastAddressText_ = ui_->Edit1->text();
  lastPasswordText_ = ui_->Edit2->text();
}

void TOldSelPbxDlg::changeEvent(QEvent* event) {
  // Activation changes during a trial login do not overwrite the baseline FormCloseQuery has just
  // set.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !trying_) FormActivate();
  QDialog::changeEvent(event);
}

// Going through done() runs FormCloseQuery, so OK may leave the dialog open.
void TOldSelPbxDlg::OKBtnClick() { done(mrOk); }

void TOldSelPbxDlg::CancelBtnClick() { done(mrCancel); }

// The close box and QDialog's own paths end up here.
void TOldSelPbxDlg::reject() { done(mrCancel); }

void TOldSelPbxDlg::done(int result) {
  // Nothing closes the dialog while a trial login runs inside it.
  if (trying_) return;
  if (!FormCloseQuery(result)) return;
  QDialog::done(result);
}

void TOldSelPbxDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape is accepted even during a trial, so QDialog never acts on it itself.
    if (!trying_) CancelBtnClick();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TOldSelPbxDlg::AddressAcceptable() {
  const QString text = ui_->Edit1->text();
  const IpAddress address = IpAddress::parse(EncodeWindows1252(text));
  // Address 0 would make the link keep the system it already has, so the trial
  // would report the old system's answer as a success for this text.
  if (address.valid && address.value != 0) return true;
  MessageBoxes::Show(this, tr("\"%1\" is not a valid IP address.").arg(text), applicationTitle_,
                     MessageBoxButtons::Ok, MessageBoxIcon::Warning);
  // The rejected text is focused and selected, ready to be retyped.
  ui_->Edit1->setFocus();
  ui_->Edit1->selectAll();
  return false;
}

void TOldSelPbxDlg::SetTrying(bool trying) {
  trying_ = trying;
  // Every control is disabled during the trial so the entries cannot change under it.
  ui_->OKBtn->setEnabled(!trying);
  ui_->CancelBtn->setEnabled(!trying);
  ui_->Edit1->setEnabled(!trying);
  ui_->Edit2->setEnabled(!trying);
  setCursor(trying ? Qt::WaitCursor : Qt::ArrowCursor);
}

bool TOldSelPbxDlg::FormCloseQuery(int modalResult) {
  // Cancel, Escape and the close box always close.
  if (modalResult != mrOk) return true;
  if (!AddressAcceptable()) return false;

  const QString address = ui_->Edit1->text();
  const QString password = ui_->Edit2->text();
  // An OK that changes nothing while logged in tries nothing.
  if (address == lastAddressText_ && password == lastPasswordText_ && link_.IsLoggedIn()) {
    return true;
  }
  // Recorded before trying: after a failure the link is not logged in, so a repeated OK tries
  // again.
  lastAddressText_ = address;
  lastPasswordText_ = password;

  SetTrying(true);
  // The old system is let go before the new address is tried.
  if (link_.IsLoggedIn()) link_.Logout();
  const uint32_t value = IpAddress::parse(EncodeWindows1252(address)).value;
  const std::string passwordBytes = EncodeWindows1252(password);
  const bool loggedIn = link_.Login(value, passwordBytes.c_str());
  // The call list is asked for only from a system that accepted the login.
  if (loggedIn) link_.RequestCallList();
  // Controls come back whether or not the login worked; a false return keeps the dialog open.
  SetTrying(false);
  return loggedIn;
}

}  // namespace linnet
