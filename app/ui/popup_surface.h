#pragma once

#include <QAbstractButton>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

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
// 14, 6 down). The widget is larger than the box by shadowMargins(); place it with moveSurfaceTo, or with
// moveSurfaceInside to keep it inside its window.
class PopupSurface : public QWidget {
    Q_OBJECT

public:
    static constexpr int margin = 8;

    PopupSurface(double width, double padding, double radius, QWidget *content, QWidget *parent = nullptr);

    static QMargins shadowMargins();
    QWidget *content() const { return m_content; }
    // The box in this widget's coordinates.
    QRect surfaceRect() const;
    void moveSurfaceTo(const QPoint &topLeft);
    // Where a box of `size` that hangs at `topLeft` below `anchor` goes inside `bounds` (all in one
    // coordinate system), `margin` from its edges: at `topLeft` when it fits; else opened upward, as far
    // above the anchor as it would hang below it; else as low as fits, its top kept inside. Across, it
    // shifts inside, its left edge winning.
    static QPoint placement(const QSize &size, const QPoint &topLeft, const QRect &anchor, const QRect &bounds);
    // moveSurfaceTo the placement, in the parent's coordinates, inside the part of the parent that its
    // window shows.
    void moveSurfaceInside(const QPoint &topLeft, const QRect &anchor);
    // While shown, Escape in its window and a press in its window outside it and outside `own` (the
    // widgets that toggle or close it themselves) run `dismiss`. The press still reaches its widget.
    void setDismiss(std::function<void()> dismiss, const QList<QWidget *> &own = {});
    // Sizes the widget to the content's height.
    void fit();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    // A click on the popup's own surface stays there: the view under it would close the popup.
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placeContent();
    bool inWindow(QObject *watched) const;

    double m_width;
    double m_padding;
    double m_radius;
    QPointer<QWidget> m_content;
    std::function<void()> m_dismiss;
    QList<QPointer<QWidget>> m_own;
    bool m_watching = false;
};

} // namespace corvelle
