#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace corvelle {

// A row of the library's popup menus: the title (12.5 px, one line) and, at the right end, an
// optional 11-px symbol; 28 high, inset 9, with the accent wash (radius 5) under the pointer. Danger
// rows are #FF8A8C (over accent #C9BEFF, over #F4F4F6 with a #A0A0AD symbol). A disabled row takes no
// click, shows no hover and is drawn at 45 %.
class PopupMenuRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int rowHeight = 28;

    PopupMenuRow(const QString &title, const QString &icon, bool danger, bool accent, bool disabled,
        QWidget *parent = nullptr);

    bool isHovered() const { return m_hover; }
    QColor textColor() const;
    QColor iconColor() const;
    double drawOpacity() const { return isEnabled() ? 1.0 : 0.45; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_icon;
    bool m_danger;
    bool m_accent;
    bool m_hover = false;
};

// The surface of the library's popups: the content stacked from the top, `padding` inside a box exactly
// `width` wide, on the popup fill with its 1-px border (radius `radius`) and a 45 % black shadow (blur
// 14, 6 down). The widget is larger than the box by shadowMargins(); place it with moveSurfaceTo.
class PopupSurface : public QWidget {
    Q_OBJECT

public:
    PopupSurface(double width, double padding, double radius, QWidget *content, QWidget *parent = nullptr);

    static QMargins shadowMargins();
    QWidget *content() const { return m_content; }
    // The box in this widget's coordinates.
    QRect surfaceRect() const;
    void moveSurfaceTo(const QPoint &topLeft);
    // Sizes the widget to the content's height.
    void fit();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    // A click on the popup's own surface stays there: the view under it would close the popup.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void placeContent();

    double m_width;
    double m_padding;
    double m_radius;
    QPointer<QWidget> m_content;
};

} // namespace corvelle
