#pragma once

#include "calls/row_list.h"
#include "session/session.h"

// The monitor runs for months with nobody to clear its missed calls (the
// window has its Clear Missed Calls command): it keeps the newest ones, up to
// a bound, and lets the oldest go as new ones come. Subscribed by the
// program; the list must outlive it.
namespace linnet::monitor {

class MissedCallLimit : public SessionObserver {
 public:
  // About 3 MB of rows; a busy office misses fewer in a month.
  static constexpr int kDefaultLimit = 10000;

  explicit MissedCallLimit(RowList& missed, int limit = kDefaultLimit)
      : missed_(missed), limit_(limit) {}

  // The monitor never sorts the list: the oldest row is the first.
  void OnMissedCallAdded(const MissedCallAdded&) override {
    while (missed_.RowCount() > limit_) missed_.DestroyRow(missed_.RowAt(0));
  }

 private:
  RowList& missed_;
  int limit_;
};

}  // namespace linnet::monitor
