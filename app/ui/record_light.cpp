/*
 * Draws a glowing red record light from three layers: a blurred halo, a solid core and a blurred
 * highlight. An endlessly looping animation acts as a clock; its time becomes a dim amount from 0
 * (bright) to 1 (dim), from which painting derives colours, opacities and the halo's scale.
 * Showing the widget, changing the pulsing flag and changing the reduced-motion setting all go
 * through restartPulse(), so the clock runs only while the light is visible and allowed to move.
 * The blurred layers are cached, so a frame of the pulse does not have to blur again.
 */
#include "app/ui/record_light.h"

#include "app/platform/reduce_motion.h"
#include "core/render/image_helpers.h"
#include "core/render/render_cache.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace corvelle {

namespace {

const QColor haloBright(255, 26, 26);
const QColor haloDim(255, 77, 77);
const QColor coreStill(255, 59, 59);
const QColor coreBright(255, 16, 16);
const QColor coreDim(224, 71, 60);

// Apart from the angle, which is in degrees, these are fractions of the light's side: at a side of
// 12 the core is about 8.5 across and the halo's blur has a sigma of 2.04.
constexpr double haloBlur = 0.17;
constexpr double coreSide = 0.708;
constexpr double highlightWidth = 0.26;
constexpr double highlightHeight = 0.16;
constexpr double highlightAngle = -25;
constexpr double highlightOffsetX = -0.115;
constexpr double highlightOffsetY = -0.14;
constexpr double highlightBlur = 0.035;

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Alpha is not blended, so the result is opaque; fading is done with the painter's opacity
// instead.
QColor lerp(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF(), t)), float(lerp(a.greenF(), b.greenF(), t)),
        float(lerp(a.blueF(), b.blueF(), t)));
}

const QEasingCurve &easeInOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

// A blurred shape of a light of side `pixels`, as an image whose centre is the light's centre.
// Cached by size and colour: the pulse only scales and fades it.
enum class Layer { halo, highlight };

QImage blurredLayer(Layer layer, double pixels, const QColor &color)
{
    static BoundedCache<QImage> cache(32);
    // Sizes are rounded to quarter pixels so that tiny differences share an entry: 24.1 * 4 = 96.4
    // becomes 96. The image is then built from the rounded size, 24.0, so it does not depend on
    // which caller came first.
    const int quarterPixels = int(std::lround(pixels * 4));
    const QByteArray key = QByteArray::number(int(layer)) + '/' + QByteArray::number(quarterPixels) + '/'
        + QByteArray::number(color.rgba());
    if (std::optional<QImage> found = cache.find(key))
        return *found;

    const double w = quarterPixels / 4.0;
    const double sigma = (layer == Layer::halo ? haloBlur : highlightBlur) * w;
    // Three sigmas leave room for the blur to fade out before the image's edge. A halo of 24 px
    // has sigma 4.08, margin 13 + 1 = 14 and an image side of 24 + 28 = 52.
    const int margin = int(std::ceil(3 * sigma)) + 1;
    const double extent = layer == Layer::halo ? w : highlightWidth * w;
    const int side = int(std::ceil(extent)) + 2 * margin;
    QImage image = ImageHelpers::transparentImage(side, side);
    // A failed allocation is not cached, so a later paint tries again; drawLayer() skips the null
    // image.
    if (image.isNull())
        return image;
    {
        // The inner scope ends the painter before the blur works on the image's pixels.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.translate(side / 2.0, side / 2.0);
        if (layer == Layer::halo) {
            painter.drawEllipse(QPointF(0, 0), w / 2, w / 2);
        } else {
            painter.rotate(highlightAngle);
            painter.drawEllipse(QPointF(0, 0), highlightWidth * w / 2, highlightHeight * w / 2);
        }
    }
    ImageHelpers::gaussianBlur(image, sigma);
    cache.insert(key, image);
    return image;
}

// Draws a cached layer centred on `centre`, scaled and faded.
void drawLayer(
    QPainter &painter, const QImage &image, QPointF centre, double scale, double opacity, double dpr)
{
    if (image.isNull() || opacity <= 0)
        return;
    // The image is in device pixels, so a 52-px layer at a ratio of 2 is 26 logical pixels wide
    // before scaling.
    const double side = image.width() / dpr * scale;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), image);
    painter.restore();
}

} // namespace

RecordLight::RecordLight(bool pulsing, QWidget *parent, ReduceMotion *reduceMotion)
    : QWidget(parent)
    , m_pulsing(pulsing)
    , m_reduceMotion(reduceMotion ? reduceMotion : &ReduceMotion::shared())
    , m_pulse(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // One animation value per millisecond of the full bright-dim-bright cycle.
    m_pulse->setStartValue(0);
    // Value and duration are equal, so values step with the milliseconds; the value itself serves
    // only to trigger repaints.
    m_pulse->setEndValue(2 * halfCycleMs);
    m_pulse->setDuration(2 * halfCycleMs);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_reduceMotion, &ReduceMotion::reduceMotionChanged, this, &RecordLight::restartPulse);
}

void RecordLight::setPulsing(bool pulsing)
{
    if (m_pulsing == pulsing)
        return;
    m_pulsing = pulsing;
    // The flag is already set when the signal goes out, but the pulse has not yet been restarted.
    Q_EMIT pulsingChanged();
    restartPulse();
}

bool RecordLight::animating() const
{
    return m_pulsing && !(m_reduceMotion && m_reduceMotion->reduceMotion());
}

double RecordLight::dimAmount() const
{
    if (!animating())
        return 0;
    // currentTime() keeps counting across loops, hence the remainder. The first half of the cycle
    // climbs from 0 to 1 and the second falls back: a quarter and three quarters of the way
    // through both give u = 0.5.
    const int ms = m_pulse->currentTime() % (2 * halfCycleMs);
    const double u = ms <= halfCycleMs ? ms / double(halfCycleMs) : 2 - ms / double(halfCycleMs);
    return easeInOut().valueForProgress(u);
}

void RecordLight::setPulseTime(int ms)
{
    // Moves the clock without starting it. The light still paints as bright when it is not
    // animating, because dimAmount() is then 0.
    m_pulse->setCurrentTime(ms);
    update();
}

void RecordLight::restartPulse()
{
    // Back to the bright look at once, then (when allowed) the pulse from its start.
    m_pulse->stop();
    // Stopping leaves the time where it was, so it is reset separately. A hidden light is not
    // started here; showEvent() calls this again.
    m_pulse->setCurrentTime(0);
    if (animating() && isVisible())
        m_pulse->start();
    update();
}

double RecordLight::lightSide() const
{
    // Until setLightGeometry() gives a side, it is worked out from the widget's smaller dimension.
    return m_side > 0 ? m_side : std::min(width(), height()) / overflow;
}

void RecordLight::setLightGeometry(QPointF centre, double side)
{
    m_side = side;
    // The widget is larger than the light, to give the halo room. Size and position are whole
    // pixels, so the painted centre can be up to half a pixel from the one asked for.
    const int extent = int(std::ceil(side * overflow));
    setGeometry(int(std::lround(centre.x() - extent / 2.0)), int(std::lround(centre.y() - extent / 2.0)),
        extent, extent);
}

QSize RecordLight::sizeHint() const
{
    const int side = int(std::ceil(12 * overflow));
    return QSize(side, side);
}

void RecordLight::paintLight(
    QPainter &painter, QPointF centre, double w, bool animating, double dim, double dpr)
{
    // Written this way round, the test also rejects NaN.
    if (!(w > 0))
        return;
    const double t = animating ? std::clamp(dim, 0.0, 1.0) : 0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Halo: while animating its colour moves from bright to dim; the two cached colours are laid over
    // each other with weights whose sum is the halo's opacity.
    const double haloOpacity = animating ? lerp(1.0, 0.05, t) : 0.55;
    const double haloScale = animating ? lerp(1.3, 0.9, t) : 1.0;
    const double pixels = w * dpr;
    if (!animating || t <= 0) {
        drawLayer(
            painter, blurredLayer(Layer::halo, pixels, haloBright), centre, haloScale, haloOpacity, dpr);
    } else {
        // Stacked layers combine as 1 - (1 - bright) * (1 - dim), so the bright weight is solved
        // to make that equal the halo's opacity. At t = 0.5 the opacity is 0.525, the dim weight
        // 0.2625 and the bright weight 0.2625 / 0.7375 = 0.356, which combine to 0.525. The dim
        // weight peaks near 0.26, so the divisor stays well above zero.
        const double dimWeight = haloOpacity * t;
        const double brightWeight = haloOpacity * (1 - t) / (1 - dimWeight);
        drawLayer(
            painter, blurredLayer(Layer::halo, pixels, haloBright), centre, haloScale, brightWeight, dpr);
        drawLayer(painter, blurredLayer(Layer::halo, pixels, haloDim), centre, haloScale, dimWeight, dpr);
    }

    // Core.
    const QColor core = animating ? lerp(coreBright, coreDim, t) : coreStill;
    painter.setOpacity(animating ? lerp(1.0, 0.4, t) : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(core);
    painter.drawEllipse(centre, coreSide * w / 2, coreSide * w / 2);
    // drawLayer() multiplies by the current opacity, so without this reset the highlight would
    // fade along with the core.
    painter.setOpacity(1);

    // Highlight, up and to the left.
    drawLayer(painter, blurredLayer(Layer::highlight, pixels, QColor(255, 255, 255)),
        centre + QPointF(highlightOffsetX * w, highlightOffsetY * w), 1.0, 0.3, dpr);
    painter.restore();
}

void RecordLight::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLight(painter, QRectF(rect()).center(), lightSide(), animating(), dimAmount(), devicePixelRatioF());
}

void RecordLight::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    restartPulse();
}

void RecordLight::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // No clock runs while hidden, and the next show starts the pulse again from bright.
    m_pulse->stop();
}

} // namespace corvelle
