// SPDX-License-Identifier: MIT
// One line of text put together from glyphs kept per character. A clock's
// text changes every second but is made of a dozen characters, so each
// character is shaped once, the first time it is seen, and every new text
// is assembled from the kept glyphs without shaping it again.
//
// The result is always the glyphs QTextLayout gives the whole text: a
// character that may change its neighbours' shapes (marks, joining or
// right-to-left scripts, controls, characters outside the basic plane) and
// any pair of characters the font kerns or joins (each new character is
// laid out beside every kept one to find out) make the whole text laid out
// as one.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <optional>
#include <vector>

class QPaintDevice;
class QPainter;

namespace tester {

class GlyphLine {
public:
    // `device`: the paint device whose resolution the glyphs are for (the
    // screen's if none).
    explicit GlyphLine(const QFont& font, QPaintDevice* device = nullptr);

    // Sets the text; returns the x (from the line's left end) from which its
    // ink may differ from the text before, nothing if it is the same text.
    std::optional<qreal> setText(const QString& text);
    const QString& text() const { return text_; }

    // Draws the glyphs whose ink may reach into the columns from `left` to
    // `right` (from the line's left end), the line's baseline starting at
    // `origin`.
    void draw(QPainter& painter, QPointF origin, qreal left, qreal right) const;

    // The glyphs, positioned from the left end of the baseline.
    QList<QGlyphRun> glyphRuns() const;
    // The line's ascent and descent: those of its tallest font.
    qreal ascent() const { return ascent_; }
    qreal descent() const { return descent_; }
    // Whether the last text was laid out as a whole rather than assembled.
    bool laidOutWhole() const { return whole_; }

private:
    struct Glyph {
        QRawFont font;
        quint32 index = 0;
        QPointF position; // from the character's origin on the baseline
    };
    struct Piece {
        char16_t character = 0;
        std::vector<Glyph> glyphs;
        QList<QGlyphRun> runs; // the glyphs, ready to draw
        qreal advance = 0;
        qreal inkLeft = 0, inkRight = 0; // from the character's origin
        qreal ascent = 0, descent = 0;
    };
    struct Placed {
        std::size_t piece; // in pieces_
        qreal x;
    };
    struct Layout {
        std::vector<Glyph> glyphs;
        qreal width = 0; // of the whole text, trailing spaces included
        qreal ascent = 0, descent = 0;
    };

    Layout layOut(const QString& text) const;
    std::optional<std::size_t> piece(QChar c);
    bool assemble(const QString& text);
    bool pairsStandApart(const Piece& made) const;
    void findJoinedPairs(const Piece& made);
    // Whether the pieces' characters, laid out as one text, give each
    // piece's own glyphs, the pieces put side by side.
    bool laidOutSideBySide(const std::vector<const Piece*>& order) const;
    bool joined(char16_t left, char16_t right) const;
    static QList<QGlyphRun> runsOf(const std::vector<Glyph>& glyphs);

    QFont font_;
    QPaintDevice* device_;
    // The kept characters, a dozen or two for a clock: looked up in turn.
    std::vector<Piece> pieces_;
    std::vector<quint32> joinedPairs_; // (left << 16) | right, laid out unlike their pieces
    QString text_;
    std::vector<Placed> placed_; // the assembled text; empty when laid out whole
    QList<QGlyphRun> wholeRuns_; // the text laid out whole
    qreal ascent_ = 0, descent_ = 0;
    bool whole_ = false;
    bool set_ = false; // a text was set
};

} // namespace tester
