/*
 * Shows the app state's toast as a capsule that fades in and out. A change signal leads to
 * refresh, which copies the text, places the banner again and, only when visibility flips,
 * restarts the one animation that drives the opacity effect. m_showing holds where the fade is
 * heading, not what is on screen, so the end of the animation can tell a fade-out from a fade-in.
 */
#include "app/window/toast_banner.h"

#include "app/state/app_state.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/shared_styles.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

namespace corvelle {

ToastBanner::ToastBanner(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_effect(new QGraphicsOpacityEffect(this))
    , m_fade(new QPropertyAnimation(m_effect, "opacity", this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_effect->setOpacity(0);
    setGraphicsEffect(m_effect);
    m_fade->setDuration(fadeMs);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (!m_showing)
            hide();
    });
    connect(&app, &AppState::toastChanged, this, &ToastBanner::refresh);
    hide();
    // Picks up a toast that was already set before the signal was connected.
    refresh();
}

double ToastBanner::opacity() const
{
    return m_effect->opacity();
}

void ToastBanner::refresh()
{
    const std::optional<QString> &toast = m_app.toast();
    const bool showing = toast.has_value();
    if (showing) {
        m_text = *toast; // a new text while shown replaces it in place
        if (parentWidget())
            place(parentWidget()->width());
        update();
    }
    // A replaced text stops here, so a fade already running goes on undisturbed. A cleared toast
    // leaves m_text alone, because the fade-out still paints the old words.
    if (showing == m_showing)
        return;
    m_showing = showing;
    m_fade->stop();
    // Starting from the current opacity avoids a jump when the direction turns mid-fade: a toast
    // cleared at 0.4 goes from 0.4 to 0.
    m_fade->setStartValue(m_effect->opacity());
    m_fade->setEndValue(showing ? 1.0 : 0.0);
    if (showing)
        show();
    m_fade->start();
}

QSize ToastBanner::sizeHint() const
{
    const QMargins shadow = FloatingShadow::margins();
    const double textWidth = std::ceil(QFontMetricsF(Theme::labelFont()).horizontalAdvance(m_text));
    return QSize(int(textWidth) + 28 + shadow.left() + shadow.right(), bannerHeight + shadow.top() + shadow.bottom());
}

void ToastBanner::place(int width)
{
    const QMargins shadow = FloatingShadow::margins();
    const QSize size = sizeHint();
    // The shadow margin is taken off so that the capsule's top, not the widget's, lands at
    // topOffset.
    setGeometry((width - size.width()) / 2, topOffset - shadow.top(), size.width(), size.height());
}

void ToastBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).marginsRemoved(FloatingShadow::margins());
    const double radius = capsule.height() / 2;
    FloatingShadow::paint(painter, capsule, radius);
    RoundedShape::fill(painter, capsule, radius, Theme::raised());
    RoundedShape::border(painter, capsule, radius, Theme::faint());
    painter.setFont(Theme::labelFont());
    painter.setPen(Theme::text());
    painter.drawText(capsule, Qt::AlignCenter, m_text);
}

} // namespace corvelle
