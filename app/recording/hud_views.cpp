/*
 * Paints the small windows of a recording: control bar, countdown, target outline, speaker notes
 * and camera bubble. Each view draws its own card and reports the same shape through cardRegion(),
 * so the two must change together. The control bar follows the controller's signals and sends
 * clicks back to it; the notes read their text, size and current line from QSettings; the bubble
 * scales camera frames as they arrive. The dot and the spinner animate only while visible and
 * while motion is not reduced. Free functions hold the arithmetic for times, note lines and the
 * tray picture.
 */
#include "app/recording/hud_views.h"

#include "app/platform/reduce_motion.h"
#include "app/recording/camera_manager.h"
#include "app/recording/recording_controller.h"
#include "app/ui/key_names.h"
#include "app/ui/rec_controls.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "core/automation/speaker_notes.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvelle::Hud {

namespace {

const QColor recordingRed(0xFF, 0x4D, 0x4F);
const QColor pausedAmber(0xF5, 0xB8, 0x3D);
const QColor hairline(0x34, 0x34, 0x3E);
const QColor controlFill(0x26, 0x26, 0x2E);
// Text and fill of a highlighted icon button; the outline's label uses the text colour as well.
const QColor highlightText(0xA8, 0x95, 0xFF);
const QColor highlightFill(0x2A, 0x24, 0x40);
const QColor buttonText(0xE6, 0xE6, 0xEA);
const QColor brightText(0xF4, 0xF4, 0xF6);
const QColor midText(0xA0, 0xA0, 0xAD);
const QColor dimText(0x6A, 0x6A, 0x76);
const QColor mutedText(0x8A, 0x8A, 0x96);

QColor cardColor() { return QColor(0x18, 0x18, 0x1D, int(std::lround(0.96 * 255))); }

// "Semibold monospaced": DejaVu Sans Mono has no semibold face, its bold stands in.
QFont monoSemibold(double size) { return Theme::font(size, QFont::Bold, true); }
QFont semibold(double size) { return Theme::font(size, QFont::DemiBold); }

// The outline is flattened to a polygon with whole-number corners, so the region follows the curve
// in full pixel steps, without the smooth edge that the painted card has.
QRegion roundedRegion(const QRectF &rect, double radius)
{
    return QRegion(RoundedShape::path(rect, radius).toFillPolygon().toPolygon());
}

// A card's drop shadow, black at 55 %, radius 14, 8 px down: a few widening translucent layers.
void paintCardShadow(QPainter &p, const QRectF &card, double radius)
{
    // Seven layers, i = 14, 12 … 2, each with alpha int(0.55 × 255 / 7) = 20. The widest reaches 7
    // px past the card on each side and the narrowest 1 px, so the overlap is darkest near the
    // card. The corner radius grows by the same i / 2, which keeps the curves parallel.
    for (int i = 14; i > 0; i -= 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(0.55 * 255 / 7.0)));
        p.drawPath(RoundedShape::path(card.translated(0, 8).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), radius + i / 2.0));
    }
}

// The card: its drop shadow, the fill and a 1 px hairline inside the edge. Without a compositor the
// panel's mask keeps the shadow off the screen.
void paintCard(QPainter &p, const QRectF &card, double radius, const QColor &fill)
{
    p.setRenderHint(QPainter::Antialiasing);
    paintCardShadow(p, card, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(RoundedShape::path(card, radius));
    p.setPen(QPen(hairline, 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by half a pixel so that the 1 px pen covers exactly the outermost pixel row inside
    // the card instead of straddling its edge.
    p.drawPath(RoundedShape::path(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
}

// The parent owns the label. Mouse events pass through it to the widget beneath, so text does not
// block a press meant for the card.
QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The 32 × 32 icon button of the bar.
class IconButton : public QAbstractButton {
public:
    IconButton(const QString &help, QWidget *parent)
        : QAbstractButton(parent)
    {
        setToolTip(help);
        setFixedSize(32, 32);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setLook(const QString &symbol, bool highlighted, const QString &accessibleName)
    {
        // Callers may set the look on every state change; an unchanged one costs no repaint.
        if (symbol == m_symbol && highlighted == m_highlighted && accessibleName == this->accessibleName())
            return;
        m_symbol = symbol;
        m_highlighted = highlighted;
        setAccessibleName(accessibleName);
        update();
    }
    const QString &symbol() const { return m_symbol; }
    bool highlighted() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_highlighted ? highlightFill : controlFill);
        p.drawPath(RoundedShape::path(QRectF(rect()), 8));
        // The icon is requested at the screen's pixel ratio and drawn into a 13 px square, so it
        // stays sharp on dense screens. The offset 9.5 is (32 − 13) / 2, which centres it.
        const QImage icon = Symbols::image(m_symbol, 13, m_highlighted ? highlightText : buttonText, devicePixelRatioF());
        if (!icon.isNull())
            p.drawImage(QRectF(9.5, 9.5, 13, 13), icon);
    }

private:
    QString m_symbol;
    bool m_highlighted = false;
};

class StopButton : public QAbstractButton {
public:
    explicit StopButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setToolTip(KeyNames::inText(QStringLiteral("Stop (⌃⌥⌘R)")));
        setAccessibleName(QStringLiteral("Stop recording"));
        setFocusPolicy(Qt::NoFocus);
        const double text = std::ceil(QFontMetricsF(semibold(12)).horizontalAdvance(QStringLiteral("Stop")));
        // Left padding 12, square 9, gap 7, the measured text, right padding 12. paintEvent()
        // relies on the same sums: the text starts at 12 + 9 + 7 = 28, so a change here must be
        // repeated there.
        setFixedSize(int(12 + 9 + 7 + text + 12), 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(recordingRed);
        p.drawPath(RoundedShape::path(QRectF(rect()), 8));
        p.setBrush(Qt::white);
        // The 9 px stop square is centred vertically: (32 − 9) / 2 = 11.5.
        p.drawPath(RoundedShape::path(QRectF(12, 11.5, 9, 9), 2));
        p.setPen(Qt::white);
        p.setFont(semibold(12));
        p.drawText(QRectF(28, 0, width() - 28, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Stop"));
    }
};

// A card with its painted background, holding a row.
class Card : public QWidget {
public:
    Card(double radius, QWidget *parent)
        : QWidget(parent)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(cardColor());
        p.drawPath(RoundedShape::path(QRectF(rect()), m_radius));
        p.setPen(QPen(hairline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(RoundedShape::path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5));
    }

private:
    double m_radius;
};

// Keeps a widget centred on another one as the layout moves it.
class SlotFollower : public QObject {
public:
    // Owned by the slot, so the filter goes away with it. The follower must have the same parent
    // as the slot, because the slot's geometry is used directly as the follower's position.
    SlotFollower(QWidget *slot, QWidget *follower)
        : QObject(slot)
        , m_follower(follower)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            // Centred as a wider child in a narrower frame is: (18 − 10) / 2 = 4 px out on each side.
            const QRect slot = static_cast<QWidget *>(watched)->geometry();
            m_follower->move(slot.x() + (slot.width() - m_follower->width()) / 2, slot.y() + (slot.height() - m_follower->height()) / 2);
            // Siblings created after the follower would otherwise be stacked above the part that
            // overhangs the slot.
            m_follower->raise();
        }
        // The event is only observed; returning true would keep it from the slot itself.
        return false;
    }

private:
    QWidget *m_follower;
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(1, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), hairline); }
};

} // namespace

QString timeText(double seconds)
{
    // Fractions are cut off, and negative, infinite or NaN input counts as 0, which also keeps the
    // cast within defined behaviour for those values. Minutes do not roll over into hours: 3725 s
    // gives "62:05".
    const long long s = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// An index other than 0 or 2 gets the middle size, so a stray stored value still yields readable
// text.
int notesTextSize(int sizeIndex)
{
    switch (sizeIndex) {
    case 0: return 15;
    case 2: return 22;
    default: return 18;
    }
}

int notesLineAfterKey(int current, int count, bool down)
{
    // The result may equal count, one past the last line, which means that every line has been
    // read. With 3 lines, Down goes from 2 to 3 and stays there; Up from 0 stays at 0.
    return std::min(count, std::max(0, current + (down ? 1 : -1)));
}

int notesLineAfterTap(int current, int count, int index)
{
    return std::clamp(index == current ? index + 1 : index, 0, std::max(count, 0));
}

double menuBarPulse(double seconds)
{
    // A raised cosine with a period of 3.2 s: 0 at the start, 0.5 at 0.8 s, 1 at 1.6 s and back to
    // 0 at 3.2 s, so the loop has no jump. Negative times count as 0.
    const double t = std::fmod(std::max(seconds, 0.0), 3.2);
    return (1 - std::cos(2 * std::numbers::pi * t / 3.2)) * 0.5;
}

// Draws one frame of the tray timer; p is the pulse position from 0 to 1, as menuBarPulse()
// returns it. The width depends on the text, so a longer time makes a wider picture.
QImage menuBarImage(const QString &text, double p)
{
    const QFont font = monoSemibold(11);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(text);
    const double H = 18;
    // 20 px before the text hold the dot, then come the text, a 6 px gap, the 7 px square and 7 px
    // of right padding. That is why the square below starts at W − 14.
    const double W = std::ceil(textWidth) + 20 + 6 + 7 + 7;
    QImage image(int(W), int(H), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1B, 0x15, 0x30));
    painter.drawRoundedRect(QRectF(0, 0, W, H), 5, 5);
    // The picture is symmetric about H / 2, so the bottom-left drawing needs no flip for the circles.
    const double halo = (1.3 - 0.4 * p) * 5;
    QColor haloColor;
    haloColor.setRgbF(1, float((26 + 51 * p) / 255), float((26 + 51 * p) / 255), float(0.55 - 0.52 * p));
    painter.setBrush(haloColor);
    painter.drawEllipse(QPointF(11, H / 2), halo, halo);
    QColor dot;
    dot.setRgbF(float(1 - 0.12157 * p), float(0.06275 + 0.21569 * p), float(0.06275 + 0.17255 * p), float(1 - 0.6 * p));
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(7, H / 2 - 4, 8, 8));
    painter.setPen(Qt::white);
    painter.setFont(font);
    const double textHeight = metrics.height();
    // drawText() takes the baseline, so the ascent is added to the top of the vertically centred
    // line.
    painter.drawText(QPointF(20, (H - textHeight) * 0.5 + metrics.ascent()), text);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(W - 14, (H - 7) * 0.5, 7, 7), 2, 2);
    return image;
}

QSize outlineViewSize(const QSizeF &size)
{
    // 36 px on each side of the target, the same surround that FloatingGeometry::outline()
    // promises for the panel. A 100 × 50 target gives 172 × 122.
    return { int(std::lround(size.width() + 72)), int(std::lround(size.height() + 72)) };
}

// The default for a view that fills its whole rectangle; views with a shadow or a see-through
// middle override it.
QRegion HudView::cardRegion() const { return QRegion(rect()); }

// Recording dot ----------------------------------------------------------------------------------

RecDot::RecDot(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1600);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setLoopCount(-1);
    // Only the dot's own rectangle repaints.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The setting can change while the dot is on screen. The repaint is needed besides the
    // animation switch, because the still look is drawn differently from the pulsing one.
    connect(&ReduceMotion::shared(), &ReduceMotion::reduceMotionChanged, this, [this] {
        updateAnimation();
        update();
    });
}

void RecDot::setLook(const QColor &color, bool pulsing)
{
    if (color == m_color && pulsing == m_pulsing)
        return;
    const bool started = pulsing && !m_pulsing;
    m_color = color;
    m_pulsing = pulsing;
    if (started)
        m_animation->stop(); // each start begins again from the dot
    updateAnimation();
    update();
}

bool RecDot::animating() const { return m_animation->state() == QAbstractAnimation::Running; }

void RecDot::updateAnimation()
{
    // The single place that decides whether the loop runs, called after a change of look, of
    // visibility or of the motion setting. A hidden dot therefore runs no animation.
    const bool run = m_pulsing && !ReduceMotion::shared().reduceMotion() && isVisible();
    if (run && !animating())
        m_animation->start();
    else if (!run)
        m_animation->stop();
}

// Hiding the recording card hides the dot with it, so these events stop the loop when the bar
// changes to its saving layout.
void RecDot::showEvent(QShowEvent *) { updateAnimation(); }
void RecDot::hideEvent(QHideEvent *) { updateAnimation(); }

void RecDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre(9, 9);
    const bool pulse = m_pulsing && !ReduceMotion::shared().reduceMotion();
    double dotOpacity = 1;
    // The still look, for a paused dot or reduced motion: a steady halo filling the 18 px widget
    // at 20 % opacity around an opaque dot.
    if (!pulse) {
        p.setBrush(Theme::withOpacity(m_color, 0.2));
        p.drawEllipse(centre, 9, 9);
    } else {
        // phase false → true: the halo grows from 10 to 24 px while fading out, the dot dims to 60 %.
        const double t = animating() ? m_animation->currentValue().toDouble() : 0;
        // Halfway through the eased run, t = 0.5, the halo radius is 8.5, its opacity 0.275 and
        // the dot's opacity 0.8.
        const double radius = 5 * (1 + 1.4 * t);
        p.setBrush(Theme::withOpacity(m_color, 0.55 * (1 - t)));
        p.drawEllipse(centre, radius, radius);
        dotOpacity = 1 - 0.4 * t;
    }
    p.setBrush(Theme::withOpacity(m_color, dotOpacity));
    p.drawEllipse(centre, 5, 5);
}

// Progress ring ----------------------------------------------------------------------------------

SpinnerRing::SpinnerRing(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(16, 16);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(900);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&ReduceMotion::shared(), &ReduceMotion::reduceMotionChanged, this, [this] {
        updateAnimation();
        update();
    });
}

bool SpinnerRing::animating() const { return m_animation->state() == QAbstractAnimation::Running; }

void SpinnerRing::updateAnimation()
{
    // The same rule as the recording dot without a pulse flag: a visible spinner turns unless
    // motion is reduced, and then shows its arc at rest.
    const bool run = !ReduceMotion::shared().reduceMotion() && isVisible();
    if (run && !animating())
        m_animation->start();
    else if (!run)
        m_animation->stop();
}

void SpinnerRing::showEvent(QShowEvent *) { updateAnimation(); }
void SpinnerRing::hideEvent(QHideEvent *) { updateAnimation(); }

void SpinnerRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(hairline, 2));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    const double angle = animating() ? m_animation->currentValue().toDouble() : 0;
    // The origin moves to the centre before the rotation; in the other order the arc would swing
    // around the widget's corner.
    p.translate(8, 8);
    p.rotate(angle);
    // QPainter counts arc angles in sixteenths of a degree, with 0 at three o'clock and positive
    // values running counter-clockwise, hence the factors of 16 and the negative span below.
    p.setPen(QPen(Theme::accent(), 2, Qt::SolidLine, Qt::RoundCap));
    // A quarter from the top, clockwise; inset 1 px.
    p.drawArc(QRectF(-7, -7, 14, 14), 90 * 16, -90 * 16);
}

// Control bar ------------------------------------------------------------------------------------

ControlBarView::ControlBarView(RecordingController &controller, QWidget *parent)
    : HudView(parent)
    , m_controller(controller)
{
    // Builds both layouts once, the recording row and the saving notice, and lets refresh() choose
    // which one shows. Buttons call the controller directly; the view itself changes only when the
    // controller's signals come back.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin, margin, margin, margin);
    // Ties the view's size to the layout's size hint, so it grows or shrinks by itself when a card
    // or the "Paused" label appears or disappears.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    m_recording = new Card(14, this);
    m_recording->setObjectName(QStringLiteral("recordingLayout"));
    m_recording->setFixedHeight(48);
    auto *row = new QHBoxLayout(m_recording);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(10);
    auto *grip = new GripDots(m_recording);
    // A press on the grip reaches the card below. The card does not handle it, so it travels on to
    // the parent widgets.
    grip->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(grip);
    // The dot's slot is 10 px wide; the 18 px dot overhangs it.
    auto *slot = new QWidget(m_recording);
    slot->setFixedSize(10, 18);
    slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(slot);
    // The 18 px dot overhangs its 10 px slot: a child of the card, kept centred on the slot.
    m_dot = new RecDot(m_recording);
    slot->installEventFilter(new SlotFollower(slot, m_dot));
    m_time = makeLabel({}, monoSemibold(14), Qt::white, m_recording);
    // Times narrower than 48 px leave the row's width unchanged as their digits change.
    m_time->setMinimumWidth(48);
    row->addWidget(m_time);
    m_paused = makeLabel(QStringLiteral("Paused"), semibold(11), pausedAmber, m_recording);
    row->addWidget(m_paused);
    row->addWidget(new Divider(m_recording));
    auto *restart = new IconButton(KeyNames::inText(QStringLiteral("Restart (⌃⌥⌘⌫)")), m_recording);
    restart->setLook(QStringLiteral("arrow.counterclockwise"), false, QStringLiteral("Restart"));
    restart->setObjectName(QStringLiteral("restartButton"));
    // The lambda captures this view, but the connection ends with the button, which the view owns
    // through its card.
    connect(restart, &QAbstractButton::clicked, &m_controller, [this] { m_controller.restart(); });
    row->addWidget(restart);
    auto *pause = new IconButton(KeyNames::inText(QStringLiteral("Pause / resume (⌃⌥⌘P)")), m_recording);
    pause->setObjectName(QStringLiteral("pauseButton"));
    connect(pause, &QAbstractButton::clicked, &m_controller, [this] { m_controller.togglePause(); });
    // refresh() casts this pointer back to IconButton without a check, so it must keep pointing to
    // one.
    m_pauseButton = pause;
    row->addWidget(pause);
    auto *stop = new StopButton(m_recording);
    stop->setObjectName(QStringLiteral("stopButton"));
    connect(stop, &QAbstractButton::clicked, &m_controller, [this] { m_controller.stop(); });
    row->addWidget(stop);
    outer->addWidget(m_recording);

    m_finishing = new Card(14, this);
    m_finishing->setObjectName(QStringLiteral("finishingLayout"));
    m_finishing->setFixedHeight(48);
    auto *saving = new QHBoxLayout(m_finishing);
    saving->setContentsMargins(16, 0, 16, 0);
    saving->setSpacing(10);
    saving->addWidget(makeLabel(QStringLiteral("Saving recording…"), semibold(12.5), brightText, m_finishing));
    saving->addWidget(new SpinnerRing(m_finishing));
    outer->addWidget(m_finishing);

    connect(&m_controller, &RecordingController::stateChanged, this, &ControlBarView::refresh);
    connect(&m_controller, &RecordingController::elapsedChanged, this, &ControlBarView::refreshTime);
    // Must come last: it touches both cards, the dot, the labels and the pause button, and gives
    // the view its first consistent state.
    refresh();
}

// Asks isHidden() rather than isVisible(), because a child of a window not yet shown is never
// visible. This way the answer is right even before the panel appears.
bool ControlBarView::finishingLayout() const { return !m_finishing->isHidden(); }

void ControlBarView::refreshTime()
{
    const QString text = timeText(m_controller.elapsed());
    // Elapsed updates within the same second produce the same text, which is skipped so that the
    // label and its layout are left alone.
    if (m_time->text() != text) {
        m_time->setText(text);
        m_time->setAccessibleName(QStringLiteral("Recording time ") + text);
    }
}

void ControlBarView::refresh()
{
    using State = RecordingController::State;
    const State state = m_controller.state();
    const bool finishing = state == State::finishing;
    // Exactly one of the two cards is shown at a time; finishingLayout(), cardRegion() and
    // paintEvent() depend on it.
    m_recording->setVisible(!finishing);
    m_finishing->setVisible(finishing);
    const bool paused = state == State::paused;
    // The dot pulses in the recording state alone. Paused makes it amber and still; any other
    // state leaves it red and still.
    m_dot->setLook(paused ? pausedAmber : recordingRed, state == State::recording);
    m_paused->setVisible(paused);
    // The button shows what a click will do, not the current state: while paused it carries the
    // play symbol, the name "Resume" and the highlight.
    static_cast<IconButton *>(m_pauseButton)
        ->setLook(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), paused,
            paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    refreshTime();
}

QRegion ControlBarView::cardRegion() const
{
    // Taken from the card's live geometry, so the region is only right once the layout has placed
    // the card that is now showing. The radius 14 matches the one given to both cards.
    const QWidget *card = finishingLayout() ? m_finishing : m_recording;
    return roundedRegion(QRectF(card->geometry()), 14);
}

void ControlBarView::paintEvent(QPaintEvent *)
{
    // The shadow under whichever card shows; the cards paint themselves.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCardShadow(p, QRectF((finishingLayout() ? m_finishing : m_recording)->geometry()), 14);
}

// Countdown --------------------------------------------------------------------------------------

CountdownView::CountdownView(int n, QWidget *parent)
    : HudView(parent)
    , m_n(n)
{
    // The 96 px card leaves 44 px in each direction for the margins that hold its shadow.
    setFixedSize(140, 140);
    setAccessibleName(QStringLiteral("Recording starts in %1").arg(n));
}

void CountdownView::setNumber(int n)
{
    // Only the digit changes, not the size, so the view can stay in place and be updated for each
    // second.
    m_n = n;
    setAccessibleName(QStringLiteral("Recording starts in %1").arg(n));
    update();
}

QRegion CountdownView::cardRegion() const { return roundedRegion(QRectF(margin, margin, 96, 96), 24); }

void CountdownView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintCard(p, QRectF(margin, margin, 96, 96), 24, QColor(0x18, 0x18, 0x1D, int(std::lround(0.9 * 255))));
    p.setPen(Qt::white);
    p.setFont(semibold(56));
    p.drawText(QRectF(margin, margin, 96, 96), Qt::AlignCenter, QString::number(m_n));
}

// Outline ----------------------------------------------------------------------------------------

RecordingOutlineView::RecordingOutlineView(const QSizeF &size, const QString &label, QWidget *parent)
    : HudView(parent)
    , m_size(size)
    , m_label(label)
{
    // The outline lies around the recorded target, so clicks must go through this view to whatever
    // is beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(outlineViewSize(size));
}

void RecordingOutlineView::setTargetSize(const QSizeF &size)
{
    // The size is stored before the resize, since the ring and the label are both computed from it
    // rather than from the widget's own size.
    m_size = size;
    setFixedSize(outlineViewSize(size));
    update();
}

QRegion RecordingOutlineView::cardRegion() const
{
    // The 4 px border ring and the label: the rest lets the recorded window show through.
    const QRectF frame(32, 32, m_size.width() + 8, m_size.height() + 8);
    QRegion ring = roundedRegion(frame, 14).subtracted(roundedRegion(frame.adjusted(4, 4, -4, -4), 10));
    const QFontMetricsF metrics(semibold(11));
    // The label's top is 8 px below the target: 36 + height + 8. Sizes are rounded up with a
    // little to spare so that the mask does not cut off glyph edges.
    ring += QRect(36, int(m_size.height() + 44), int(std::ceil(metrics.horizontalAdvance(m_label))) + 2,
        int(std::ceil(metrics.height())) + 1);
    return ring;
}

void RecordingOutlineView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(32, 32, m_size.width() + 8, m_size.height() + 8);
    // The glow reaches 12 px out from the ring and stops at its inner edge: what is recorded stays clear.
    {
        // The clip is confined to the glow; restore() lifts it before the ring and the label are
        // drawn.
        p.save();
        QPainterPath outside;
        outside.addRect(rect());
        p.setClipPath(outside.subtracted(RoundedShape::path(frame.adjusted(4, 4, -4, -4), 10)));
        constexpr int layers = 6;
        for (int i = 0; i < layers; ++i) {
            // The pens are centred on the middle of the ring. The first is 28 px wide and so
            // reaches 12 px past the ring's 2 px half width; the last is 8 px wide and reaches 2
            // px. Six layers of 0.55 / 6 opacity add up towards the ring.
            p.setPen(QPen(
                Theme::withOpacity(Theme::accent(), 0.55 / layers), 4 + 2.0 * 12 * (layers - i) / layers));
            p.drawPath(RoundedShape::path(frame.adjusted(2, 2, -2, -2), 12));
        }
        p.restore();
    }
    p.setPen(QPen(Theme::accent(), 4));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen width, so that the 4 px stroke fills the space between the frame's
    // outer edge and the target's edge.
    p.drawPath(RoundedShape::path(frame.adjusted(2, 2, -2, -2), 12));
    p.setPen(highlightText);
    p.setFont(semibold(11));
    const QFontMetricsF metrics(p.font());
    p.drawText(QPointF(36, m_size.height() + 44 + metrics.ascent()), m_label);
}

// Speaker notes ----------------------------------------------------------------------------------

// The lines of the notes, painted, with the arrow keys and taps.
class SpeakerNotesView::Lines : public QWidget {
public:
    explicit Lines(QWidget *parent)
        : QWidget(parent)
    {
        // Arrow keys work only after a click has given the lines the keyboard focus.
        setFocusPolicy(Qt::ClickFocus);
    }
    void setNotes(const QStringList &lines, int current, int size)
    {
        m_lines = lines;
        m_current = current;
        m_size = size;
        relayout();
    }
    int current() const { return m_current; }
    std::function<void(int)> onCurrentChanged;
    std::function<void(int)> onScrollTo;

    // Measures each line at the present width and stacks the rows. It must run again after a
    // change of text, size, width or current line: the current line uses a heavier font and may
    // wrap differently.
    void relayout()
    {
        m_rows.clear();
        // The width can still be 0 before the first layout; 1 keeps the wrapping rectangle valid
        // until resizeEvent() measures again.
        const int w = std::max(1, width());
        double y = 0;
        for (int i = 0; i < m_lines.size(); ++i) {
            const QFontMetricsF metrics(font(i));
            // The height of 1e6 is just a limit that wrapped text will not reach, so only the
            // width constrains the result.
            const QRectF bounds = metrics.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, m_lines[i]);
            const int lineCount = std::max(1, int(std::lround(bounds.height() / metrics.lineSpacing())));
            // Each wrapped line after the first adds 3 px: a note wrapping to three lines gets 6
            // px on top of its measured height. Rows are then set 4 px apart.
            const double h = bounds.height() + 3 * (lineCount - 1);
            m_rows << QRectF(0, y, w, h);
            y += h + 4;
        }
        // Takes off the gap after the last row; without notes y − 4 is negative and becomes 0. The
        // minimum height is what gives the scroll area something to scroll.
        setMinimumHeight(int(std::ceil(std::max(0.0, y - 4))));
        update();
    }
    // An index outside the rows yields a null rectangle, which the scroll callback tests for.
    QRectF rowRect(int index) const { return index >= 0 && index < m_rows.size() ? m_rows[index] : QRectF(); }

protected:
    QFont font(int index) const { return Theme::font(m_size, index == m_current ? QFont::Medium : QFont::Normal); }
    void resizeEvent(QResizeEvent *) override { relayout(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int i = 0; i < m_rows.size(); ++i) {
            p.setFont(font(i));
            // Lines already read are dim, the current one bright and those ahead in between. When
            // the current index equals the line count, every row is dim.
            p.setPen(i < m_current ? dimText : i == m_current ? brightText : midText);
            p.drawText(m_rows[i], Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_lines[i]);
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            move(notesLineAfterKey(m_current, int(m_lines.size()), event->key() == Qt::Key_Down));
            event->accept();
            return;
        }
        // Other keys get the default handling, which passes them on to the parent.
        QWidget::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press in the gap between two rows matches none and moves nothing. The loop has to stop
        // after a hit because move() rebuilds m_rows.
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].contains(event->position())) {
                move(notesLineAfterTap(m_current, int(m_lines.size()), i));
                break;
            }
        // The default handling ignores the press, so it also reaches the parent widgets after a
        // line was chosen.
        QWidget::mousePressEvent(event);
    }

private:
    // Takes a line index, not a position, and hides QWidget::move() within this class. An
    // unchanged index triggers neither callback.
    void move(int line)
    {
        if (line == m_current)
            return;
        m_current = line;
        // Must precede onScrollTo, which asks rowRect() for the new row positions.
        relayout();
        if (onCurrentChanged)
            onCurrentChanged(line);
        // The index may be one past the end; the view then scrolls to the last real line.
        if (onScrollTo)
            onScrollTo(std::min(int(m_lines.size()) - 1, line));
    }

    QStringList m_lines;
    QList<QRectF> m_rows;
    int m_current = 0;
    int m_size = 18;
};

namespace {

class SizeButton : public QAbstractButton {
public:
    SizeButton(double textSize, const QString &name, QWidget *parent)
        : QAbstractButton(parent)
        , m_textSize(textSize)
    {
        setAccessibleName(name);
        setFixedSize(22, 22);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(controlFill);
        p.drawPath(RoundedShape::path(QRectF(rect()), 6));
        p.setPen(buttonText);
        p.setFont(semibold(m_textSize));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("A"));
    }

private:
    double m_textSize;
};

// The view reads the notes' text but does not write it; it writes only the size and the line.
const QString notesKey = QStringLiteral("speakerNotes");
const QString sizeKey = QStringLiteral("speakerNotesSizeIndex");
const QString lineKey = QStringLiteral("speakerNotesLine");

// Returns the fallback when the key is missing or its value is not a number, so that a real stored
// 0 remains distinct from "never set".
int readInt(const QSettings &settings, const QString &key, int fallback)
{
    bool ok = false;
    const QVariant value = settings.value(key);
    const int n = value.toInt(&ok);
    return value.isValid() && ok ? n : fallback;
}

// The header's rule runs across the card; the header paints it along its bottom.
class NotesHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRectF(0, height() - 1, width(), 1), hairline); }
};

} // namespace

SpeakerNotesView::SpeakerNotesView(QWidget *parent)
    : HudView(parent)
{
    // The 300 px card leaves 44 px in each direction for the margins around it.
    setFixedSize(344, 344);
    auto *card = new QVBoxLayout(this);
    // The header's rule spans the card inside its border; the rest keeps 14 px from the sides.
    card->setContentsMargins(margin + 1, margin + 12, margin + 1, margin + 12);
    card->setSpacing(8);

    auto *header = new NotesHeader(this);
    auto *headerRow = new QHBoxLayout(header);
    auto *grip = new GripDots(header);
    grip->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(grip);
    // The layout puts its own spacing between the two widgets anyway, so the spacer adds just the
    // difference to 8 px. With a spacing of 6 it would be 2. The gap of 4 between the size buttons
    // is made the same way.
    headerRow->addSpacing(8 - headerRow->spacing());
    headerRow->addWidget(makeLabel(QStringLiteral("Speaker notes"), semibold(14), brightText, header));
    headerRow->addStretch(1);
    auto *smaller = new SizeButton(10, QStringLiteral("Smaller text"), header);
    auto *larger = new SizeButton(13, QStringLiteral("Larger text"), header);
    headerRow->addWidget(smaller);
    headerRow->addSpacing(4 - headerRow->spacing());
    headerRow->addWidget(larger);
    headerRow->setContentsMargins(13, 0, 13, 9);
    card->addWidget(header);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(13, 0, 13, 0);
    body->setSpacing(8);
    card->addLayout(body, 1);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The lines widget takes the viewport's width, and its resizeEvent() then wraps the notes to
    // fit.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent"));
    m_lines = new Lines(scroll);
    m_lines->setObjectName(QStringLiteral("notesLines"));
    scroll->setWidget(m_lines);
    // Saved on every move, so a view created later, or a reload, continues at the same line.
    m_lines->onCurrentChanged = [](int line) { QSettings().setValue(lineKey, line); };
    m_lines->onScrollTo = [this, scroll](int line) {
        // Puts the middle of the row in the middle of the viewport. Near the first and last lines
        // the scroll bar limits the value to its range, so the row sits off centre there.
        const QRectF row = m_lines->rowRect(line);
        if (!row.isNull())
            scroll->verticalScrollBar()->setValue(int(row.center().y() - scroll->viewport()->height() / 2.0));
    };
    body->addWidget(scroll, 1);
    QLabel *empty = makeLabel(QStringLiteral("No notes yet. Type them in the New recording panel."), Theme::font(13), mutedText, this);
    empty->setWordWrap(true);
    empty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_empty = empty;
    body->addWidget(m_empty, 1);
    body->addWidget(makeLabel(QStringLiteral("Only you can see this"), Theme::font(10.5), dimText, this));

    // Steps the stored index within 0 to 2, so pressing "smaller" at 0 or "larger" at 2 changes
    // nothing. The value is written first because reload() reads it back from the settings.
    auto resize = [this](int delta) {
        QSettings settings;
        const int index = readInt(settings, sizeKey, 1);
        settings.setValue(sizeKey, delta < 0 ? std::max(0, index - 1) : std::min(2, index + 1));
        reload();
    };
    connect(smaller, &QAbstractButton::clicked, this, [resize] { resize(-1); });
    connect(larger, &QAbstractButton::clicked, this, [resize] { resize(1); });
    m_scroll = scroll;
    // Needs m_lines, m_scroll and m_empty to be set already.
    reload();
}

void SpeakerNotesView::reload()
{
    const QSettings settings;
    const QStringList lines = SpeakerNotes::lines(settings.value(notesKey).toString());
    // Text, line and size are read afresh each time. A stored line beyond the present count paints
    // every row as read until a key or a tap brings it back into range.
    m_lines->setNotes(lines, readInt(settings, lineKey, 0), notesTextSize(readInt(settings, sizeKey, 1)));
    // The scroll area and the placeholder share the same place in the body; one of them shows,
    // depending on whether there are notes.
    m_scroll->setVisible(!lines.isEmpty());
    m_empty->setVisible(lines.isEmpty());
}

QRegion SpeakerNotesView::cardRegion() const { return roundedRegion(QRectF(margin, margin, 300, 300), 12); }

void SpeakerNotesView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintCard(p, QRectF(margin, margin, 300, 300), 12, cardColor());
}

// Camera bubble ----------------------------------------------------------------------------------

BubbleView::BubbleView(CameraManager *manager, Rect crop, QWidget *parent)
    : HudView(parent)
    , m_crop(crop.width > 0 && crop.height > 0 ? crop : Rect { 0, 0, 1, 1 })
{
    setFixedSize(190, 190);
    // Without a manager no frames arrive, and the bubble stays a plain dark disc.
    if (manager)
        connect(manager, &CameraManager::frameReady, this, &BubbleView::setFrame);
}

// Cuts the crop, given in fractions of the picture, out of the frame and returns it as a side ×
// side image. A null frame, a side below 1 or a crop with no pixels gives a null image.
QImage BubbleView::prescale(const QImage &frame, Rect crop, int side)
{
    if (frame.isNull() || side < 1)
        return {};
    // Written as a negation so that NaN sizes also fall back to the whole picture.
    if (!(crop.width > 0 && crop.height > 0))
        crop = { 0, 0, 1, 1 };
    // The crop fills the circle (aspect fill of the whole picture scaled so the crop spans the side).
    const QRect source = QRectF(crop.x * frame.width(), crop.y * frame.height(), crop.width * frame.width(),
        crop.height * frame.height()).toRect().intersected(frame.rect());
    // Happens when the crop lies outside the picture or rounds to no pixels. The intersection
    // above also keeps the loops below from reading past a scan line.
    if (source.isEmpty())
        return {};
    // The averaging loop reads each pixel as one 32-bit word with red, green and blue in fixed
    // bytes. These three formats share that layout; others are converted first.
    const QImage rgb = frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32
            || frame.format() == QImage::Format_ARGB32_Premultiplied
        ? frame
        : frame.convertToFormat(QImage::Format_RGB32);
    // Qt's smooth downscale averages areas itself and is fast up to about four times the side; a
    // larger crop (a 4K camera) is box-averaged first.
    const int factor = std::max(1, std::min(source.width(), source.height()) / (4 * side));
    // For a side of 190 the threshold is 760 px: a crop 1080 px high gives 1080 / 760 = 1 and goes
    // straight to Qt, while 2160 px gives 2 and is halved first.
    if (factor == 1)
        return rgb.copy(source).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Box average of factor × factor blocks: one pass over the crop, no filter kernel.
    const int w = source.width() / factor;
    // The division drops up to factor − 1 pixels at the right and bottom. Neither w nor h can be
    // 0, since the choice of factor leaves at least 4 × side in both directions.
    const int h = source.height() / factor;
    QImage small(w, h, QImage::Format_RGB32);
    // Three running sums per output column, reused for each output row, so the input is read in
    // memory order, line by line.
    std::vector<std::uint32_t> sums(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < factor; ++dy) {
            // Reads through constScanLine(), which does not detach, so the frame's shared pixel
            // data is not copied.
            const auto *line = reinterpret_cast<const std::uint32_t *>(rgb.constScanLine(source.y() + y * factor + dy)) + source.x();
            for (int x = 0; x < w; ++x) {
                std::uint32_t r = 0, g = 0, b = 0;
                for (int dx = 0; dx < factor; ++dx) {
                    const std::uint32_t px = line[x * factor + dx];
                    r += (px >> 16) & 0xFF;
                    g += (px >> 8) & 0xFF;
                    b += px & 0xFF;
                }
                sums[size_t(x) * 3] += r;
                sums[size_t(x) * 3 + 1] += g;
                sums[size_t(x) * 3 + 2] += b;
            }
        }
        auto *out = reinterpret_cast<std::uint32_t *>(small.scanLine(y));
        // Each output pixel averages factor² input pixels: at factor 2, four full red values sum
        // to 1020, and 1020 / 4 = 255. The division truncates, and alpha is set to opaque.
        const std::uint32_t n = std::uint32_t(factor * factor);
        for (int x = 0; x < w; ++x)
            out[x] = 0xFF000000u | ((sums[size_t(x) * 3] / n) << 16) | ((sums[size_t(x) * 3 + 1] / n) << 8) | (sums[size_t(x) * 3 + 2] / n);
    }
    // The smaller picture, still at least four times the side, is now within the range Qt's own
    // averaging handles quickly.
    return small.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void BubbleView::setFrame(const QImage &frame)
{
    // Frames that arrive while the bubble is hidden are dropped before the scaling work.
    if (!isVisible())
        return;
    // Scaled once per frame to device pixels, 380 at a ratio of 2, so repaints only draw the
    // finished picture.
    m_picture = prescale(frame, m_crop, int(std::lround(190 * devicePixelRatioF())));
    update();
}

// Matches the circle that paintEvent() clips to, so the corners of the square widget are not part
// of the card.
QRegion BubbleView::cardRegion() const { return QRegion(rect(), QRegion::Ellipse); }

void BubbleView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 190, 190));
    p.setClipPath(circle);
    // Until the first frame has been scaled, the circle is filled with a dark colour.
    if (m_picture.isNull())
        p.fillRect(rect(), QColor(0x18, 0x18, 0x1D));
    else
        p.drawImage(QRectF(0, 0, 190, 190), m_picture);
    // The clip is lifted before the rim is drawn; the half-pixel inset alone keeps the 1 px line
    // inside the circle.
    p.setClipping(false);
    p.setPen(QPen(Theme::withOpacity(Qt::white, 0.15), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(0.5, 0.5, 189, 189));
}

} // namespace corvelle::Hud
