#include "skin_radio_group.h"

#include "bevel.h"
#include "system_colours.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace tester {

namespace {

constexpr int kFrame = 2;         // width of the raised frame
constexpr int kItemIndent = 8;    // radio buttons from the left of the frame

class SkinRadioGroupAccessible final : public QAccessibleWidget {
public:
    explicit SkinRadioGroupAccessible(SkinRadioGroup* group)
        : QAccessibleWidget(group, QAccessible::Grouping)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? static_cast<SkinRadioGroup*>(widget())->caption() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("tester::SkinRadioGroup") && object && object->isWidgetType())
        return new SkinRadioGroupAccessible(static_cast<SkinRadioGroup*>(object));
    return nullptr;
}

} // namespace

void installSkinRadioGroupAccessibility()
{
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
    const int selected = itemIndex();
    qDeleteAll(buttons_);
    buttons_.clear();
    for (const QString& text : items) {
        auto* button = new QRadioButton(text, this);
        button->setFont(font());
        button->setAutoFillBackground(false);
        group_.addButton(button, static_cast<int>(buttons_.size()));
        buttons_ << button;
        button->show();
    }
    setItemIndex(selected);
    placeButtons();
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
}

QRect SkinRadioGroup::captionRect() const
{
    return QRect(kFrame, kFrame, width() - 2 * kFrame, kCaptionHeight);
}

void SkinRadioGroup::placeButtons()
{
    if (buttons_.isEmpty())
        return;
    const int top = kFrame + kCaptionHeight;
    const int area = height() - top - kFrame;
    const int n = static_cast<int>(buttons_.size());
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
