#pragma once

#include "app/timeline/timeline_lanes.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>

// What the files of TimelineLanes share besides lane_metrics; included by them alone.

namespace corvelle {

namespace LanePaint {

// Text widths by font and text: the lanes measure the same few hundred labels on every paint and hit
// test, and shaping them each time was a large part of a paint. GUI thread only.
inline double advance(const QFont &font, const QString &text)
{
    static QHash<QString, double> widths;
    const QString key = font.key() + QChar(0x1F) + text;
    const auto it = widths.constFind(key);
    if (it != widths.cend())
        return *it;
    if (widths.size() > 4096)
        widths.clear();
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    widths.insert(key, width);
    return width;
}

inline QString emptyHintText()
{
    return QStringLiteral("Nothing here yet · zooms, layout changes and speed changes land on these lanes. Use + or "
                          "Auto-Edit to add them.");
}

inline bool overlaps(double x0, double x1, const QRectF &exposed)
{
    return x1 >= exposed.left() - 12 && x0 <= exposed.right() + 12;
}

} // namespace LanePaint

// The audio lane's bars, drawn once into an image over a stretch of the lane around the visible part
// and blitted on every paint until the peaks, the scale, the time mapping or the stretch change. The
// image has the widget's sub-pixel offset, so the blit gives the pixels a direct fill would.
struct TimelineLanes::Waveform {
    QImage image;
    QPoint origin; // device pixel of the image's top-left in the widget
    double from = 0; // content x range the image holds
    double to = 0;
    double pps = 0;
    double width = 0;
    double top = 0;
    double dpr = 0;
    QPointF fraction; // the sub-pixel part of the content's device offset
    QRgb color = 0;
};

} // namespace corvelle
