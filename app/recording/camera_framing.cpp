/*
 * Keeps the camera framing in QSettings and works out which part of the camera image it shows.
 */
#include "app/recording/camera_framing.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvelle {

namespace {

const QString zoomKey = QStringLiteral("rec.camZoom");
const QString centerXKey = QStringLiteral("rec.camCX");
const QString centerYKey = QStringLiteral("rec.camCY");

// A stored number, or none when the key is missing or holds no number.
std::optional<double> storedNumber(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

CameraFraming CameraFraming::load()
{
    const QSettings settings;
    const std::optional<double> zoom = storedNumber(settings, zoomKey);
    // The zoom decides whether a framing is stored at all: without it, stored centre coordinates
    // are ignored too.
    if (!zoom)
        return {};
    return CameraFraming { .zoom = std::clamp(*zoom, 1.0, 3.0),
        .center = QPointF(
            storedNumber(settings, centerXKey).value_or(0), storedNumber(settings, centerYKey).value_or(0)) };
}

void CameraFraming::save() const
{
    QSettings settings;
    settings.setValue(zoomKey, zoom);
    settings.setValue(centerXKey, center.x());
    settings.setValue(centerYKey, center.y());
}

// For a 16:9 image the square is 0.5625 wide and 1 high in unit coordinates. Zoom 2 around (0.5,
// 0.5) halves that to 0.28125 × 0.5 at x = 0.359375, y = 0.25.
QRectF CameraFraming::cropRect(double ratio, double zoom, QPointF center)
{
    double baseWidth = 1, baseHeight = 1;
    if (ratio <= 0.1) {
        baseHeight = 0.1;
    } else if (ratio >= 1) {
        baseWidth = 1 / ratio;
    } else {
        baseHeight = ratio;
    }
    const double width = baseWidth / zoom;
    const double height = baseHeight / zoom;
    double x = center.x() - width / 2;
    if (x <= 0)
        x = 0;
    // With the same size and center x = 1, x starts at 0.859375 and is pulled back to 1 - 0.28125
    // = 0.71875.
    if (1 - width < x)
        x = 1 - width;
    double y = center.y() - height / 2;
    if (y <= 0)
        y = 0;
    if (1 - height < y)
        y = 1 - height;
    return QRectF(x, y, width, height);
}

} // namespace corvelle
