#include "ui/phonebook_service.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QEvent>
#include <system_error>

namespace linnet {

namespace {

QString PathText(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

std::filesystem::path PathOf(const QString& text) {
  return std::filesystem::path(text.toStdString());
}

}  // namespace

PhonebookService::PhonebookService(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, &PhonebookService::ReadChanged);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &PhonebookService::OnFileChanged);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
          &PhonebookService::OnDirectoryChanged);
  // The worker's updates reach the window's thread as queued calls; posted
  // calls still waiting when this object goes are dropped with it.
  phonebook_ = std::make_unique<phonebook::Phonebook>([this](const phonebook::PhonebookUpdate& u) {
    QMetaObject::invokeMethod(
        this, [this, u] { Deliver(u); }, Qt::QueuedConnection);
  });
}

PhonebookService::~PhonebookService() {
  // The worker stops before the members its updates would reach.
  phonebook_.reset();
}

PhonebookService::Stamp PhonebookService::StampOf(const std::filesystem::path& file) {
  Stamp stamp;
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  std::error_code error;
  stamp.modified = std::filesystem::last_write_time(file, error);
  stamp.size = static_cast<uintmax_t>(info.st_size);
  stamp.inode = static_cast<uintmax_t>(info.st_ino);
  return stamp;
}

void PhonebookService::Apply(const PhonebookPreferences& preferences) {
  const bool first = !configured_;
  const bool filesChanged = first || preferences.contactFiles != applied_.contactFiles ||
                            preferences.region != applied_.region ||
                            preferences.outsidePrefix != applied_.outsidePrefix;
  const bool ownChanged = first || preferences.ownEntries != applied_.ownEntries;
  applied_ = preferences;
  configured_ = true;
  if (filesChanged) {
    stamps_.clear();
    changed_.clear();
    for (const std::filesystem::path& file : applied_.contactFiles) stamps_[file] = StampOf(file);
    phonebook_->Configure(applied_.Config());
    Watch();
  }
  if (ownChanged) phonebook_->SetOwnEntries(applied_.ownEntries);
}

// Each file and the folder it is in: a program that saves by writing a new
// file and renaming it over the old one ends the watch on the file, and only
// the folder hears of the new one (and of a file that appears later).
void PhonebookService::Watch() {
  const QStringList old = watcher_.files() + watcher_.directories();
  if (!old.isEmpty()) watcher_.removePaths(old);
  QStringList paths;
  for (const std::filesystem::path& file : applied_.contactFiles) {
    const QString folder = PathText(file.parent_path());
    if (!paths.contains(folder) && std::filesystem::is_directory(file.parent_path())) {
      paths << folder;
    }
    if (stamps_[file].exists) paths << PathText(file);
  }
  if (!paths.isEmpty()) watcher_.addPaths(paths);
}

void PhonebookService::OnFileChanged(const QString& path) {
  changed_.insert(PathOf(path));
  settle_.start();
}

void PhonebookService::OnDirectoryChanged(const QString& path) {
  const std::filesystem::path folder = PathOf(path);
  for (const std::filesystem::path& file : applied_.contactFiles) {
    if (file.parent_path() != folder) continue;
    if (StampOf(file) != stamps_[file]) {
      changed_.insert(file);
      settle_.start();
    }
  }
}

void PhonebookService::ReadChanged() {
  const QStringList watched = watcher_.files();
  for (const std::filesystem::path& file : std::exchange(changed_, {})) {
    if (stamps_.find(file) == stamps_.end()) continue;  // no longer configured
    const Stamp stamp = StampOf(file);
    stamps_[file] = stamp;
    // Renamed over or written anew: watch the file that is there now.
    if (stamp.exists && !watched.contains(PathText(file))) watcher_.addPath(PathText(file));
    phonebook_->FileChanged(file);
  }
}

void PhonebookService::Deliver(const phonebook::PhonebookUpdate& update) {
  for (const phonebook::FileProblem& problem : update.newProblems) {
    emit FileProblem(tr("Contact file not read: %1").arg(QString::fromStdString(problem.Text())));
  }
  emit Updated();
}

QString PhonebookService::DisplayText(std::string_view number) const {
  if (number.empty()) return {};
  return QString::fromStdString(phonebook_->DisplayText(number));
}

std::shared_ptr<const phonebook::PhonebookIndex> PhonebookService::Index() const {
  return phonebook_->Index();
}

void PhonebookService::WaitUntilIdle() {
  phonebook_->WaitUntilIdle();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

QStringList PhonebookService::Watched() const { return watcher_.files() + watcher_.directories(); }

}  // namespace linnet
