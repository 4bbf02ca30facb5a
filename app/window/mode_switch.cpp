/*
 * Draws a two-part capsule that shows whether the record or the editor pane is current and
 * switches between them. The active and enabled states are read from the application state
 * whenever needed, so its change signals only have to trigger a repaint. Painting, hit testing,
 * tips and keyboard focus all take their geometry from segmentRect(). Mouse and keyboard both end
 * in activate(), which decides whether and how to switch.
 */
#include "app/window/mode_switch.h"

#include "app/state/app_state.h"
#include "app/ui/focus_ring.h"
#include "app/ui/key_items.h"
#include "app/ui/key_names.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"
#include "app/window/shell_nav.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace corvelle {

namespace {

const QColor trackFill(0x1C, 0x1C, 0x22);
const QColor trackStroke(0x2C, 0x2C, 0x35);
const QColor inactiveText(0xB4, 0xB4, 0xBF);
const QColor recordDot(0xFF, 0x5A, 0x5F);
// The gap between the two segments, then the gap between a title and its icon, then the inset at
// both ends of a segment.
constexpr double spacing = 2;
constexpr double labelSpacing = 7;
constexpr double segmentPadding = 16;

QFont titleFont()
{
    return Theme::font(13, QFont::DemiBold);
}

QString titleOf(ModeSwitch::Segment segment)
{
    return segment == ModeSwitch::Segment::record ? QStringLiteral("Record") : QStringLiteral("Produce");
}

// These must match what paintEvent() draws: a dot of radius 4 is 8 wide, and the film symbol is
// drawn at size 12.
double iconWidth(ModeSwitch::Segment segment)
{
    return segment == ModeSwitch::Segment::record ? 8 : 12;
}

} // namespace

ModeSwitch::ModeSwitch(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    // One Tab stop, landing on the active segment.
    , m_keys(this,
          { [] { return 2; }, [this](int i) { return segmentRect(i == 0 ? Segment::record : Segment::produce); },
              [this](int i) { activate(i == 0 ? Segment::record : Segment::produce); },
              [this] { return isActive(Segment::produce) ? 1 : 0; }, FocusRing::capsule })
{
    ShellNav::setNoteTarget(this, QStringLiteral("topbar.mode"));
    // Pane, document and library are what isActive() and isEnabled() read, so these three signals
    // cover each change of look.
    for (auto signal : { &AppState::paneChanged, &AppState::documentChanged, &AppState::libraryChanged })
        connect(&app, signal, this, qOverload<>(&QWidget::update));
}

bool ModeSwitch::isActive(Segment segment) const
{
    // On any other pane both segments are inactive, and the keyboard's starting index then falls
    // back to 0, Record.
    return segment == Segment::record ? m_app.pane() == MainPane::record : m_app.pane() == MainPane::editor;
}

bool ModeSwitch::isEnabled(Segment segment) const
{
    // Produce needs something to edit: an open document or at least one library entry.
    return segment == Segment::record || m_app.document() || !m_app.library().isEmpty();
}

double ModeSwitch::opacity(Segment segment) const
{
    return isEnabled(segment) ? 1.0 : disabledOpacity;
}

// The title width is rounded up, as in paintEvent(), so the layout and the drawing agree. A Record
// title 44 wide gives 16 + 44 + 7 + 8 + 16 = 91.
double ModeSwitch::segmentWidth(Segment segment) const
{
    const double title = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(titleOf(segment)));
    return segmentPadding + title + labelSpacing + iconWidth(segment) + segmentPadding;
}

QRectF ModeSwitch::segmentRect(Segment segment) const
{
    const double recordWidth = segmentWidth(Segment::record);
    if (segment == Segment::record)
        return QRectF(padding, padding, recordWidth, segmentHeight);
    // With a Record width of 91, Produce starts 93 to the right of where Record starts.
    return QRectF(padding + recordWidth + spacing, padding, segmentWidth(Segment::produce), segmentHeight);
}

QSize ModeSwitch::sizeHint() const
{
    // QRectF::right() is the true edge, without the one-off of QRect, so adding the padding gives
    // the full width.
    return QSize(int(std::ceil(segmentRect(Segment::produce).right() + padding)), int(segmentHeight + 2 * padding));
}

TipText ModeSwitch::boardTip(Segment segment) const
{
    if (segment == Segment::record)
        return { QStringLiteral("Record"),
                 KeyNames::caps(QStringLiteral("⌃⌥⌘R")),
                 QStringLiteral("Start a new recording") };
    return { QStringLiteral("Produce"), KeyNames::caps(QStringLiteral("⌘E")), QStringLiteral("Edit the open project") };
}

void ModeSwitch::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_keys.focusIn();
}

void ModeSwitch::keyPressEvent(QKeyEvent *event)
{
    // Keys the helper doesn't handle go to the base class, which leaves them for the parent
    // widget.
    if (!m_keys.keyPress(event))
        QWidget::keyPressEvent(event);
}

void ModeSwitch::activate(Segment segment)
{
    // The mouse and keyboard paths call this without checking, so this is what keeps a disabled
    // segment from acting.
    if (!isEnabled(segment))
        return;
    if (segment == Segment::record) {
        m_app.go(WorkflowStep::record);
    } else if (m_app.document()) {
        // With a document open, the pane and the step are set directly. Without one, go() is given
        // the edit step instead.
        m_app.setPane(MainPane::editor);
        m_app.setStep(WorkflowStep::edit);
    } else {
        m_app.go(WorkflowStep::edit);
    }
}

void ModeSwitch::resizeEvent(QResizeEvent *)
{
    // Qt sends a resize event before a widget is first shown, so the tips are in place by then.
    m_tips.set({ { segmentRect(Segment::record), boardTip(Segment::record) },
                 { segmentRect(Segment::produce), boardTip(Segment::produce) } });
}

int ModeSwitch::segmentAt(const QPointF &point) const
{
    for (Segment s : { Segment::record, Segment::produce }) {
        // Tests the rounded shape, not its bounding box, so the corners outside the curve miss.
        // They give -1, as do the gap and the track's edge.
        if (RoundedShape::path(segmentRect(s), segmentHeight / 2).contains(point))
            return int(s);
    }
    return -1;
}

void ModeSwitch::mousePressEvent(QMouseEvent *event)
{
    // A press with another button stores -1, which also cancels a left press still held.
    m_pressed = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
}

void ModeSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    // Press and release must hit the same segment, so sliding from Record to Produce before
    // letting go does nothing.
    if (pressed >= 0 && segmentAt(event->position()) == pressed)
        activate(Segment(pressed));
}

void ModeSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0, 0, 0, 0);
    const QRectF capsule(0, 0, sizeHint().width(), segmentHeight + 2 * padding);
    // Centres the capsule in a larger widget: 10 extra units of width move it right by 5. The
    // translation below lets the segment rects be drawn with their own coordinates.
    const QRectF shape = capsule.translated((track.width() - capsule.width()) / 2, (track.height() - capsule.height()) / 2);
    painter.translate(shape.topLeft());
    RoundedShape::fill(painter, capsule, capsule.height() / 2, trackFill);
    RoundedShape::border(painter, capsule, capsule.height() / 2, trackStroke);

    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    for (Segment s : { Segment::record, Segment::produce }) {
        const QRectF r = segmentRect(s);
        const bool active = isActive(s);
        // Set anew for each segment, so a dimmed Produce doesn't affect Record. It covers the
        // fill, title and icon together.
        painter.setOpacity(opacity(s));
        if (active)
            RoundedShape::fill(painter, r, r.height() / 2, Theme::accent());
        const QColor fg = active ? Theme::text() : inactiveText;
        const double title = std::ceil(metrics.horizontalAdvance(titleOf(s)));
        const double x = r.left() + segmentPadding;
        painter.setFont(font);
        painter.setPen(fg);
        // drawText() clips to its rectangle, so one extra unit of width protects the last glyph.
        painter.drawText(QRectF(x, r.top(), title + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, titleOf(s));
        // Half the icon width past the label gap: for a 44-wide Record title the centre is x + 44
        // + 7 + 4 = x + 55.
        const QPointF iconCentre(x + title + labelSpacing + iconWidth(s) / 2, r.center().y());
        if (s == Segment::record) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(active ? recordDot : Theme::text());
            painter.drawEllipse(iconCentre, 4, 4);
        } else {
            ShellNav::paintSymbol(painter, QStringLiteral("film"), iconCentre, 12, fg, devicePixelRatioF());
        }
    }
    painter.setOpacity(1);
}

} // namespace corvelle
