/*
 * Every message box goes through the static Show. In scripted mode it records the box in shown_
 * and returns the next queued answer, or Ok when the queue is empty. Otherwise it builds and runs
 * a modal QMessageBox. SetScripted empties both the queue and the record, so a test turns scripted
 * mode on before queueing answers.
 */
#include "ui/message_boxes.h"

#include <QMessageBox>

namespace linnet {

bool MessageBoxes::scripted_ = false;
std::deque<MessageBoxes::ScriptedAnswer> MessageBoxes::answers_;
std::vector<ShownMessageBox> MessageBoxes::shown_;

namespace {

// Stop maps to Critical, and None maps to NoIcon.
QMessageBox::Icon ToQtIcon(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::Stop:
      return QMessageBox::Critical;
    case MessageBoxIcon::Question:
      return QMessageBox::Question;
    case MessageBoxIcon::Warning:
      return QMessageBox::Warning;
    case MessageBoxIcon::Information:
      return QMessageBox::Information;
    case MessageBoxIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

MessageBoxAnswer MessageBoxes::Show(QWidget* parent, const QString& text, const QString& caption,
                                    MessageBoxButtons buttons, MessageBoxIcon icon) {
  if (scripted_) {
    shown_.push_back({text, caption, buttons, icon});
    if (answers_.empty()) return MessageBoxAnswer::Ok;
    const ScriptedAnswer next = answers_.front();
    answers_.pop_front();
    // The answer has already left the queue when whileOpen runs, so a box that whileOpen opens
    // takes the answer after it.
    if (next.whileOpen) next.whileOpen();
    return next.answer;
  }
  QMessageBox box(ToQtIcon(icon), caption, text, QMessageBox::Ok, parent);
  if (buttons == MessageBoxButtons::OkCancel) box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(QMessageBox::Ok);
  // Any exec result other than Ok, Cancel included, becomes MessageBoxAnswer::Cancel.
  return box.exec() == QMessageBox::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::Cancel;
}

void MessageBoxes::SetScripted(bool scripted) {
  scripted_ = scripted;
  answers_.clear();
  shown_.clear();
}

bool MessageBoxes::Scripted() { return scripted_; }

void MessageBoxes::QueueAnswer(MessageBoxAnswer answer) { answers_.push_back({answer, {}}); }

void MessageBoxes::QueueAnswer(MessageBoxAnswer answer, std::function<void()> whileOpen) {
  answers_.push_back({answer, std::move(whileOpen)});
}

const std::vector<ShownMessageBox>& MessageBoxes::Shown() { return shown_; }

void MessageBoxes::ClearShown() { shown_.clear(); }

}  // namespace linnet
