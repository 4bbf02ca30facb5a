/*
 * Turns a symbol name into a tinted square image by one of two routes. image() first looks for a
 * painting function in drawings() and runs it through drawnImage() on each call; other names go
 * through iconPath() to an SVG file, whose bytes and tinted result are kept in the shared Cache.
 * Both routes produce a shape whose alpha is its coverage, then replace its colour with the tint.
 * The cache's mutex is held for lookups and inserts but not while a file is read or rastered, so
 * slow work does not hold up other threads.
 */
#include "app/ui/symbols.h"

#include "core/render/svg_shape.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace corvelle::Symbols {

namespace {

// Ends in a slash because iconPath() simply appends the table's relative path.
const QString iconRoot = QStringLiteral("/usr/share/icons/Adwaita/scalable/");

// Symbol name -> Adwaita icon, chosen for the closest picture.
const QHash<QString, QString> &table()
{
    // Several names may share one file, as "plus" and "plus.circle" do. A path is not checked
    // here; a file that is absent shows up as a null image when image() tries to open it.
    static const QHash<QString, QString> icons = {
        { "checkmark", "actions/object-select-symbolic.svg" },
        { "checkmark.circle", "actions/selection-mode-symbolic.svg" },
        { "xmark", "ui/window-close-symbolic.svg" },
        { "magnifyingglass", "actions/edit-find-symbolic.svg" },
        { "plus.magnifyingglass", "actions/zoom-in-symbolic.svg" },
        { "minus.magnifyingglass", "actions/zoom-out-symbolic.svg" },
        { "exclamationmark.triangle", "status/dialog-warning-symbolic.svg" },
        { "exclamationmark.octagon", "status/dialog-error-symbolic.svg" },
        { "exclamationmark.circle", "emblems/emblem-important-symbolic.svg" },
        { "chevron.down", "ui/pan-down-symbolic.svg" },
        { "arrow.right", "actions/go-next-symbolic.svg" },
        { "arrow.clockwise", "actions/view-refresh-symbolic.svg" },
        { "arrow.counterclockwise", "actions/object-rotate-left-symbolic.svg" },
        { "arrow.triangle.2.circlepath", "emblems/emblem-synchronizing-symbolic.svg" },
        { "arrow.uturn.backward", "actions/edit-undo-symbolic.svg" },
        { "trash", "places/user-trash-symbolic.svg" },
        { "record.circle", "actions/media-record-symbolic.svg" },
        { "plus", "actions/list-add-symbolic.svg" },
        { "plus.circle", "actions/list-add-symbolic.svg" },
        { "plus.square.on.square", "actions/edit-copy-symbolic.svg" },
        { "pencil", "actions/document-edit-symbolic.svg" },
        { "film", "mimetypes/video-x-generic-symbolic.svg" },
        { "film.stack", "places/folder-videos-symbolic.svg" },
        { "scissors", "actions/edit-cut-symbolic.svg" },
        { "paintpalette", "legacy/preferences-color-symbolic.svg" },
        { "folder", "places/folder-symbolic.svg" },
        { "ellipsis", "actions/view-more-horizontal-symbolic.svg" },
        { "wand.and.stars", "actions/star-new-symbolic.svg" },
        { "video", "devices/camera-video-symbolic.svg" },
        { "video.slash", "status/camera-disabled-symbolic.svg" },
        { "mic", "devices/audio-input-microphone-symbolic.svg" },
        { "mic.slash", "status/microphone-disabled-symbolic.svg" },
        { "square.grid.2x2", "actions/view-grid-symbolic.svg" },
        { "list.bullet", "actions/view-list-bullet-symbolic.svg" },
        { "square.and.arrow.up", "actions/document-send-symbolic.svg" },
        { "sidebar.right", "actions/sidebar-show-right-symbolic.svg" },
        { "rectangle.dashed", "actions/edit-select-all-symbolic.svg" },
        { "rectangle.dashed.badge.record", "legacy/applets-screenshooter-symbolic.svg" },
        { "rectangle.ratio.16.to.9", "devices/video-display-symbolic.svg" },
        { "play.fill", "actions/media-playback-start-symbolic.svg" },
        { "pause.fill", "actions/media-playback-pause-symbolic.svg" },
        { "photo", "mimetypes/image-x-generic-symbolic.svg" },
        { "person.crop.circle", "status/avatar-default-symbolic.svg" },
        { "person.crop.rectangle", "devices/camera-web-symbolic.svg" },
        { "lock.fill", "status/system-lock-screen-symbolic.svg" },
        { "lock.open", "status/changes-allow-symbolic.svg" },
        { "lock", "status/changes-prevent-symbolic.svg" },
        { "laptopcomputer", "devices/computer-symbolic.svg" },
        { "display", "devices/video-display-symbolic.svg" },
        { "macwindow", "ui/focus-windows-symbolic.svg" },
        { "keyboard", "devices/input-keyboard-symbolic.svg" },
        { "cursorarrow.click", "devices/input-mouse-symbolic.svg" },
        { "eye.slash", "actions/view-conceal-symbolic.svg" },
        { "hare", "status/power-profile-performance-symbolic.svg" },
        { "tortoise", "status/power-profile-power-saver-symbolic.svg" },
        { "gearshape", "emblems/emblem-system-symbolic.svg" },
        { "divide", "actions/view-dual-symbolic.svg" },
    };
    return icons;
}

// Symbols the icon theme has no picture of that reads the same (its "update available" is a gear-like
// badge, its "clear" a backspace key, its "send to" a tray, its "go top" a caret under a bar, its "muted"
// a loudspeaker): drawn here into a square of side 1.
using Drawing = void (*)(QPainter &painter);

// The width is in units of the unit square and grows with the painter's scale: at 24 pixels the
// stroke is about 2 pixels wide. The black is a placeholder, since drawnImage() keeps the alpha
// and replaces the colour.
QPen linePen()
{
    return QPen(Qt::black, 0.085, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawArrowUpCircle(QPainter &painter)
{
    painter.setPen(linePen());
    painter.setBrush(Qt::NoBrush);
    // Radius 0.4575 plus half the pen, 0.0425, makes 0.5, so the ring's outer edge just touches
    // the square's sides and is not clipped.
    painter.drawEllipse(QPointF(0.5, 0.5), 0.4575, 0.4575);
    QPainterPath arrow;
    arrow.moveTo(0.5, 0.72);
    // The shaft and the head are separate subpaths of one path. The brush has to stay off, or
    // drawPath() would fill the open head as a triangle.
    arrow.lineTo(0.5, 0.29);
    arrow.moveTo(0.32, 0.47);
    arrow.lineTo(0.5, 0.29);
    arrow.lineTo(0.68, 0.47);
    painter.drawPath(arrow);
}

void drawXmarkCircle(QPainter &painter)
{
    painter.setPen(linePen());
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0.5, 0.5), 0.4575, 0.4575);
    painter.drawLine(QPointF(0.35, 0.35), QPointF(0.65, 0.65));
    painter.drawLine(QPointF(0.65, 0.35), QPointF(0.35, 0.65));
}

// A rounded square with an arrow inside leaving towards its upper right corner.
void drawArrowUpForwardSquare(QPainter &painter)
{
    painter.setPen(linePen());
    painter.setBrush(Qt::NoBrush);
    // With half the pen added, the outline reaches from 0.04 to 0.96 in both directions.
    painter.drawRoundedRect(QRectF(0.0825, 0.0825, 0.835, 0.835), 0.2, 0.2);
    QPainterPath arrow;
    arrow.moveTo(0.34, 0.66);
    arrow.lineTo(0.64, 0.36);
    arrow.moveTo(0.40, 0.35);
    arrow.lineTo(0.65, 0.35);
    arrow.lineTo(0.65, 0.60);
    painter.drawPath(arrow);
}

// An up arrow under a bar.
void drawArrowUpToLine(QPainter &painter)
{
    painter.setPen(linePen());
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(0.18, 0.1), QPointF(0.82, 0.1));
    QPainterPath arrow;
    arrow.moveTo(0.5, 0.92);
    arrow.lineTo(0.5, 0.3);
    arrow.moveTo(0.26, 0.54);
    arrow.lineTo(0.5, 0.3);
    arrow.lineTo(0.74, 0.54);
    painter.drawPath(arrow);
}

// Bars of a sound wave, struck through from the upper left.
void drawWaveformSlash(QPainter &painter)
{
    // The bars sit on whole pixels, so a small symbol keeps them apart.
    const double pixels = painter.transform().m11();
    // The scale set by drawnImage() is the image's side in pixels, so 0.11 of it is the bar's
    // width, rounded to whole pixels and at least one. A side of 16 gives 1.76, thus 2 pixels; a
    // side of 13 gives 1.43, thus 1.
    const double barPixels = std::max(1.0, std::round(0.11 * pixels));
    const auto snapped = [&](double x) {
        // An odd width needs its centre in the middle of a pixel and an even one on a pixel
        // boundary, or both edges would be blurred by antialiasing. At side 13 the first bar,
        // 1.56, is centred at 1.5; at side 16 it is 1.92 and is centred at 1.
        const double centre = std::floor(x * pixels) + (int(barPixels) % 2 ? 0.5 : 0.0);
        return centre / pixels;
    };
    QPen bar = linePen();
    bar.setWidthF(barPixels / pixels);
    painter.setPen(bar);
    constexpr double xs[] = { 0.12, 0.373, 0.627, 0.88 };
    constexpr double halves[] = { 0.14, 0.4, 0.3, 0.12 };
    for (int i = 0; i < 4; ++i)
        painter.drawLine(QPointF(snapped(xs[i]), 0.5 - halves[i]), QPointF(snapped(xs[i]), 0.5 + halves[i]));
    // A gap on either side of the stroke keeps it apart from the bars it crosses.
    const QPointF from(0.12, 0.1);
    const QPointF to(0.88, 0.9);
    // Clear erases what is already in the image, so the bars must be drawn before it and the
    // visible stroke after it. The widths 0.23 and 0.11 leave a gap of 0.06 on each side.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    bar.setWidthF(0.23);
    painter.setPen(bar);
    painter.drawLine(from, to);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    bar.setWidthF(0.11);
    painter.setPen(bar);
    painter.drawLine(from, to);
}

void drawXmarkCircleFill(QPainter &painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(0.5, 0.5), 0.5, 0.5);
    // The cross is cut out of the disc.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // Under Clear the pen's colour does not matter, only its coverage. The painter is left in this
    // mode, which is harmless because drawnImage() sets its own mode before tinting.
    painter.setPen(QPen(Qt::black, 0.1, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0.33, 0.33), QPointF(0.67, 0.67));
    painter.drawLine(QPointF(0.67, 0.33), QPointF(0.33, 0.67));
}

// image() looks here before it uses the icon table, so a name entered in both would be painted,
// and names() would list it twice.
const QHash<QString, Drawing> &drawings()
{
    static const QHash<QString, Drawing> drawn = {
        { "arrow.up.circle", drawArrowUpCircle },
        { "arrow.up.forward.square", drawArrowUpForwardSquare },
        { "arrow.up.to.line", drawArrowUpToLine },
        { "waveform.slash", drawWaveformSlash },
        { "xmark.circle", drawXmarkCircle },
        { "xmark.circle.fill", drawXmarkCircleFill },
    };
    return drawn;
}

QImage drawnImage(Drawing drawing, int pixels, const QColor &tint)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the unit square onto the whole image, so the drawing functions need not know the size.
    painter.scale(pixels, pixels);
    drawing(painter);
    painter.resetTransform();
    // SourceIn multiplies the tint by the alpha already there: empty pixels stay transparent, and
    // a half-covered pixel under a tint of alpha 0.5 ends at 0.25.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    return image;
}

// One mutex guards both hashes. Files are keyed by path, so another size or tint of a symbol needs
// no second read; images hold tinted results. Qt's implicit sharing lets a copy taken under the
// lock be used after it is released.
struct Cache {
    QMutex mutex;
    QHash<QString, QByteArray> files;
    QHash<QString, QImage> images;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

// Bounds the images only; the file bytes are limited by the number of paths in the table.
constexpr int maxCachedImages = 512;

} // namespace

QStringList names()
{
    QStringList result = table().keys() + drawings().keys();
    // Hash order is arbitrary, so sorting gives callers a stable list.
    result.sort();
    return result;
}

QString iconPath(const QString &name)
{
    const auto found = table().constFind(name);
    return found == table().constEnd() ? QString() : iconRoot + *found;
}

QImage image(const QString &name, double side, const QColor &tint, double devicePixelRatio)
{
    const QString path = iconPath(name);
    const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
    // The limit applies to rounded device pixels: side 16 at ratio 1.5 gives 24, side 0.6 at ratio
    // 1 still gives 1, and side 0.4 gives 0 and a null image. A side that is not finite also
    // counts as 0, and a bad ratio has become 1 above.
    const int pixels = std::isfinite(side) ? int(std::lround(side * ratio)) : 0;
    if (pixels < 1)
        return {};
    if (const auto drawing = drawings().constFind(name); drawing != drawings().constEnd()) {
        QImage result = drawnImage(*drawing, pixels, tint);
        result.setDevicePixelRatio(ratio);
        return result;
    }
    if (path.isEmpty())
        return {};
    // The rasterer takes 2 px and up; a 1-px symbol is drawn at 2 and halved.
    const int drawn = std::max(2, pixels);
    // The ratio is left out because it changes only the image's metadata: side 32 at ratio 1 and
    // side 16 at ratio 2 share an entry. The size is the drawn one, so requests for 1 and 2 pixels
    // share one too.
    const QString key = name + QLatin1Char('/') + QString::number(drawn) + QLatin1Char('/')
        + QString::number(tint.rgba(), 16);

    Cache &shared = cache();
    QByteArray data;
    {
        QMutexLocker lock(&shared.mutex);
        if (const auto hit = shared.images.constFind(key); hit != shared.images.constEnd()) {
            // A copy, so setting the ratio leaves the cached image as it was.
            QImage result = *hit;
            result.setDevicePixelRatio(ratio);
            return pixels == drawn ? result : result.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        data = shared.files.value(path);
    }
    if (data.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Reading one byte past the limit bounds the memory used while an oversized file can still
        // be told from one exactly at the limit.
        data = file.read(SVGShape::largestFile + 1);
    }
    // Runs unlocked, so two threads may raster the same symbol at once; the later insert then
    // replaces an equal image. A failure returns before anything is cached, and the next call
    // tries again.
    std::optional<QImage> raster = SVGShape::rasterData(data, drawn, drawn);
    if (!raster)
        return {};
    QImage tinted = raster->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The scope ends the painter before the image is copied into the cache.
        QPainter painter(&tinted);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), tint);
    }
    {
        QMutexLocker lock(&shared.mutex);
        shared.files.insert(path, data);
        // A full cache is emptied rather than trimmed, so no record of use is needed; images
        // already handed out keep their own data.
        if (shared.images.size() >= maxCachedImages)
            shared.images.clear();
        shared.images.insert(key, tinted);
    }
    QImage result = pixels == drawn ? tinted : tinted.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(ratio);
    return result;
}

} // namespace corvelle::Symbols
