#include "ui/about_box.h"

#include <QKeyEvent>

#include "base/qt_windows_1252.h"
#include "base/string_table.h"
#include "ui_about_box.h"

namespace linnet {

TAboutBox::TAboutBox(const QString& applicationTitle, const std::string& copyright,
                     const QPixmap& picture, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
  ui_->setupUi(this);
  // A fixed-size dialog with only a title and a close button.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  ui_->ProgramIcon->setPixmap(picture);
  ui_->ProductName->setText(applicationTitle);
  setWindowTitle(applicationTitle);
  ui_->Version->setText(QString::fromStdString(versionText()));
  ui_->Copyright->setText(DecodeWindows1252(copyright));
  // The leading '&' makes the first character of the button text its keyboard mnemonic.
  ui_->OKBtn->setText(QLatin1Char('&') + ui_->OKBtn->text());
  connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

QLabel* TAboutBox::ProgramIcon() const { return ui_->ProgramIcon; }
QLabel* TAboutBox::ProductName() const { return ui_->ProductName; }
QLabel* TAboutBox::Version() const { return ui_->Version; }
QLabel* TAboutBox::Copyright() const { return ui_->Copyright; }
QPushButton* TAboutBox::OKBtn() const { return ui_->OKBtn; }

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    // Accepted and returned so the base class does not also handle Escape.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace linnet
