/*
 * Keeps a checkable button's value apart from the knob position it draws. A click starts the slide
 * and then flips the value; the animation feeds m_position and repaints at each step. When the
 * value changes with no slide running, settle() puts the knob at its end position directly. Both
 * ways pass through the toggled signal, whose handler also reports the new value to assistive
 * technology.
 */
#include "app/ui/accent_switch.h"

#include "app/ui/focus_ring.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <mutex>

namespace corvelle {

namespace {

constexpr int slideMs = 150;

class AccessibleSwitch : public QAccessibleWidget {
public:
    explicit AccessibleSwitch(AccentSwitch *widget)
        : QAccessibleWidget(widget, QAccessible::CheckBox)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        auto *button = static_cast<AccentSwitch *>(widget());
        if (kind == QAccessible::Value)
            return button->accessibleValue();
        // A switch without an accessible name of its own is announced by its button text.
        if (kind == QAccessible::Name) {
            const QString name = button->accessibleName();
            return name.isEmpty() ? button->text() : name;
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State result = QAccessibleWidget::state();
        result.checkable = true;
        result.checked = static_cast<AccentSwitch *>(widget())->isChecked();
        return result;
    }
};

// Qt offers this factory other objects too; null for anything but an AccentSwitch lets it go on to
// the other factories.
QAccessibleInterface *switchAccessible(const QString &, QObject *object)
{
    if (auto *button = qobject_cast<AccentSwitch *>(object))
        return new AccessibleSwitch(button);
    return nullptr;
}

} // namespace

SwitchLook AccentSwitch::accentLook()
{
    return { QSizeF(30, 18), 14, Theme::accent(), Theme::faint() };
}

AccentSwitch::AccentSwitch(QWidget *parent)
    : AccentSwitch(accentLook(), parent)
{
}

AccentSwitch::AccentSwitch(const SwitchLook &look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    // The factory is global to the process while this constructor runs for each switch, so it is
    // installed only once.
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(switchAccessible); });
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    FocusRing::setRadius(this, FocusRing::capsule);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(slideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toDouble();
        update();
    });
    // A value set from outside (a binding's owner) jumps; only a click animates.
    connect(this, &QAbstractButton::toggled, this, [this] {
        // nextCheckState() starts the slide before it flips the value, so a click arrives here
        // with the animation running and the knob is left to it.
        if (m_slide->state() != QAbstractAnimation::Running)
            settle();
        QAccessibleValueChangeEvent event(this, accessibleValue());
        QAccessible::updateAccessibility(&event);
    });
    settle();
}

QString AccentSwitch::accessibleValue() const
{
    return isChecked() ? QStringLiteral("On") : QStringLiteral("Off");
}

QSize AccentSwitch::sizeHint() const
{
    return { int(std::ceil(m_look.track.width())), int(std::ceil(m_look.track.height())) };
}

// The slide starts from the drawn position, so a click in mid-travel turns the knob round without
// a jump: clicked at 0.6 on its way to on, it runs from 0.6 back to 0. The end value is read
// before the flip, hence the inverted test.
void AccentSwitch::nextCheckState()
{
    const double from = m_position;
    m_slide->stop();
    m_slide->setStartValue(from);
    m_slide->setEndValue(isChecked() ? 0.0 : 1.0);
    m_slide->start();
    setChecked(!isChecked());
}

bool AccentSwitch::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void AccentSwitch::settle()
{
    // Stopped first, so that no later animation step overwrites the position set here.
    m_slide->stop();
    m_position = isChecked() ? 1 : 0;
    update();
}

void AccentSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF track(QPointF(0, 0), m_look.track);
    const double radius = RoundedShape::capsuleRadius(track);
    // The fill cross-fades with the knob's travel.
    RoundedShape::fill(painter, track, radius, m_look.offFill);
    if (m_position > 0)
        RoundedShape::fill(painter, track, radius, Theme::withOpacity(m_look.onFill, m_position));
    // With a 30 by 18 track and a 14-px knob the inset is 2 and the travel 30 - 14 - 4 = 12, so
    // the knob's left edge runs from 2 to 14.
    const double inset = (track.height() - m_look.knob) / 2;
    const double travel = track.width() - m_look.knob - 2 * inset;
    const QRectF knob(inset + travel * m_position, inset, m_look.knob, m_look.knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

} // namespace corvelle
