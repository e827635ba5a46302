/*
 * Builds an unchanging lookup structure from normalised telephone numbers to display names. Build
 * sizes the tables, then a Builder takes own entries before the contact sources in order, resolves
 * which name each number gets, and appends every display text to one shared string with an Entry
 * of offsets into it. Two open-addressing Tables map NumberKeys to entry numbers: one holds full
 * numbers and one holds block prefixes, and blockLengths_ records which prefix lengths occur.
 * Lookup tries the exact keys first and then the block prefixes from longest to shortest. MatchOf
 * turns an entry into string views over the shared text.
 */
#include "phonebook/phonebook_index.h"

#include <algorithm>
#include <bit>

#include "phonebook/ascii_text.h"
#include "phonebook/text_decoding.h"

namespace linnet::phonebook {

namespace {

// Labels are cut to 100 bytes so their length fits Entry's 8-bit labelLength.
constexpr size_t kMaxLabelBytes = 100;
constexpr uint8_t kOwn = 1;
constexpr uint8_t kShared = 2;  // a number on the cards of several people of one firm

// Lower case for ASCII and the Latin-1 letters of UTF-8 ("Ä" -> "ä"), which
// covers the names of the languages the contact files are read in.
std::string FoldCase(std::string_view text) {
  // ASCII capitals move up by 32. A pair C3 80..C3 9E (U+00C0..U+00DE) becomes C3 A0..C3 BE by
  // adding 32 to its second byte, skipping 0x97, the multiplication sign. Other multi-byte
  // characters stay as they are.
  std::string folded(text);
  for (size_t i = 0; i < folded.size(); ++i) {
    const auto byte = static_cast<unsigned char>(folded[i]);
    if (byte >= 'A' && byte <= 'Z') {
      folded[i] = static_cast<char>(byte + 32);
    } else if (byte == 0xC3 && i + 1 < folded.size()) {
      const auto next = static_cast<unsigned char>(folded[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97)
        folded[i + 1] = static_cast<char>(next + 32);
      ++i;
    }
  }
  return folded;
}

}  // namespace

ContactSource ContactSource::Of(std::string name, std::vector<Contact> contacts) {
  return {std::move(name), std::make_shared<const std::vector<Contact>>(std::move(contacts))};
}

struct PhonebookIndex::Entry {
  // Starts are relative to display, and a display text is at most 1000 + 5 + 1000 + 2 + 100 + 1 =
  // 2108 bytes, so 16-bit fields suffice.
  uint32_t display = 0;  // offset into texts_
  uint16_t displayLength = 0;
  uint16_t nameLength = 0;  // the name begins the display
  // When the company equals the name, companyStart is 0 and companyLength is the name's length, so
  // the company view repeats the name.
  uint16_t companyStart = 0;
  uint16_t companyLength = 0;
  uint16_t labelStart = 0;
  uint8_t labelLength = 0;
  uint8_t flags = 0;
};

// An open-addressing hash table from NumberKey to an entry number: two flat
// arrays, linear probing, at most 70 % full. Keys are never 0, so 0 marks a
// free slot.
class PhonebookIndex::Table {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  explicit Table(size_t expected = 0) { Resize(expected); }

  uint32_t Find(NumberKey key) const {
    const uint64_t bits = key.Bits();
    // The loop always ends because At keeps the table below 70 % full, so every probe path reaches
    // a free slot.
    for (size_t slot = Home(bits);; slot = (slot + 1) & mask_) {
      if (keys_[slot] == bits) return values_[slot];
      if (keys_[slot] == 0) return kNone;
    }
  }

  // The value stored for the key; a new key is stored with kNone.
  uint32_t& At(NumberKey key) {
    // The table grows before inserting. With 16 slots, the 12th key gives 120 > 112, so the table
    // is rebuilt with 32 slots. The returned reference is good only until the next At call, which
    // may resize.
    if ((size_ + 1) * 10 > keys_.size() * 7) Resize(size_ + 1);
    const uint64_t bits = key.Bits();
    size_t slot = Home(bits);
    while (keys_[slot] != bits && keys_[slot] != 0) slot = (slot + 1) & mask_;
    if (keys_[slot] == 0) {
      keys_[slot] = bits;
      values_[slot] = kNone;
      ++size_;
    }
    return values_[slot];
  }

  size_t size() const { return size_; }

  // Calls `each(key, value)` for every stored key.
  template <typename Each>
  void ForEach(Each each) const {
    for (size_t slot = 0; slot < keys_.size(); ++slot) {
      if (keys_[slot] != 0) each(NumberKey::FromBits(keys_[slot]), values_[slot]);
    }
  }
  size_t MemoryBytes() const {
    return keys_.capacity() * sizeof(uint64_t) + values_.capacity() * sizeof(uint32_t);
  }

 private:
  size_t Home(uint64_t bits) const {
    // Fibonacci hashing: the multiply spreads the key, and the top log2(capacity) bits pick the
    // slot; with 16 slots shift_ is 60, giving 0..15.
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  void Resize(size_t expected) {
    // Capacity is the power of two above expected / 0.7, and at least 16; for example, expected
    // 100 gives bit_ceil(143) = 256.
    const size_t capacity = std::max<size_t>(16, std::bit_ceil(expected * 10 / 7 + 1));
    std::vector<uint64_t> oldKeys = std::move(keys_);
    std::vector<uint32_t> oldValues = std::move(values_);
    keys_.assign(capacity, 0);
    values_.assign(capacity, kNone);
    mask_ = capacity - 1;
    shift_ = 64 - std::countr_zero(capacity);
    size_ = 0;
    for (size_t i = 0; i < oldKeys.size(); ++i) {
      if (oldKeys[i] != 0) {
        size_t slot = Home(oldKeys[i]);
        while (keys_[slot] != 0) slot = (slot + 1) & mask_;
        keys_[slot] = oldKeys[i];
        values_[slot] = oldValues[i];
        ++size_;
      }
    }
  }

  std::vector<uint64_t> keys_;
  std::vector<uint32_t> values_;
  size_t mask_ = 0;
  int shift_ = 0;
  size_t size_ = 0;
};

// Fills an index: composes the display texts and applies the rules of which
// name a number gets.
class PhonebookIndex::Builder {
 public:
  Builder(PhonebookIndex& index, std::vector<SourceWarning>* warnings)
      : index_(index), warnings_(warnings) {}

  // Own entries first: they replace whatever came before them.
  void AddOwn(const OwnEntry& own, size_t position) {
    // Blanks and control characters are collapsed before the emptiness test, so a name made only
    // of blanks falls back to the company.
    std::string name = CleanText(own.name);
    std::string company = CleanText(own.company);
    if (name.empty()) name = company;
    const int line = static_cast<int>(position) + 1;
    if (name.empty()) {
      Warn(SourceWarning::kOwnEntries, line, "an entry for \"" + own.number + "\" has no name");
      return;
    }
    const NumberNormaliser::Block block = index_.normaliser_.ReadBlock(own.number);
    // Only a pure block is stored as a block; any other text goes on to DialledKeys.
    if (block.isBlock && block.exact.empty()) {
      if (block.prefix.DigitCount() < kMinBlockDigits) {
        Warn(SourceWarning::kOwnEntries, line,
             "the number block \"" + own.number + "\" (" + name +
                 ") is too wide or not a full number");
      } else if (AddBlock(block.prefix, name, company, kOwn, true)) {
        ++index_.stats_.contacts;
      }
      return;
    }
    NumberKey keys[2];
    if (index_.normaliser_.DialledKeys(own.number, keys) == 0) {
      Warn(SourceWarning::kOwnEntries, line,
           "\"" + own.number + "\" (" + name + ") is not a telephone number");
      return;
    }
    // Only the first dialled key is stored. Assigning without testing the slot lets a later own
    // entry for the same number replace an earlier one.
    index_.numbers_->At(keys[0]) = AddEntry(name, company, {}, kOwn);
    ++index_.stats_.contacts;
  }

  void AddContact(const Contact& contact, size_t source) {
    bool any = false;
    for (const ContactNumber& number : contact.numbers) {
      const NumberNormaliser::Block block = index_.normaliser_.ReadBlock(number.text);
      // A block may also carry an exact number, which is added even when the block is too wide.
      if (block.isBlock) {
        if (block.prefix.DigitCount() < kMinBlockDigits) {
          Warn(source, contact.line,
               "the number block \"" + number.text + "\" (" + contact.name +
                   ") is too wide or not a full number, left out");
        } else {
          any |= AddBlock(block.prefix, contact.name, contact.company, 0, false);
        }
        if (block.exact.empty()) continue;
        any |= AddNumber(block.exact, contact, number.label);
        continue;
      }
      const NumberKey key = index_.normaliser_.Key(number.text);
      if (key.empty()) {
        Warn(source, contact.line,
             "\"" + number.text + "\" (" + contact.name + ") is not a telephone number, left out");
        continue;
      }
      any |= AddNumber(key, contact, number.label);
    }
    if (any) ++index_.stats_.contacts;
  }

 private:
  void Warn(size_t source, int line, std::string text) {
    if (warnings_) warnings_->push_back({source, {line, std::move(text)}});
  }

  bool AddNumber(NumberKey key, const Contact& contact, const std::string& label) {
    // The reference stays valid because AddEntry touches only entries_ and texts_. The method
    // always returns true, so a number already named still counts its contact.
    uint32_t& slot = index_.numbers_->At(key);
    if (slot == Table::kNone) {
      slot = AddEntry(contact.name, contact.company, label, 0);
      return true;
    }
    const Entry existing = index_.entries_[slot];
    if (existing.flags & kOwn) return true;
    const PhonebookMatch first = index_.MatchOf(slot, MatchKind::Number);
    // Stored names were cut to kMaxTextBytes, so the new ones are cut the same way before
    // comparing.
    const std::string_view name = CutUtf8(contact.name, kMaxTextBytes);
    const std::string_view company = CutUtf8(contact.company, kMaxTextBytes);
    // The same person again, or a firm entry already made for this company, changes nothing and is
    // not counted; for example, a third colleague of Harbour Marine ends here.
    if (first.name == name || ((existing.flags & kShared) && first.name == company)) return true;
    ++index_.stats_.sharedNumbers;
    // Example: "Anna Berg — Harbour Marine (work)" comes first, then Ben Holt of Harbour Marine
    // lists the same number as work. The slot now points to a new entry "Harbour Marine (work)"
    // flagged kShared. If the company differs, Anna's entry stays.
    if (!company.empty() && first.company == company && first.name != company) {
      // Colleagues listing their firm's number: the firm, not the first colleague.
      const std::string firm(company);
      const std::string sharedLabel = first.label == label ? label : std::string();
      slot = AddEntry(firm, firm, sharedLabel, kShared);
    }
    return true;
  }

  bool AddBlock(NumberKey prefix, const std::string& name, const std::string& company,
                uint8_t flags, bool replace) {
    uint32_t& slot = index_.blocks_->At(prefix);
    // Contact blocks keep the first block for a prefix; own blocks pass replace and overwrite it.
    if (slot != Table::kNone && !replace) return true;
    const std::string& title = company.empty() ? name : company;
    slot = AddEntry(title, company, {}, flags);
    // Lookup uses this bit to skip prefix lengths that no block has.
    index_.blockLengths_ |= uint32_t{1} << prefix.DigitCount();
    return true;
  }

  // "Name — Company (label)"; the company is left out when it is the name.
  uint32_t AddEntry(std::string_view name, std::string_view company, std::string_view label,
                    uint8_t flags) {
    // Cutting each part at a character boundary keeps every offset and length within its field's
    // width.
    name = CutUtf8(name, kMaxTextBytes);
    company = CutUtf8(company, kMaxTextBytes);
    label = CutUtf8(label, kMaxLabelBytes);
    std::string& texts = index_.texts_;
    Entry entry;
    entry.flags = flags;
    entry.display = static_cast<uint32_t>(texts.size());
    texts += name;
    entry.nameLength = static_cast<uint16_t>(name.size());
    if (company.empty() || company == name) {
      entry.companyStart = 0;
      entry.companyLength = company.empty() ? 0 : entry.nameLength;
    } else {
      texts += " \u2014 ";
      // Example: "Anna Berg" (9 bytes) plus " — " (5 bytes) puts the company at 14; with "Harbour
      // Marine" the label starts at 14 + 14 + 2 = 30.
      entry.companyStart = static_cast<uint16_t>(texts.size() - entry.display);
      entry.companyLength = static_cast<uint16_t>(company.size());
      texts += company;
    }
    if (!label.empty()) {
      texts += " (";
      entry.labelStart = static_cast<uint16_t>(texts.size() - entry.display);
      entry.labelLength = static_cast<uint8_t>(label.size());
      texts += label;
      texts += ')';
    }
    entry.displayLength = static_cast<uint16_t>(texts.size() - entry.display);
    index_.entries_.push_back(entry);
    return static_cast<uint32_t>(index_.entries_.size() - 1);
  }

  PhonebookIndex& index_;
  std::vector<SourceWarning>* warnings_;
};

PhonebookIndex::PhonebookIndex()
    : numbers_(std::make_unique<Table>()), blocks_(std::make_unique<Table>()) {}

PhonebookIndex::~PhonebookIndex() = default;

std::shared_ptr<const PhonebookIndex> PhonebookIndex::Build(
    NumberNormaliser normaliser, const std::vector<ContactSource>& sources,
    const std::vector<OwnEntry>& ownEntries, std::vector<SourceWarning>* warnings) {
  auto index = std::make_shared<PhonebookIndex>();
  index->normaliser_ = std::move(normaliser);
  // The number table is sized once for every own entry and contact number, so it does not rehash
  // while filling. The block table starts at 16 slots and grows as needed.
  size_t expected = ownEntries.size();
  for (const ContactSource& source : sources) {
    if (!source.contacts) continue;
    for (const Contact& contact : *source.contacts) expected += contact.numbers.size();
  }
  index->numbers_ = std::make_unique<Table>(expected);
  index->entries_.reserve(expected);
  index->texts_.reserve(expected * 32);

  Builder builder(*index, warnings);
  // Own entries go first so their kOwn flag is already set when contacts meet the same number.
  for (size_t i = 0; i < ownEntries.size(); ++i) builder.AddOwn(ownEntries[i], i);
  for (size_t s = 0; s < sources.size(); ++s) {
    if (!sources[s].contacts) continue;
    for (const Contact& contact : *sources[s].contacts) builder.AddContact(contact, s);
  }

  index->entries_.shrink_to_fit();
  index->texts_.shrink_to_fit();
  PhonebookStats& stats = index->stats_;
  stats.numbers = index->numbers_->size();
  stats.blocks = index->blocks_->size();
  stats.memoryBytes = sizeof(PhonebookIndex) + index->numbers_->MemoryBytes() +
                      index->blocks_->MemoryBytes() + index->entries_.capacity() * sizeof(Entry) +
                      index->texts_.capacity();
  return index;
}

PhonebookMatch PhonebookIndex::MatchOf(uint32_t number, MatchKind kind) const {
  const Entry& entry = entries_[number];
  const std::string_view display(texts_.data() + entry.display, entry.displayLength);
  PhonebookMatch match;
  match.kind = kind;
  match.own = (entry.flags & kOwn) != 0;
  match.display = display;
  match.name = display.substr(0, entry.nameLength);
  match.company = display.substr(entry.companyStart, entry.companyLength);
  match.label =
      entry.labelLength ? display.substr(entry.labelStart, entry.labelLength) : std::string_view();
  return match;
}

bool PhonebookIndex::Names(const Entry& entry, std::string_view foldedText) const {
  const std::string_view display(texts_.data() + entry.display, entry.displayLength);
  const auto holds = [&](std::string_view part) {
    // Only the name and company are searched, not the label. foldedText must already be folded;
    // each part is folded again on every call.
    return !part.empty() && FoldCase(part).find(foldedText) != std::string::npos;
  };
  return holds(display.substr(0, entry.nameLength)) ||
         holds(display.substr(entry.companyStart, entry.companyLength));
}

std::vector<std::string> PhonebookIndex::NumbersNamed(std::string_view text) const {
  std::vector<std::string> forms;
  const std::string folded = FoldCase(TrimBlanks(text));
  if (folded.empty()) return forms;
  // Each entry is asked once, however many numbers it has.
  std::vector<int8_t> named(entries_.size(), -1);
  numbers_->ForEach([&](NumberKey key, uint32_t entry) {
    int8_t& answer = named[entry];
    // -1 means not yet asked, 0 means no and 1 means yes.
    if (answer < 0) answer = Names(entries_[entry], folded) ? 1 : 0;
    if (answer == 0) return;
    // Only numbers_ is walked, so number blocks never appear.
    for (std::string& form : normaliser_.DialledForms(key)) forms.push_back(std::move(form));
  });
  std::sort(forms.begin(), forms.end());
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  return forms;
}

PhonebookMatch PhonebookIndex::Lookup(std::string_view number) const {
  NumberKey keys[2];
  const int count = normaliser_.DialledKeys(number, keys);
  for (int i = 0; i < count; ++i) {
    if (const uint32_t entry = numbers_->Find(keys[i]); entry != Table::kNone) {
      return MatchOf(entry, MatchKind::Number);
    }
  }
  // An exact entry for any dialled key beats every block; with no blocks stored, the prefix search
  // is skipped.
  if (blockLengths_ == 0) return {};
  for (int i = 0; i < count; ++i) {
    if (!keys[i].International()) continue;
    // The search starts with the longest prefix. For "+442079460871" with only 9-digit blocks
    // stored, lengths 12 to 10 fail the bit test and 9 is the first probed.
    for (int length = keys[i].DigitCount(); length >= kMinBlockDigits; --length) {
      if (!(blockLengths_ & (uint32_t{1} << length))) continue;
      if (const uint32_t entry = blocks_->Find(keys[i].Prefix(length)); entry != Table::kNone) {
        return MatchOf(entry, MatchKind::Block);
      }
    }
  }
  return {};
}

}  // namespace linnet::phonebook
