// SPDX-License-Identifier: MIT
// A text label that takes its active colour while the mouse is over it and
// goes back to its own colour when the mouse leaves. It does nothing on a
// click. Being a QLabel, its text reaches assistive tools.
#pragma once

#include <QColor>
#include <QLabel>

namespace tester {

class SkinButtonLabel : public QLabel {
    Q_OBJECT
public:
    explicit SkinButtonLabel(const QString& text, QWidget* parent = nullptr);

    void setTextColour(const QColor& colour);
    void setActiveTextColour(const QColor& colour);
    bool isActive() const { return active_; }
    QColor shownColour() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyColour();

    QColor colour_;
    QColor activeColour_;
    bool active_ = false;
};

} // namespace tester
