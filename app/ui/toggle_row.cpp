/*
 * Lays out and paints a settings row around one child switch. The switch holds the on/off value
 * and its toggled signal is passed on as isOnChanged, so the row has no copy to keep in step. The
 * texts are painted rather than being labels: textHeight() serves both the size hint and the
 * vertical centring, and resizeEvent() places the switch, whose left edge then limits the text.
 */
#include "app/ui/toggle_row.h"

#include "app/ui/accent_switch.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {
constexpr double lineSpacing = 2;
constexpr double switchGap = 8;
QFont subtitleFont()
{
    return Theme::font(11);
}
} // namespace

ToggleRow::ToggleRow(const QString &title, std::optional<QString> subtitle, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_subtitle(std::move(subtitle))
    , m_switch(new AccentSwitch(this))
{
    // The title is only painted, so the switch itself must carry it for assistive technology.
    m_switch->setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_switch, &QAbstractButton::toggled, this, &ToggleRow::isOnChanged);
}

bool ToggleRow::isOn() const
{
    return m_switch->isChecked();
}

void ToggleRow::setIsOn(bool on)
{
    // setChecked() emits toggled only on a change, so setting the current value again signals
    // nothing.
    m_switch->setChecked(on);
}

void ToggleRow::setSubtitle(const std::optional<QString> &subtitle)
{
    if (m_subtitle == subtitle)
        return;
    m_subtitle = subtitle;
    // Gaining or losing the subtitle changes the height hint, and the Fixed vertical policy makes
    // the layout follow that hint.
    updateGeometry();
    update();
}

double ToggleRow::textHeight() const
{
    double height = QFontMetricsF(Theme::bodyFont()).height();
    // Presence counts, not content: an empty string still takes up a subtitle line.
    if (m_subtitle)
        height += lineSpacing + QFontMetricsF(subtitleFont()).height();
    return height;
}

QSize ToggleRow::sizeHint() const
{
    const QSize toggle = m_switch->sizeHint();
    const double titleWidth = std::max(QFontMetricsF(Theme::bodyFont()).horizontalAdvance(m_title),
        m_subtitle ? QFontMetricsF(subtitleFont()).horizontalAdvance(*m_subtitle) : 0.0);
    return { int(std::ceil(titleWidth + switchGap + toggle.width())),
        int(std::ceil(std::max(textHeight(), double(toggle.height())))) };
}

QSize ToggleRow::minimumSizeHint() const
{
    // The width may shrink to the switch alone because the texts are elided, but the height has to
    // stay complete.
    return { m_switch->sizeHint().width(), sizeHint().height() };
}

void ToggleRow::resizeEvent(QResizeEvent *event)
{
    const QSize toggle = m_switch->sizeHint();
    m_switch->setGeometry(width() - toggle.width(), (height() - toggle.height()) / 2, toggle.width(), toggle.height());
    QWidget::resizeEvent(event);
}

void ToggleRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // With the switch at x = 260 the text gets 252 px. The clamp keeps the width from going
    // negative in a row hardly wider than its switch.
    const double textWidth = std::max(0.0, double(m_switch->x()) - switchGap);
    const QFontMetricsF titleMetrics(Theme::bodyFont());
    // Rounded so that the text block starts on a whole pixel when the spare height is odd.
    double y = std::round((height() - textHeight()) / 2);
    painter.setFont(Theme::bodyFont());
    painter.setPen(Theme::text());
    painter.drawText(QRectF(0, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    if (m_subtitle) {
        y += titleMetrics.height() + lineSpacing;
        const QFontMetricsF metrics(subtitleFont());
        painter.setFont(subtitleFont());
        painter.setPen(Theme::textTertiary());
        painter.drawText(QRectF(0, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            metrics.elidedText(*m_subtitle, Qt::ElideRight, textWidth));
    }
}

} // namespace corvelle
