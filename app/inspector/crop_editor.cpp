/*
 * Paints a 16:9 picker for the part of a camera picture to keep and turns mouse drags into a new
 * crop rectangle. The crop lives behind a binding, in fractions of the widget: painting and the
 * start of a drag read it, and each drag step writes the result back. The background still is
 * decoded on a pool thread when the widget is shown, or when its source changes while visible, and
 * is dropped on hiding. The shared flag in m_pending marks which decode may still deliver.
 */
#include "app/inspector/crop_editor.h"

#include "app/ui/export_thumb.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {
constexpr double aspect = 16.0 / 9.0;
constexpr double boxRadius = 8;
constexpr double minimumSide = 0.12;
constexpr double handleSide = 8;
constexpr int userInitiatedPriority = 1;
const QColor placeholder(0x1B, 0x1B, 0x22);

// The right and bottom edges count as outside: with x 0.2 and width 0.5, a press at 0.7 starts a
// new crop instead of moving this one.
bool containsHalfOpen(const Rect &r, QPointF p)
{
    return p.x() >= r.x && p.x() < r.x + r.width && p.y() >= r.y && p.y() < r.y + r.height;
}
} // namespace

// Works from the crop and point captured at the press, not from the previous step, so clamping at
// an edge loses nothing when the pointer comes back.
Rect cropDragResult(const CropGrab &grab, QPointF location, CameraShape shape)
{
    const Rect &r = grab.crop;
    const QPointF p = grab.point;
    Rect out;
    if (containsHalfOpen(r, p)) {
        out = { r.x + (location.x() - p.x()), r.y + (location.y() - p.y()), r.width, r.height };
    } else {
        // Only the horizontal distance sets the size, doubled because the crop grows both ways
        // from its centre: a press at 0.5 with the pointer at 0.6 gives width 0.2.
        const double s = std::max(2 * std::fabs(location.x() - p.x()), minimumSide);
        // Width over height in box fractions, not pixels. In a 16:9 box 0.5625 gives equal pixel
        // sides and 0.75 gives 4:3.
        const double k = shape == CameraShape::rectangle ? 0.75 : 0.5625;
        double width = s;
        double height = s / k;
        // Both sides shrink together to keep the ratio: a circle with s 0.9 would need height 1.6,
        // so it becomes 0.5625 by 1.
        if (height > 1) {
            height = 1;
            width = k;
        }
        out = { p.x() - width / 2, p.y() - height / 2, width, height };
    }
    // Lower bound first: a crop wider than the box ends at 1 − width.
    out.x = std::min(std::max(out.x, 0.0), 1 - out.width);
    out.y = std::min(std::max(out.y, 0.0), 1 - out.height);
    return out;
}

CropEditor::CropEditor(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts consult heightForWidth() only when the policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

CropEditor::~CropEditor()
{
    if (m_pending)
        m_pending->store(false);
}

void CropEditor::setBinding(Binding<Rect> crop)
{
    m_crop = std::move(crop);
    update();
}

// Affects the outline and later drags; the bound crop keeps its proportions until a drag outside
// it draws a new one.
void CropEditor::setShape(CameraShape shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    update();
}

void CropEditor::setSource(const ProjectBundle &bundle, const std::optional<QString> &cameraFile)
{
    if (bundle.url == m_bundle.url && cameraFile == m_cameraFile)
        return;
    m_bundle = bundle;
    m_cameraFile = cameraFile;
    // Another recording: its still replaces the old one at once, not at the next showing.
    m_still = QImage();
    update();
    if (isVisible())
        loadStill();
    else if (m_pending) {
        m_pending->store(false);
        m_pending.reset();
    }
}

void CropEditor::refresh()
{
    update();
}

int CropEditor::heightForWidth(int width) const
{
    return int(std::round(width / aspect));
}

QSize CropEditor::sizeHint() const
{
    return { 288, heightForWidth(288) };
}

void CropEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window; the
    // still was kept then, so no new decode is needed.
    if (!event->spontaneous())
        loadStill();
}

void CropEditor::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous()) {
        if (m_pending)
            m_pending->store(false);
        m_pending.reset();
        // The still is made again on the next showing; a hidden editor holds no picture.
        m_still = QImage();
    }
    QWidget::hideEvent(event);
}

void CropEditor::loadStill()
{
    // Cancelling comes before the early returns, so a source without a usable camera file cannot
    // receive the previous one's still.
    if (m_pending)
        m_pending->store(false);
    m_pending.reset();
    if (!m_cameraFile || !m_bundle.exists(*m_cameraFile))
        return;
    const std::optional<QString> path = m_bundle.file(*m_cameraFile);
    if (!path)
        return;
    ++m_loadsStarted;
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    m_pending = wanted;
    QPointer<CropEditor> self(this);
    QThreadPool::globalInstance()->start(
        [self, wanted, file = *path] {
            // Checked once before decoding; a decode already under way runs to its end and its
            // result is discarded below.
            if (!wanted->load())
                return;
            const QImage still = ExportThumb::decodeStill(file, stillBox);
            // Delivery goes through the application object because the editor may be gone by now;
            // self is dereferenced only on the application's thread, where widgets live.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, wanted, still] {
                    if (self && wanted->load() && self->m_pending == wanted) {
                        self->m_pending.reset();
                        self->m_still = still;
                        self->update();
                        Q_EMIT self->stillChanged();
                    }
                },
                Qt::QueuedConnection);
        },
        userInitiatedPriority);
}

QPainterPath CropEditor::cropShape(const QRectF &r) const
{
    switch (m_shape) {
    case CameraShape::circle: {
        QPainterPath path;
        path.addEllipse(r);
        return path;
    }
    case CameraShape::roundedSquare:
        return RoundedShape::path(r, 0.22 * r.width());
    case CameraShape::rectangle:
        return RoundedShape::path(r, 6);
    }
    return {};
}

void CropEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double W = width();
    const double H = height();
    const QRectF box(0, 0, W, H);
    const QPainterPath clip = RoundedShape::path(box, boxRadius);
    painter.setClipPath(clip);
    if (!m_still.isNull()) {
        // Aspect-fill: the still covers the box, the clip cuts the overflow.
        const QSizeF size = QSizeF(m_still.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(QPointF((W - size.width()) / 2, (H - size.height()) / 2), size), m_still);
    } else {
        painter.fillRect(box, placeholder);
    }
    const Rect crop = m_crop.get ? m_crop.get() : Rect { 0, 0, 1, 1 };
    const QRectF r(W * crop.x, H * crop.y, W * crop.width, H * crop.height);
    QPainterPath mask;
    // With odd-even filling the crop shape inside the box becomes a hole, so only the surroundings
    // are dimmed.
    mask.setFillRule(Qt::OddEvenFill);
    mask.addRect(box);
    mask.addPath(cropShape(r));
    painter.fillPath(mask, QColor(0, 0, 0, int(std::round(0.58 * 255))));
    const double line = 1.5;
    // Insetting by half the pen width keeps the whole stroke inside the crop edge.
    painter.strokePath(
        cropShape(r.adjusted(line / 2, line / 2, -line / 2, -line / 2)), QPen(Theme::accent(), line));
    const QPointF handles[] = { { r.center().x(), r.top() }, { r.right(), r.center().y() },
        { r.center().x(), r.bottom() }, { r.left(), r.center().y() } };
    for (const QPointF &h : handles) {
        const QRectF square(h.x() - handleSide / 2, h.y() - handleSide / 2, handleSide, handleSide);
        RoundedShape::fill(painter, square, 2, Qt::white);
        RoundedShape::border(painter, square, 2, Theme::accent());
    }
    painter.setClipping(false);
    RoundedShape::border(painter, box, boxRadius, Theme::hairline());
}

void CropEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressAt = event->position();
    // A press already counts as a drag step: outside the crop it places one of the minimum width
    // at once.
    dragChanged(m_pressAt, m_pressAt);
}

void CropEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (m_grab)
        dragChanged(m_pressAt, event->position());
}

void CropEditor::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_grab.reset();
}

void CropEditor::dragChanged(QPointF start, QPointF location)
{
    // At least 1, so a widget without size does not cause a division by zero.
    const double W = std::max(1, width());
    const double H = std::max(1, height());
    // Captured once per drag and cleared on release; without a getter the crop counts as the whole
    // box.
    if (!m_grab)
        m_grab = CropGrab { m_crop.get ? m_crop.get() : Rect { 0, 0, 1, 1 },
            QPointF(start.x() / W, start.y() / H) };
    const Rect next = cropDragResult(*m_grab, QPointF(location.x() / W, location.y() / H), m_shape);
    if (m_crop.set)
        m_crop.set(next);
    update();
}

} // namespace corvelle
