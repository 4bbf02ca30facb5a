/*
 * Places one content widget beside a painted title. sizeHint() and resizeEvent() use the same
 * title width and content hint, so both parts just fit at the hinted width; in a narrower row the
 * content runs past the right edge instead of covering the title.
 */
#include "app/ui/rp_row.h"

#include "app/ui/palette.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvelle {

RPRow::RPRow(const QString &title, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_content(content)
{
    // The row becomes the parent and so deletes the content with itself. The pointer is used
    // unchecked, so it must not be null.
    m_content->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

double RPRow::titleWidth() const
{
    return std::ceil(QFontMetricsF(Theme::labelFont()).horizontalAdvance(m_title));
}

QSize RPRow::sizeHint() const
{
    const QSize content = m_content->sizeHint();
    const double textHeight = std::ceil(QFontMetricsF(Theme::labelFont()).height());
    return { int(titleWidth() + minimumSpace) + content.width(),
        int(std::max<double>(textHeight, content.height())) };
}

void RPRow::resizeEvent(QResizeEvent *)
{
    const QSize content = m_content->sizeHint();
    // The title keeps its width; the content sits at the right end unless that would overlap.
    const int x = std::max(int(titleWidth() + minimumSpace), width() - content.width());
    // The content keeps its hinted size even in a lower row: 26 in 20 gives y = -3.
    m_content->setGeometry(x, (height() - content.height()) / 2, content.width(), content.height());
}

void RPRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(Theme::labelFont());
    painter.setPen(Palette::textSecondary());
    painter.drawText(QRectF(0, 0, titleWidth() + 1, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
}

} // namespace corvelle
