#pragma once

// Pixel probes of painted widgets for the application's style tests (header only: the test programs
// that include it link the widgets library through CorvelleApp).
#include "support/wait_until.h"

#include <QApplication>
#include <QColor>
#include <QEnterEvent>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QTest>
#include <QWidget>

namespace corvelle::test {

// The widget drawn alone (no window background) onto a transparent image of its size, straight alpha.
inline QImage renderWidget(QWidget &widget)
{
    widget.ensurePolished();
    if (widget.size().isEmpty() || widget.size() == QSize(640, 480))
        widget.resize(widget.sizeHint());
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A point of a button's fill left of its label, clear of the border and the corners.
inline QColor fillAt(QWidget &button)
{
    const QImage image = renderWidget(button);
    return image.pixelColor(5, image.height() / 2);
}

// The pointer entering or leaving the widget.
inline void hover(QWidget &widget, bool inside)
{
    if (inside) {
        const QPointF centre = QRectF(widget.rect()).center();
        QEnterEvent event(centre, widget.mapTo(widget.window(), centre), widget.mapToGlobal(centre));
        QApplication::sendEvent(&widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&widget, &event);
    }
}

// A left-button mouse event at `pos` (widget coordinates) sent straight to the widget.
inline void mouse(QWidget &widget, QEvent::Type type, QPoint pos)
{
    const QPointF local(pos);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

inline void click(QWidget &widget, QPoint pos)
{
    mouse(widget, QEvent::MouseButtonPress, pos);
    mouse(widget, QEvent::MouseButtonRelease, pos);
}

// Whether two straight colours agree within `tolerance` per channel, alpha included.
inline bool sameColor(const QColor &actual, const QColor &expected, int tolerance = 2)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance
        && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

// The regions a widget is asked to repaint, in its own coordinates.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintRecorder() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    QRegion painted;

    // Waits (at most 50 spells) for a spell of `ms` with no repaint, so what follows counts only its
    // own: a first exposure may still be painting on a busy machine. Starts counting afresh.
    bool waitForQuiet(int ms)
    {
        for (int spell = 0; spell < 50; ++spell) {
            painted = QRegion();
            QTest::qWait(ms);
            if (painted.isEmpty())
                return true;
        }
        return false;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

inline QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace corvelle::test
