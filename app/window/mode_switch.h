#pragma once

#include "app/ui/key_items.h"
#include "app/window/shell_nav.h"

#include <QWidget>

namespace corvelle {

class AppState;

// The two-segment capsule centred on the top bar: "Record" (active on the record pane) and "Produce"
// (active on the editor pane; enabled only with an open document or a non-empty library, drawn at
// 45 % otherwise). Tab reaches it as one stop on the active segment; the arrow keys move the ring to
// the other one and Space or Return activates it.
class ModeSwitch : public QWidget
{
    Q_OBJECT

public:
    enum class Segment { record, produce };
    static constexpr double segmentHeight = 30;
    static constexpr double padding = 3;
    static constexpr double disabledOpacity = 0.45;

    explicit ModeSwitch(AppState &app, QWidget *parent = nullptr);

    bool isActive(Segment segment) const;
    bool isEnabled(Segment segment) const;
    double opacity(Segment segment) const;
    QRectF segmentRect(Segment segment) const;
    TipText boardTip(Segment segment) const;
    // What a click on the segment does.
    void activate(Segment segment);

    QSize sizeHint() const override;
    QList<QWidget *> tipHotspots() const { return m_tips.widgets(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double segmentWidth(Segment segment) const;
    int segmentAt(const QPointF &point) const;

    AppState &m_app;
    int m_pressed = -1;
    ShellNav::TipHotspots m_tips{ this };
    KeyItems m_keys;
};

} // namespace corvelle
