#include "app/ui/focus_ring.h"

#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace corvelle::FocusRing {

namespace {

const char shapeProperty[] = "corvelle.focusRing";

Shape shapeOf(const QWidget *control)
{
    const QVariant stored = control->property(shapeProperty);
    return stored.canConvert<Shape>() ? stored.value<Shape>() : Shape {};
}

// The window's ring: a child of the window over the ring's bounds only.
class Layer : public QWidget {
public:
    explicit Layer(QWidget *window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    // `ring` in the window's coordinates; `bounds` the part of the window the layer covers.
    void show(const QRectF &ring, const QRect &bounds, const Shape &shape)
    {
        m_ring = ring;
        m_shape = shape;
        if (geometry() != bounds)
            setGeometry(bounds);
        else
            update();
        QWidget *window = parentWidget();
        if (window->children().last() != this)
            raise();
        QWidget::show();
    }

    QRectF ring() const { return isVisible() ? m_ring : QRectF(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.translate(-pos());
        const double radius = m_shape.radius >= capsule ? capsule : m_shape.radius + m_shape.outset;
        paint(painter, m_ring, radius, m_shape.color, m_shape.width);
    }

private:
    QRectF m_ring;
    Shape m_shape;
};

// Follows the application's focus and places the ring.
class Watch : public QObject {
public:
    static Watch *instance()
    {
        static QPointer<Watch> watch;
        if (!watch && qApp) {
            watch = new Watch(qApp);
            qApp->installEventFilter(watch);
        }
        return watch;
    }

    bool shows(const QWidget *control) const
    {
        return control && m_control == control && m_layer && m_layer->isVisible();
    }
    QRectF outline(const QWidget *control) const { return shows(control) ? m_layer->ring() : QRectF(); }
    void refresh(const QWidget *control)
    {
        if (control && control == m_control)
            place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (!m_tabbing) {
                const int key = static_cast<QKeyEvent *>(event)->key();
                if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                    // Qt also hands a hidden widget's focus on with the Tab reason: only a focus that
                    // moves while a Tab press is delivered shows the ring. The flag drops once the
                    // event loop turns.
                    m_tabbing = true;
                    QTimer::singleShot(0, this, [this] { m_tabbing = false; });
                }
            }
            break;
        case QEvent::ShortcutOverride:
            // The control Tab reached takes the keys it works with, before any window shortcut
            // (Space would otherwise play the editor's preview instead of pressing the button).
            if (watched == m_control && m_keyboard && claims(*static_cast<QKeyEvent *>(event))) {
                event->accept();
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The mouse took over: the ring goes, the focus stays where it is.
            if (m_keyboard && m_control && watched->isWidgetType()
                && static_cast<QWidget *>(watched)->window() == m_control->window()) {
                m_keyboard = false;
                m_remembered = nullptr;
                place();
            }
            break;
        case QEvent::FocusIn:
            if (auto *widget = qobject_cast<QWidget *>(watched))
                focusIn(widget, static_cast<QFocusEvent *>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (watched == m_control)
                focusOut(static_cast<QFocusEvent *>(event)->reason());
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            // Followed only while the control wants a ring: the events of every widget pass here.
            if (m_wanted && m_control && watched->isWidgetType()) {
                auto *widget = static_cast<QWidget *>(watched);
                if (widget == m_control || widget->isAncestorOf(m_control))
                    placeSoon();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;

    bool claims(const QKeyEvent &key) const
    {
        if (key.modifiers() & ~Qt::KeypadModifier)
            return false;
        switch (key.key()) {
        case Qt::Key_Space:
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // A button needs Space only; a dropdown or a slider takes these too.
            return !qobject_cast<const QAbstractButton *>(m_control.data());
        default:
            return false;
        }
    }

    void focusIn(QWidget *widget, Qt::FocusReason reason)
    {
        const bool tab = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && m_tabbing;
        // Back in the window, or back from a popover: the control Tab reached shows its ring again.
        const bool back = (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            && widget == m_remembered;
        m_control = widget;
        m_keyboard = tab || back;
        m_remembered = m_keyboard ? widget : nullptr;
        place();
    }

    void focusOut(Qt::FocusReason reason)
    {
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_remembered = nullptr;
        m_control = nullptr;
        m_keyboard = false;
        place();
    }

    void placeSoon()
    {
        if (m_placing)
            return;
        m_placing = true;
        QTimer::singleShot(0, this, [this] {
            m_placing = false;
            place();
        });
    }

    void hideLayer()
    {
        if (m_layer)
            m_layer->hide();
    }

    void place()
    {
        QWidget *control = m_control;
        const Shape shape = control ? shapeOf(control) : Shape {};
        m_wanted = control && (m_keyboard || shape.anyFocus);
        if (!m_wanted || !control->isVisible() || !control->hasFocus()) {
            hideLayer();
            return;
        }
        QWidget *window = control->window();
        QWidget *frame = shape.frame && (shape.frame == control || shape.frame->isAncestorOf(control))
            ? shape.frame.data()
            : control;
        const auto inWindow = [window](const QWidget *w) { return QRectF(QRect(w->mapTo(window, QPoint(0, 0)), w->size())); };
        const double out = shape.outset;
        const QRectF part = shape.rect ? shape.rect().translated(frame->mapTo(window, QPoint(0, 0))) : inWindow(frame);
        const QRectF ring = part.adjusted(-out, -out, out, out);
        // The scrolling views around the control clip it, and so its ring (an outer ring may reach its
        // own width past their edge).
        QRectF clip = QRectF(window->rect());
        for (QWidget *w = control->parentWidget(); w && w != window; w = w->parentWidget()) {
            const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
            if (area && area->viewport() == w)
                clip &= inWindow(w).adjusted(-out, -out, out, out);
        }
        const QRect bounds = (ring.adjusted(-1, -1, 1, 1) & clip).toAlignedRect();
        if (bounds.isEmpty()) {
            hideLayer();
            return;
        }
        // Layer has no meta-object of its own: find it by name, then check its class.
        auto *layer = dynamic_cast<Layer *>(
            window->findChild<QWidget *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly));
        if (!layer)
            layer = new Layer(window);
        if (m_layer && m_layer != layer)
            m_layer->hide();
        m_layer = layer;
        layer->show(ring, bounds, shape);
    }

    QPointer<QWidget> m_control;
    QPointer<QWidget> m_remembered;
    QPointer<Layer> m_layer;
    bool m_keyboard = false;
    // Whether the control shows a ring when it can (after Tab, or its own focus look).
    bool m_wanted = false;
    bool m_tabbing = false;
    bool m_placing = false;
};

} // namespace

void paint(QPainter &painter, const QRectF &outline, double radius, const QColor &color, double width)
{
    RoundedShape::border(painter, outline, radius, color.isValid() ? color : Theme::accent(), width);
}

void install()
{
    Watch::instance();
}

void setShape(QWidget *control, const Shape &shape)
{
    install();
    control->setProperty(shapeProperty, QVariant::fromValue(shape));
    if (Watch *watch = Watch::instance())
        watch->refresh(control);
}

void setRadius(QWidget *control, double radius)
{
    Shape shape;
    shape.radius = radius;
    setShape(control, shape);
}

void refresh(const QWidget *control)
{
    if (Watch *watch = Watch::instance())
        watch->refresh(control);
}

bool shows(const QWidget *control)
{
    const Watch *watch = Watch::instance();
    return watch && watch->shows(control);
}

QRectF outline(const QWidget *control)
{
    const Watch *watch = Watch::instance();
    return watch ? watch->outline(control) : QRectF();
}

} // namespace corvelle::FocusRing
