// SPDX-License-Identifier: MIT
#include "glyph_line.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <limits>
#include <utility>

namespace tester {

namespace {

// Characters whose glyphs do not depend on their neighbours (apart from
// kerning and ligatures, which the pair test finds): left-to-right or
// neutral, not combining, not controls, in the basic plane, in scripts
// shaped one character at a time.
bool standsAlone(QChar c)
{
    if (c.isSurrogate() || c.isMark() || c.category() == QChar::Other_Control ||
        c.category() == QChar::Other_Format)
        return false;
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirWS:
    case QChar::DirON:
        break;
    default:
        return false;
    }
    switch (c.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    case QChar::Script_Hangul:
        // Precomposed syllables only: conjoining jamo combine.
        return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
    default:
        return false;
    }
}

bool sameGlyph(const QRawFont& font, quint32 index, QPointF position, const QRawFont& otherFont,
               quint32 otherIndex, QPointF otherPosition)
{
    return index == otherIndex && font == otherFont && position == otherPosition;
}

} // namespace

GlyphLine::GlyphLine(const QFont& font, QPaintDevice* device) : font_(font), device_(device) {}

GlyphLine::Layout GlyphLine::layOut(const QString& text) const
{
    QTextLayout layout(text, font_, device_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();

    Layout out;
    out.ascent = line.ascent();
    out.descent = line.descent();
    out.width = line.cursorToX(static_cast<int>(text.size()));
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i)
            out.glyphs.push_back(
                {run.rawFont(), indexes[i], positions[i] - QPointF(0, out.ascent)});
    }
    // glyphRuns() groups by font; the line's order is that of x.
    std::stable_sort(out.glyphs.begin(), out.glyphs.end(), [](const Glyph& a, const Glyph& b) {
        return a.position.x() < b.position.x();
    });
    return out;
}

std::optional<std::size_t> GlyphLine::piece(QChar c)
{
    const char16_t self = c.unicode();
    for (std::size_t i = 0; i < pieces_.size(); ++i)
        if (pieces_[i].character == self)
            return i;
    if (!standsAlone(c))
        return std::nullopt;

    Layout alone = layOut(QString(c));
    Piece made;
    made.character = self;
    made.advance = alone.width;
    made.ascent = alone.ascent;
    made.descent = alone.descent;
    bool inked = false;
    for (const Glyph& g : alone.glyphs) {
        const QRectF ink = g.font.boundingRect(g.index).translated(g.position);
        if (ink.isEmpty())
            continue;
        made.inkLeft = inked ? std::min(made.inkLeft, ink.left()) : ink.left();
        made.inkRight = inked ? std::max(made.inkRight, ink.right()) : ink.right();
        inked = true;
    }
    made.glyphs = std::move(alone.glyphs);
    made.runs = runsOf(made.glyphs);

    // Beside each kept character, on either side, and beside itself: a pair
    // laid out unlike its two pieces put side by side is kerned or joined.
    // All the pairs are laid out first in one line, the new character
    // between every two kept ones ("c k1 c k2 ... kn c c"): a new character
    // (each digit the first time the clock shows it) then costs two layouts,
    // not two for every kept character. Only if that line is not the pieces
    // side by side are the pairs laid out one by one, to find which differ.
    if (!pairsStandApart(made))
        findJoinedPairs(made);
    pieces_.push_back(std::move(made));
    return pieces_.size() - 1;
}

bool GlyphLine::pairsStandApart(const Piece& made) const
{
    std::vector<const Piece*> order{&made};
    for (const Piece& kept : pieces_) {
        order.push_back(&kept);
        order.push_back(&made);
    }
    order.push_back(&made);
    return laidOutSideBySide(order);
}

void GlyphLine::findJoinedPairs(const Piece& made)
{
    const char16_t self = made.character;
    const auto matches = [this](const Piece& left, const Piece& right) {
        return laidOutSideBySide({&left, &right});
    };
    if (!matches(made, made))
        joinedPairs_.push_back((quint32(self) << 16) | self);
    for (const Piece& kept : pieces_) {
        if (!matches(kept, made))
            joinedPairs_.push_back((quint32(kept.character) << 16) | self);
        if (!matches(made, kept))
            joinedPairs_.push_back((quint32(self) << 16) | kept.character);
    }
}

bool GlyphLine::laidOutSideBySide(const std::vector<const Piece*>& order) const
{
    QString text;
    for (const Piece* p : order)
        text += QChar(p->character);
    const Layout all = layOut(text);
    std::size_t i = 0;
    qreal x = 0;
    for (const Piece* p : order) {
        for (const Glyph& g : p->glyphs) {
            if (i >= all.glyphs.size())
                return false;
            const Glyph& b = all.glyphs[i++];
            if (!sameGlyph(g.font, g.index, g.position + QPointF(x, 0), b.font, b.index,
                           b.position))
                return false;
        }
        x += p->advance;
    }
    return i == all.glyphs.size() && all.width == x;
}

bool GlyphLine::joined(char16_t left, char16_t right) const
{
    const quint32 pair = (quint32(left) << 16) | right;
    return std::find(joinedPairs_.begin(), joinedPairs_.end(), pair) != joinedPairs_.end();
}

bool GlyphLine::assemble(const QString& text)
{
    placed_.clear();
    qreal x = 0;
    ascent_ = 0;
    descent_ = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::optional<std::size_t> p = piece(text[i]);
        if (!p || (i > 0 && joined(text[i - 1].unicode(), text[i].unicode()))) {
            placed_.clear();
            return false;
        }
        placed_.push_back({*p, x});
        const Piece& made = pieces_[*p];
        x += made.advance;
        ascent_ = std::max(ascent_, made.ascent);
        descent_ = std::max(descent_, made.descent);
    }
    if (text.isEmpty()) {
        const Layout empty = layOut(text);
        ascent_ = empty.ascent;
        descent_ = empty.descent;
    }
    return true;
}

std::optional<qreal> GlyphLine::setText(const QString& text)
{
    if (set_ && text == text_)
        return std::nullopt;

    const bool wasSet = set_;
    const bool wasWhole = whole_;
    std::vector<Placed> before = std::move(placed_);
    const QString oldText = text_;
    text_ = text;
    set_ = true;
    whole_ = !assemble(text);
    wholeRuns_.clear();
    if (whole_) {
        const Layout all = layOut(text);
        wholeRuns_ = runsOf(all.glyphs);
        ascent_ = all.ascent;
        descent_ = all.descent;
    }
    if (!wasSet || wasWhole || whole_)
        return std::numeric_limits<qreal>::lowest();

    // Both assembled: the characters before the first that differs are the
    // same glyphs at the same places.
    qsizetype first = 0;
    while (first < oldText.size() && first < text.size() && oldText[first] == text[first])
        ++first;
    qreal from = std::numeric_limits<qreal>::max();
    for (const std::vector<Placed>* line : {&std::as_const(before), &std::as_const(placed_)})
        if (first < static_cast<qsizetype>(line->size())) {
            const Placed& p = (*line)[static_cast<std::size_t>(first)];
            from = std::min(from, p.x + std::min<qreal>(0, pieces_[p.piece].inkLeft));
        }
    return from;
}

void GlyphLine::draw(QPainter& painter, QPointF origin, qreal left, qreal right) const
{
    if (whole_) {
        for (const QGlyphRun& run : wholeRuns_)
            painter.drawGlyphRun(origin, run);
        return;
    }
    for (const Placed& p : placed_) {
        const Piece& piece = pieces_[p.piece];
        if (piece.runs.isEmpty() || p.x + piece.inkRight < left - 1 ||
            p.x + piece.inkLeft > right + 1)
            continue; // no ink in the columns (a column of antialiasing either side)
        for (const QGlyphRun& run : piece.runs)
            painter.drawGlyphRun(origin + QPointF(p.x, 0), run);
    }
}

QList<QGlyphRun> GlyphLine::glyphRuns() const
{
    if (whole_)
        return wholeRuns_;
    std::vector<Glyph> glyphs;
    for (const Placed& p : placed_)
        for (const Glyph& g : pieces_[p.piece].glyphs)
            glyphs.push_back({g.font, g.index, g.position + QPointF(p.x, 0)});
    return runsOf(glyphs);
}

// Consecutive glyphs of one font make one run.
QList<QGlyphRun> GlyphLine::runsOf(const std::vector<Glyph>& glyphs)
{
    QList<QGlyphRun> runs;
    std::size_t i = 0;
    while (i < glyphs.size()) {
        QList<quint32> indexes;
        QList<QPointF> positions;
        std::size_t j = i;
        for (; j < glyphs.size() && glyphs[j].font == glyphs[i].font; ++j) {
            indexes.append(glyphs[j].index);
            positions.append(glyphs[j].position);
        }
        QGlyphRun run;
        run.setRawFont(glyphs[i].font);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        runs.append(run);
        i = j;
    }
    return runs;
}

} // namespace tester
