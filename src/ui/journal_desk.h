#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "journal/journal_recorder.h"
#include "journal/journal_recorder_watch.h"
#include "shell/preferences.h"

// The window's call journal: records the session's calls, puts the missed
// calls of the last days back at start, marks missed calls handled for
// Clear Missed Calls and Call, and tells the window (on its own thread) the
// journal's status line, each new failure once, and when the journal changed
// (calls recorded here, or marks and calls of other desks).
namespace linnet {

class JournalDesk : public QObject {
  Q_OBJECT

 public:
  JournalDesk(Session& session, const JournalPreferences& preferences, QObject* parent = nullptr);
  ~JournalDesk() override;

  // See JournalRecording::RestoreMissed; a failure is told through Failure.
  size_t RestoreMissed(uint32_t address, int days, int64_t nowUtcMs);
  // The Call command on a missed-calls row.
  bool MarkHandled(Row missedRow);

  JournalRecording& Recording() { return *recording_; }
  const QString& StatusText() const { return statusText_; }
  // The location it records to (a file path or a server).
  const std::string& Location() const { return recording_->Location(); }

 signals:
  void StatusChanged(const QString& text);
  void Failure(const QString& message);
  void JournalChanged();

 private:
  void Tell(const JournalRecordingNews& news);

  QString statusText_;
  std::unique_ptr<JournalRecording> recording_;
  std::unique_ptr<JournalWatch> watch_;
};

}  // namespace linnet
