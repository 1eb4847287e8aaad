// SPDX-License-Identifier: MIT
// Draws list lines with their control characters visible, so that a line
// feed inside a calling number does not hide the rest of its row.
#pragma once

#include <QFont>
#include <QString>
#include <QStyledItemDelegate>

namespace tester {

// `text` with each control character (U+0000 to U+001F, U+007F) replaced by
// its Unicode control picture (U+2400 to U+241F, U+2421): "5␊6" for "5\n6";
// the line and paragraph separators, which would break the row too, by ␤;
// the C1 controls and the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069), which have no picture, by U+FFFD.
QString withControlPictures(const QString& text);

// What a row draws: withControlPictures(text), inside a left-to-right
// override where it holds a right-to-left letter or an Arabic digit, so that
// every character shows in the order it came. Without it a right-to-left
// letter inside a number (GB18030 reaches Hebrew and Arabic) would make the
// digit groups after it show in reverse order; a line without one already
// shows in its order and is drawn as it is.
QString drawnLine(const QString& text);

// Paints the items of a view with drawnLine(); the items' own
// texts (what a copy or an assistive tool reads) stay as they are.
//
// Rows are one line of text in the view's one font, as in LBMsg: every row
// has the height of a line holding Han characters and digits in that font,
// measured once. The width is left to the view, which stretches each row
// across itself (a list without a horizontal scroll bar, as a list box
// without a horizontal extent): the view asks at every layout, and that then
// costs no text layout at all.
class ControlPicturesDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    mutable QFont heightFont_; // the font rowHeight_ was measured in
    mutable int rowHeight_ = 0;
};

} // namespace tester
