#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvelle {

// Resizes another application's window to an aspect through the window manager (EWMH), so that a
// window take needs no cropping. The window is a client window id (as the window list gives it); its
// client area is what a take records, so the client area is fitted and `done` carries its size.
namespace WindowSizer {

struct Result {
    enum class Kind { done, needsPermission, notFound, refused };
    Kind kind = Kind::notFound;
    QSizeF size; // done: the client size read back
    bool operator==(const Result &) const = default;
};

// One screen: its rectangle and the part the window manager leaves to windows, in root pixels with a
// top-left origin. The first is the primary one.
struct Screen {
    QRectF frame;
    QRectF visible;
};

// The rectangle to give a window with client rectangle `bounds`: on the first screen whose frame
// holds its centre (else the first screen; none: the bounds unchanged), 0.9 of the visible area at
// most 1920 × 1080, at the aspect, rounded, centred in the visible area.
QRectF targetFrame(const QRectF &bounds, double aspect, const QList<Screen> &screens);

// The screens of the X display: RandR monitors cut by _NET_WORKAREA.
QList<Screen> screens(const QString &displayName = {});

// Fits the window. Blocks for at most about half a second waiting for the window manager.
Result fit(std::uint32_t windowID, double aspect, const QString &displayName = {});

} // namespace WindowSizer
} // namespace corvelle
