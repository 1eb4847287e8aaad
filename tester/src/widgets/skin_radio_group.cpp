// SPDX-License-Identifier: MIT
#include "skin_radio_group.h"

#include "bevel.h"
#include "system_colours.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

namespace tester {

namespace {

// Shows a captioned group of child radio buttons whose ids in group_ equal their indexes in
// buttons_. setItems() builds the buttons, and the item index is read and set through those ids. A
// newly checked button comes back through idToggled to updateTabStop(), while eventFilter() moves
// check and focus with the arrow keys. The widget paints its own frame and caption bar and places
// the buttons below them without a layout.
constexpr int kFrame = 2;      // width of the raised frame
constexpr int kItemIndent = 8; // radio buttons from the left of the frame

class SkinRadioGroupAccessible final : public QAccessibleWidget {
public:
    explicit SkinRadioGroupAccessible(SkinRadioGroup* group)
        : QAccessibleWidget(group, QAccessible::Grouping)
    {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = QAccessibleWidget::text(t);
            // A name set on the widget itself wins; the caption only fills in for an empty one.
            return name.isEmpty() ? static_cast<SkinRadioGroup*>(widget())->caption() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    // Qt asks again with the name of each base class, so this also matches classes derived from
    // the group.
    if (className == QLatin1String("tester::SkinRadioGroup") && object && object->isWidgetType())
        return new SkinRadioGroupAccessible(static_cast<SkinRadioGroup*>(object));
    return nullptr;
}

} // namespace

void installSkinRadioGroupAccessibility()
{
    // Every group's constructor comes here, so the flag leaves the installation to the first call.
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(accessibleFactory);
        installed = true;
    }
}

SkinRadioGroup::SkinRadioGroup(QWidget* parent) : QWidget(parent)
{
    installSkinRadioGroupAccessibility();
    group_.setExclusive(true);
    // Tab enters the group at its checked item; the arrow keys then move
    // the check (eventFilter).
    connect(&group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            updateTabStop();
    });
}

void SkinRadioGroup::updateTabStop()
{
    if (buttons_.isEmpty())
        return;
    // The first button is the fallback, so Tab can still enter a group with nothing checked. The
    // others keep click focus and stay usable with the mouse.
    QRadioButton* stop = buttons_.front();
    for (QRadioButton* button : buttons_)
        if (button->isChecked())
            stop = button;
    for (QRadioButton* button : buttons_)
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void SkinRadioGroup::setCaption(const QString& caption)
{
    caption_ = caption;
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void SkinRadioGroup::setItems(const QStringList& items)
{
    // Read before the buttons are deleted, since the group forgets its checked button with them.
    // The selection is kept by position, not by text.
    const int selected = itemIndex();
    qDeleteAll(buttons_);
    buttons_.clear();
    for (const QString& text : items) {
        auto* button = new QRadioButton(text, this);
        button->setFont(font());
        button->setAutoFillBackground(false);
        // The size before the button is added is its index, so ids run from 0 in step with
        // buttons_.
        group_.addButton(button, static_cast<int>(buttons_.size()));
        button->installEventFilter(this);
        buttons_ << button;
        button->show();
    }
    // An old index beyond the new list, or -1, leaves nothing checked.
    setItemIndex(selected);
    updateTabStop();
    placeButtons();
}

// Up and Left check the item before the focused one, Down and Right the one
// after, round from the last to the first, and the focus follows the check.
bool SkinRadioGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    int step = 0;
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left)
        step = -1;
    else if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right)
        step = 1;
    const auto at = buttons_.indexOf(qobject_cast<QRadioButton*>(watched));
    if (step == 0 || at < 0 || key->modifiers() != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    const auto n = buttons_.size();
    // Adding n keeps the sum from going negative: of three items, Up from 0 gives (0 - 1 + 3) % 3
    // = 2, and Down from 2 gives 6 % 3 = 0.
    QRadioButton* next = buttons_[(at + step + n) % n];
    next->setFocus(Qt::TabFocusReason);
    // Unlike setChecked(), click() also emits clicked, as a mouse click would.
    next->click();
    // Taken here, so that the radio button's own arrow key handling does not move the check as
    // well.
    return true;
}

QStringList SkinRadioGroup::items() const
{
    QStringList out;
    for (const QRadioButton* button : buttons_)
        out << button->text();
    return out;
}

int SkinRadioGroup::itemIndex() const
{
    return group_.checkedId();
}

void SkinRadioGroup::setItemIndex(int index)
{
    if (index >= 0 && index < buttons_.size()) {
        buttons_[index]->setChecked(true);
        return;
    }
    // No item selected: an exclusive group keeps one checked, so let go of it.
    group_.setExclusive(false);
    for (QRadioButton* button : buttons_)
        button->setChecked(false);
    group_.setExclusive(true);
    // Unchecking reports only false toggles, which the constructor's handler ignores, so the tab
    // stop is moved back to the first button here.
    updateTabStop();
}

QRect SkinRadioGroup::captionRect() const
{
    return QRect(kFrame, kFrame, width() - 2 * kFrame, kCaptionHeight);
}

void SkinRadioGroup::placeButtons()
{
    // This also keeps n from being zero in the division below.
    if (buttons_.isEmpty())
        return;
    const int top = kFrame + kCaptionHeight;
    const int area = height() - top - kFrame;
    const int n = static_cast<int>(buttons_.size());
    // Rounded down, with the rest left free at the bottom: at height 100 the area is 100 - 24 - 2
    // = 74, so three items get 24 pixels each and 2 remain.
    const int lineHeight = area / n;
    for (int i = 0; i < n; ++i)
        buttons_[i]->setGeometry(kItemIndent, top + i * lineHeight,
                                 width() - kItemIndent - kFrame - 2, lineHeight);
}

void SkinRadioGroup::resizeEvent(QResizeEvent*)
{
    placeButtons();
}

void SkinRadioGroup::changeEvent(QEvent* event)
{
    // The buttons were given the group's font in setItems(), so a later change is handed on to
    // them here.
    if (event->type() == QEvent::FontChange)
        for (QRadioButton* button : buttons_)
            button->setFont(font());
    QWidget::changeEvent(event);
}

void SkinRadioGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colours::buttonFace);
    drawRaisedFrame(painter, rect());

    // Caption bar: a raised strip shaded from light to the face colour.
    const QRect bar = captionRect();
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0.0, QColor(250, 250, 250));
    shade.setColorAt(1.0, QColor(214, 214, 214));
    painter.fillRect(bar, shade);
    painter.setPen(colours::shadow3d);
    painter.drawLine(bar.bottomLeft(), bar.bottomRight());

    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(bar.adjusted(5, 0, -5, -1), Qt::AlignLeft | Qt::AlignVCenter, caption_);
}

} // namespace tester
