#pragma once

#include "app/recording/capture_target.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

namespace corvelle {

// The geometry of the region picker, in the picker's own space: points of one display, origin at its
// top-left corner, y down. A ratio is width / height; none when the box is free (unlocked or Shift).
namespace RegionGeometry {

// Handles in hit-test order.
enum class Handle { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };
constexpr std::array<Handle, 8> handles { Handle::topLeft, Handle::top, Handle::topRight, Handle::left, Handle::right,
    Handle::bottomLeft, Handle::bottom, Handle::bottomRight };

constexpr QSizeF minSize { 80, 60 };
constexpr QSizeF toolbarSize { 470, 48 };
constexpr double handleReach = 12;
constexpr double clickTravel = 3;

QPointF clampToScreen(QPointF point, QSizeF screen);
// The size kept, the origin moved onto the screen (a box larger than the screen pinned at 0).
QRectF keepOnScreen(const QRectF &box, QSizeF screen);
// The smallest whole-point rectangle holding the box: origin rounded down, far edges up.
QRectF integral(const QRectF &box);

// The box from an anchor to the pointer (the pointer clamped; with a ratio, the larger box of that
// ratio covering both extents, cut to the room on the pointer's side), made integral.
QRectF rectFromTo(QPointF anchor, QPointF pointer, QSizeF screen, std::optional<double> ratio);
// The box B0 resized by a handle to the pointer. Free: the moving edges stay `minSize` from the
// opposite ones. With a ratio: edges keep the box centred on B0's centre line and no larger than the
// screen allows at that ratio; corners fit from the opposite corner, never flipping past it.
QRectF resize(const QRectF &start, Handle handle, QPointF pointer, QSizeF screen, std::optional<double> ratio);
// The box refitted to a ratio about its centre, within the screen; not made integral.
QRectF fit(const QRectF &box, double ratio, QSizeF screen);
// Where the toolbar goes: 16 below the box when that leaves 40 above the screen's bottom, else inside
// the box's bottom; centred under the box and 8 from the screen's sides. The frame is 48 tall and
// 470 wide, or as wide as the drawn toolbar where that is wider, so the whole toolbar stays inside.
QRectF toolbarFrame(const QRectF &box, QSizeF screen, double drawnWidth = 0);
// The top-left of the size label: 34 above the box's top when there is room (top ≥ 40), else 8 inside.
QPointF sizeLabelOrigin(const QRectF &box);
QPointF point(Handle handle, const QRectF &box);
// The first handle within 12 points of `at`.
std::optional<Handle> handleAt(const QRectF &box, QPointF at);
// A first box is kept only from 80 × 60 on.
bool acceptsFirstBox(const QRectF &box);

} // namespace RegionGeometry

// A window the picker can snap to: its application's name and its frame in the picker's space.
struct RegionSnapWindow {
    QString name;
    QRectF frame;
    bool operator==(const RegionSnapWindow &) const = default;
};

// The picker's state and its answers to the pointer, free of any widget: the box, the aspect and its
// lock, the hover point and the gesture in progress.
class RegionPickerState {
public:
    enum class Mode { create, move, resize };
    struct Drag {
        Mode mode = Mode::create;
        QPointF anchor;             // create
        QRectF start;               // move, resize: the box when the gesture began
        RegionGeometry::Handle handle = RegionGeometry::Handle::topLeft;
        QPointF origin;             // where the gesture began
        bool moved = false;
    };

    RegionPickerState(QSizeF screen, QList<RegionSnapWindow> windows, std::optional<QRectF> rect, CaptureAspect aspect,
        std::optional<QPointF> hover = std::nullopt);

    QSizeF screen() const { return m_screen; }
    const std::optional<QRectF> &rect() const { return m_rect; }
    CaptureAspect aspect() const { return m_aspect; }
    bool locked() const { return m_locked; }
    const std::optional<QPointF> &hover() const { return m_hover; }
    const std::optional<Drag> &drag() const { return m_drag; }
    const QList<RegionSnapWindow> &windows() const { return m_windows; }
    // The window under the pointer while no box exists.
    std::optional<RegionSnapWindow> hoveredWindow() const;
    // The rubber band while a first box is drawn.
    std::optional<QRectF> rubberBand(bool shift) const;
    // "1,280 × 720 · 16:9" ("Free" when unlocked).
    QString sizeLabel() const;
    // The toolbar's frame for the box, where a press starts no gesture; none without a box.
    std::optional<QRectF> toolbarFrame() const;
    // The width the toolbar is drawn at, when it is wider than its 470-point frame.
    void setToolbarWidth(double width) { m_toolbarWidth = width; }

    void hoverChanged(std::optional<QPointF> at) { m_hover = at; }
    void dragChanged(QPointF start, QPointF at, bool shift);
    void dragEnded(QPointF at, bool shift);
    void chooseAspect(CaptureAspect aspect);
    void unlockRatio() { m_locked = false; }
    void toggleLock();
    // What finish reports: the integral box and, when locked, the aspect.
    std::optional<QRectF> finishedRect() const;
    std::optional<CaptureAspect> finishedAspect() const;

private:
    std::optional<double> ratio(bool shift) const;

    QSizeF m_screen;
    QList<RegionSnapWindow> m_windows;
    std::optional<QRectF> m_rect;
    CaptureAspect m_aspect;
    bool m_locked = true;
    std::optional<QPointF> m_hover;
    std::optional<Drag> m_drag;
    double m_toolbarWidth = 0;
};

} // namespace corvelle
