// SPDX-License-Identifier: MIT
#include "status_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBackingStore>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <limits>

namespace tester {

namespace {

// Read as a label is: its name is the panel's text.
class StatusPanelAccessible final : public QAccessibleWidget {
public:
    explicit StatusPanelAccessible(StatusPanel* panel)
        : QAccessibleWidget(panel, QAccessible::StaticText)
    {}
    QString text(QAccessible::Text t) const override
    {
        QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return static_cast<StatusPanel*>(widget())->text();
        return own;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("tester::StatusPanel") && object && object->isWidgetType())
        return new StatusPanelAccessible(static_cast<StatusPanel*>(object));
    return nullptr;
}

} // namespace

StatusPanel::StatusPanel(QWidget* parent)
    : QFrame(parent), line_(std::make_unique<GlyphLine>(font(), this))
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
    // Everything of the panel is painted by it: nothing beneath is painted
    // again when its text changes.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

StatusPanel::~StatusPanel() = default;

QRect StatusPanel::textRect() const
{
    return contentsRect().adjusted(kIndent, 0, 0, 0);
}

QPointF StatusPanel::baseline() const
{
    // As a label centres one line: its height rounded up, then halved.
    const QRect r = textRect();
    const qreal height = std::ceil(line_->ascent() + line_->descent());
    return {qreal(r.left()), r.top() + (r.height() - height) / 2 + line_->ascent()};
}

void StatusPanel::setText(const QString& text)
{
    const std::optional<qreal> from = line_->setText(text);
    if (!from)
        return;
    if (QAccessible::isActive() && accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    if (!isVisible() || !updatesEnabled())
        return;
    QRect dirty = textRect();
    if (*from > std::numeric_limits<qreal>::lowest()) {
        // A column of antialiasing to the left of the first changed ink.
        const int left = static_cast<int>(std::floor(baseline().x() + *from)) - 1;
        dirty.setLeft(std::max(dirty.left(), left));
    }
    // Painted now, not at a posted update: the clock's one repaint a second
    // needs no further turn of the event loop.
    if (!dirty.isEmpty() && !paintIntoBackingStore(dirty))
        repaint(dirty);
}

bool StatusPanel::paintIntoBackingStore(const QRect& dirty)
{
    // The columns go straight into the window's backing store and from
    // there to the screen, past the repaint manager, which would find the
    // same rectangle, paint nothing beneath it (the panel fills it) and
    // flush it. Only where Qt would paint it the same way: the panel seen
    // whole in that rectangle, in a plain raster window at one device pixel
    // a pixel with no native window between the panel and its window.
    QWidget* const top = window();
    QBackingStore* const store = top->backingStore();
    QWindow* const handle = top->windowHandle();
    if (!store || !handle || !handle->isExposed() ||
        handle->surfaceType() != QSurface::RasterSurface || devicePixelRatio() != 1 ||
        store->paintDevice() == nullptr || store->paintDevice()->devicePixelRatio() != 1 ||
        nativeParentWidget() != top || graphicsEffect() != nullptr)
        return false;
    if (!(QRegion(dirty) - visibleRegion()).isEmpty())
        return false;
    // A window resized but not yet repainted still has its old backing
    // store: the repaint manager resizes it first.
    const QRect inWindow = dirty.translated(mapTo(top, QPoint(0, 0)));
    if (store->size() != top->size() || !QRect(QPoint(0, 0), store->size()).contains(inWindow))
        return false;
    store->beginPaint(inWindow);
    {
        QPainter painter(store->paintDevice());
        painter.translate(inWindow.topLeft() - dirty.topLeft());
        painter.setClipRect(dirty);
        paint(painter, dirty);
    }
    store->endPaint();
    store->flush(inWindow, handle);
    return true;
}

void StatusPanel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paint(painter, event->rect());
}

void StatusPanel::paint(QPainter& painter, const QRect& rect)
{
    painter.fillRect(rect, palette().brush(backgroundRole()));
    if (!contentsRect().contains(rect))
        drawFrame(&painter);
    const QRect r = textRect();
    const QRect dirty = r & rect;
    if (dirty.isEmpty())
        return;
    painter.setClipRect(r, Qt::IntersectClip);
    painter.setPen(palette().color(foregroundRole()));
    const QPointF origin = baseline();
    line_->draw(painter, origin, dirty.left() - origin.x(), dirty.right() + 1 - origin.x());
}

void StatusPanel::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        const QString text = line_->text();
        line_ = std::make_unique<GlyphLine>(font(), this);
        line_->setText(text);
        update();
    }
}

} // namespace tester
