// SPDX-License-Identifier: MIT
// A status-bar panel: a sunken frame with one line of text two pixels in
// from its left bevel, drawn as a QLabel with that indent draws it, made for
// a text that changes every second (the clock). Its glyphs are kept
// (GlyphLine), so a new text is not shaped again; a change repaints at once
// only the columns from the first character that differs, painting nothing
// beneath the panel, straight into the window's backing store where Qt
// would paint them the same way; and the panel's size never follows its
// text.
#pragma once

#include "glyph_line.h"

#include <QFrame>
#include <QString>

#include <memory>

namespace tester {

class StatusPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kIndent = 2; // between the bevel and the text

    explicit StatusPanel(QWidget* parent = nullptr);
    ~StatusPanel() override;

    QString text() const { return line_->text(); }
    void setText(const QString& text);
    int indent() const { return kIndent; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paint(QPainter& painter, const QRect& rect);
    bool paintIntoBackingStore(const QRect& dirty);
    QRect textRect() const;   // where the text may draw: the text is cut at its edges
    QPointF baseline() const; // the left end of the text's baseline

    std::unique_ptr<GlyphLine> line_;
};

} // namespace tester
