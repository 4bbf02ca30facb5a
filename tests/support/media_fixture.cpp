/*
 * Generates test movies and tones with ffmpeg, keeps one cached bundle for each set of options,
 * and copies it into the folder a test asks for. A request first finds or fills the cache, then
 * copies the files, then reads the events and the project back from JSON into the result. The
 * movie writer and the frame code reader share a layout: the band height and the number of cells
 * must stay the same in both.
 */
#include "media_fixture.h"

#include "audio_fixtures.h"

#include "core/model/json_coder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>

namespace corvelle::test {

namespace {

// A short write counts as a failure too. The failure is recorded against the running test here, so
// callers only have to stop.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return false;
    }
    return true;
}

EventLog scriptedEvents(double seconds)
{
    QList<InputEvent> events;
    // A slow figure of eight over the picture, sampled at 30 Hz.
    for (int i = 0; i * (1.0 / 30) < seconds; ++i) {
        // The vertical sine runs at twice the rate of the horizontal one, which draws the eight. x
        // stays within 0.2 to 0.8 and y within 0.3 to 0.7.
        const double t = i / 30.0;
        InputEvent move;
        move.t = t;
        move.type = InputEventType::move;
        move.x = 0.5 + 0.3 * std::sin(t * 0.7);
        move.y = 0.5 + 0.2 * std::sin(t * 1.4);
        events.append(move);
    }
    for (double click : { 2.5, 5.5, 8.0 }) {
        // A short recording drops the later clicks: 4 s keeps only the one at 2.5 s.
        if (click >= seconds)
            continue;
        for (InputEventType type : { InputEventType::down, InputEventType::up }) {
            InputEvent event;
            event.t = type == InputEventType::down ? click : click + 0.12;
            event.type = type;
            event.button = 0;
            // Both press and release use the curve's position at the press time, so the click does
            // not turn into a drag.
            event.x = 0.5 + 0.3 * std::sin(click * 0.7);
            event.y = 0.5 + 0.2 * std::sin(click * 1.4);
            events.append(event);
        }
    }
    return EventLog(events);
}

} // namespace

bool writeCodedScreenMovie(const QString &path, const MediaFixtureOptions &o)
{
    // A height of 360 gives a band of 90 rows, and small pictures keep at least 8. readFrameCode
    // repeats this formula, so change both together.
    const int bandHeight = std::max(8, o.height / 4);
    // A 12 x 1 picture whose cell b is white when bit b of the frame number N is set, scaled up
    // without smoothing into a band over ffmpeg's moving test picture.
    const QString graph = QStringLiteral("testsrc2=s=%1x%2:r=%3:d=%4[bg];"
                                         "nullsrc=s=%5x1:r=%3:d=%4,format=gray,"
                                         "geq=lum='255*mod(floor(N/pow(2\\,X))\\,2)',"
                                         "scale=%1:%6:flags=neighbor[code];"
                                         "[bg][code]overlay=0:0,format=yuv420p[out]")
                              .arg(o.width)
                              .arg(o.height)
                              .arg(o.fps)
                              .arg(o.seconds)
                              .arg(frameCodeBits)
                              .arg(bandHeight);
    QStringList args { QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"),
        QStringLiteral("[out]"), QStringLiteral("-c:v"), o.videoCodec };
    // libx265 takes these settings through its own parameter string, so the rules for B-frames and
    // key frames are written once for each encoder. At 60 fps the interval is 120 frames.
    if (o.videoCodec == QLatin1String("libx265")) {
        args << QStringLiteral("-x265-params")
             << QStringLiteral("bframes=0:keyint=%1:min-keyint=%1:log-level=error").arg(2 * o.fps)
             << QStringLiteral("-tag:v") << QStringLiteral("hvc1");
    } else {
        // Equal upper and lower limits on the interval keep the key frames at a regular distance.
        args << QStringLiteral("-bf") << QStringLiteral("0") << QStringLiteral("-g")
             << QString::number(2 * o.fps) << QStringLiteral("-keyint_min") << QString::number(2 * o.fps);
    }
    // The path comes last because ffmpeg applies output options to the file named after them.
    args << QStringLiteral("-preset") << QStringLiteral("veryfast") << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p") << QStringLiteral("-colorspace") << QStringLiteral("bt709") << path;
    return ffmpeg(args);
}

namespace {

// Generates the bundle's files into `folder`.
std::optional<MediaFixture> generateMediaBundle(const QString &folder, const MediaFixtureOptions &o)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    if (!writeCodedScreenMovie(dir.filePath(QStringLiteral("screen.mov")), o))
        return std::nullopt;
    if (o.audio) {
        const QString duration = QString::number(o.seconds);
        if (!ffmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(duration),
                QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                dir.filePath(QStringLiteral("mic.m4a")) }))
            return std::nullopt;
        // The sine source makes a single channel, so -ac 2 is what makes this file stereo.
        if (!ffmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=880:sample_rate=48000:duration=%1").arg(duration),
                QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                QStringLiteral("-b:a"), QStringLiteral("128k"), dir.filePath(QStringLiteral("system.m4a")) }))
            return std::nullopt;
    }
    MediaFixture fixture;
    fixture.folder = dir.absolutePath();
    fixture.events = scriptedEvents(o.seconds);
    // cachedBundle takes the presence of this file as the sign of a usable bundle.
    if (!writeFile(
            dir.filePath(QStringLiteral("events.json")), JsonCoder::encodeCompact(fixture.events.toJson())))
        return std::nullopt;
    Clip clip(o.seconds, Size { double(o.width), double(o.height) },
        Rect { 0, 0, double(o.width), double(o.height) }, SourceKind::display,
        QStringLiteral("Fixture display"));
    // The clip names sound files only when they were generated above.
    if (o.audio) {
        clip.micFile = QStringLiteral("mic.m4a");
        clip.systemAudioFile = QStringLiteral("system.m4a");
    }
    fixture.project = Project(QStringLiteral("Fixture"), clip);
    // The project in the result is filled either way; the option decides only whether it is
    // written to disk.
    if (o.project
        && !writeFile(
            dir.filePath(QStringLiteral("project.json")), JsonCoder::encodePretty(fixture.project.toJson())))
        return std::nullopt;
    return fixture;
}

QString cacheKey(const MediaFixtureOptions &o)
{
    // Options that change the generated files belong in this name, or different bundles would
    // share a folder. The project flag can stay out, because cached bundles include project.json
    // and the copy step leaves it out on request. The defaults give
    // v1-640x360-60fps-10s-libx264-audio. A change to the generation itself also needs a new
    // prefix, since existing folders are reused.
    return QStringLiteral("v1-%1x%2-%3fps-%4s-%5-%6")
        .arg(o.width)
        .arg(o.height)
        .arg(o.fps)
        .arg(o.seconds)
        .arg(o.videoCodec)
        .arg(o.audio ? QStringLiteral("audio") : QStringLiteral("mute"));
}

// A generated bundle is kept under the build folder and copied for each test: generating takes
// seconds, and a program that has waited for a child process cannot be checked by ThreadSanitizer
// afterwards (Qt's SIGCHLD handling is invisible to it), so the sanitizer run reuses what the first
// pass made. Several test processes may fill the cache at once: each builds its own folder and
// renames it into place; the loser's rename fails and it uses the winner's.
std::optional<QString> cachedBundle(const MediaFixtureOptions &o)
{
    const QString root = QStringLiteral(CORVELLE_BINARY_DIR "/media-fixtures");
    const QString target = root + QLatin1Char('/') + cacheKey(o);
    if (QFileInfo::exists(target + QStringLiteral("/events.json")))
        return target;
    QDir().mkpath(root);
    // The staging folder lies beside the target, on the same file system, so the rename can move
    // the finished folder in one step.
    const QString staging
        = target + QStringLiteral(".tmp-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    MediaFixtureOptions everything = o;
    // Overrides the caller's choice, because later requests with the same key may want the
    // project.
    everything.project = true;
    if (!generateMediaBundle(staging, everything)) {
        QDir(staging).removeRecursively();
        return std::nullopt;
    }
    if (!QDir().rename(staging, target))
        QDir(staging).removeRecursively();
    // Asks whether the target exists, not whether the rename worked, so losing the race still
    // counts as success.
    if (QFileInfo::exists(target + QStringLiteral("/events.json")))
        return target;
    return std::nullopt;
}

} // namespace

std::optional<MediaFixture> writeMediaBundle(const QString &folder, const MediaFixtureOptions &o)
{
    const std::optional<QString> cache = cachedBundle(o);
    if (!cache)
        return std::nullopt;
    QDir().mkpath(folder);
    const QDir from(*cache);
    const QDir to(folder);
    for (const QString &name : from.entryList(QDir::Files)) {
        if (!o.project && name == QLatin1String("project.json"))
            continue;
        // QFile::copy does not overwrite, so a file from an earlier call has to go first.
        QFile::remove(to.filePath(name));
        if (!QFile::copy(from.filePath(name), to.filePath(name))) {
            ADD_FAILURE() << "cannot copy " << name.toStdString() << " to " << folder.toStdString();
            return std::nullopt;
        }
        // A copy takes over the permissions of its source; setting them here keeps it writable for
        // the owner whatever the cached file allows.
        QFile::setPermissions(
            to.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    MediaFixture fixture;
    fixture.folder = to.absolutePath();
    try {
        QFile events(to.filePath(QStringLiteral("events.json")));
        if (!events.open(QIODevice::ReadOnly))
            return std::nullopt;
        fixture.events = EventLog::fromJson(JsonCoder::decodeObject(events.readAll()));
        // Read from the cache and not from the copy, which has no project.json when the option is
        // off.
        QFile project(from.filePath(QStringLiteral("project.json")));
        if (!project.open(QIODevice::ReadOnly))
            return std::nullopt;
        fixture.project = Project::fromJson(JsonCoder::decodeObject(project.readAll()));
    } catch (const std::exception &error) {
        ADD_FAILURE() << "cached fixture unreadable: " << error.what();
        return std::nullopt;
    }
    return fixture;
}

int readFrameCode(const QImage &image, const QRect &rect)
{
    // Each cell needs at least one pixel of width. The caller must pass a rect that lies inside
    // the image.
    if (image.isNull() || rect.width() < frameCodeBits || rect.height() < 8)
        return -1;
    const int band = std::max(8, rect.height() / 4);
    // Samples the middle row of the band and the middle of each cell, away from edges blurred by
    // scaling or compression. At a width of 640 the first sample is at x = 26 and the last at x =
    // 613.
    const int y = rect.top() + band / 2;
    int code = 0;
    for (int b = 0; b < frameCodeBits; ++b) {
        const int x = rect.left() + int((b + 0.5) * rect.width() / frameCodeBits);
        const int gray = qGray(image.pixel(x, y));
        if (gray > 90 && gray < 165)
            return -1; // neither cell colour: not a coded picture
        // Cell 0 is the lowest bit: frame 5 has cells 0 and 2 white, which gives 1 + 4. Twelve
        // cells reach 4095, so codes repeat after 4096 frames, about 68 s at 60 fps.
        if (gray >= 165)
            code |= 1 << b;
    }
    return code;
}

int readFrameCode(const QImage &frame)
{
    return readFrameCode(frame, frame.rect());
}

} // namespace corvelle::test
