/*
 * Builds a journal recording for the session and a watch on the place it records to, and carries
 * news from the journal's threads to this object's thread with queued calls, where it becomes
 * signals. The last status text is kept so that StatusChanged fires only when the text differs.
 * Restore failures reported through a status are turned into Failure as well.
 */
#include "ui/journal_desk.h"

#include <QMetaObject>

#include "journal/journal_time.h"
#include "ui/history_journal.h"

namespace linnet {

JournalDesk::JournalDesk(Session& session, const JournalPreferences& preferences, QObject* parent)
    : QObject(parent) {
  JournalRecordingOptions options;
  options.location = preferences.location;
  options.program = "window";
  options.retentionDays = preferences.retentionDays;
  recording_ = std::make_unique<JournalRecording>(
      session, options, [this](const JournalRecordingNews& news) {
        // From the journal's threads; the window hears it on its own.
        QMetaObject::invokeMethod(
            this, [this, news] { Tell(news); }, Qt::QueuedConnection);
      });
  // The lambda runs for each mark, so every mark carries the UTC milliseconds of its own making.
  recording_->Recorder().SetMarkMaker([] { return DesktopHandledMark(true, JournalNowUtcMs()); });
  // The watch looks at the same location the recording writes to; only the fact of a change is
  // passed on, not the changes.
  watch_ = std::make_unique<JournalWatch>(
      recording_->Location(), JournalOpenOptions{}, [this](const std::vector<JournalChange>&) {
        QMetaObject::invokeMethod(
            this, [this] { emit JournalChanged(); }, Qt::QueuedConnection);
      });
}

JournalDesk::~JournalDesk() {
  // The watch and the writer stop their threads before this object goes.
  watch_.reset();
  recording_.reset();
}

void JournalDesk::Tell(const JournalRecordingNews& news) {
  const QString text = QString::fromStdString(news.statusText);
  if (text != statusText_) {
    statusText_ = text;
    emit StatusChanged(text);
  }
  if (!news.message.empty()) emit Failure(QString::fromStdString(news.message));
}

size_t JournalDesk::RestoreMissed(uint32_t address, int days, int64_t nowUtcMs) {
  JournalStatus status;
  // The count is returned even when status reports a failure.
  const size_t restored = recording_->RestoreMissed(address, days, nowUtcMs, status);
  if (!status.IsOk()) {
    emit Failure(tr("The missed calls of earlier days could not be read: %1")
                     .arg(QString::fromStdString(status.message)));
  }
  return restored;
}

bool JournalDesk::MarkHandled(Row missedRow) {
  return recording_->Recorder().MarkHandled(missedRow);
}

}  // namespace linnet
