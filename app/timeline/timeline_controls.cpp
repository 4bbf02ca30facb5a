/*
 * Draws and handles three timeline controls: a scroll bar, a zoom slider and a time readout that
 * turns into a text field. The bar and the slider do not change their own value; they report the
 * wanted one through a callback or a signal and move once their setter is called with it. The time
 * field reads the player directly, pauses it for editing, and then seeks or drops the text. While
 * editing it marks the app state as typing, and each way out has to take that back.
 */
#include "app/timeline/timeline_controls.h"

#include "app/document/player_controller.h"
#include "app/state/app_state.h"
#include "app/ui/clock_text.h"
#include "app/ui/theme.h"
#include "core/model/timecode.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace corvelle {

// ---- Scroll bar ----

TimelineScrollBar::Geometry TimelineScrollBar::geometry(double length, double offset, double viewLength,
    double contentLength)
{
    Geometry g;
    // Leaves the 8 pt at either end that painting and pressing add and subtract again.
    g.track = std::max(length - 16, 0.0);
    g.scrollable = contentLength > viewLength + 1;
    g.maxScroll = std::max(contentLength - viewLength, 1.0);
    if (g.scrollable) {
        // The cap by the track is applied last, so a track under 28 pt is filled, not overrun.
        // Length 216, view 200 and content 800 give track 200, thumb 50 and maxScroll 600; offset
        // 300 then puts the thumb at 75.
        g.thumb = std::min(std::max(g.track * viewLength / contentLength, 28.0), g.track);
        g.position = (g.track - g.thumb) * std::clamp(offset / g.maxScroll, 0.0, 1.0);
    } else {
        g.thumb = g.track;
        g.position = 0;
    }
    return g;
}

double TimelineScrollBar::offsetFor(const Geometry &g, double thumbPosition)
{
    const double q = std::clamp(thumbPosition, 0.0, std::max(g.track - g.thumb, 0.0));
    // The inverse of geometry: thumb position 75 of 150 free points gives back offset 300. The
    // divisor of at least 1 covers a thumb that fills the track, where q is 0.
    return q / std::max(g.track - g.thumb, 1.0) * g.maxScroll;
}

TimelineScrollBar::TimelineScrollBar(bool vertical, QWidget *parent)
    : QWidget(parent)
    , m_vertical(vertical)
{
}

void TimelineScrollBar::setValues(double offset, double viewLength, double contentLength)
{
    if (offset == m_offset && viewLength == m_view && contentLength == m_content)
        return;
    m_offset = offset;
    m_view = viewLength;
    m_content = contentLength;
    update();
}

void TimelineScrollBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometry(axisLength(), m_offset, m_view, m_content);
    const double across = m_vertical ? width() : height();
    const double c = (across - 6) / 2;
    const auto bar = [&](double from, double length) {
        return m_vertical ? QRectF(c, 8 + from, 6, length) : QRectF(8 + from, c, length, 6);
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.05));
    painter.drawRoundedRect(bar(0, g.track), 3, 3);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, g.scrollable ? 0.38 : 0.12));
    painter.drawRoundedRect(bar(g.position, g.thumb), 3, 3);
}

void TimelineScrollBar::mousePressEvent(QMouseEvent *event)
{
    const Geometry g = geometry(axisLength(), m_offset, m_view, m_content);
    if (!g.scrollable)
        return;
    const double p = along(event->position()) - 8;
    m_pressAlong = along(event->position());
    // On the thumb the drag starts from where it stands, so nothing jumps; elsewhere the thumb is
    // centred on the pointer. With a 50 pt thumb at 75, a press at 20 gives -5, which offsetFor
    // takes as 0.
    m_dragStart = (g.position <= p && p <= g.position + g.thumb) ? g.position : p - g.thumb / 2;
    if (scrollTo)
        scrollTo(offsetFor(g, *m_dragStart));
}

void TimelineScrollBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStart)
        return;
    const Geometry g = geometry(axisLength(), m_offset, m_view, m_content);
    // Measured from the press, not from the last move, so a pointer dragged past the end and back
    // meets the thumb at the same spot. The geometry is worked out anew because the content may
    // change during the drag.
    if (scrollTo)
        scrollTo(offsetFor(g, *m_dragStart + along(event->position()) - m_pressAlong));
}

void TimelineScrollBar::mouseReleaseEvent(QMouseEvent *)
{
    m_dragStart.reset();
}

// ---- Zoom slider ----

TLZoomSlider::TLZoomSlider(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(110, 16);
}

void TLZoomSlider::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

double TLZoomSlider::valueAt(double x, double width)
{
    // The knob is 12 pt wide, so its centre runs from 6 to width - 6. At width 110, x = 55 gives
    // 49 / 98 = 0.5.
    return std::clamp((x - 6) / (width - 12), 0.0, 1.0);
}

void TLZoomSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    // std::clamp would pass NaN on to the drawing, so a value that is not finite is drawn as 0.
    const double v = std::isfinite(m_value) ? std::clamp(m_value, 0.0, 1.0) : 0.0;
    const double x = (w - 12) * v;
    const double cy = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(44, 44, 53));
    painter.drawRoundedRect(QRectF(0, cy - 2, w, 4), 2, 2);
    painter.setBrush(Theme::accent());
    painter.drawRoundedRect(QRectF(0, cy - 2, x + 6, 4), 2, 2);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, cy - 6, 12, 12));
}

void TLZoomSlider::mousePressEvent(QMouseEvent *event)
{
    Q_EMIT valueRequested(valueAt(event->position().x(), width()));
}

void TLZoomSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        Q_EMIT valueRequested(valueAt(event->position().x(), width()));
}

// ---- Timecode field ----

TimecodeField::TimecodeField(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_field(new QLineEdit(this))
{
    setToolTip(QStringLiteral("Click to type a time and jump there"));
    m_field->hide();
    m_field->setFrame(false);
    m_field->setFont(Theme::monoFont());
    m_field->setFixedWidth(70 - 10);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    // Escape and focus loss reach the line edit, not this widget, so they are caught on their way
    // there.
    m_field->installEventFilter(this);
    // textEdited reports the user's typing but not setText, so the red outline goes at the first
    // change after a refused time.
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        m_invalid = false;
        update();
    });
    connect(m_field, &QLineEdit::returnPressed, this, &TimecodeField::submit);
    connect(&m_app.player(), &PlayerController::currentTimeChanged, this, [this] {
        // While editing, the running time is not drawn, so its changes need no repaint.
        if (!m_editing)
            update();
    });
}

TimecodeField::~TimecodeField()
{
    // A field that goes away while edited ends as a focus loss would, so the one-key shortcuts come back.
    if (m_editing)
        m_app.setTypingInField(false);
}

QSize TimecodeField::sizeHint() const
{
    if (m_editing)
        return QSize(70, QFontMetrics(Theme::monoFont()).height() + 4);
    const QFontMetrics fm(Theme::monoFont());
    return QSize(fm.horizontalAdvance(clockText(m_app.player().currentTime(), true)) + 10, fm.height() + 4);
}

void TimecodeField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    if (m_editing) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.08));
        painter.drawRoundedRect(r, 5, 5);
        painter.setPen(QPen(m_invalid ? QColor::fromRgbF(1, 0, 0, 0.7) : Theme::accent(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.001));
    painter.drawRoundedRect(r, 5, 5);
    painter.setFont(Theme::monoFont());
    painter.setPen(Theme::textSecondary());
    painter.drawText(r.adjusted(5, 2, -5, -2), Qt::AlignLeft | Qt::AlignVCenter, clockText(m_app.player().currentTime(), true));
}

void TimecodeField::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !m_editing)
        beginEditing();
}

void TimecodeField::beginEditing()
{
    // Paused before the time is read, so that playback does not run on from the time shown in the
    // field.
    m_app.player().pause();
    m_field->setText(clockText(m_app.player().currentTime(), true));
    m_invalid = false;
    m_editing = true;
    m_app.setTypingInField(true);
    setFixedWidth(70);
    m_field->setGeometry(5, 0, 60, height());
    m_field->show();
    updateGeometry();
    update();
    // Takes the focus on a later turn of the event loop, once the mouse press that led here has
    // been handled. Editing may have ended by then, hence the second test.
    QTimer::singleShot(0, m_field, [this] {
        if (m_editing) {
            m_field->setFocus(Qt::OtherFocusReason);
            m_field->selectAll();
        }
    });
}

void TimecodeField::submit()
{
    if (!m_editing)
        return;
    const std::optional<double> t = Timecode::parse(m_field->text());
    // Text that cannot be read leaves the field open with a red outline and the player where it
    // was.
    if (!t) {
        m_invalid = true;
        update();
        return;
    }
    PlayerController &player = m_app.player();
    // Held to the player's range: 90 typed for a duration of 60 seeks to 60.
    player.seek(std::min(std::max(*t, 0.0), player.duration()));
    endEditing();
}

void TimecodeField::endEditing()
{
    if (!m_editing)
        return;
    // Cleared before the field is hidden, because hiding takes its focus away and the event filter
    // must then find the editing already over.
    m_editing = false;
    m_invalid = false;
    m_field->hide();
    m_app.setTypingInField(false);
    // setFixedWidth set both the minimum and the maximum, so both are lifted to let sizeHint
    // decide the width again.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    updateGeometry();
    update();
}

bool TimecodeField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            endEditing();
            // Consumed here, so neither the line edit nor a widget above it acts on the same
            // Escape.
            return true;
        }
        if (event->type() == QEvent::FocusOut && m_editing) {
            // Focus loss cancels the typed time.
            QTimer::singleShot(0, this, [this] {
                // Asked a turn later, because by then the focus may have come back or the editing
                // may have ended another way.
                if (m_editing && !m_field->hasFocus())
                    endEditing();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvelle
