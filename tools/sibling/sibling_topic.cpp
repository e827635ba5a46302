/*
 * Prints each D-Bus command of one topic as a single escaped line on standard output and, when a
 * log is given, appends the same line to the shared log file.
 */
#include "sibling_topic.h"

#include <QFile>
#include <cstdio>

namespace linnet {

SiblingTopic::SiblingTopic(const QString& topic, QFile* log, QObject* parent)
    : QObject(parent), topic_(topic), log_(log) {}

QString SiblingTopic::LineFor(const QString& topic, const QString& text) {
  QString line = topic + QLatin1Char(' ');
  for (QChar c : text) {
    if (c == QLatin1Char('\\')) {
      line += QStringLiteral("\\\\");
    } else if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
      // Uses two lowercase hex digits, so a newline in "a\nb" under Dial prints as "Dial a\x0ab",
      // and DEL prints as \x7f.
      line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    } else {
      line += c;
    }
  }
  return line;
}

void SiblingTopic::Execute(const QString& text) {
  const QByteArray line = LineFor(topic_, text).toUtf8() + '\n';
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  std::fflush(stdout);
  if (log_ != nullptr) {
    log_->write(line);
    log_->flush();
  }
}

}  // namespace linnet
