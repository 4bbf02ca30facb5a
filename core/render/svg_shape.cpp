#include "core/render/svg_shape.h"

#include "core/model/errors.h"
#include "core/render/image_helpers.h"
#include "core/render/render_cache.h"
#include "core/render/svg_trial.h"
#include "core/storage/project_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>
#include <QXmlStreamReader>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>

namespace corvelle::SVGShape {

namespace {

const QString unreadable = QStringLiteral("unreadable");
const QString notAnSvg = QStringLiteral("not an svg");
const QString activeContent = QStringLiteral("scripts or images");
const QString cannotDraw = QStringLiteral("can't be drawn");

constexpr int largestRasterSide = 8191;
constexpr int rasterCacheLimit = 40;

// Reads at most largestFile bytes of a regular file; nothing when it is not one, cannot be read or
// is larger. The size is checked before anything is read.
std::optional<QByteArray> readLimited(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() > largestFile)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.read(largestFile + 1);
    if (data.size() > largestFile || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

bool startsWithHash(const QString &reference)
{
    QString value = reference.trimmed();
    if (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
        value = value.mid(1).trimmed();
    return value.startsWith(QLatin1Char('#'));
}

// True when a piece of CSS or an attribute value names something outside the document: a url() whose
// target is not "#id", an @import, or an escape (which could spell either in disguise).
bool reachesOutside(const QString &text, bool css)
{
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("@import")))
        return true;
    if (css && lower.contains(QLatin1Char('\\')))
        return true;
    qsizetype at = 0;
    while ((at = lower.indexOf(QLatin1String("url("), at)) >= 0) {
        at += 4;
        if (!startsWithHash(lower.mid(at, 64)))
            return true;
    }
    return false;
}

// Entity declarations and internal DTD subsets are refused before any parser sees them: a bare
// DOCTYPE line, as ordinary SVG files carry, stays allowed.
bool declaresEntities(const QString &lower)
{
    if (lower.contains(QLatin1String("<!entity")))
        return true;
    static const QRegularExpression doctype(QStringLiteral("<!doctype[^>\\[]*\\["));
    return doctype.match(lower).hasMatch();
}

std::optional<QString> activeContentProblem(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    xml.setNamespaceProcessing(false);
    // Escapes matter only where CSS is parsed: a text label may well hold "C:\path".
    int styleDepth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            if (!xml.entityDeclarations().isEmpty() || xml.text().contains(QLatin1Char('[')))
                return unreadable;
            break;
        case QXmlStreamReader::EntityReference:
            return unreadable;
        case QXmlStreamReader::ProcessingInstruction:
            if (xml.processingInstructionTarget().toString().toLower() == QLatin1String("xml-stylesheet"))
                return activeContent;
            break;
        case QXmlStreamReader::StartElement: {
            // Without namespace processing the name keeps its prefix: "svg:script" is still a script.
            QString name = xml.qualifiedName().toString().toLower();
            name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
            if (name == QLatin1String("script") || name == QLatin1String("foreignobject")
                || name == QLatin1String("image"))
                return activeContent;
            if (styleDepth > 0 || name == QLatin1String("style"))
                ++styleDepth;
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                QString attributeName = attribute.qualifiedName().toString().toLower();
                attributeName = attributeName.mid(attributeName.lastIndexOf(QLatin1Char(':')) + 1);
                const QString value = attribute.value().toString();
                // A hyperlink is never followed when drawing; every other href would load something.
                if (attributeName == QLatin1String("href") && !startsWithHash(value) && name != QLatin1String("a"))
                    return activeContent;
                if (attributeName.startsWith(QLatin1String("on")))
                    return activeContent;
                if (reachesOutside(value, attributeName == QLatin1String("style")))
                    return activeContent;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (styleDepth > 0)
                --styleDepth;
            break;
        case QXmlStreamReader::Characters:
            if (reachesOutside(xml.text().toString(), styleDepth > 0))
                return activeContent;
            break;
        default:
            break;
        }
    }
    // A document our parser cannot follow to the end could hide anything after the error.
    if (xml.hasError())
        return cannotDraw;
    return std::nullopt;
}

struct HandleDeleter {
    void operator()(RsvgHandle *handle) const { g_object_unref(handle); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

// Loads from memory with no base file, so nothing outside the bytes can be resolved.
Handle load(const QByteArray &data, double *width, double *height)
{
    GError *error = nullptr;
    GInputStream *stream = g_memory_input_stream_new_from_data(data.constData(), data.size(), nullptr);
    RsvgHandle *raw
        = rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
    g_object_unref(stream);
    if (error)
        g_error_free(error);
    if (!raw)
        return nullptr;
    Handle handle(raw);
    rsvg_handle_set_dpi(raw, 96.0);
    gdouble w = 0;
    gdouble h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(raw, &w, &h)) {
        gboolean hasWidth = false;
        gboolean hasHeight = false;
        gboolean hasViewBox = false;
        RsvgLength lw {};
        RsvgLength lh {};
        RsvgRectangle viewBox {};
        rsvg_handle_get_intrinsic_dimensions(raw, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox, &viewBox);
        if (!hasViewBox)
            return nullptr;
        w = viewBox.width;
        h = viewBox.height;
    }
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return nullptr;
    *width = w;
    *height = h;
    return handle;
}

std::optional<QImage> draw(const QByteArray &data, int w, int h)
{
    double iw = 0;
    double ih = 0;
    Handle handle = load(data, &iw, &ih);
    if (!handle)
        return std::nullopt;
    QImage bitmap = ImageHelpers::transparentImage(w, h);
    if (bitmap.isNull())
        return std::nullopt;
    // Cairo's ARGB32 is premultiplied, native-endian 32-bit pixels: the very layout of the QImage.
    cairo_surface_t *surface = cairo_image_surface_create_for_data(
        bitmap.bits(), CAIRO_FORMAT_ARGB32, w, h, int(bitmap.bytesPerLine()));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t *cr = cairo_create(surface);
    const double s = std::min(w / iw, h / ih);
    const RsvgRectangle viewport { (w - iw * s) / 2, (h - ih * s) / 2, iw * s, ih * s };
    GError *error = nullptr;
    const bool ok = rsvg_handle_render_document(handle.get(), cr, &viewport, &error);
    if (error)
        g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!ok)
        return std::nullopt;
    return bitmap;
}

struct RasterCache {
    std::mutex lock;
    QHash<QString, QImage> images;
};

RasterCache &rasterCache()
{
    static RasterCache cache;
    return cache;
}

// Files that failed, keyed by path, size and modification time: a changed file is examined again.
BoundedCache<bool> &failedFiles()
{
    static BoundedCache<bool> cache(64);
    return cache;
}

void logLeftOut(const QString &path, const QString &why)
{
    const QByteArray line
        = "[svg] \xE2\x80\x9C" + path.toUtf8() + "\xE2\x80\x9D is left out: " + why.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// A helper that cannot run leaves every picture out: that is said once, not once per file.
void logCheckerFaultOnce(const QString &path)
{
    static std::once_flag said;
    std::call_once(said, [&] { logLeftOut(path, SVGTrial::unavailableReason()); });
}

// The checks that need no librsvg, so they are safe on any bytes in this process.
std::optional<QString> textProblem(const QByteArray &data)
{
    if (data.size() > largestFile)
        return unreadable;
    const QString lower = QString::fromUtf8(data).toLower();
    if (declaresEntities(lower))
        return unreadable;
    if (!lower.contains(QLatin1String("<svg")))
        return notAnSvg;
    for (const char *tag : { "<script", "<foreignobject", "<image" }) {
        if (lower.contains(QLatin1String(tag)))
            return activeContent;
    }
    return activeContentProblem(data);
}

} // namespace

std::optional<QString> problemWithData(const QByteArray &data)
{
    if (auto problem = textProblem(data))
        return problem;
    double w = 0;
    double h = 0;
    if (!load(data, &w, &h))
        return cannotDraw;
    return std::nullopt;
}

std::optional<QString> problem(const QString &path, bool *checkerFault)
{
    if (checkerFault)
        *checkerFault = false;
    const auto data = readLimited(path);
    if (!data)
        return unreadable;
    // librsvg may abort while merely loading a file: in this process it sees only bytes whose trial
    // (loading and drawing in the child) passed.
    if (auto problem = textProblem(*data))
        return problem;
    const SVGTrial::Verdict verdict = SVGTrial::verdict(*data, -1);
    if (verdict == SVGTrial::Verdict::unavailable) {
        if (checkerFault)
            *checkerFault = true;
        return SVGTrial::unavailableReason();
    }
    if (verdict != SVGTrial::Verdict::passed)
        return cannotDraw;
    return std::nullopt;
}

void settle(const QStringList &paths, const std::function<bool()> &stop)
{
    QList<QByteArray> tried;
    for (const QString &path : paths) {
        const auto data = readLimited(path);
        if (data && !textProblem(*data)) {
            SVGTrial::verdict(*data, 0);
            tried.append(*data);
        }
    }
    for (const QByteArray &data : tried) {
        SVGTrial::Verdict verdict;
        while ((verdict = SVGTrial::verdict(data, 20)) == SVGTrial::Verdict::pending) {
            if (stop && stop())
                return;
        }
        if (verdict == SVGTrial::Verdict::unavailable)
            throw Error(SVGTrial::unavailableReason());
    }
}

QString importFile(const QString &path, const QString &bundleFolder)
{
    const QString name = folder + QLatin1Char('/')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".svg");
    const QString destination = QDir(bundleFolder).filePath(name);
    if (!QDir().mkpath(QFileInfo(destination).absolutePath()))
        throw Error(
            QStringLiteral("Couldn't create the folder %1").arg(QFileInfo(destination).absolutePath()));
    // QFile::copy writes a temporary file and renames it, and never replaces an existing file.
    QFile source(path);
    if (!source.copy(destination))
        throw Error(QStringLiteral("Couldn't copy %1 into the project: %2").arg(path, source.errorString()));
    return name;
}

QString importFile(const QString &path, const ProjectBundle &bundle)
{
    return importFile(path, bundle.url);
}

std::optional<QImage> raster(const QString &path, double width, double height)
{
    const double rw = std::round(width);
    const double rh = std::round(height);
    if (!(rw >= 2 && rw <= largestRasterSide && rh >= 2 && rh <= largestRasterSide))
        return std::nullopt;
    const int w = int(rw);
    const int h = int(rh);
    const QString key = path + QLatin1Char('|') + QString::number(w) + QLatin1Char('x') + QString::number(h);
    RasterCache &cache = rasterCache();
    {
        std::lock_guard lock(cache.lock);
        if (auto it = cache.images.constFind(key); it != cache.images.constEnd())
            return it.value();
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    const QByteArray failureKey = path.toUtf8() + '|' + QByteArray::number(info.size()) + '|'
        + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    if (failedFiles().find(failureKey))
        return std::nullopt;
    // The bytes that pass the checks and the trial are the very bytes that are drawn.
    const auto data = readLimited(path);
    std::optional<QImage> image;
    if (data && !textProblem(*data)) {
        const SVGTrial::Verdict verdict = SVGTrial::verdict(*data, 0);
        if (verdict == SVGTrial::Verdict::pending)
            return std::nullopt;
        if (verdict == SVGTrial::Verdict::passed)
            image = draw(*data, w, h);
        else if (verdict == SVGTrial::Verdict::unavailable)
            logCheckerFaultOnce(path);
        else
            logLeftOut(path, QStringLiteral("it could not be drawn within the limits"));
    }
    if (!image) {
        failedFiles().insert(failureKey, true);
        return std::nullopt;
    }
    std::lock_guard lock(cache.lock);
    if (cache.images.size() > rasterCacheLimit)
        cache.images.clear();
    cache.images.insert(key, *image);
    return image;
}

std::optional<QImage> rasterData(const QByteArray &data, int width, int height)
{
    if (width < 2 || height < 2 || width > largestRasterSide || height > largestRasterSide
        || problemWithData(data))
        return std::nullopt;
    return draw(data, width, height);
}

int cachedRasterCount()
{
    std::lock_guard lock(rasterCache().lock);
    return int(rasterCache().images.size());
}

void clearCaches()
{
    {
        std::lock_guard lock(rasterCache().lock);
        rasterCache().images.clear();
    }
    failedFiles().clear();
}

} // namespace corvelle::SVGShape
