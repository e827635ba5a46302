/*
 * Checks CallRecordMgr's key lookup against Reference, a plain vector model of which calls should
 * be live and in what order. A seeded random run feeds CALL lines, deletions, full-list transfers
 * and clears to both, writing each key in varied spellings. After every step it demands equal
 * counts, equal keys position by position, FindRecord returning the record at the same position,
 * and agreement on whether the step's own key exists. A second test checks that a sweep after a
 * full list keeps the surviving records in their old relative order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "calls/call_line_builder.h"
#include "calls/call_record_mgr.h"
#include "calls/call_time_text.h"
#include "calls/in_memory_row_list.h"

// The manager finds records through an index by key; a long random run of
// lines, deletions, full lists and clears must leave it agreeing with a plain
// list of the calls the lines named, in their order.
namespace linnet {
namespace {

using testing::LineFields;
using testing::MakeLine;

// The same call written the ways the system may write its key.
CallKey KeyOf(int first, int second, int flag) {
  // Any nonzero flag gives the B-end key.
  return CallKey{uint32_t(first), uint32_t(second), flag != 0};
}

std::string KeyText(std::mt19937& random, int first, int second, int flag) {
  char number[16];
  // A quarter of the first numbers are written in hex, which must reach the same record as the
  // decimal form.
  std::snprintf(number, sizeof number, random() % 4 == 0 ? "0x%x" : "%d", first);
  std::string text = std::string(number) + "." + std::to_string(second);
  if (flag != 0) {
    text += "." + std::to_string(flag);  // any number but 0 is the same B-end key
  } else if (random() % 2 == 0) {
    text += ".0";  // the same as no third number
  }
  return text;
}

// Reference model: keys_ holds the live calls in arrival order, and stale_ runs parallel to it
// with one mark per key.
class Reference {
 public:
  bool Has(const CallKey& key) const { return Find(key) != keys_.end(); }
  void Line(const CallKey& key) {
    auto found = Find(key);
    if (found == keys_.end()) {
      keys_.push_back(key);
      stale_.push_back(false);
    } else {
      // A line for a known call only clears its stale mark; its position stays.
      stale_[size_t(found - keys_.begin())] = false;
    }
  }
  void Deleted(const CallKey& key) {
    auto found = Find(key);
    // Deleting an unknown call changes nothing.
    if (found == keys_.end()) return;
    stale_.erase(stale_.begin() + (found - keys_.begin()));
    keys_.erase(found);
  }
  // Every call is marked stale; lines received during the list clear the marks of the calls they
  // name.
  void BeginFullList() { std::fill(stale_.begin(), stale_.end(), true); }
  // Drops the calls still stale and keeps the rest in their old order.
  void EndFullList() {
    std::vector<CallKey> kept;
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (!stale_[i]) kept.push_back(keys_[i]);
    }
    keys_ = kept;
    stale_.assign(keys_.size(), false);
  }
  void Clear() {
    keys_.clear();
    stale_.clear();
  }
  const std::vector<CallKey>& Keys() const { return keys_; }

 private:
  std::vector<CallKey>::const_iterator Find(const CallKey& key) const {
    return std::find(keys_.begin(), keys_.end(), key);
  }
  std::vector<CallKey> keys_;
  std::vector<bool> stale_;
};

TEST(CallRecordIndex, StaysInStepWithTheRecordsThroughLinesDeletionsSweepsAndClears) {
  InMemoryRowList active;
  InMemoryRowList missed;
  CallRecordMgr mgr{active, missed,
                    CallContext{[] { return 2; }, [] { return false; },
                                [] { return MakeDateTime(2024, 3, 5, 10, 0, 30); }}};
  Reference reference;
  // A fixed seed makes every run take the same steps, so a failing step number can be reproduced.
  std::mt19937 random(20261213);
  auto feed = [&](const std::string& line) { mgr.HandleCallLine(line.data(), line.size()); };

  for (int step = 0; step < 20000; ++step) {
    const int first = 1 + int(random() % 40);
    const int second = 1 + int(random() % 3);
    // A third of the keys get a flag from 1 to 9, so several spellings of one B-end key meet in
    // the index.
    const int flag = random() % 3 == 0 ? 1 + int(random() % 9) : 0;
    const CallKey key = KeyOf(first, second, flag);
    const std::string text = KeyText(random, first, second, flag);
    // About 60% lines, 30% deletions, 9% full lists and 1% clears.
    const unsigned what = random() % 100;
    if (what < 60) {
      LineFields f;
      f.key = text;
      // B states from 0 to 15, so lines in every state pass through the index.
      f.stateB = std::to_string(random() % 16);
      feed(MakeLine(f));
      reference.Line(key);
    } else if (what < 90) {
      feed("CALL: " + text + " Deleted");
      reference.Deleted(key);
    } else if (what < 99) {
      mgr.BeginFullList();
      reference.BeginFullList();
      // A list may hold no lines at all, which sweeps every record.
      const int lines = int(random() % 30);
      for (int i = 0; i < lines; ++i) {
        const int f1 = 1 + int(random() % 40);
        const int f2 = 1 + int(random() % 3);
        LineFields f;
        // Full-list lines carry only A-end keys.
        f.key = KeyText(random, f1, f2, 0);
        feed(MakeLine(f));
        reference.Line(KeyOf(f1, f2, 0));
      }
      mgr.EndFullList();
      reference.EndFullList();
    } else {
      mgr.ClearAll();
      reference.Clear();
    }

    const auto& keys = reference.Keys();
    ASSERT_EQ(mgr.RecordCount(), keys.size()) << "step " << step;
    for (size_t i = 0; i < keys.size(); ++i) {
      ASSERT_EQ(mgr.RecordAt(i).key, keys[i]) << "step " << step << ", record " << i;
      // FindRecord must return the very record at that position.
      ASSERT_EQ(mgr.FindRecord(keys[i]), &mgr.RecordAt(i)) << "step " << step;
    }
    // The step's own key is checked as well, since it may just have been deleted or swept.
    ASSERT_EQ(mgr.FindRecord(key) != nullptr, reference.Has(key)) << "step " << step;
  }
}

TEST(CallRecordIndex, ASweepTakesTheStaleRowsInListOrder) {
  InMemoryRowList active;
  InMemoryRowList missed;
  CallRecordMgr mgr{active, missed, CallContext{[] { return 2; }, [] { return false; }, {}}};
  auto line = [&](const std::string& key) {
    LineFields f;
    f.key = key;
    f.stateB = "2";
    const std::string text = MakeLine(f);
    mgr.HandleCallLine(text.data(), text.size());
  };
  // Six records, 1.1 to 6.1, then a list naming 2.1, 5.1 and the new 7.1.
  for (int i = 1; i <= 6; ++i) line(std::to_string(i) + ".1");
  mgr.BeginFullList();
  line("2.1");
  line("5.1");
  line("7.1");
  mgr.EndFullList();
  ASSERT_EQ(mgr.RecordCount(), 3u);
  EXPECT_EQ(mgr.RecordAt(0).key.Text(), "2.1.0");
  EXPECT_EQ(mgr.RecordAt(1).key.Text(), "5.1.0");
  EXPECT_EQ(mgr.RecordAt(2).key.Text(), "7.1.0");
  EXPECT_EQ(active.RowCount(), 3);
  // The swept calls must also be gone from the index.
  for (int gone : {1, 3, 4, 6}) EXPECT_EQ(mgr.FindRecord(KeyOf(gone, 1, 0)), nullptr) << gone;
}

}  // namespace
}  // namespace linnet
