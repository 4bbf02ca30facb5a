/*
 * Edits a project from a list of short text operations, without the editor window. The bundle is
 * locked, project.json is read once into memory, each operation changes that copy in turn, and the
 * result is written once at the end. Later operations therefore see what earlier ones did,
 * including changed clip positions. An unknown operation is reported and skipped, while a failed
 * file step ends the run before the write.
 */
#include "app/devtools/lab_edit.h"

#include "app/devtools/bundle_write_lock.h"
#include "app/devtools/dev_arguments.h"
#include "core/model/overlay_lanes.h"
#include "core/model/recording_timeline.h"
#include "app/devtools/dev_interrupt.h"
#include "core/storage/file_copy.h"
#include "core/storage/project_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cmath>
#include <optional>

namespace corvelle::DevCommands {

namespace {

using DevArguments::shortest;

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Looks at no more than the first `count` numbers and passes a shorter list, so callers check the
// list's size themselves before indexing it.
bool allFinite(const QList<double> &numbers, qsizetype count)
{
    for (qsizetype i = 0; i < std::min(count, numbers.size()); ++i) {
        if (!std::isfinite(numbers[i]))
            return false;
    }
    return true;
}

// A whole index from a number truncated toward zero, when it fits a 64-bit integer.
std::optional<qint64> wholeIndex(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // 1.9 becomes 1 and -0.5 becomes 0, so a small negative fraction still names the first clip.
    const double t = std::trunc(value);
    // 2^63 is exactly representable; every double below it in magnitude converts safely.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        return std::nullopt;
    return qint64(t);
}

// Gives the range of the last overlay placement as "start–end", with -1 for both when the project
// has no placements.
QString placementText(const Project &project)
{
    const QList<OverlayPlacement> placements = overlayPlacements(project);
    const double first = placements.isEmpty() ? -1.0 : placements.back().range.start;
    const double last = placements.isEmpty() ? -1.0 : placements.back().range.end;
    return shortest(first) + QStringLiteral("\u2013") + shortest(last);
}

// Not a std::exception, so labEdit's handler would not catch it; throw it only inside the try
// block of "overlayfile".
struct FileStepFailed {
    QString description;
};

} // namespace

static void labEditLocked(const ProjectBundle &bundle, const QStringList &ops, const LineSink &print)
{
    // Read, change and write project.json as one step: parallel runs would otherwise each save their
    // own edit over the others', and an open window its project over all of them.
    BundleWriteLock lock(bundle);
    // take() returns the reason when the lock cannot be had and nothing on success. The lock
    // object stays in scope until after the write below.
    if (const std::optional<QString> why = lock.take()) {
        print(QStringLiteral("labedit failed: ") + *why);
        return;
    }

    Project project;
    try {
        project = bundle.readProject();
    } catch (const Error &e) {
        print(QStringLiteral("labedit failed: ") + e.message());
        return;
    }

    for (const QString &op : ops) {
        // Empty pieces are dropped, so "move::1:2" reads as "move:1:2". An operation made only of
        // colons leaves no pieces, and its empty verb ends up as unknown.
        const QStringList pieces = op.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        const QString verb = pieces.value(0);
        QList<double> numbers;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            // Pieces that don't parse are left out, and the size checks below count only what
            // remains: "move:0:x" has one number and is therefore unknown.
            if (const auto value = DevArguments::parseDouble(pieces[i]))
                numbers.append(*value);
        }
        const auto unknown = [&] { print(QStringLiteral("unknown op ") + op); };

        if (verb == QLatin1String("move") && numbers.size() == 2) {
            const auto from = wholeIndex(numbers[0]);
            const auto to = wholeIndex(numbers[1]);
            if (!from || !to) {
                unknown();
                continue;
            }
            // The indexes are only known to be whole numbers here, not to name a recording; the
            // printed true or false tells whether the move took place.
            const bool moved = moveRecording(project, *from, *to);
            print(QStringLiteral("move %1\u2192%2: %3").arg(*from).arg(*to).arg(moved ? "true" : "false"));
        } else if (verb == QLatin1String("overlay") && numbers.size() == 3) {
            const auto index = wholeIndex(numbers[0]);
            if (!index || *index < 0 || *index >= project.clips.size() || !allFinite(numbers, 3)) {
                unknown();
                continue;
            }
            // "overlay:0:2.5:4" lays a copy of recording 0 at 2.5 s for 4 s. The copy needs its
            // own id to be told apart from the original, but keeps the original's file names, so
            // no media is copied.
            Clip clip = project.clips[*index];
            clip.id = QUuid::createUuid();
            clip.duration = numbers[2];
            clip.name = QStringLiteral("Overlay clip");
            const auto [lane, item] = addOverlay(project, clip, std::nullopt, numbers[1]);
            Q_UNUSED(item);
            print(QStringLiteral("overlay lane ") + uuidText(lane) + QStringLiteral(" at ") + shortest(numbers[1])
                  + QStringLiteral(" for ") + shortest(numbers[2]) + QStringLiteral(" s \u2192 plays ")
                  + placementText(project));
        } else if (verb == QLatin1String("overlayfile") && pieces.size() == 4) {
            // The order is path, start, duration. Text that is not a number falls back to 4 s or 0
            // s, while an infinite value is refused. As there must be exactly four pieces, the
            // path cannot contain a colon.
            const double duration = DevArguments::parseDouble(pieces[3]).value_or(4.0);
            const double start = DevArguments::parseDouble(pieces[2]).value_or(0.0);
            if (!std::isfinite(duration) || !std::isfinite(start)) {
                unknown();
                continue;
            }
            const QString source = DevArguments::absolutePath(pieces[1]);
            // Only a movie makes a clip: a still, an empty file or a device would give a clip of
            // nothing (and a FIFO would block the copy).
            const QFileInfo sourceInfo(source);
            // A source that doesn't exist passes this check on purpose of the exists() test and is
            // left to the copy step, which reports its own reason.
            if (sourceInfo.exists() && !defaultVideoCheck()(source)) {
                print(QStringLiteral("labedit failed: \u201C%1\u201D isn't a video Wendlow can open.")
                          .arg(sourceInfo.fileName()));
                return;
            }
            Clip clip(4.0, Size{1920, 1080}, Rect{}, SourceKind::imported, QFileInfo(source).fileName());
            clip.id = QUuid::createUuid();
            clip.name = QStringLiteral("Test pattern");
            // The folder is named after the clip's new id, so the id has to be set first; a fresh
            // id also keeps two imports of the same movie in separate folders.
            const QString folder = QStringLiteral("clips/") + uuidText(clip.id);
            try {
                // Through the bundle's resolver: a "clips" that is a symlink out of the bundle is refused.
                const auto inside = [&](const QString &name) {
                    // Turns the bundle's Error into the local failure type, so one handler below
                    // prints path, folder and copy failures alike.
                    try {
                        return bundle.writableFile(name);
                    } catch (const Error &e) {
                        throw FileStepFailed{e.message()};
                    }
                };
                const QString folderPath = inside(folder);
                if (!QDir().mkpath(folderPath))
                    throw FileStepFailed{QStringLiteral("Couldn't create the folder \u201C%1\u201D.").arg(folderPath)};
                const QString target = inside(folder + QStringLiteral("/screen.mov"));
                QString reason;
                if (!FileCopy::copyFile(source, target, &reason))
                    throw FileStepFailed{
                        QStringLiteral("Couldn't copy \u201C%1\u201D to \u201C%2\u201D: %3").arg(source, target, reason)};
            } catch (const FileStepFailed &failure) {
                // Every change of the run is dropped: project.json is not written.
                print(QStringLiteral("labedit failed: ") + failure.description);
                return;
            }
            // Stored relative to the bundle, unlike the resolved target path used for the copy.
            // The clip's fields must be complete before addOverlay is given it.
            clip.screenFile = folder + QStringLiteral("/screen.mov");
            clip.eventsFile = folder + QStringLiteral("/events.json");
            clip.duration = duration;
            const auto [lane, item] = addOverlay(project, clip, std::nullopt, start);
            Q_UNUSED(item);
            print(QStringLiteral("overlay file \u2192 plays ") + placementText(project) + QStringLiteral(" lane ")
                  + uuidText(lane));
        } else if (verb == QLatin1String("cut") && numbers.size() == 2) {
            if (!allFinite(numbers, 2)) {
                unknown();
                continue;
            }
            // Appended as a new entry without merging, so giving the same cut twice stores two.
            project.edits.cuts.append(TimeRange(numbers[0], numbers[1]));
        } else if (verb == QLatin1String("speed") && numbers.size() >= 3) {
            // The fourth number is optional but must be finite when given; further numbers are
            // ignored.
            if (!allFinite(numbers, std::min<qsizetype>(numbers.size(), 4))) {
                unknown();
                continue;
            }
            // "speed:2:6:1.5" is smooth and "speed:2:6:1.5:0" is not; any fourth number other than
            // 0 keeps it smooth.
            const bool smooth = numbers.size() == 3 || numbers[3] != 0;
            SpeedSegment segment(0, 0, numbers[2], false, smooth);
            // Start and end as given, unordered and unchecked.
            segment.start = numbers[0];
            segment.end = numbers[1];
            project.edits.speeds.append(segment);
        } else {
            unknown();
        }
    }

    try {
        // Reached even when operations were skipped as unknown, so the others in the list are
        // still saved.
        bundle.writeProject(project);
    } catch (const Error &e) {
        print(QStringLiteral("labedit failed: ") + e.message());
        return;
    }
    print(QStringLiteral("saved; recordings %1, combined ").arg(project.clips.size()) + shortest(combinedDuration(project))
          + QStringLiteral(" s"));
}

// Catches what the locked part lets through, such as an exception while an operation is applied;
// the run then ends before the write and is reported like other failures.
void labEdit(const ProjectBundle &bundle, const QStringList &ops, const LineSink &print)
{
    try {
        labEditLocked(bundle, ops, print);
    } catch (const std::exception &e) {
        print(QStringLiteral("labedit failed: ") + unexpectedFailure(e));
    }
}

} // namespace corvelle::DevCommands
