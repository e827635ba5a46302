#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calls/row_list.h"

// A RowList kept in memory: the lists of the headless monitor and of tests.
// Owns its rows; sorting is stable. An optional observer hears of every
// change as it happens (one CALL line usually changes a row several times).
namespace linnet {

class InMemoryRowList : public RowList {
 public:
  enum class Change {
    Added,    // after AppendRow; the row is still empty
    Changed,  // after a caption, item data, image or cell change
    Removed,  // before the row goes; it can still be read
  };
  using Observer = std::function<void(Change change, Row row)>;

  InMemoryRowList();
  ~InMemoryRowList() override;

  void SetObserver(Observer observer) { observer_ = std::move(observer); }

  // RowList
  Row AppendRow() override;
  void DestroyRow(Row row) override;
  void Clear() override;
  void SetCaption(Row row, const std::string& text) override;
  std::string Caption(Row row) const override;
  void SetItemData(Row row, void* data) override;
  void* ItemData(Row row) const override;
  void SetImageIndex(Row row, int image) override;
  int ImageIndex(Row row) const override;
  void AppendCell(Row row, const std::string& text) override;
  void ReplaceCell(Row row, int index, const std::string& text) override;
  std::string Cell(Row row, int index) const override;
  int CellCount(Row row) const override;
  void ScrollIntoView(Row row) override;
  void Sort(const std::function<bool(Row a, Row b)>& less) override;
  int RowCount() const override;
  Row RowAt(int index) const override;
  Row SelectedRow() const override;

  // For tests and tools.
  void SetSelectedRow(Row row) { selected_ = row; }
  Row LastScrolledRow() const { return lastScrolled_; }
  // The caption followed by the cells.
  std::vector<std::string> Texts(Row row) const;
  // Texts(RowAt(index)).
  std::vector<std::string> TextsAt(int index) const { return Texts(RowAt(index)); }

 private:
  struct Entry;
  static Entry& EntryOf(Row row);
  void Notify(Change change, Row row);

  std::vector<std::unique_ptr<Entry>> rows_;
  Row selected_ = nullptr;
  Row lastScrolled_ = nullptr;
  Observer observer_;
};

}  // namespace linnet
