// SPDX-License-Identifier: MIT
// A radio group in the look of a skinned control with no skin loaded: a
// raised frame, a caption bar with the caption at its left, and one radio
// button a line below it.
#pragma once

#include <QButtonGroup>
#include <QList>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>

namespace tester {

class SkinRadioGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 22;

    explicit SkinRadioGroup(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const { return caption_; }

    void setItems(const QStringList& items);
    QStringList items() const;
    QList<QRadioButton*> buttons() const { return buttons_; }

    // The selected item, -1 for none.
    int itemIndex() const;
    void setItemIndex(int index);

    QRect captionRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeButtons();
    // Only the checked item (the first when none is) is a tab stop.
    void updateTabStop();

    QString caption_;
    QButtonGroup group_;
    QList<QRadioButton*> buttons_;
};

// Makes the group's caption and role known to assistive tools; the radio
// buttons inside speak for themselves.
void installSkinRadioGroupAccessibility();

} // namespace tester
