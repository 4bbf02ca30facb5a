/*
 * Turns two built-in SVG sources into images fitted to a requested size, and shows one of them as
 * a square mark with a light on top. BrandAssets::image() works out the pixel size, then takes the
 * raster from a shared cache or renders and stores it. AppMark paints the tile from there, while
 * the light is a child widget placed on each resize. Both take their place from markRect(), which
 * keeps them concentric.
 */
#include "app/ui/app_mark.h"

#include "app/ui/record_light.h"
#include "core/render/image_helpers.h"
#include "core/render/render_cache.h"
#include "core/render/svg_shape.h"

#include <QPainter>

#include <cmath>

namespace corvelle {

namespace BrandAssets {

namespace {

// A dark tile with a violet lens ring around a deep well, where the record light sits.
const char brandTileSource[]
    = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#2C2C37"/>
      <stop offset="1" stop-color="#141419"/>
    </linearGradient>
    <linearGradient id="ring" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#A08CFF"/>
      <stop offset="1" stop-color="#5A3FE8"/>
    </linearGradient>
    <radialGradient id="well" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0" stop-color="#060608"/>
      <stop offset="1" stop-color="#18181F"/>
    </radialGradient>
  </defs>
  <rect x="0" y="0" width="100" height="100" rx="23" fill="url(#tile)"/>
  <rect x="0.75" y="0.75" width="98.5" height="98.5" rx="22.3" fill="none" stroke="#FFFFFF" stroke-opacity="0.1" stroke-width="1.5"/>
  <circle cx="50" cy="50" r="27" fill="none" stroke="url(#ring)" stroke-width="5"/>
  <circle cx="50" cy="50" r="20.5" fill="url(#well)"/>
</svg>
)svg";

// "wendlow" in round monoline strokes on a 100-unit body: x-height 45, ascenders to 10.
const char wordmarkSource[]
    = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 4 402 87" width="402" height="87">
  <g fill="none" stroke="#F4F4F6" stroke-width="11" stroke-linecap="round" stroke-linejoin="round">
    <polyline points="5.5,40 17.5,85 29.5,48 41.5,85 53.5,40"/>
    <path d="M73.5,62.5 H118.5 A22.5,22.5 0 1 0 111.9,78.4"/>
    <path d="M138.5,40 V85 M138.5,60 A20,20 0 0 1 178.5,60 V85"/>
    <circle cx="221" cy="62.5" r="22.5"/>
    <path d="M243.5,10 V85"/>
    <path d="M263.5,10 V85"/>
    <circle cx="306" cy="62.5" r="22.5"/>
    <polyline points="348.5,40 360.5,85 372.5,48 384.5,85 396.5,40"/>
  </g>
</svg>
)svg";

} // namespace

QByteArray svg(Asset asset)
{
    return asset == Asset::wordmark ? QByteArray(wordmarkSource) : QByteArray(brandTileSource);
}

// These ratios must match the viewBox sizes of the sources, 402 by 87 and 100 by 100; otherwise
// image() would raster into a box of the wrong shape.
double aspectRatio(Asset asset)
{
    return asset == Asset::wordmark ? 402.0 / 87.0 : 1.0;
}

QImage image(Asset asset, QSizeF size, double dpr)
{
    // Written as a negated test so that NaN is refused along with zero and negative sizes.
    if (!(size.width() > 0 && size.height() > 0 && dpr > 0))
        return {};
    const double aspect = aspectRatio(asset);
    QSizeF fitted = size;
    // A box wider than the picture is limited by its height, otherwise by its width. The wordmark
    // (ratio about 4.62) in a 60 by 22 box is limited by width: 60 by about 12.98, which at dpr 2
    // becomes 120 by 26 pixels.
    if (size.width() / size.height() > aspect)
        fitted.setWidth(size.height() * aspect);
    else
        fitted.setHeight(size.width() / aspect);
    const int width = std::max(2, int(std::lround(fitted.width() * dpr)));
    const int height = std::max(2, int(std::lround(fitted.height() * dpr)));
    if (width > ImageHelpers::maxBitmapSide || height > ImageHelpers::maxBitmapSide)
        return {};

    static BoundedCache<QImage> cache(32);
    // The key holds pixel sizes and no dpr: a 22-px tile at dpr 2 and a 44-px tile at dpr 1 share
    // one 44 by 44 raster. The dpr is therefore set on the returned image for each request.
    const QByteArray key
        = QByteArray::number(int(asset)) + '/' + QByteArray::number(width) + 'x' + QByteArray::number(height);
    if (std::optional<QImage> found = cache.find(key)) {
        found->setDevicePixelRatio(dpr);
        return *found;
    }
    QImage picture = SVGShape::rasterData(svg(asset), width, height).value_or(QImage());
    // A failed render is not cached, so the next request tries again.
    if (picture.isNull())
        return picture;
    // Stored before the dpr is set; QImage detaches on that change, so the cached picture keeps
    // its own ratio.
    cache.insert(key, picture);
    picture.setDevicePixelRatio(dpr);
    return picture;
}

} // namespace BrandAssets

AppMark::AppMark(bool pulsing, QWidget *parent, ReduceMotion *reduceMotion)
    : QWidget(parent)
    , m_light(new RecordLight(pulsing, this, reduceMotion))
{
    // Covers the child light as well, so clicks on the mark reach whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The light alone holds the pulsing state; the mark only forwards its getter, setter and
    // change signal.
    connect(m_light, &RecordLight::pulsingChanged, this, &AppMark::pulsingChanged);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool AppMark::pulsing() const
{
    return m_light->pulsing();
}

void AppMark::setPulsing(bool pulsing)
{
    m_light->setPulsing(pulsing);
}

QRectF AppMark::markRect() const
{
    // The shorter side decides: a 60 by 40 widget gives a 40-px square starting at x = 10.
    const double side = std::min(width(), height());
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

QSize AppMark::sizeHint() const
{
    return QSize(22, 22);
}

void AppMark::resizeEvent(QResizeEvent *)
{
    const QRectF mark = markRect();
    m_light->setLightGeometry(mark.center(), lightFraction * mark.width());
}

void AppMark::paintEvent(QPaintEvent *)
{
    const QRectF mark = markRect();
    const QImage tile = BrandAssets::image(BrandAssets::Asset::brandTile, mark.size(), devicePixelRatioF());
    // Without a tile only the background is skipped; the light, being a child widget, still paints
    // itself.
    if (tile.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(mark, tile);
}

} // namespace corvelle
