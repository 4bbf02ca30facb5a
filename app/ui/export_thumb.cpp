/*
 * Loads one video frame off the GUI thread when the widget is shown, and paints it as a rounded
 * picture on a coloured card. showEvent starts a load, a pool thread decodes, and the result is
 * posted back to the GUI thread, where setStill stores it and repaints. Each load has a shared
 * atomic flag, also held in m_pending; hiding, showing again or destroying the widget clears it,
 * which skips a decode not yet begun and discards a late result. paintEvent keeps a copy scaled
 * for the last drawn size, so repaints at one size do not rescale.
 */
#include "app/ui/export_thumb.h"

#include "app/ui/rounded_shape.h"
#include "core/media/media_asset.h"
#include "core/media/video_frame_source.h"
#include "core/render/image_helpers.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

namespace corvelle {

namespace {
constexpr double aspect = 1.6;
constexpr double cardRadius = 8;
constexpr double stillRadius = 5;
constexpr QSizeF stillInset { 14, 12 };
constexpr QSizeF placeholderInset { 24, 20 };
// Above the pool's default priority of 0, so a still is taken before ordinary tasks waiting in the
// queue.
constexpr int userInitiatedPriority = 1;

const QColor &noDocumentColor()
{
    static const QColor color(0x3B, 0x4A, 0x7A);
    return color;
}

QRectF fitted(const QRectF &bounds, double ratio)
{
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(bounds.width() > 0) || !(bounds.height() > 0) || !(ratio > 0))
        return {};
    // Full width first, then full height if that is too tall: ratio 1.6 in 300 × 300 gives 300 ×
    // 187.5, centred 56.25 down.
    QSizeF size(bounds.width(), bounds.width() / ratio);
    if (size.height() > bounds.height())
        size = QSizeF(bounds.height() * ratio, bounds.height());
    return { bounds.x() + (bounds.width() - size.width()) / 2, bounds.y() + (bounds.height() - size.height()) / 2,
        size.width(), size.height() };
}
} // namespace

ExportThumb::ExportThumb(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ExportThumb::~ExportThumb()
{
    dropLoad();
}

void ExportThumb::setDocument(std::optional<Document> document)
{
    // Only the colour behind the still can change at once; the frame of a new document is loaded
    // at the next show.
    m_document = std::move(document);
    update();
}

int ExportThumb::heightForWidth(int width) const
{
    return int(std::round(width / aspect));
}

QImage ExportThumb::decodeStill(const QString &moviePath, QSize box)
{
    try {
        const std::shared_ptr<const Asset> asset = Asset::open(moviePath);
        const AssetTrack *track = asset->firstTrack(MediaType::video);
        if (!track)
            return {};
        VideoFrameSource source(moviePath, track->streamIndex);
        // Any frame near 1 s will do for a card: the key frame before it costs one decode, where the
        // exact frame of a 4K recording would cost up to a whole group of pictures.
        const QImage frame = source.keyFrameAt(MediaTime::fromSeconds(stillTimeSeconds, 600));
        if (frame.isNull())
            return {};
        if (frame.width() <= box.width() && frame.height() <= box.height())
            return frame;
        // A very narrow frame could round to a side of zero, and the factors below divide by both
        // sides.
        const QSize target = frame.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        // A box average first: a strong bilinear shrink aliases.
        const int factorX = std::max(1, frame.width() / target.width());
        const int factorY = std::max(1, frame.height() / target.height());
        // A 3840 × 2160 frame bound for 720 × 405 is averaged in 5 × 5 blocks; the smooth scale
        // then covers what the whole-number factors leave over.
        const QImage boxed = factorX > 1 || factorY > 1 ? ImageHelpers::boxDownscale(frame, factorX, factorY) : frame;
        return boxed.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } catch (const std::exception &) {
        // A movie that cannot be read ends as a null image; an exception escaping a pool thread
        // would end the program.
        return {};
    }
}

void ExportThumb::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startLoad();
}

void ExportThumb::hideEvent(QHideEvent *event)
{
    dropLoad();
    QWidget::hideEvent(event);
}

void ExportThumb::dropLoad()
{
    if (m_pending)
        m_pending->store(false);
    m_pending.reset();
}

void ExportThumb::startLoad()
{
    dropLoad();
    if (!m_document)
        return;
    const std::optional<Clip> clip = m_document->project.mainClip();
    if (!clip || !m_document->bundle.exists(clip->screenFile))
        return;
    const std::optional<QString> path = m_document->bundle.file(clip->screenFile);
    if (!path)
        return;
    ++m_loadsStarted;
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    m_pending = wanted;
    QPointer<ExportThumb> self(this);
    QThreadPool::globalInstance()->start(
        [self, wanted, file = *path] {
            if (!wanted->load())
                return;
            const QImage still = decodeStill(file);
            // Posted to the application object, since the widget may be gone by then; the QPointer
            // is tested on the GUI thread, where widgets are destroyed.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, wanted, still] {
                    if (self && wanted->load() && self->m_pending == wanted) {
                        self->m_pending.reset();
                        self->setStill(still);
                    }
                },
                Qt::QueuedConnection);
        },
        userInitiatedPriority);
}

void ExportThumb::setStill(const QImage &still)
{
    // A failed decode arrives here too, as a null image, and brings back the placeholder.
    m_still = still;
    m_drawn = QImage();
    m_drawnSize = QSizeF();
    update();
    Q_EMIT stillChanged();
}

QColor ExportThumb::backgroundColor() const
{
    if (!m_document)
        return noDocumentColor();
    const RGBA &color = m_document->project.look.background.color;
    return ImageHelpers::colorFromComponents(color.r, color.g, color.b, color.a);
}

void ExportThumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF card = fitted(rect(), aspect);
    if (card.isEmpty())
        return;
    RoundedShape::fill(painter, card, cardRadius, backgroundColor());

    const QRectF stillBounds = card.adjusted(stillInset.width(), stillInset.height(), -stillInset.width(), -stillInset.height());
    if (!m_still.isNull() && !stillBounds.isEmpty()) {
        const QRectF target = fitted(stillBounds, double(m_still.width()) / m_still.height());
        const double ratio = devicePixelRatioF();
        if (m_drawn.isNull() || m_drawnSize != target.size()) {
            const ImageHelpers::PreparedSource prepared
                = ImageHelpers::prepareScaled(m_still, m_still.rect(), target.size() * ratio);
            m_drawn = prepared.image.copy(prepared.rect.toAlignedRect())
                          .scaled((target.size() * ratio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_drawnSize = target.size();
        }
        if (!m_drawn.isNull()) {
            QBrush brush(m_drawn);
            QTransform transform;
            transform.translate(target.x(), target.y());
            // The cached image has whole pixels while the target need not: a 16:9 still in a 320 ×
            // 200 card at ratio 1 has 164 rows stretched over 164.25.
            transform.scale(target.width() / m_drawn.width(), target.height() / m_drawn.height());
            brush.setTransform(transform);
            painter.setPen(Qt::NoPen);
            painter.setBrush(brush);
            painter.drawPath(RoundedShape::path(target, stillRadius));
        }
        return;
    }
    const QRectF placeholder = card.adjusted(
        placeholderInset.width(), placeholderInset.height(), -placeholderInset.width(), -placeholderInset.height());
    RoundedShape::fill(painter, placeholder, stillRadius, QColor(255, 255, 255, 46)); // 18 %
}

} // namespace corvelle
