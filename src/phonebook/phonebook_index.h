#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonebook/contact.h"
#include "phonebook/number_normaliser.h"

// The names of numbers, ready for lookups: built once from the contact files
// and the user's own entries, then never changed. A new index replaces the old
// one as a whole (Phonebook does that on its worker thread), so lookups need
// no lock: any number of threads may call Lookup on one index at once.
namespace linnet::phonebook {

// One file's contacts, shared between the reader's last good copy and the
// indexes built from it.
struct ContactSource {
  std::string name;  // the file, for warnings
  std::shared_ptr<const std::vector<Contact>> contacts;

  static ContactSource Of(std::string name, std::vector<Contact> contacts);
};

enum class MatchKind {
  None,
  Number,  // the number itself is in the phonebook
  Block,   // no entry for the number, but it lies in a firm's number block
};

// A lookup's answer. The views point into the index: keep the index (its
// shared_ptr) while using them.
struct PhonebookMatch {
  MatchKind kind = MatchKind::None;
  bool own = false;          // from the user's own entries
  std::string_view display;  // "Anna Berg — Harbour Marine (work)"; "Harbour Marine" for a block
  std::string_view name;     // "Anna Berg" (a firm's name for a firm's card or a block)
  std::string_view company;  // "Harbour Marine", or empty
  std::string_view label;    // "work", or empty

  explicit operator bool() const { return kind != MatchKind::None; }
};

// A warning of the build: a number that is not one, a block too wide.
struct SourceWarning {
  static constexpr size_t kOwnEntries = static_cast<size_t>(-1);
  size_t source = 0;  // index into the sources, or kOwnEntries
  ReadWarning warning;
};

struct PhonebookStats {
  size_t contacts = 0;  // contacts and own entries that gave at least one number
  size_t numbers = 0;   // distinct numbers
  size_t blocks = 0;    // distinct number blocks
  // Numbers on the cards of people of other names (the first card, or their firm, wins).
  size_t sharedNumbers = 0;
  size_t memoryBytes = 0;  // what the index holds on the heap
};

class PhonebookIndex {
 public:
  // Blocks must keep at least this many digits (country code included), so
  // that "+44 2*" cannot name half a country.
  static constexpr int kMinBlockDigits = 6;
  // Names and companies longer than this are cut (at a character boundary).
  static constexpr size_t kMaxTextBytes = 1000;

  // An index that finds nothing.
  PhonebookIndex();
  ~PhonebookIndex();
  PhonebookIndex(const PhonebookIndex&) = delete;
  PhonebookIndex& operator=(const PhonebookIndex&) = delete;

  // Builds an index. Which name a number gets:
  //  1. the user's own entry (the last one for a number, if several);
  //  2. else the first contact with that number, sources in order and
  //     contacts in file order; but when a contact of another name and the
  //     same company has it too (a firm's main number on each colleague's
  //     card), the company alone;
  //  3. else, for a number no entry names, the longest number block that
  //     holds it names the company (or the block's contact, for a block with
  //     no company).
  static std::shared_ptr<const PhonebookIndex> Build(
      NumberNormaliser normaliser, const std::vector<ContactSource>& sources,
      const std::vector<OwnEntry>& ownEntries, std::vector<SourceWarning>* warnings = nullptr);

  // The name of a number as the telephone system shows it: "02079460871",
  // "902079460871", "+442079460871", "201". Any text is safe; plain digit
  // strings are looked up without allocating (but for the few forms left to
  // libphonenumber, such as a national number that begins with the country
  // code).
  PhonebookMatch Lookup(std::string_view number) const;

  // The numbers of the entries whose name or company holds `text` (any case
  // of ASCII and Latin letters; blanks around it ignored), each in every
  // form the telephone system may show it (NumberNormaliser::DialledForms),
  // so a search by name can look for the calls of those numbers. Number
  // blocks are not listed. Empty for an empty text.
  std::vector<std::string> NumbersNamed(std::string_view text) const;

  const NumberNormaliser& Normaliser() const { return normaliser_; }
  const PhonebookStats& Stats() const { return stats_; }

 private:
  struct Entry;
  class Table;
  class Builder;

  PhonebookMatch MatchOf(uint32_t entry, MatchKind kind) const;

  bool Names(const Entry& entry, std::string_view foldedText) const;

  NumberNormaliser normaliser_;
  std::unique_ptr<Table> numbers_;
  std::unique_ptr<Table> blocks_;
  std::vector<Entry> entries_;
  std::string texts_;          // every display text, back to back
  uint32_t blockLengths_ = 0;  // bit n: some block has n digits
  PhonebookStats stats_;
};

}  // namespace linnet::phonebook
