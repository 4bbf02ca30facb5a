#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace corvelle {

class AppState;

// The status toast: AppState.toast's text on a raised capsule hanging 64 pt below the window's top,
// centred. It fades in and out with an opacity effect on the banner alone, so the fade repaints only
// the banner; it never takes input.
class ToastBanner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int bannerHeight = 32;
    static constexpr int topOffset = 64;
    static constexpr int fadeMs = 200;

    explicit ToastBanner(AppState &app, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // Whether a toast is up (false as soon as the fade-out starts).
    bool isShowing() const { return m_showing; }
    double opacity() const;
    // Places the banner for a window content `width` wide.
    void place(int width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    AppState &m_app;
    QGraphicsOpacityEffect *m_effect;
    QPropertyAnimation *m_fade;
    QString m_text;
    bool m_showing = false;
};

} // namespace corvelle
