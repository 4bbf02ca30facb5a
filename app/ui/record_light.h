#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace corvelle {

class ReduceMotion;


// The red record light of the brand mark. The light is a square of side w (lightSide()) centred in the
// widget: a blurred halo, the core circle and a soft highlight. The widget is `overflow` times w so
// the halo's bloom fits. While pulsing and reduce motion is off it swings between its bright and dim
// looks, 1.6 s each way with an ease in and out; otherwise it stays in the still look. The blurred
// layers are made once per size and colour and only moved, scaled and faded per frame, and a change
// of pulsing or reduce motion restarts the pulse at once.
class RecordLight : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool pulsing READ pulsing WRITE setPulsing NOTIFY pulsingChanged)

public:
    static constexpr double overflow = 2.4;
    static constexpr int halfCycleMs = 1600;

    explicit RecordLight(
        bool pulsing = false, QWidget *parent = nullptr, ReduceMotion *reduceMotion = nullptr);

    bool pulsing() const { return m_pulsing; }
    void setPulsing(bool pulsing);
    // Pulsing and reduce motion off.
    bool animating() const;
    // 0 in the bright look, 1 in the dim look; 0 while not animating.
    double dimAmount() const;
    // Moves the pulse to `ms` after its start (tests and benchmarks).
    void setPulseTime(int ms);

    double lightSide() const;
    // Places the widget so a light of side `side` sits centred on `centre` (parent coordinates).
    void setLightGeometry(QPointF centre, double side);

    // Draws a light of side w centred on `centre`: the still look when not animating, else the look
    // `dim` of the way from bright to dim.
    static void paintLight(
        QPainter &painter, QPointF centre, double w, bool animating, double dim, double dpr);

    QSize sizeHint() const override;

Q_SIGNALS:
    void pulsingChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void restartPulse();

    bool m_pulsing = false;
    double m_side = 0; // set by setLightGeometry, else from the widget's size
    QPointer<ReduceMotion> m_reduceMotion;
    QVariantAnimation *m_pulse = nullptr;
};

} // namespace corvelle
