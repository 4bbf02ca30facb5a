/*
 * Lays out and paints a title with an optional wrapped subtitle and hosts an AccentSwitch child at
 * the right. The switch holds the on/off state: refresh() copies the bound value into it, and a
 * flip travels back through its toggled signal to the binding's setter. The text is painted
 * straight on the widget, so textWidth() and subtitleRect() serve both painting and
 * height-for-width, which keeps measured and drawn wrapping the same.
 */
#include "app/ui/rp_toggle.h"

#include "app/ui/accent_switch.h"
#include "app/ui/palette.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvelle {

namespace {
constexpr double lineGap = 1;
constexpr double minimumSpace = 8;

QFont titleFont()
{
    return Theme::labelFont();
}

QFont subtitleFont()
{
    return Theme::font(11);
}
} // namespace

RPToggle::RPToggle(const QString &title, std::optional<QString> subtitle, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_subtitle(std::move(subtitle))
    , m_switch(new AccentSwitch(this))
{
    m_switch->setAccessibleName(title);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() because of this flag; the wrapped subtitle can make a
    // narrower row taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_switch, &AccentSwitch::toggled, this, [this](bool on) {
        // m_refreshing keeps a value just read by refresh() from being written straight back.
        // Without a setter the switch still flips but writes nowhere.
        if (!m_refreshing && m_binding.set)
            m_binding.set(on);
    });
}

void RPToggle::setBinding(Binding<bool> binding)
{
    m_binding = std::move(binding);
    refresh();
}

void RPToggle::setSubtitle(const std::optional<QString> &subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    updateGeometry();
    update();
}

void RPToggle::refresh()
{
    if (!m_binding.get)
        return;
    m_refreshing = true;
    m_switch->setChecked(m_binding.get());
    m_refreshing = false;
}

double RPToggle::textWidth(int width) const
{
    // At least 1, so the wrap rectangle keeps a positive width in very narrow rows. With a switch
    // 36 wide, a 240 row leaves 240 - 8 - 36 = 196.
    return std::max(1.0, width - minimumSpace - m_switch->sizeHint().width());
}

QRectF RPToggle::subtitleRect(int width) const
{
    const double top = std::ceil(QFontMetricsF(titleFont()).height()) + lineGap;
    // The 10000 height is just room to wrap into; the measured height replaces it below.
    const QRectF bounds = QFontMetricsF(subtitleFont())
                              .boundingRect(QRectF(0, 0, textWidth(width), 10000), Qt::TextWordWrap,
                                  m_subtitle.value_or(QString()));
    return { 0, top, textWidth(width), std::ceil(bounds.height()) };
}

int RPToggle::heightForWidth(int width) const
{
    double text = std::ceil(QFontMetricsF(titleFont()).height());
    if (m_subtitle)
        text = subtitleRect(width).bottom();
    return int(std::ceil(std::max<double>(text, m_switch->sizeHint().height())));
}

QSize RPToggle::sizeHint() const
{
    return { 240, heightForWidth(240) };
}

QSize RPToggle::minimumSizeHint() const
{
    return { 80, m_switch->sizeHint().height() };
}

void RPToggle::resizeEvent(QResizeEvent *)
{
    const QSize size = m_switch->sizeHint();
    m_switch->setGeometry(width() - size.width(), 0, size.width(), size.height());
}

void RPToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(titleFont());
    painter.setPen(Palette::textBright());
    const double titleHeight = std::ceil(QFontMetricsF(titleFont()).height());
    painter.drawText(QRectF(0, 0, textWidth(width()), titleHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    if (m_subtitle) {
        painter.setFont(subtitleFont());
        painter.setPen(Palette::textFaint());
        painter.drawText(subtitleRect(width()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *m_subtitle);
    }
}

} // namespace corvelle
