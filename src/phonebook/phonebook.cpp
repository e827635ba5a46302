/*
 * Runs the phonebook's one worker thread. Public calls record changes in a shared Pending under
 * the mutex and count them in requested_. Run takes the whole Pending at once, processes it
 * outside the lock and then marks that generation done. Process rereads only the files that need
 * it, rebuilds the index from each configured file's last good contacts plus the own entries,
 * publishes it, and then reports a PhonebookUpdate.
 */
#include "phonebook/phonebook.h"

#include <algorithm>
#include <exception>

#include "phonebook/contact_file.h"

namespace linnet::phonebook {

namespace {

// Purely lexical, so "a/./b.vcf" and "a/b.vcf" are one key in changed, config_.files and states_.
std::filesystem::path Normal(const std::filesystem::path& file) { return file.lexically_normal(); }

}  // namespace

// An empty index exists before the worker starts, so Index() is never null.
Phonebook::Phonebook(Listener listener)
    : listener_(std::move(listener)),
      index_(PhonebookIndex::Build(NumberNormaliser(), {}, {})),
      worker_([this] { Run(); }) {}

Phonebook::~Phonebook() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the worker cannot check its predicate and then sleep through the stop.
    stop_ = true;
  }
  wake_.notify_all();
  // Waits for a running Process; a queued Pending is dropped because Run returns before taking it.
  worker_.join();
}

void Phonebook::Request(const std::function<void(Pending&)>& change) {
  {
    std::lock_guard lock(mutex_);
    // The change and its count share one lock, so a generation the worker takes covers every
    // change it counts.
    change(pending_);
    ++requested_;
  }
  wake_.notify_all();
}

void Phonebook::Configure(PhonebookConfig config) {
  for (auto& file : config.files) file = Normal(file);
  Request([&](Pending& pending) {
    pending.configure = true;
    pending.config = std::move(config);
  });
}

void Phonebook::SetOwnEntries(std::vector<OwnEntry> entries) {
  Request([&](Pending& pending) {
    pending.own = true;
    pending.ownEntries = std::move(entries);
  });
}

void Phonebook::FileChanged(const std::filesystem::path& file) {
  Request([&](Pending& pending) { pending.changed.insert(Normal(file)); });
}

void Phonebook::ReloadAll() {
  Request([](Pending& pending) { pending.reloadAll = true; });
}

std::string Phonebook::DisplayText(std::string_view number) const {
  const std::shared_ptr<const PhonebookIndex> index = Index();
  return std::string(index->Lookup(number).display);
}

void Phonebook::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  // Snapshot: requests made after this call do not lengthen the wait.
  const uint64_t wanted = requested_;
  idle_.wait(lock, [&] { return done_ >= wanted || stop_; });
}

PhonebookUpdate Phonebook::LastUpdate() const {
  std::lock_guard lock(mutex_);
  return lastUpdate_;
}

void Phonebook::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stop_ || pending_.Any(); });
    if (stop_) return;
    Pending pending = std::move(pending_);
    pending_ = Pending();
    // Read with the take: if a request arrives during Process, done_ stays below it and its
    // waiters keep waiting.
    const uint64_t generation = requested_;
    // Unlocked so requests and lookups never wait on file reads.
    lock.unlock();
    Process(std::move(pending));
    lock.lock();
    done_ = generation;
    idle_.notify_all();
  }
}

void Phonebook::Process(Pending pending) {
  std::set<std::filesystem::path> toRead = std::move(pending.changed);
  if (pending.configure) {
    config_ = std::move(pending.config);
    // Files no longer configured are forgotten; new ones are read.
    std::erase_if(states_, [&](const auto& state) {
      return std::find(config_.files.begin(), config_.files.end(), state.first) ==
             config_.files.end();
    });
    for (const auto& file : config_.files) {
      if (!states_.count(file)) toRead.insert(file);
    }
  }
  if (pending.own) ownEntries_ = std::move(pending.ownEntries);
  if (pending.reloadAll) toRead.insert(config_.files.begin(), config_.files.end());

  PhonebookUpdate update;
  // Driven by config_.files, so FileChanged for an unconfigured path is ignored.
  for (const auto& file : config_.files) {
    if (!toRead.count(file)) continue;
    FileState& state = states_[file];
    ContactFileResult result;
    try {
      result = ReadContactFile(file);
    } catch (const std::exception& error) {
      result.ok = false;
      result.error = std::string("the file cannot be read: ") + error.what();
    }
    if (result.ok) {
      if (!state.error.empty()) update.recovered.push_back(file);
      state.error.clear();
      state.contacts = std::make_shared<const std::vector<Contact>>(std::move(result.contacts));
      state.readWarnings = std::move(result.warnings);
    } else {
      // Reported only when the error text changes; the old contacts stay in use.
      if (state.error != result.error) update.newProblems.push_back({file, result.error});
      state.error = std::move(result.error);
    }
  }

  std::vector<ContactSource> sources;
  for (const auto& file : config_.files) {
    // A file that never read contributes null contacts; the order matches update.files, which
    // warning.source indexes.
    sources.push_back({file.string(), states_[file].contacts});
  }
  std::vector<SourceWarning> buildWarnings;
  std::shared_ptr<const PhonebookIndex> index;
  try {
    index = PhonebookIndex::Build(config_.Normaliser(), sources, ownEntries_, &buildWarnings);
  } catch (const std::exception&) {
    index = Index();  // out of memory: the index in use stays
  }

  for (size_t i = 0; i < config_.files.size(); ++i) {
    const FileState& state = states_[config_.files[i]];
    FileStatus status;
    status.file = config_.files[i];
    status.loaded = state.contacts != nullptr;
    status.error = state.error;
    status.contacts = state.contacts ? state.contacts->size() : 0;
    status.warnings = state.readWarnings;
    update.files.push_back(std::move(status));
  }
  for (SourceWarning& warning : buildWarnings) {
    if (warning.source == SourceWarning::kOwnEntries) {
      update.ownEntryWarnings.push_back(std::move(warning.warning));
    } else if (warning.source < update.files.size()) {
      update.files[warning.source].warnings.push_back(std::move(warning.warning));
    }
  }
  update.index = index;
  // Published before the listener runs, so it sees the new index.
  index_.store(index);
  {
    std::lock_guard lock(mutex_);
    lastUpdate_ = update;
  }
  // Called outside the lock.
  if (listener_) listener_(update);
}

}  // namespace linnet::phonebook
