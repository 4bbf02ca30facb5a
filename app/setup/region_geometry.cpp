/*
 * Turns pointer positions into the box a user draws, moves or resizes on one display. The free
 * functions in RegionGeometry hold no state: they take a box and a screen size and give back a new
 * box. RegionPickerState keeps the box, aspect lock, hover point and current gesture, and calls
 * those functions as a drag proceeds. A gesture runs through dragChanged, which fixes its mode at
 * the first call, and ends in dragEnded, which may snap to a window or accept a first box. Without
 * a box, drags only feed rubberBand; with one, dragChanged rewrites the box directly.
 */
#include "app/setup/region_geometry.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace RegionGeometry {

namespace {

bool isLeft(Handle h)
{
    return h == Handle::topLeft || h == Handle::left || h == Handle::bottomLeft;
}
bool isRight(Handle h)
{
    return h == Handle::topRight || h == Handle::right || h == Handle::bottomRight;
}
bool isTop(Handle h)
{
    return h == Handle::topLeft || h == Handle::top || h == Handle::topRight;
}
bool isBottom(Handle h)
{
    return h == Handle::bottomLeft || h == Handle::bottom || h == Handle::bottomRight;
}

// The larger box of ratio r covering both extents from the anchor, cut to the room on each side.
QSizeF ratioFit(QPointF anchor, QPointF pointer, double roomW, double roomH, double r)
{
    // Compares the two extents at ratio r and lets the larger one lead. From (100, 100) to (260,
    // 150) at 16:9, dx is 160 and dy is 50; 160 / r is 90, more than 50, so the result is 160 × 90
    // and the pointer lies inside it.
    const double dx = std::abs(pointer.x() - anchor.x());
    const double dy = std::abs(pointer.y() - anchor.y());
    double w, h;
    if (dy >= dx / r) {
        w = dy * r;
        h = dy;
    } else {
        w = dx;
        h = dx / r;
    }
    // Both cuts scale the other side too, so the ratio survives. The second cut only shrinks, so
    // the width limit still holds after it.
    if (w > roomW) {
        w = roomW;
        h = roomW / r;
    }
    if (h > roomH) {
        w = roomH * r;
        h = roomH;
    }
    return { w, h };
}

} // namespace

QPointF clampToScreen(QPointF p, QSizeF screen)
{
    return { std::min(std::max(p.x(), 0.0), screen.width()), std::min(std::max(p.y(), 0.0), screen.height()) };
}

QRectF keepOnScreen(const QRectF &box, QSizeF screen)
{
    // The inner max stops the upper limit going negative for a box wider than the screen. A
    // 300-wide box on a 1440-wide screen may start at 1140 at the latest.
    const double x = std::min(std::max(box.x(), 0.0), std::max(screen.width() - box.width(), 0.0));
    const double y = std::min(std::max(box.y(), 0.0), std::max(screen.height() - box.height(), 0.0));
    return { x, y, box.width(), box.height() };
}

QRectF integral(const QRectF &box)
{
    // Rounds the far edges rather than the size: a box from 10.4 to 110.2 becomes 10 to 111, so
    // 101 wide, where rounding 99.8 up would give 100 and lose part of it.
    const double x0 = std::floor(box.left()), y0 = std::floor(box.top());
    const double x1 = std::ceil(box.left() + box.width()), y1 = std::ceil(box.top() + box.height());
    return { x0, y0, x1 - x0, y1 - y0 };
}

QRectF rectFromTo(QPointF a, QPointF pointer, QSizeF screen, std::optional<double> ratio)
{
    QPointF p = clampToScreen(pointer, screen);
    if (ratio && *ratio > 0) {
        // The side is chosen from the clamped pointer, and a pointer level with the anchor counts
        // as right or below. The room is measured on that side only: an anchor at x 1400 on a
        // 1440-wide screen has 40 to the right and 1400 to the left.
        const bool left = p.x() < a.x(), up = p.y() < a.y();
        const double roomW = left ? a.x() : screen.width() - a.x();
        const double roomH = up ? a.y() : screen.height() - a.y();
        const QSizeF size = ratioFit(a, p, roomW, roomH, *ratio);
        p = QPointF(left ? a.x() - size.width() : a.x() + size.width(), up ? a.y() - size.height() : a.y() + size.height());
    }
    return integral(QRectF(std::min(a.x(), p.x()), std::min(a.y(), p.y()), std::abs(p.x() - a.x()), std::abs(p.y() - a.y())));
}

QRectF resize(const QRectF &b0, Handle h, QPointF pointer, QSizeF screen, std::optional<double> ratio)
{
    const QPointF p = clampToScreen(pointer, screen);
    const double minX0 = b0.left(), maxX0 = b0.left() + b0.width();
    const double minY0 = b0.top(), maxY0 = b0.top() + b0.height();
    double minX = minX0, maxX = maxX0, minY = minY0, maxY = maxY0;
    // A moving edge stops short of its fixed opposite, so the box cannot flip. With the right edge
    // at 500, dragging the left handle to 480 gives min(480, 420), a box 80 wide.
    if (isLeft(h))
        minX = std::min(p.x(), maxX0 - minSize.width());
    if (isRight(h))
        maxX = std::max(p.x(), minX0 + minSize.width());
    if (isBottom(h))
        maxY = std::max(p.y(), minY0 + minSize.height());
    if (isTop(h))
        minY = std::min(p.y(), maxY0 - minSize.height());
    QRectF box(minX, minY, maxX - minX, maxY - minY);

    if (ratio && *ratio > 0) {
        const double r = *ratio;
        const double W = screen.width(), H = screen.height();
        if (h == Handle::left || h == Handle::right) {
            // A box taller than the screen would be cut to another aspect by the recorder.
            double width = std::min(box.width(), H * r);
            // The edge opposite the handle stays put, while the height follows the width and
            // spreads evenly about the old centre line. That can push the box past the top or
            // bottom, which keepOnScreen corrects at the end.
            const double x = h == Handle::left ? maxX0 - width : minX0;
            const double height = width / r;
            box = QRectF(x, b0.center().y() - height / 2, width, height);
        } else if (h == Handle::top || h == Handle::bottom) {
            const double height = std::min(box.height(), W / r);
            const double y = h == Handle::top ? maxY0 - height : minY0;
            const double width = height * r;
            box = QRectF(b0.center().x() - width / 2, y, width, height);
        } else {
            // The corner opposite the handle is the anchor. Raising the width to the minimum can
            // exceed the room beside it: with 50 points to the left, an 80-wide box starts at -30
            // and is then shifted to 0, moving the anchored edge.
            const QPointF anchor(isLeft(h) ? maxX0 : minX0, isTop(h) ? maxY0 : minY0);
            const double roomW = isLeft(h) ? anchor.x() : W - anchor.x();
            const double roomH = isTop(h) ? anchor.y() : H - anchor.y();
            QSizeF size = ratioFit(anchor, p, roomW, roomH, r);
            const double width = std::max(size.width(), minSize.width());
            const double height = width / r;
            box = QRectF(isLeft(h) ? anchor.x() - width : anchor.x(), isTop(h) ? anchor.y() - height : anchor.y(), width, height);
        }
    }
    // Shifts before rounding, so the returned edges are whole points.
    return integral(keepOnScreen(box, screen));
}

QRectF fit(const QRectF &b, double r, QSizeF screen)
{
    // Keeps the width and derives the height, so r must be above zero. A 400 × 300 box at 16:9
    // becomes 400 × 225 about the same centre. If the height is then too big, the width is cut to
    // match, and the second check catches a width still beyond the screen.
    double width = b.width();
    double height = width / r;
    if (height > screen.height()) {
        width = screen.height() * r;
        height = screen.height();
    }
    if (width > screen.width()) {
        width = screen.width();
        height = screen.width() / r;
    }
    return keepOnScreen(QRectF(b.center().x() - width / 2, b.center().y() - height / 2, width, height), screen);
}

QRectF toolbarFrame(const QRectF &b, QSizeF screen, double drawnWidth)
{
    const double W = screen.width(), H = screen.height();
    const QSizeF size(std::max(toolbarSize.width(), drawnWidth), toolbarSize.height());
    const double maxY = b.top() + b.height();
    double y;
    // On a 900-high screen a box ending at 795 gets the toolbar at 811. One ending at 796 fails
    // the strict test, so the toolbar goes inside at 732. For a box reaching 900, the 40-point
    // bottom margin wins and gives 812.
    if (maxY + 16 + toolbarSize.height() < H - 40) {
        y = maxY + 16;
    } else {
        y = std::min(H - toolbarSize.height() - 40, maxY - toolbarSize.height() - 16);
        if (!(y >= 8))
            y = 8;
    }
    // The right-hand limit is applied last, so it wins over the left margin when the screen is too
    // narrow for both.
    const double x = std::min(W - size.width() - 8, std::max(b.center().x() - size.width() / 2, 8.0));
    return { QPointF(x, y), size };
}

QPointF sizeLabelOrigin(const QRectF &b)
{
    return b.top() >= 40 ? QPointF(b.left(), b.top() - 34) : QPointF(b.left(), b.top() + 8);
}

QPointF point(Handle h, const QRectF &b)
{
    const double x = isLeft(h) ? b.left() : isRight(h) ? b.left() + b.width() : b.center().x();
    const double y = isTop(h) ? b.top() : isBottom(h) ? b.top() + b.height() : b.center().y();
    return { x, y };
}

std::optional<Handle> handleAt(const QRectF &box, QPointF at)
{
    // Reaches overlap when neighbouring handles are 24 points apart or less, as on a small snapped
    // window. The earlier handle in the array then wins.
    for (const Handle h : handles) {
        const QPointF p = point(h, box);
        if (std::hypot(p.x() - at.x(), p.y() - at.y()) <= handleReach)
            return h;
    }
    return std::nullopt;
}

bool acceptsFirstBox(const QRectF &box)
{
    return box.width() >= minSize.width() && box.height() >= minSize.height();
}

} // namespace RegionGeometry

namespace {
// Core Graphics' containment: minimum edges inside, maximum edges outside.
bool contains(const QRectF &r, QPointF p)
{
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() && p.y() < r.top() + r.height();
}
} // namespace

RegionPickerState::RegionPickerState(QSizeF screen, QList<RegionSnapWindow> windows, std::optional<QRectF> rect, CaptureAspect aspect,
    std::optional<QPointF> hover)
    : m_screen(screen)
    , m_windows(std::move(windows))
    , m_rect(rect)
    , m_aspect(aspect)
    , m_hover(hover)
{
}

std::optional<double> RegionPickerState::ratio(bool shift) const
{
    // Shift frees the ratio for this one calculation and leaves the lock as it was, so releasing
    // it brings the ratio back on the next call.
    if (!m_locked || shift)
        return std::nullopt;
    return CaptureAspects::ratio(m_aspect);
}

std::optional<RegionSnapWindow> RegionPickerState::hoveredWindow() const
{
    if (m_rect || !m_hover)
        return std::nullopt;
    // Takes the first frame holding the point, so where windows overlap the order of the caller's
    // list decides.
    for (const RegionSnapWindow &w : m_windows)
        if (contains(w.frame, *m_hover))
            return w;
    return std::nullopt;
}

std::optional<QRectF> RegionPickerState::rubberBand(bool shift) const
{
    // Uses the hover point as the moving corner, which dragChanged keeps current. Clearing the
    // hover hides the band without ending the gesture.
    if (m_rect || !m_drag || !m_drag->moved || m_drag->mode != Mode::create || !m_hover)
        return std::nullopt;
    return RegionGeometry::rectFromTo(m_drag->anchor, *m_hover, m_screen, ratio(shift));
}

QString RegionPickerState::sizeLabel() const
{
    if (!m_rect)
        return {};
    // Rounds to the nearest whole number for display only; fit can leave fractions in the stored
    // box.
    const QLocale locale;
    auto whole = [&](double v) { return locale.toString(v, 'f', 0); };
    return whole(m_rect->width()) + QStringLiteral(" × ") + whole(m_rect->height()) + QStringLiteral(" · ")
        + (m_locked ? CaptureAspects::rawValue(m_aspect) : QStringLiteral("Free"));
}

std::optional<QRectF> RegionPickerState::toolbarFrame() const
{
    if (!m_rect)
        return std::nullopt;
    return RegionGeometry::toolbarFrame(*m_rect, m_screen, m_toolbarWidth);
}

void RegionPickerState::dragChanged(QPointF start, QPointF at, bool shift)
{
    using namespace RegionGeometry;
    // The first call of a gesture picks the mode from where the press began, testing toolbar,
    // handles, then the inside. A press elsewhere stays in create mode, even when a box exists. On
    // the toolbar no drag is stored, so later calls with the same start return here again.
    if (!m_drag) {
        Drag drag;
        drag.origin = start;
        drag.anchor = start;
        if (m_rect) {
            if (contains(*toolbarFrame(), start))
                return; // a gesture on the toolbar does nothing, to its end
            if (const auto h = handleAt(*m_rect, start)) {
                drag.mode = Mode::resize;
                drag.handle = *h;
                drag.start = *m_rect;
            } else if (contains(*m_rect, start)) {
                drag.mode = Mode::move;
                drag.start = *m_rect;
            }
        }
        m_drag = drag;
    }
    m_hover = at;
    // Once set, this stays set, so a drag that comes back to its origin is not a click. A shift of
    // (3, 0) is exactly 3 and does not count; (3, 1) is about 3.16 and does.
    if (!m_drag->moved)
        m_drag->moved = std::hypot(at.x() - m_drag->origin.x(), at.y() - m_drag->origin.y()) > clickTravel;
    if (!m_drag->moved)
        return;
    switch (m_drag->mode) {
    case Mode::create:
        if (m_rect)
            m_rect = rectFromTo(m_drag->anchor, at, m_screen, ratio(shift));
        break;
    case Mode::move:
        // Works from the starting box and the whole offset, so hitting an edge causes no drift.
        // From x 100, dragging 150 left stops at 0, and easing back to 90 left gives 10.
        m_rect = keepOnScreen(m_drag->start.translated(at - m_drag->origin), m_screen);
        break;
    case Mode::resize:
        // Starting from the original box lets Shift be pressed or released mid-drag without
        // building on an earlier result.
        m_rect = resize(m_drag->start, m_drag->handle, at, m_screen, ratio(shift));
        break;
    }
}

void RegionPickerState::dragEnded(QPointF at, bool shift)
{
    using namespace RegionGeometry;
    if (!m_drag)
        return;
    // Copies the gesture and clears it first, so the early returns below also leave no drag
    // behind.
    const Drag drag = *m_drag;
    m_drag.reset();
    if (!drag.moved) {
        if (m_rect || drag.mode != Mode::create)
            return;
        for (const RegionSnapWindow &w : m_windows)
            if (contains(w.frame, at)) {
                // Cuts off the part of a window hanging over the screen's edge: a 400-wide frame
                // at x -50 becomes 350 wide at 0. The lock is then released so that later resizing
                // does not force the window's shape to the chosen aspect.
                m_rect = keepOnScreen(w.frame.intersected(QRectF(QPointF(), m_screen)), m_screen);
                m_locked = false;
                return;
            }
        return;
    }
    if (drag.mode == Mode::create && !m_rect) {
        // Only a first box needs accepting here, since dragChanged has already stored a redrawn
        // one. At 16:9 a drag of 90 by 20 gives 90 × 51, under the minimum height, so it is
        // dropped and the picker stays without a box.
        const QRectF candidate = rectFromTo(drag.anchor, at, m_screen, ratio(shift));
        if (acceptsFirstBox(candidate))
            m_rect = candidate;
    }
}

void RegionPickerState::chooseAspect(CaptureAspect aspect)
{
    m_aspect = aspect;
    m_locked = true;
    if (m_rect)
        m_rect = RegionGeometry::fit(*m_rect, CaptureAspects::ratio(aspect), m_screen);
}

void RegionPickerState::toggleLock()
{
    // Unlocking leaves the box as it is; locking again refits it to the remembered aspect.
    m_locked = !m_locked;
    if (m_locked && m_rect)
        m_rect = RegionGeometry::fit(*m_rect, CaptureAspects::ratio(m_aspect), m_screen);
}

std::optional<QRectF> RegionPickerState::finishedRect() const
{
    if (!m_rect)
        return std::nullopt;
    // Needed because fit leaves fractional edges after an aspect change.
    return RegionGeometry::integral(*m_rect);
}

std::optional<CaptureAspect> RegionPickerState::finishedAspect() const
{
    return m_locked ? std::optional(m_aspect) : std::nullopt;
}

} // namespace corvelle
