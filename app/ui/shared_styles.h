#pragma once

#include "app/ui/styled_button.h"

#include <QMargins>
#include <QWidget>

namespace corvelle {

// The call-to-action button: white 14-px semibold text on the accent, at least 44 high, padded 22
// (0 and as wide as offered when full width); the fill dims to 0.8 while pressed and 0.4 disabled.
class PrimaryButtonStyle : public ButtonStyle {
public:
    explicit PrimaryButtonStyle(bool fullWidth = false)
        : m_fullWidth(fullWidth)
    {
    }
    QFont font() const override;
    QColor foreground(const ButtonState &state) const override;
    QSizeF frameSize(const QSizeF &label) const override;
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;
    double ringRadius() const override { return 12; }
    bool fullWidth() const override { return m_fullWidth; }

private:
    bool m_fullWidth;
};

// The neutral button: raised fill with a hairline border, raisedHigh while pressed or hovered.
class SecondaryButtonStyle : public ButtonStyle {
public:
    explicit SecondaryButtonStyle(bool compact = false)
        : m_compact(compact)
    {
    }
    QFont font() const override;
    QColor foreground(const ButtonState &state) const override;
    QSizeF frameSize(const QSizeF &label) const override;
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;
    double ringRadius() const override { return 10; }

private:
    bool m_compact;
};

// The square glyph button, `size` px on each side; an active one keeps its accent wash when hovered.
class IconButtonStyle : public ButtonStyle {
public:
    explicit IconButtonStyle(double size, bool active = false)
        : m_size(size)
        , m_active(active)
    {
    }
    QFont font() const override;
    QColor foreground(const ButtonState &state) const override;
    QSizeF frameSize(const QSizeF &label) const override;
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;
    double ringRadius() const override { return 8; }

private:
    double m_size;
    bool m_active;
};

// A panel behind content: a rounded rect of `fill` under the content and its hairline border over it.
// Put the content into the panel's layout; the border is drawn by a child kept above all others.
class PanelBackground : public QWidget {
    Q_OBJECT

public:
    PanelBackground(double radius, const QColor &fill, QWidget *parent = nullptr);

    double radius() const { return m_radius; }
    QColor fill() const { return m_fill; }
    void setFill(const QColor &fill);

    // The fill alone, for views that paint their own panel.
    static void paintFill(QPainter &painter, const QRectF &rect, double radius, const QColor &fill);
    static void paintBorder(QPainter &painter, const QRectF &rect, double radius);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    double m_radius;
    QColor m_fill;
    QWidget *m_border = nullptr;
};

// The drop shadow of floating cards: black at 40 %, blur radius 20, 8 px down. Drawn from the core's
// cached blurred shadows; the view must leave margins() around the shape for it.
namespace FloatingShadow {
constexpr double blurRadius = 20;
constexpr double offsetY = 8;
QMargins margins();
void paint(QPainter &painter, const QRectF &shape, double radius);
} // namespace FloatingShadow

// A capsule tag: 9.5-px semibold secondary text padded 6, 16 high, on the raised fill with a hairline.
class Badge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit Badge(const QString &text, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QSize sizeHint() const override;

    // The badge of `text` drawn straight into `frame`, for views that paint their items themselves.
    static QSize frameSize(const QString &text);
    static void paint(QPainter &painter, const QRectF &frame, const QString &text);

Q_SIGNALS:
    void textChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// A 1-px hairline as wide as offered.
class Divider1 : public QWidget {
    Q_OBJECT

public:
    explicit Divider1(QWidget *parent = nullptr);
    QSize sizeHint() const override { return { 1, 1 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace corvelle
