#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "phonebook/phonebook.h"
#include "shell/preferences.h"

// The window's phonebook: the contact files chosen in the preferences and the
// user's own names, read and indexed off the GUI thread, re-read when a file
// changes on disk. Lookups read the newest index and never wait.
//
// A file that cannot be read keeps its last good contents; its fault is
// reported once (FileProblem), and again only when it changes or after the
// file read well in between.
namespace linnet {

class PhonebookService : public QObject {
  Q_OBJECT

 public:
  // How long a change on disk must rest before the file is read: a program
  // saving a file often truncates and writes it in several steps.
  static constexpr int kSettleMs = 300;

  explicit PhonebookService(QObject* parent = nullptr);
  ~PhonebookService() override;

  // The files, region, prefix and own entries to use; reads only what changed.
  void Apply(const PhonebookPreferences& preferences);

  // "Anna Berg — Harbour Marine (work)" for a number as the system shows it
  // (its Windows-1252 bytes), or empty.
  QString DisplayText(std::string_view number) const;
  // The newest index; never null.
  std::shared_ptr<const phonebook::PhonebookIndex> Index() const;

  // Waits until every request so far is built and its update delivered to the
  // GUI thread (tests, and a caller that must see a change at once).
  void WaitUntilIdle();
  void SetSettleDelay(int milliseconds) { settle_.setInterval(milliseconds); }
  // The paths being watched, files and folders (tests).
  QStringList Watched() const;

 signals:
  // A new index is in place: names shown may have changed.
  void Updated();
  // A file could not be read ("/home/anna/contacts.vcf: line 7: …"); its last
  // good contents are still in use.
  void FileProblem(const QString& text);

 private:
  struct Stamp {
    bool exists = false;
    std::filesystem::file_time_type modified;
    uintmax_t size = 0;
    uintmax_t inode = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  static Stamp StampOf(const std::filesystem::path& file);

  void Deliver(const phonebook::PhonebookUpdate& update);
  void Watch();
  void OnFileChanged(const QString& path);
  void OnDirectoryChanged(const QString& path);
  void ReadChanged();

  PhonebookPreferences applied_;
  bool configured_ = false;
  QFileSystemWatcher watcher_;
  QTimer settle_;
  std::map<std::filesystem::path, Stamp> stamps_;    // as last asked to read
  std::set<std::filesystem::path> changed_;          // waiting for the settle timer
  std::unique_ptr<phonebook::Phonebook> phonebook_;  // last: its worker posts to this object
};

}  // namespace linnet
