#pragma once

#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemView;

// The tool tips of the window's lists: a cell whose text does not fit its
// column shows the whole text, and a cell the model gives a tool tip of its
// own (the contact of a number) shows that, below the whole text when both.
namespace linnet {

class CellToolTipDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The tool tip of the cell at `index` as `view` draws it now; empty for none.
  static QString ToolTipFor(const QAbstractItemView& view, const QModelIndex& index);

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  QString ToolTip(const QStyleOptionViewItem& option, const QModelIndex& index,
                  const QAbstractItemView* view) const;
};

}  // namespace linnet
