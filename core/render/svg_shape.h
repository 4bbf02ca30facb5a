#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

#include <optional>

namespace corvelle {

struct ProjectBundle;

// Uploaded SVG pictures for shape callouts: checking a file before it is accepted, copying it into a
// bundle, and rastering it at a pixel size with a small process-wide cache.
//
// SVG files are outside input. A file is accepted only when it is small, is SVG, and can reach nothing
// outside itself: no entity declarations or internal DTD subset, no script, foreignObject or image
// element under any prefix, no stylesheet instruction or @import, and every href and url() points at
// "#id" inside the document. The same checks run on every file a project names before it is rastered;
// librsvg then draws from memory with no base file, so no reference could resolve anyway.
namespace SVGShape {

// Name of the bundle folder that holds imported SVG files.
inline const QString folder = QStringLiteral("svg");

// Largest accepted file in bytes.
constexpr qint64 largestFile = 4'999'999;

// "unreadable", "not an svg", "scripts or images" or "can't be drawn", or nothing when the file may
// be used: it passes the checks and its trial drawing (SVGTrial), which this waits for (about 2 s at
// most). When the trial could not run at all, the checker's reason instead (SVGTrial::unavailableReason),
// and `checkerFault` is set: the installation is at fault, not the file. Never throws.
std::optional<QString> problem(const QString &path, bool *checkerFault = nullptr);

// The checks on bytes already read (the size limit included) and a load by librsvg in this process,
// without the trial: only for bytes that are known to be safe (the program's own, the fuzzer's).
std::optional<QString> problemWithData(const QByteArray &data);

// Waits until the trial drawings of these files are decided (all run side by side), so raster() draws
// or leaves out each at once, or until `stop` answers true (asked every 20 ms). For exports and
// snapshots, which must not leave out a picture that is merely not tried yet, nor every picture because
// the checker is not installed: throws corvelle::Error with the checker's reason when it could not run.
void settle(const QStringList &paths, const std::function<bool()> &stop = {});

// Copies the chosen file into the svg folder of the bundle folder under a new name and returns the
// bundle-relative path ("svg/<UUID>.svg"). Throws corvelle::Error when the folder cannot be made or
// the copy fails.
QString importFile(const QString &path, const QString &bundleFolder);
QString importFile(const QString &path, const ProjectBundle &bundle);

// The SVG at `path` drawn centred, aspect kept, into a transparent width x height bitmap (sizes rounded
// to whole pixels, each 2..8191). Nothing for a size out of range or a file that fails the checks, the
// trial or cannot be drawn; nothing, without waiting, while its trial runs (it is started then).
// Failed files are remembered by path, size and modification time, so a bad file is not read again on
// every frame, and logged once; a checker that cannot run is logged once for all files.
std::optional<QImage> raster(const QString &path, double width, double height);

// Checks bytes and draws them at width x height in this process (no caches, no trial): for the
// program's own pictures and the trial itself. Nothing when they fail the checks.
std::optional<QImage> rasterData(const QByteArray &data, int width, int height);

// The raster cache's entry count, for tests.
int cachedRasterCount();
void clearCaches();

} // namespace SVGShape
} // namespace corvelle
