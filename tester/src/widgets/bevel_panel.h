// SPDX-License-Identifier: MIT
// A plain panel with an outer and an inner bevel and a colour of its own.
// A child given to setFill() covers the inside of the bevels.
#pragma once

#include "bevel.h"

#include <QColor>
#include <QWidget>

namespace tester {

class BevelPanel : public QWidget {
    Q_OBJECT
public:
    explicit BevelPanel(QWidget* parent = nullptr);

    void setBevels(Bevel outer, Bevel inner);
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }
    Bevel outerBevel() const { return outer_; }
    Bevel innerBevel() const { return inner_; }
    void setFill(QWidget* child); // the child fills the panel inside its bevels

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int bevelWidth() const;
    void placeFill();

    Bevel outer_ = Bevel::Raised;
    Bevel inner_ = Bevel::None;
    QColor colour_;
    QWidget* fill_ = nullptr;
};

} // namespace tester
