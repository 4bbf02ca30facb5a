#pragma once

#include "app/recording/camera_framing.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace corvelle {

class CameraManager;
class PermissionCenter;
class RecordingController;
class RowSlider;
class SetupText;
class StyledButton;

// How the bubble shows the camera image: the crop C of the framing, and a and b, the points per unit
// of the image across and down, so that C is exactly `side` × `side`.
namespace FramingMath {
struct Layout {
    QRectF crop;
    double a = 0;
    double b = 0;
    // The whole image laid out a × b and shifted so that C falls on the bubble.
    QRectF imageRect() const { return { -a * crop.left(), -b * crop.top(), a, b }; }
};
Layout layout(double aspect, const CameraFraming &framing, double side);
// A drag of `translation` points from the framing at the drag's start: the picture follows the
// pointer; the centre is that of the crop pushed back inside the image.
CameraFraming dragged(const CameraFraming &start, QPointF translation, const Layout &layout, double aspect);
// Zoom z about the current centre, pulled inwards as far as the larger crop needs.
CameraFraming zoomed(const CameraFraming &framing, double zoom, double aspect);
} // namespace FramingMath

// The live bubble: the newest camera frame cut to the 300-pt circle exactly as the take's bubble
// will show it, dragged to move the face and zoomed with the slider (continuous over 1...3); Reset
// returns to zoom 1 about the centre. Every change goes through the controller's setFraming.
class FramingPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr double side = 300;

    FramingPreview(RecordingController &rec, CameraManager *camera, QWidget *parent = nullptr);

    double aspect() const;
    QRectF bubbleRect() const;
    RowSlider *zoomSlider() const { return m_slider; }
    StyledButton *resetButton() const { return m_reset; }
    const QImage &frame() const { return m_frame; }
    // Draws the circle from the newest frame.
    void paintBubble(QPainter &painter, const QRectF &bubble) const;
    // Exactly the crop of `framing` of a camera `frame` of aspect `aspect`, box-prescaled, in the
    // circle inscribed in `bubble`.
    static void paintFrame(QPainter &painter, const QRectF &bubble, const QImage &frame, double aspect, const CameraFraming &framing);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followFraming();

    RecordingController &m_rec;
    QPointer<CameraManager> m_camera;
    QImage m_frame;
    RowSlider *m_slider;
    StyledButton *m_reset;
    SetupText *m_hint;
    std::optional<CameraFraming> m_dragStart;
    FramingMath::Layout m_dragLayout;
    QPointF m_pressAt;
    bool m_settingSlider = false;
};

// The camera access banner: the blocked title, where to allow the camera, "Record without camera"
// (sets the camera choice to none) and "Open system settings".
class CameraAccessBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr double bannerWidth = 460;

    CameraAccessBanner(RecordingController &rec, PermissionCenter &permissions, QWidget *parent = nullptr);
    StyledButton *recordWithoutButton() const { return m_without; }
    StyledButton *openSettingsButton() const { return m_open; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StyledButton *m_without;
    StyledButton *m_open;
};

// The left half of the record setup screen: the chosen camera live in the bubble, or why there is no
// picture; the caption at the bottom in every state.
class CameraCard : public QWidget {
    Q_OBJECT

public:
    enum class Content { banner, lidClosed, preview, starting, off };

    CameraCard(RecordingController &rec, PermissionCenter &permissions, QWidget *parent = nullptr);

    Content content() const { return m_content; }
    FramingPreview *preview() const { return m_preview; }
    CameraAccessBanner *banner() const { return m_banner; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void place();

    RecordingController &m_rec;
    PermissionCenter &m_permissions;
    CameraManager *m_camera;
    Content m_content = Content::off;
    CameraAccessBanner *m_banner;
    FramingPreview *m_preview;
};

} // namespace corvelle
