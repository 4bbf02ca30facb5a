#pragma once

#include "app/ui/binding.h"
#include "core/model/geometry.h"
#include "core/model/look.h"
#include "core/storage/project_bundle.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

namespace corvelle {

// Where a crop drag started: the crop of that moment and the start point, both in fractions of the
// editor's box.
struct CropGrab {
    Rect crop;
    QPointF point;
};

// The crop a drag gives at `location` (fractions of the box). From inside the grabbed crop (left and
// top edges inside, right and bottom not) it moves the crop; from outside it draws a new one centred on
// the start point, s = max(2 × |Δx|, 0.12) wide and s ÷ k high (k = 0.75 for a rectangle, else
// 0.5625, so the crop is 4 : 3 or square on the 16 : 9 box), k × 1 when that is taller than the box.
// Either way the result is kept inside the box with its size unchanged.
Rect cropDragResult(const CropGrab &grab, QPointF location, CameraShape shape);

// The camera crop editor: a 16 : 9 box showing a still of the camera recording aspect-filled, dimmed
// outside the crop shape, the shape outlined in the accent with four edge handles. One drag over the
// whole box edits the crop through the binding, each change one write.
//
// The still is the key frame at or before 1 s of the camera file, decoded into 480 × 480 on a worker
// each time the editor is shown; a result that arrives after it was hidden is dropped.
class CropEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize stillBox { 480, 480 };

    explicit CropEditor(QWidget *parent = nullptr);
    ~CropEditor() override;

    void setBinding(Binding<Rect> crop);
    void setShape(CameraShape shape);
    CameraShape shape() const { return m_shape; }
    // The camera file to show: the bundle's file, empty for none. Read on the next show.
    void setSource(const ProjectBundle &bundle, const std::optional<QString> &cameraFile);
    void refresh();

    QImage still() const { return m_still; }
    bool isDragging() const { return m_grab.has_value(); }
    int loadsStarted() const { return m_loadsStarted; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void stillChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void dragChanged(QPointF start, QPointF location);
    QPainterPath cropShape(const QRectF &r) const;
    void loadStill();

    Binding<Rect> m_crop;
    CameraShape m_shape = CameraShape::circle;
    ProjectBundle m_bundle;
    std::optional<QString> m_cameraFile;
    QImage m_still;
    std::optional<CropGrab> m_grab;
    QPointF m_pressAt;
    int m_loadsStarted = 0;
    std::shared_ptr<std::atomic<bool>> m_pending;
};

} // namespace corvelle
