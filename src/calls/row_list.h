#pragma once

#include <functional>
#include <string>

// The list view the call record manager writes into: the active-calls and the
// missed-calls lists. The window implements it as the model of its list views;
// tests and headless tools use InMemoryRowList. Texts are Windows-1252 bytes;
// the GUI decodes them.
namespace linnet {

struct RowTag;
using Row = RowTag*;  // opaque handle, owned by the list

class RowList {
 public:
  virtual ~RowList() = default;

  virtual Row AppendRow() = 0;
  virtual void DestroyRow(Row row) = 0;
  virtual void Clear() = 0;

  virtual void SetCaption(Row row, const std::string& text) = 0;
  virtual std::string Caption(Row row) const = 0;
  virtual void SetItemData(Row row, void* data) = 0;
  virtual void* ItemData(Row row) const = 0;
  virtual void SetImageIndex(Row row, int image) = 0;
  virtual int ImageIndex(Row row) const = 0;

  virtual void AppendCell(Row row, const std::string& text) = 0;
  virtual void ReplaceCell(Row row, int index, const std::string& text) = 0;
  virtual std::string Cell(Row row, int index) const = 0;
  virtual int CellCount(Row row) const = 0;

  virtual void ScrollIntoView(Row row) = 0;

  // Reorders all rows by `less`; the list's own sort decides among equals.
  virtual void Sort(const std::function<bool(Row a, Row b)>& less) = 0;

  virtual int RowCount() const = 0;
  virtual Row RowAt(int index) const = 0;  // in display order
  virtual Row SelectedRow() const = 0;     // nullptr when none
};

}  // namespace linnet
