#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "link/link_host.h"

class QWidget;

// Every message box of the program goes through here, so that GUI tests can
// answer them without a modal loop: a test turns on scripted mode and queues
// answers; each box then takes the next queued answer (or its first button
// when none is queued) and is recorded instead of shown.
namespace linnet {

struct ShownMessageBox {
  QString text;
  QString caption;
  MessageBoxButtons buttons;
  MessageBoxIcon icon;
};

class MessageBoxes {
 public:
  static MessageBoxAnswer Show(QWidget* parent, const QString& text, const QString& caption,
                               MessageBoxButtons buttons, MessageBoxIcon icon);

  // Test seam.
  static void SetScripted(bool scripted);
  static bool Scripted();
  static void QueueAnswer(MessageBoxAnswer answer);
  // The next box also runs `whileOpen` before it answers, standing for what
  // happens while the user reads it.
  static void QueueAnswer(MessageBoxAnswer answer, std::function<void()> whileOpen);
  static const std::vector<ShownMessageBox>& Shown();
  static void ClearShown();

 private:
  struct ScriptedAnswer {
    MessageBoxAnswer answer;
    std::function<void()> whileOpen;
  };

  static bool scripted_;
  static std::deque<ScriptedAnswer> answers_;
  static std::vector<ShownMessageBox> shown_;
};

}  // namespace linnet
