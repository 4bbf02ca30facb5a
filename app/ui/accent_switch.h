#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSizeF>

class QVariantAnimation;

namespace corvelle {

// The measures of a capsule switch, so that every switch of the application is the same widget.
struct SwitchLook {
    QSizeF track;
    double knob;
    QColor onFill;
    QColor offFill;
};

// A capsule switch (AccentSwitchStyle: 30 × 18 track, accent when on, white at 14 % when off, a white
// 14-px knob 2 px from the edges). A click flips the value and slides the knob with a 0.15 s ease-out;
// a value set from outside moves it at once. Its accessible value is "On" or "Off", its accessible
// name the row's title.
class AccentSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit AccentSwitch(QWidget *parent = nullptr);
    AccentSwitch(const SwitchLook &look, QWidget *parent = nullptr);

    static SwitchLook accentLook();

    // "On" or "Off".
    QString accessibleValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;
    bool hitButton(const QPoint &pos) const override;

private:
    void settle();

    SwitchLook m_look;
    double m_position = 0; // 0 off .. 1 on, what is drawn
    QVariantAnimation *m_slide = nullptr;
};

} // namespace corvelle
