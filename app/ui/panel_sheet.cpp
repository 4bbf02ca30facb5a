/*
 * Paints a dimmed backdrop with a floating panel and turns clicks into close requests. panelRect()
 * derives the panel from the widget's current size, and layout, hit tests and painting read it, so
 * they stay in step through a resize. The sheet keeps no open state and does not hide itself after
 * a request.
 */
#include "app/ui/panel_sheet.h"

#include "app/ui/accent_compact_button_style.h"
#include "app/ui/rounded_shape.h"
#include "core/render/image_helpers.h"

#include <QMouseEvent>
#include <QPainter>

namespace corvelle {

namespace {

const QColor panelFill(0x1B, 0x1B, 0x21);
const QColor panelStroke(0x34, 0x34, 0x3E);
constexpr int inset = 8;
constexpr int headerHeight = 8 + 28 + 8;

} // namespace

PanelSheet::PanelSheet(std::function<void(bool)> setOpen, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_setOpen(std::move(setOpen))
    , m_content(content)
    , m_done(new StyledButton(std::make_shared<AccentCompactButtonStyle>(), QStringLiteral("Done"), this))
{
    if (m_content)
        m_content->setParent(this);
    connect(m_done, &QAbstractButton::clicked, this, [this] {
        if (m_setOpen)
            m_setOpen(false);
    });
    place();
}

QRect PanelSheet::panelRect() const
{
    return QRect(width() - inset - panelWidth, inset, panelWidth, std::max(0, height() - 2 * inset));
}

void PanelSheet::place()
{
    const QRect panel = panelRect();
    const QSize done = m_done->sizeHint();
    // QRect::right() is left + width - 1, hence the + 1: in a sheet 1000 wide the panel starts at
    // 652, right() is 991, and the button ends 12 before 992, at 980.
    m_done->setGeometry(panel.right() + 1 - 12 - done.width(), panel.top() + 8, done.width(), 28);
    if (m_content)
        m_content->setGeometry(panel.left(), panel.top() + headerHeight, panel.width(),
                               std::max(0, panel.height() - headerHeight));
}

void PanelSheet::resizeEvent(QResizeEvent *)
{
    place();
}

void PanelSheet::mousePressEvent(QMouseEvent *event)
{
    // The panel swallows its own clicks; only the backdrop closes.
    m_backdropPressed = event->button() == Qt::LeftButton && !panelRect().contains(event->position().toPoint());
    event->accept();
}

// Closing needs both the press and the release on the backdrop, so a drag that starts or ends on
// the panel does nothing. The flag is cleared before the callback runs.
void PanelSheet::mouseReleaseEvent(QMouseEvent *event)
{
    const bool close = m_backdropPressed && !panelRect().contains(event->position().toPoint());
    m_backdropPressed = false;
    event->accept();
    if (close && m_setOpen)
        m_setOpen(false);
}

void PanelSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.45 * 255 + 0.5)));
    const QRectF panel = panelRect();
    ImageHelpers::drawShadow(painter, panel.translated(-6, 10), 14, 24, QColor(0, 0, 0, int(0.6 * 255)), rect());
    RoundedShape::fill(painter, panel, 14, panelFill);
    RoundedShape::border(painter, panel, 14, panelStroke);
}

} // namespace corvelle
