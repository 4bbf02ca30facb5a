/*
 * Draws the camera card of the setup screen: a round live preview whose framing is set by drag,
 * slider and Reset, a banner for denied camera access, or an icon with a line of text. CameraCard
 * picks one of these in refresh(), which runs on permission, camera choice and camera manager
 * signals. RecordingController holds the framing: the preview's controls only call setFraming, and
 * framingChanged brings the new value back through followFraming. The FramingMath functions turn
 * pointer distances and zoom values into a crop of the image. The camera manager may be null, so
 * its uses are guarded.
 */
#include "app/setup/camera_card.h"

#include "app/recording/camera_manager.h"
#include "app/recording/recording_controller.h"
#include "app/setup/setup_text.h"
#include "app/state/permission_center.h"
#include "app/ui/error_card_button_style.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/shared_styles.h"
#include "app/ui/slider_row.h"
#include "app/ui/styled_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "core/render/image_helpers.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace FramingMath {

// The crop is in fractions of the image, so a and b are points on screen per whole image width and
// height. With a side of 200 and a crop 0.5 wide, a is 400. An empty crop gives 0, which dragged()
// takes as "no scale".
Layout layout(double aspect, const CameraFraming &framing, double side)
{
    Layout result;
    result.crop = CameraFraming::cropRect(aspect, framing.zoom, framing.center);
    result.a = result.crop.width() > 0 ? side / result.crop.width() : 0;
    result.b = result.crop.height() > 0 ? side / result.crop.height() : 0;
    return result;
}

// Works from the framing at the start of the drag and the whole translation since then, so
// rounding doesn't add up over many mouse moves.
CameraFraming dragged(const CameraFraming &start, QPointF translation, const Layout &layout, double aspect)
{
    // Guards the divisions below; without a usable scale the framing stays as it was.
    if (layout.a <= 0 || layout.b <= 0)
        return start;
    // The image follows the pointer, so the crop's centre moves the opposite way: with a at 400, a
    // drag of 40 to the right lowers center.x by 0.1.
    const QPointF proposed(start.center.x() - translation.x() / layout.a, start.center.y() - translation.y() / layout.b);
    // The centre is read back from the crop instead of keeping the proposed one, so the stored
    // framing matches the crop that gets drawn, including any shift cropRect made.
    const QRectF crop = CameraFraming::cropRect(aspect, start.zoom, proposed);
    return { start.zoom, crop.center() };
}

CameraFraming zoomed(const CameraFraming &framing, double zoom, double aspect)
{
    // The same range as the preview's slider, 1 to 3; a zoom of 5 becomes 3.
    const double z = std::clamp(zoom, 1.0, 3.0);
    const QRectF crop = CameraFraming::cropRect(aspect, z, framing.center);
    return { z, crop.center() };
}

} // namespace FramingMath

namespace {
// The row height and the gap are read by sizeHint, resizeEvent and paintEvent, which must agree
// for the glasses to line up with the slider.
constexpr double zoomRowHeight = 28;
constexpr double stackGap = 14;
constexpr double sliderWidth = 180;
const QColor cardFill(0x0E, 0x0E, 0x12);

// Centres the symbol in a square of the given side; a symbol that gives no image is skipped.
void drawSymbol(QPainter &painter, const QString &name, QPointF centre, double side, const QColor &color, double dpr)
{
    const QImage image = Symbols::image(name, side, color, dpr);
    if (!image.isNull())
        painter.drawImage(QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)), image);
}
} // namespace

// The latest frame is taken at once so that the bubble needn't wait for the next frameReady. Later
// frames repaint only the bubble's rectangle, not the slider row or the hint.
FramingPreview::FramingPreview(RecordingController &rec, CameraManager *camera, QWidget *parent)
    : QWidget(parent)
    , m_rec(rec)
    , m_camera(camera)
    , m_slider(new RowSlider(1, 3, this))
    , m_reset(new StyledButton(std::make_shared<SecondaryButtonStyle>(true), QStringLiteral("Reset"), this))
    , m_hint(new SetupText(QStringLiteral("Drag to move your face. Zoom to fill the bubble."), Theme::font(11), Theme::textTertiary(), this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slider->setFixedWidth(int(sliderWidth));
    if (m_camera) {
        m_frame = m_camera->latestFrame();
        connect(m_camera, &CameraManager::frameReady, this, [this](const QImage &frame) {
            m_frame = frame;
            update(bubbleRect().toAlignedRect());
        });
    }
    connect(m_slider, &RowSlider::valueChanged, this, [this](double zoom) {
        // followFraming() moves the slider itself; without this check that move would be written
        // back as if the user had zoomed.
        if (m_settingSlider)
            return;
        m_rec.setFraming(FramingMath::zoomed(m_rec.framing(), zoom, aspect()));
    });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_rec.setFraming(CameraFraming {}); });
    connect(&rec, &RecordingController::framingChanged, this, &FramingPreview::followFraming);
    followFraming();
}

// Without a camera manager the image is taken as 16:9. Layout, drag and zoom all use this value,
// so they crop alike.
double FramingPreview::aspect() const
{
    return m_camera ? m_camera->dimensions(m_rec.cameraID()) : 16.0 / 9.0;
}

QSize FramingPreview::sizeHint() const
{
    const double hint = QFontMetricsF(Theme::font(11)).height();
    // The 200 beside the slider holds the glasses, the gaps and Reset: 58 goes to glasses and
    // gaps, leaving 142 for the button.
    return { int(std::max(side, sliderWidth + 200)), int(std::ceil(side + stackGap + zoomRowHeight + stackGap + hint)) };
}

// The one source for the circle's place: painting, repaint area, press test and tool tip all use
// it, so they stay together when the width changes.
QRectF FramingPreview::bubbleRect() const
{
    return { (width() - side) / 2, 0, side, side };
}

void FramingPreview::followFraming()
{
    const CameraFraming &framing = m_rec.framing();
    // The flag must be up around setValue, as valueChanged may fire inside it.
    m_settingSlider = true;
    m_slider->setValue(framing.zoom);
    m_settingSlider = false;
    // Reset is enabled only while the framing differs from the default one.
    m_reset->setEnabled(!(framing == CameraFraming {}));
    update();
}

// Forgets the start of a drag that hiding may have cut short, and fetches a frame if none has
// arrived yet.
void FramingPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_dragStart.reset();
    if (m_camera && m_frame.isNull())
        m_frame = m_camera->latestFrame();
}

void FramingPreview::resizeEvent(QResizeEvent *)
{
    // The zoom row: glass, slider, glass, Reset, 10 apart, centred under the bubble.
    const QSize reset = m_reset->sizeHint();
    // For a width of 400 and a Reset 62 wide, the row is 300 wide and starts at 50; the slider
    // then sits at 74, after glass and gap, and Reset at 288.
    const double rowWidth = 14 + 10 + sliderWidth + 10 + 14 + 10 + reset.width();
    const double x = (width() - rowWidth) / 2;
    const double y = side + stackGap;
    m_slider->setGeometry(int(x + 24), int(y + (zoomRowHeight - m_slider->sizeHint().height()) / 2), int(sliderWidth),
        m_slider->sizeHint().height());
    m_reset->setGeometry(int(x + rowWidth - reset.width()), int(y + (zoomRowHeight - reset.height()) / 2), reset.width(), reset.height());
    const QSize hint = m_hint->sizeHint();
    m_hint->setGeometry((width() - hint.width()) / 2, int(y + zoomRowHeight + stackGap), hint.width(), hint.height());
}

void FramingPreview::paintBubble(QPainter &painter, const QRectF &bubble) const
{
    paintFrame(painter, bubble, m_frame, aspect(), m_rec.framing());
}

// Takes frame, aspect and framing as arguments and reads nothing else of the widget. Without a
// frame it draws a black disc.
void FramingPreview::paintFrame(QPainter &painter, const QRectF &bubble, const QImage &frame, double aspect, const CameraFraming &framing)
{
    if (frame.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(bubble);
        return;
    }
    // Exactly C of the image falls on the circle; the frame is box-prescaled for a strong shrink.
    const FramingMath::Layout layout = FramingMath::layout(aspect, framing, bubble.width());
    // Turns the crop's fractions into pixels of this frame: a left edge of 0.25 in a frame 1280
    // wide is pixel 320.
    const QRectF source(layout.crop.left() * frame.width(), layout.crop.top() * frame.height(), layout.crop.width() * frame.width(),
        layout.crop.height() * frame.height());
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The target size is in device pixels, so a bubble of 200 at a ratio of 2 is prepared at 400
    // and stays sharp.
    const ImageHelpers::PreparedSource prepared = ImageHelpers::prepareScaled(frame, source, bubble.size() * dpr);
    ImageHelpers::fillRoundedWithImage(painter, bubble, bubble.width() / 2, prepared.image, prepared.rect);
}

void FramingPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bubble = bubbleRect();
    // The shared floating shadow: black at 40 %, 20 blur, 8 down.
    ImageHelpers::drawShadow(painter, bubble.translated(0, 8), side / 2, 10, QColor(0, 0, 0, 102), rect());
    paintBubble(painter, bubble);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::faint(), 1));
    // The pen is centred on its path, so half a point of inset keeps the 1-pt ring inside the
    // bubble.
    painter.drawEllipse(bubble.adjusted(0.5, 0.5, -0.5, -0.5));
    const double dpr = devicePixelRatioF();
    const double y = side + stackGap + zoomRowHeight / 2;
    // Placed from the slider's actual geometry: a gap of 10, then 7 for half the glass.
    drawSymbol(painter, QStringLiteral("minus.magnifyingglass"), QPointF(m_slider->x() - 10 - 7, y), 14, Theme::textTertiary(), dpr);
    drawSymbol(painter, QStringLiteral("plus.magnifyingglass"), QPointF(m_slider->geometry().right() + 10 + 7, y), 14,
        Theme::textTertiary(), dpr);
}

void FramingPreview::mousePressEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    const QRectF bubble = bubbleRect();
    // Tests the distance to the centre, so presses in the corners of the bubble's rectangle go to
    // the base class and start no drag.
    if (event->button() != Qt::LeftButton || std::hypot(at.x() - bubble.center().x(), at.y() - bubble.center().y()) > side / 2) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressAt = at;
    m_dragStart.reset();
    // The scale is fixed at the press and used for the whole drag.
    m_dragLayout = FramingMath::layout(aspect(), m_rec.framing(), side);
}

void FramingPreview::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    // A null m_pressAt means no press in the circle. The point (0, 0) lies outside the circle, so
    // a real press there can't be mistaken for it.
    if (!(event->buttons() & Qt::LeftButton) || m_pressAt.isNull())
        return;
    const QPointF translation = at - m_pressAt;
    // A move of less than 1 pt doesn't start a drag, so a plain click leaves the framing alone.
    // Once started, the drag also follows the pointer back to its origin.
    if (!m_dragStart && std::hypot(translation.x(), translation.y()) < 1)
        return;
    if (!m_dragStart)
        m_dragStart = m_rec.framing();
    m_rec.setFraming(FramingMath::dragged(*m_dragStart, translation, m_dragLayout, aspect()));
}

bool FramingPreview::event(QEvent *event)
{
    // The tool tip belongs to the circle only.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QRectF bubble = bubbleRect();
        const QPointF at = help->pos();
        if (std::hypot(at.x() - bubble.center().x(), at.y() - bubble.center().y()) <= side / 2)
            QToolTip::showText(help->globalPos(), QStringLiteral("Drag to move your face in the bubble"), this);
        else
            QToolTip::hideText();
        // Handled here in both cases, so QWidget's own tool tip handling doesn't run.
        return true;
    }
    return QWidget::event(event);
}

void FramingPreview::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragStart.reset();
    m_pressAt = QPointF();
    QWidget::mouseReleaseEvent(event);
}

// Places its children once, here, since the banner's size is fixed at the end. The button handlers
// keep references to the controller and the permission center, so both must outlive the banner.
CameraAccessBanner::CameraAccessBanner(RecordingController &rec, PermissionCenter &permissions, QWidget *parent)
    : QWidget(parent)
    , m_without(new StyledButton(std::make_shared<ErrorCardButtonStyle>(false), QStringLiteral("Record without camera"), this))
    , m_open(new StyledButton(std::make_shared<ErrorCardButtonStyle>(true),
          ButtonLabel { QStringLiteral("Open system settings"), SettingsTargetGlyph::icon(12), 6 }, this))
{
    auto *message = new SetupText(QStringLiteral("Wendlow can’t use the camera. Allow it in system settings › Privacy & Security › Camera."),
        Theme::font(12), QColor(0xB4, 0xB4, 0xBF), this);
    message->setWrap(true);
    message->setLineSpacing(2.5);
    const double inner = bannerWidth - 28;
    // Measured after wrapping and line spacing are set, as both affect the height; the buttons and
    // the banner's own height follow from it.
    const int messageHeight = message->heightForWidth(int(inner));
    // paintEvent computes the title height by the same formula; change both together or the title
    // and the message drift apart.
    const int titleHeight = int(std::ceil(QFontMetricsF(Theme::font(13, QFont::DemiBold)).height()));
    message->setGeometry(14, 14 + titleHeight + 10, int(inner), messageHeight);
    const int buttonsY = 14 + titleHeight + 10 + messageHeight + 10;
    const QSize open = m_open->sizeHint(), without = m_without->sizeHint();
    m_open->setGeometry(int(bannerWidth - 14 - open.width()), buttonsY, open.width(), open.height());
    m_without->setGeometry(m_open->x() - 8 - without.width(), buttonsY, without.width(), without.height());
    setFixedSize(int(bannerWidth), buttonsY + open.height() + 14);
    connect(m_without, &QAbstractButton::clicked, this, [&rec] { rec.setCameraID(std::nullopt); });
    connect(m_open, &QAbstractButton::clicked, this, [&permissions] { permissions.openSettings(PermissionKind::camera); });
}

void CameraAccessBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedShape::fill(painter, rect(), 12, QColor(0x2A, 0x16, 0x19));
    RoundedShape::border(painter, rect(), 12, QColor(0x5A, 0x2A, 0x30));
    const QFont title = Theme::font(13, QFont::DemiBold);
    const double titleHeight = std::ceil(QFontMetricsF(title).height());
    painter.setFont(title);
    painter.setPen(QColor(0xF4, 0xF4, 0xF6));
    // The 25 kept free at the right is the 15-pt symbol and a gap of 10.
    painter.drawText(QRectF(14, 14, bannerWidth - 28 - 25, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QStringLiteral("Camera or microphone blocked"));
    drawSymbol(painter, QStringLiteral("xmark.circle"), QPointF(bannerWidth - 14 - 7.5, 14 + titleHeight / 2), 15, QColor(0xFF, 0x8A, 0x94),
        devicePixelRatioF());
}

// m_preview is built from m_camera, so m_camera must stay declared before it in the class.
CameraCard::CameraCard(RecordingController &rec, PermissionCenter &permissions, QWidget *parent)
    : QWidget(parent)
    , m_rec(rec)
    , m_permissions(permissions)
    , m_camera(rec.camera().manager())
    , m_banner(new CameraAccessBanner(rec, permissions, this))
    , m_preview(new FramingPreview(rec, m_camera, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setSetupNoteTarget(this, QStringLiteral("record.camera-preview"));
    setSetupNoteTarget(m_preview, QStringLiteral("record.camera-framing"));
    connect(&permissions, &PermissionCenter::statusChanged, this, &CameraCard::refresh);
    connect(&rec, &RecordingController::cameraIDChanged, this, &CameraCard::refresh);
    if (m_camera) {
        connect(m_camera, &CameraManager::runningChanged, this, &CameraCard::refresh);
        connect(m_camera, &CameraManager::camerasChanged, this, &CameraCard::refresh);
    }
    refresh();
}

void CameraCard::refresh()
{
    const std::optional<QString> id = m_rec.cameraID();
    Content content;
    // The order of the tests decides: denied access wins over everything else, then a camera that
    // can't be used, then a running one. A permission with no entry counts as not determined and
    // so doesn't raise the banner.
    if (m_permissions.status().value(PermissionKind::camera, PermissionStatus::notDetermined) == PermissionStatus::denied)
        content = Content::banner;
    else if (id && !m_rec.camera().isUsable(*id) && (!m_camera || m_camera->camerasListed()))
        content = Content::lidClosed; // (before the first listing nothing is known to be missing)
    else if (id && m_camera && m_camera->isRunning())
        content = Content::preview;
    else
        content = id ? Content::starting : Content::off;
    // paintEvent reads this to choose the icon and text; for the banner and the preview it draws
    // only the card and the caption, and the child widget does the rest.
    m_content = content;
    m_banner->setVisible(content == Content::banner);
    m_preview->setVisible(content == Content::preview);
    place();
    update();
}

void CameraCard::resizeEvent(QResizeEvent *)
{
    place();
}

// No layout manages the children, so they are centred by hand, on resize and after each refresh.
// The hidden one is placed too and is ready when shown.
void CameraCard::place()
{
    const QSize banner = m_banner->size();
    m_banner->move((width() - banner.width()) / 2, (height() - banner.height()) / 2);
    const QSize preview = m_preview->sizeHint();
    m_preview->setGeometry((width() - preview.width()) / 2, (height() - preview.height()) / 2, preview.width(), preview.height());
}

void CameraCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedShape::fill(painter, rect(), 16, cardFill);
    const double dpr = devicePixelRatioF();
    const QPointF centre = QRectF(rect()).center();
    // Returns the height of the text, counting its line breaks, so that the caller can move y on
    // to the next block.
    auto line = [&](const QString &text, const QFont &font, const QColor &color, double y) {
        painter.setFont(font);
        painter.setPen(color);
        const double h = QFontMetricsF(font).height() * (text.count(QLatin1Char('\n')) + 1);
        painter.drawText(QRectF(0, y, width(), h), Qt::AlignHCenter | Qt::AlignTop, text);
        return h;
    };
    if (m_content == Content::lidClosed) {
        const QString detail = QStringLiteral("Connect the camera again or pick another one.\nRecordings made now won't have a camera.");
        // Must add up the same pieces as drawn below: icon 30, gap 10, the title line, gap 10 and
        // two lines of detail. Another line in the text needs the factor 2 changed as well.
        const double total = 30 + 10 + QFontMetricsF(Theme::bodyFont()).height() + 10 + 2 * QFontMetricsF(Theme::font(11)).height();
        double y = centre.y() - total / 2;
        drawSymbol(painter, QStringLiteral("laptopcomputer"), QPointF(centre.x(), y + 15), 30, Theme::textTertiary(), dpr);
        y += 40;
        y += line(QStringLiteral("This camera is off while the lid is closed"), Theme::bodyFont(), Theme::textSecondary(), y) + 10;
        line(detail, Theme::font(11), Theme::textTertiary(), y);
    } else if (m_content == Content::starting || m_content == Content::off) {
        const double total = 30 + 10 + QFontMetricsF(Theme::bodyFont()).height();
        // With a text height of 16 the total is 56; around a centre of 200 the icon spans 172 to
        // 202 and the text 212 to 228.
        const double y = centre.y() - total / 2;
        drawSymbol(painter, QStringLiteral("video.slash"), QPointF(centre.x(), y + 15), 30, Theme::textTertiary(), dpr);
        line(m_content == Content::starting ? QStringLiteral("Starting camera…") : QStringLiteral("Camera off"), Theme::bodyFont(),
            Theme::textSecondary(), y + 40);
    }
    // The caption sits at the bottom in every state.
    const QFont caption = Theme::font(11);
    const double h = QFontMetricsF(caption).height();
    line(QStringLiteral("Preview only you can see. It's never captured."), caption, Theme::textTertiary(), height() - 16 - h);
    // Drawn last so that the hairline lies on top of the fill and the text.
    RoundedShape::border(painter, rect(), 16, Theme::hairline());
}

} // namespace corvelle
