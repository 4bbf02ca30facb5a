/*
 * Stacks widgets in an inner column below a title that is painted, not laid out. The outer
 * layout's top margin reserves the title's room, so the constructor and paintEvent() must measure
 * the same titleFont().
 */
#include "app/ui/rp_section.h"

#include "app/ui/palette.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

QFont RPSection::titleFont()
{
    QFont font = Theme::font(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

RPSection::RPSection(const QString &title, std::optional<QString> id, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_id(std::move(id))
    , m_content(new QVBoxLayout)
{
    auto *outer = new QVBoxLayout(this);
    const int titleHeight = int(std::ceil(QFontMetricsF(titleFont()).height()));
    // A title 13 high gives a top margin of 23.
    outer->setContentsMargins(0, titleHeight + int(spacing), 0, 0);
    outer->setSpacing(0);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(int(spacing));
    // Nesting hands the column to the outer layout, and widgets added to it become children of the
    // section.
    outer->addLayout(m_content);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RPSection::addWidget(QWidget *widget)
{
    m_content->addWidget(widget);
}

void RPSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(titleFont());
    painter.setPen(Palette::textMuted());
    const QFontMetricsF metrics(titleFont());
    // Capitals are for drawing only; title() and scrollIdentity() keep the given spelling.
    painter.drawText(QRectF(0, 0, width(), metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title.toUpper());
}

} // namespace corvelle
