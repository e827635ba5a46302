#pragma once

#include <QDialog>
#include <QPixmap>
#include <memory>
#include <string>

namespace Ui {
class TAboutBox;
}

class QLabel;
class QPushButton;

// The about box: the program's picture, the application title, the version
// text and the installed brand's copyright notice. Filled once when built at
// start-up, then hidden and reused by the About command.
namespace linnet {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  // `copyright` is the brand's notice as Windows-1252 bytes, two lines.
  TAboutBox(const QString& applicationTitle, const std::string& copyright, const QPixmap& picture,
            QWidget* parent = nullptr);
  ~TAboutBox() override;

  QLabel* ProgramIcon() const;
  QLabel* ProductName() const;
  QLabel* Version() const;
  QLabel* Copyright() const;
  QPushButton* OKBtn() const;

 protected:
  // FormKeyPress: Escape closes the box.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<Ui::TAboutBox> ui_;
};

}  // namespace linnet
