/*
 * Supplies the tool tips for item views. For each cell it measures whether the display text fits
 * the text rectangle the style gives it, and combines the whole text with any tool tip the model
 * provides. helpEvent uses this when the view asks for a tip, and ToolTipFor gives the same text
 * to other code without a help event.
 */
#include "ui/contacts_tooltips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace linnet {

QString CellToolTipDelegate::ToolTip(const QStyleOptionViewItem& option, const QModelIndex& index,
                                     const QAbstractItemView* view) const {
  QStyleOptionViewItem item(option);
  initStyleOption(&item, index);
  const QStyle* style = view ? view->style() : QApplication::style();
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
  const QString text = index.data(Qt::DisplayRole).toString();
  const QString own = index.data(Qt::ToolTipRole).toString();
  // The style pads the text inside its rectangle; a text that only just fits
  // by the metrics is drawn elided all the same.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, view) + 1;
  // For example, text 120 pixels wide in a 118-pixel rectangle with a margin of 2 leaves 114
  // pixels, so the text counts as cut.
  const bool cut =
      !text.isEmpty() && item.fontMetrics.horizontalAdvance(text) > textRect.width() - 2 * margin;
  // Both are shown, text first, unless the model's tip only repeats the text.
  if (cut && !own.isEmpty() && own != text) return text + QLatin1Char('\n') + own;
  if (cut) return text;
  return own;
}

QString CellToolTipDelegate::ToolTipFor(const QAbstractItemView& view, const QModelIndex& index) {
  auto* delegate = qobject_cast<CellToolTipDelegate*>(view.itemDelegate());
  if (!delegate || !index.isValid()) return {};
  QStyleOptionViewItem option;
  // Outside a paint or help event there is no style option, so this one is built from the view's
  // own font, rectangle and icon size.
  option.initFrom(view.viewport());
  option.rect = view.visualRect(index);
  option.font = view.font();
  option.fontMetrics = QFontMetrics(view.font());
  option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
  option.features |= QStyleOptionViewItem::HasDisplay;
  return delegate->ToolTip(option, index, &view);
}

bool CellToolTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (!event || !view || event->type() != QEvent::ToolTip) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  const QString tip = ToolTip(option, index, view);
  if (tip.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
  }
  // Handled either way, so the base class never shows the model's tip on its own.
  return true;
}

}  // namespace linnet
