#pragma once

#include <QPointF>
#include <QRectF>

namespace corvelle {

// Which part of the camera image the bubble and the edited video show: a magnification of the
// largest centred square and the crop's centre in unit image coordinates.
struct CameraFraming {
    double zoom = 1; // 1 shows the largest crop, 3 the smallest
    QPointF center { 0.5, 0.5 };

    // The stored framing ("rec.camZoom", "rec.camCX", "rec.camCY"): zoom clamped to 1...3, the centre
    // as stored (a missing coordinate reads 0); no stored zoom gives the default framing.
    static CameraFraming load();
    void save() const;

    // The unit rectangle of a camera image of aspect `ratio` (width / height) that is shown: the
    // largest square (height at least 0.1), divided by `zoom`, centred on `center` and pushed back
    // inside the image.
    static QRectF cropRect(double ratio, double zoom, QPointF center);

    bool operator==(const CameraFraming &) const = default;
};

} // namespace corvelle
