/*
 * Turns the theme's colours and fonts into buttons, panels, shadows, badges and dividers. A button
 * style supplies the font and foreground, the frame size around a measured label and the chrome
 * for the ButtonState passed in; it stores no interaction state itself. Panels and badges have
 * static paint functions that their own widgets also use, so views painting by hand get the same
 * look.
 */
#include "app/ui/shared_styles.h"

#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"
#include "core/render/image_helpers.h"

#include <QChildEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

constexpr double primaryMinHeight = 44;
constexpr double primaryPadding = 22;
// These three radii match the ringRadius() values in the header; change them together.
constexpr double primaryRadius = 12;
constexpr double secondaryRadius = 10;
constexpr double iconButtonRadius = 8;
constexpr double badgeHeight = 16;
constexpr double badgePadding = 6;

double accentOpacity(const ButtonState &state)
{
    // Pressed is tested first, so it wins over disabled: a state with both gives 0.8.
    if (state.pressed)
        return 0.8;
    return state.enabled ? 1.0 : 0.4;
}

} // namespace

QFont PrimaryButtonStyle::font() const
{
    return Theme::font(14, QFont::DemiBold);
}

QColor PrimaryButtonStyle::foreground(const ButtonState &) const
{
    return Qt::white;
}

QSizeF PrimaryButtonStyle::frameSize(const QSizeF &label) const
{
    // An 80 × 18 label gives a 124 × 44 frame. Full width drops the padding and returns 80 × 44;
    // the stretching is left to whoever reads fullWidth().
    const double padding = m_fullWidth ? 0 : primaryPadding;
    return { label.width() + 2 * padding, std::max(primaryMinHeight, label.height()) };
}

void PrimaryButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    RoundedShape::fill(painter, frame, primaryRadius, Theme::withOpacity(Theme::accent(), accentOpacity(state)));
}

QFont SecondaryButtonStyle::font() const
{
    return Theme::labelFont();
}

QColor SecondaryButtonStyle::foreground(const ButtonState &) const
{
    return Theme::text();
}

QSizeF SecondaryButtonStyle::frameSize(const QSizeF &label) const
{
    // A 60 × 16 label becomes 88 × 34, or 80 × 28 when compact. The heights are minimums, so a
    // taller label grows the frame.
    const double padding = m_compact ? 10 : 14;
    const double minHeight = m_compact ? 28 : 34;
    return { label.width() + 2 * padding, std::max(minHeight, label.height()) };
}

void SecondaryButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    const bool lit = state.pressed || state.hovered;
    RoundedShape::fill(painter, frame, secondaryRadius, lit ? Theme::raisedHigh() : Theme::raised());
    RoundedShape::border(painter, frame, secondaryRadius, Theme::hairline());
}

QFont IconButtonStyle::font() const
{
    return Theme::font(13, QFont::Medium);
}

QColor IconButtonStyle::foreground(const ButtonState &) const
{
    return m_active ? Theme::accent() : Theme::textSecondary();
}

QSizeF IconButtonStyle::frameSize(const QSizeF &) const
{
    return { m_size, m_size };
}

void IconButtonStyle::paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const
{
    if (m_active)
        RoundedShape::fill(painter, frame, iconButtonRadius, Theme::accentSoft());
    else if (state.hovered || state.pressed)
        RoundedShape::fill(painter, frame, iconButtonRadius, Theme::raisedHigh());
}

namespace {

// Draws the panel's border over every other child of the panel.
class PanelBorder : public QWidget {
public:
    PanelBorder(double radius, QWidget *parent)
        : QWidget(parent)
        , m_radius(radius)
    {
        // The border widget covers the whole panel, so it has to let clicks through to the content
        // and leave its background unpainted for the content to stay visible.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setAttribute(Qt::WA_NoSystemBackground, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        PanelBackground::paintBorder(painter, rect(), m_radius);
    }

private:
    double m_radius;
};

} // namespace

PanelBackground::PanelBackground(double radius, const QColor &fill, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(fill)
{
    // Creating the child sends ChildAdded to this panel before the assignment is done;
    // childEvent() then still sees a null m_border and skips raising.
    m_border = new PanelBorder(radius, this);
    m_border->setGeometry(rect());
    m_border->raise();
}

void PanelBackground::setFill(const QColor &fill)
{
    if (m_fill == fill)
        return;
    m_fill = fill;
    update();
}

void PanelBackground::paintFill(QPainter &painter, const QRectF &rect, double radius, const QColor &fill)
{
    RoundedShape::fill(painter, rect, radius, fill);
}

void PanelBackground::paintBorder(QPainter &painter, const QRectF &rect, double radius)
{
    RoundedShape::border(painter, rect, radius, Theme::hairline());
}

void PanelBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFill(painter, rect(), m_radius, m_fill);
}

void PanelBackground::resizeEvent(QResizeEvent *event)
{
    m_border->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void PanelBackground::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // A new child widget starts on top of its siblings, so the border is raised again. This runs
    // on additions alone: calling raise() on a child later puts that child above the border.
    if (event->type() == QEvent::ChildAdded && m_border && event->child() != m_border && event->child()->isWidgetType())
        m_border->raise();
}

namespace FloatingShadow {

namespace {
constexpr double sigma = blurRadius / 2;
const QColor &shadowColor()
{
    static const QColor color(0, 0, 0, 102); // 40 %
    return color;
}
} // namespace

QMargins margins()
{
    // With sigma 10 the spread is 25, giving margins of 25 left and right, 25 - 8 = 17 above and
    // 25 + 8 = 33 below, since the shadow is shifted down.
    const int spread = int(std::ceil(2.5 * sigma));
    return { spread, std::max(0, spread - int(offsetY)), spread, spread + int(offsetY) };
}

void paint(QPainter &painter, const QRectF &shape, double radius)
{
    const QRectF shadow = shape.translated(0, offsetY);
    // The device rectangle is in device coordinates but the shadow is in the painter's, so the
    // inverse transform maps it over. A painter moved by (25, 17) on a 400 × 300 device gets a
    // crop that starts at (-25, -17).
    const QRectF crop = painter.device() ? QRectF(0, 0, painter.device()->width(), painter.device()->height())
                                         : shadow.adjusted(-3 * sigma, -3 * sigma, 3 * sigma, 3 * sigma);
    ImageHelpers::drawShadow(painter, shadow, radius, sigma, shadowColor(), painter.transform().inverted().mapRect(crop));
}

} // namespace FloatingShadow

Badge::Badge(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // The width depends on the text, so the layout has to ask for sizeHint() again.
    updateGeometry();
    update();
    Q_EMIT textChanged();
}

QSize Badge::sizeHint() const
{
    return frameSize(m_text);
}

QSize Badge::frameSize(const QString &text)
{
    // This font has to match the one in paint(), or the frame no longer fits the text. An advance
    // of 30.2 gives 30.2 + 12 = 42.2, rounded up to 43.
    const QFontMetricsF metrics(Theme::font(9.5, QFont::DemiBold));
    return { int(std::ceil(metrics.horizontalAdvance(text) + 2 * badgePadding)), int(badgeHeight) };
}

void Badge::paint(QPainter &painter, const QRectF &frame, const QString &text)
{
    painter.save();
    const double radius = RoundedShape::capsuleRadius(frame);
    RoundedShape::fill(painter, frame, radius, Theme::raised());
    painter.setFont(Theme::font(9.5, QFont::DemiBold));
    painter.setPen(Theme::textSecondary());
    painter.drawText(
        frame.adjusted(badgePadding, 0, -badgePadding, 0), Qt::AlignCenter | Qt::TextSingleLine, text);
    RoundedShape::border(painter, frame, radius, Theme::hairline());
    painter.restore();
}

void Badge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_text);
}

Divider1::Divider1(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void Divider1::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::hairline());
}

} // namespace corvelle
