/*
 * Registers a factory that turns named window frames into snap targets and builds a new region
 * picker under the given parent.
 */
#include "app/window/region_picker_host.h"

#include "app/recording/floating_windows.h"
#include "app/setup/region_picker_view.h"

namespace corvelle {

void registerRegionPickerHost()
{
    FloatingWindows::setRegionPickerFactory([](const QSizeF &screenSize, const QList<std::pair<QString, Rect>> &windows,
                                                std::optional<Rect> region, CaptureAspect aspect, std::optional<QPointF> hover,
                                                RegionPickDone done, QWidget *parent) -> QWidget * {
        QList<RegionSnapWindow> snap;
        // The list order is kept, and each frame keeps its origin and size.
        for (const auto &[name, frame] : windows)
            snap.append({ name, QRectF(frame.x, frame.y, frame.width, frame.height) });
        // The callback is moved, as this is its last use here.
        return new RegionPickerView(screenSize, snap, region, aspect, hover, std::move(done), parent);
    });
}

} // namespace corvelle
