/*
 * Places, paints and hit-tests a run of equally sized tiles on one widget, working out each
 * rectangle from its index and the current width instead of storing it. Painting, hit-testing,
 * content height and scrolling all rely on tileRect(), while subclasses supply tileHeight() and
 * paintTile(). Changes of tiles, overhang or scroll area size go through relayout(), which keeps
 * the canvas size in step with them.
 */
#include "app/library/tile_grid.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace corvelle {

TileGrid::Metrics TileGrid::grid(double width)
{
    Metrics m;
    // n columns have only n - 1 gaps, so one spacing is added to the width before dividing. At 800
    // px, 814 / 264 gives 3 columns of about 257 px; at 500 px it gives 1, capped at 330 px, with
    // 85 px left over on each side.
    m.columns = std::max(1, int(std::floor((width + spacing) / (minColumn + spacing))));
    m.columnWidth = std::max(0.0, std::min(maxColumn, (width - spacing * (m.columns - 1)) / m.columns));
    const double used = m.columns * m.columnWidth + spacing * (m.columns - 1);
    m.left = std::max(0.0, (width - used) / 2);
    return m;
}

TileCanvas::TileCanvas(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and a subclass could not
    // follow the hover.
    setMouseTracking(true);
}

void TileCanvas::setTiles(int count, bool asList)
{
    m_count = count;
    m_asList = asList;
    relayout();
    // New tiles may leave the size unchanged, in which case relayout() causes no repaint.
    update();
}

void TileCanvas::setOverhang(double pixels)
{
    if (m_overhang == pixels)
        return;
    m_overhang = pixels;
    relayout();
}

TileScrollArea *TileCanvas::scrollArea() const
{
    // A QScrollArea puts its widget inside the viewport, so the area is a further ancestor, not
    // the direct parent.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<TileScrollArea *>(w))
            return area;
    }
    return nullptr;
}

QRectF TileCanvas::tileRect(int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    const double w = width();
    if (m_asList) {
        const double h = tileHeight(true, w);
        return QRectF(0, index * (h + TileGrid::listSpacing), w, h);
    }
    const TileGrid::Metrics m = TileGrid::grid(w);
    const double h = tileHeight(false, m.columnWidth);
    const int row = index / m.columns;
    const int column = index % m.columns;
    return QRectF(m.left + column * (m.columnWidth + TileGrid::spacing), row * (h + TileGrid::spacing),
        m.columnWidth, h);
}

int TileCanvas::tileAt(const QPointF &pos) const
{
    if (m_count == 0 || pos.y() < 0)
        return -1;
    const double w = width();
    int index = -1;
    if (m_asList) {
        const double h = tileHeight(true, w);
        index = int(pos.y() / (h + TileGrid::listSpacing));
    } else {
        const TileGrid::Metrics m = TileGrid::grid(w);
        const double h = tileHeight(false, m.columnWidth);
        const int row = int(pos.y() / (h + TileGrid::spacing));
        const int column = int((pos.x() - m.left) / (m.columnWidth + TileGrid::spacing));
        // int() rounds towards zero, so a point just left of the grid would count as column 0, and
        // one past the last column would yield an index in the next row.
        if (pos.x() < m.left || column >= m.columns)
            return -1;
        index = row * m.columns + column;
    }
    // The divisions above count the gap after a tile as part of it; the contains() test turns gaps
    // into -1.
    return index < m_count && tileRect(index).contains(pos) ? index : -1;
}

double TileCanvas::contentHeight() const
{
    if (m_count == 0)
        return 0;
    return tileRect(m_count - 1).bottom() + m_overhang;
}

void TileCanvas::relayout()
{
    const TileScrollArea *area = scrollArea();
    const int viewportWidth = area ? area->viewport()->width() : width();
    const int viewportHeight = area ? area->viewport()->height() : height();
    // The width goes first: contentHeight() reads width() through tileRect(), and the column count
    // depends on it.
    if (width() != viewportWidth)
        resize(viewportWidth, height());
    const int h = std::max(viewportHeight, int(std::ceil(contentHeight())));
    if (height() != h || width() != viewportWidth)
        resize(viewportWidth, h);
}

void TileCanvas::scrollToTile(int index)
{
    TileScrollArea *area = scrollArea();
    if (!area || index < 0 || index >= m_count)
        return;
    QScrollBar *bar = area->verticalScrollBar();
    // The last tiles may be unable to reach the top, so the target stops at the end of the bar's
    // range.
    const int target = std::clamp(int(std::round(tileRect(index).top())), bar->minimum(), bar->maximum());
    // Two running animations would both drive the bar. The QPointer turns null once a finished one
    // deletes itself.
    if (m_animation)
        m_animation->stop();
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(TileGrid::scrollMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TileCanvas::paintEvent(QPaintEvent *event)
{
    if (m_count == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dirty = event->rect();
    // Tiles are placed top to bottom: start at the first row that can reach the dirty rect.
    int start = 0;
    if (m_asList) {
        start = int(std::max(0.0, dirty.top()) / (tileHeight(true, width()) + TileGrid::listSpacing));
    } else {
        const TileGrid::Metrics m = TileGrid::grid(width());
        start = int(std::max(0.0, dirty.top()) / (tileHeight(false, m.columnWidth) + TileGrid::spacing))
            * m.columns;
    }
    // Starting one tile early is harmless, as intersects() filters it. Tops never decrease with
    // the index, so the first tile below the dirty rect ends the loop.
    for (int i = std::max(0, start - 1); i < m_count; ++i) {
        const QRectF tile = tileRect(i);
        if (tile.top() > dirty.bottom())
            break;
        if (tile.intersects(dirty))
            paintTile(painter, i, tile);
    }
}

TileScrollArea::TileScrollArea(TileCanvas *canvas, QWidget *parent)
    : QScrollArea(parent)
    , m_canvas(canvas)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    setWidget(canvas);
    // Must follow setWidget(), which turns the canvas's background filling on.
    canvas->setAutoFillBackground(false);
}

void TileScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A new viewport width can change the column count and with it the canvas height.
    m_canvas->relayout();
}

} // namespace corvelle
