#pragma once

#include "app/recording/recording_services.h"
#include "app/setup/region_geometry.h"

#include <QWidget>

class QAbstractButton;

namespace corvelle {

class ShadowLayer;
class StyledButton;

// The full-screen region picker over one display: draw a box or click a window to take its frame,
// move and resize it, lock it to an aspect, then "Use this region" (Return) or "Cancel" (Escape). The
// view works in points; the region it starts from and reports is in X pixels (a point is
// `devicePixelRatio` pixels): it divides the starting box, multiplies its answer and makes it integral.
// Shift, read when a box is computed, ignores a locked ratio. `done` is called once.
class RegionPickerView : public QWidget {
    Q_OBJECT

public:
    RegionPickerView(QSizeF screenSize, QList<RegionSnapWindow> windows, std::optional<Rect> region, CaptureAspect aspect,
        std::optional<QPointF> hover, RegionPickDone done, QWidget *parent = nullptr, double devicePixelRatio = 0);

    const RegionPickerState &state() const { return m_state; }
    QString hint() const;
    QAbstractButton *aspectChip(CaptureAspect aspect) const;
    QAbstractButton *freeChip() const { return m_free; }
    QAbstractButton *lockButton() const { return m_lock; }
    StyledButton *cancelButton() const { return m_cancel; }
    StyledButton *useButton() const { return m_use; }
    QWidget *toolbar() const { return m_toolbar; }

    void confirmRegion();
    void cancel();

    // The modifier the drawing reads; a test may hold it.
    static bool shiftHeld();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void finish(const QRectF &box);
    void refresh();

    RegionPickerState m_state;
    RegionPickDone m_done;
    double m_dpr;
    std::optional<QPointF> m_pressAt;
    bool m_finished = false;
    ShadowLayer *m_toolbarShadow;
    QWidget *m_toolbar;
    QList<QAbstractButton *> m_chips;
    QAbstractButton *m_free;
    QAbstractButton *m_lock;
    StyledButton *m_cancel;
    StyledButton *m_use;
};

} // namespace corvelle
