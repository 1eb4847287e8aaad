// SPDX-License-Identifier: MIT
#include "control_pictures_delegate.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

namespace tester {

namespace {

// The C1 controls and the bidirectional marks, embeddings, overrides and
// isolates, which GB18030's four-byte codes reach: drawn, an override would
// show the digits after it in another order ("123" as "321").
bool rearrangesText(char16_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The C0 controls and DEL, the two separators that also break a line, and
// the characters above.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0x2028 ||
           c.unicode() == 0x2029 || rearrangesText(c.unicode());
}

char16_t picture(char16_t c)
{
    if (c == 0x7F)
        return 0x2421; // ␡
    if (c == 0x2028 || c == 0x2029)
        return 0x2424; // ␤
    if (rearrangesText(c))
        return 0xFFFD; // no control picture exists for these
    return char16_t(0x2400 + c);
}

constexpr char16_t kLeftToRightOverride = 0x202D;
constexpr char16_t kPopDirectionalFormatting = 0x202C;

// A character that a left-to-right paragraph may show out of its order: a
// right-to-left letter (and the digits after it), or an Arabic digit. Once
// the controls are pictures, a line without one shows in its own order.
bool mayShowOutOfOrder(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
        return true;
    default:
        return false;
    }
}

} // namespace

QString withControlPictures(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString out = text;
    for (QChar& c : out)
        if (isControl(c))
            c = QChar(picture(c.unicode()));
    return out;
}

QString drawnLine(const QString& text)
{
    QString line = withControlPictures(text);
    // Only where it changes the order: the row's face has no glyph for the
    // override, so each row with one makes Qt load a fallback face (a
    // second font file) for an invisible character.
    const QList<uint> codes = line.toUcs4();
    if (std::none_of(codes.begin(), codes.end(),
                     [](uint c) { return mayShowOutOfOrder(static_cast<char32_t>(c)); }))
        return line;
    return QChar(kLeftToRightOverride) + line + QChar(kPopDirectionalFormatting);
}

QSize ControlPicturesDelegate::sizeHint(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    // A row with an icon, a check box or wrapped text is measured as the
    // base class measures it. Every other row is one line in the row's font,
    // which is all this needs of the item: the view asks at every layout, and
    // the full item option (the text with its pictures among it) is built
    // only for painting.
    if ((option.features & QStyleOptionViewItem::WrapText) ||
        index.data(Qt::DecorationRole).isValid() || index.data(Qt::CheckStateRole).isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    QFont font = option.font;
    if (const QVariant itemFont = index.data(Qt::FontRole); itemFont.isValid())
        font = qvariant_cast<QFont>(itemFont).resolve(font);
    if (rowHeight_ == 0 || heightFont_ != font) {
        QStyleOptionViewItem sample = option;
        sample.font = font;
        sample.fontMetrics = QFontMetrics(font);
        sample.text = QStringLiteral("线0:来电号码:0123456789");
        sample.features |= QStyleOptionViewItem::HasDisplay;
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        rowHeight_ =
            style->sizeFromContents(QStyle::CT_ItemViewItem, &sample, QSize(), option.widget)
                .height();
        heightFont_ = font;
    }
    return {0, rowHeight_};
}

void ControlPicturesDelegate::initStyleOption(QStyleOptionViewItem* option,
                                              const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // From the line itself: the base class has already turned a line feed
    // into a line separator, which would start a second text line.
    if (option->features & QStyleOptionViewItem::HasDisplay)
        option->text = drawnLine(index.data(Qt::DisplayRole).toString());
}

} // namespace tester
