/*
 * Builds new project records and converts them to and from JSON. Reading runs top down: each
 * fromJson wraps its value in a RecordReader, and a project reads its clips and overlay lanes as
 * nested records. Writing mirrors this through RecordWriter chains, so a key has to be spelled the
 * same in both directions or the field is lost on the next load. Clip insists on most of its
 * fields, while the other records fill gaps with defaults. The constructors with arguments give
 * fresh ids, which the default constructors do not.
 */
#include "core/model/project.h"

#include "core/model/json_record.h"

#include <algorithm>

namespace corvelle {

// The parameters share the members' names; inside the initialisers the name means the parameter.
// The file names are not set here and come from the defaults in the class.
Clip::Clip(double duration, Size pixelSize, Rect captureFrame, SourceKind sourceKind, QString sourceName)
    : id(QUuid::createUuid())
    , duration(duration)
    , pixelSize(pixelSize)
    , captureFrame(captureFrame)
    , sourceKind(sourceKind)
    , sourceName(std::move(sourceName))
    , recordedAt(QDateTime::currentDateTimeUtc())
{
}

// Only the camera, microphone, system audio, voice ranges and name may be absent. A new field read
// with required would make project documents saved without it unreadable.
Clip Clip::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    Clip c;
    c.id = r.required<QUuid>("id");
    c.screenFile = r.required<QString>("screenFile");
    c.cameraFile = r.optional<QString>("cameraFile");
    c.micFile = r.optional<QString>("micFile");
    c.systemAudioFile = r.optional<QString>("systemAudioFile");
    c.eventsFile = r.required<QString>("eventsFile");
    c.duration = r.required<double>("duration");
    c.pixelSize = r.required<Size>("pixelSize");
    c.captureFrame = r.required<Rect>("captureFrame");
    c.sourceKind = r.required<SourceKind>("sourceKind");
    c.sourceName = r.required<QString>("sourceName");
    c.pauseMarks = r.required<QList<double>>("pauseMarks");
    c.recordedAt = r.required<QDateTime>("recordedAt");
    c.voiceRanges = r.optional<QList<TimeRange>>("voiceRanges");
    c.name = r.optional<QString>("name");
    return c;
}

QJsonObject Clip::toJson() const
{
    return RecordWriter()
        .put("id", id)
        .put("screenFile", screenFile)
        .put("cameraFile", cameraFile)
        .put("micFile", micFile)
        .put("systemAudioFile", systemAudioFile)
        .put("eventsFile", eventsFile)
        .put("duration", duration)
        .put("pixelSize", pixelSize)
        .put("captureFrame", captureFrame)
        .put("sourceKind", sourceKind)
        .put("sourceName", sourceName)
        .put("pauseMarks", pauseMarks)
        .put("recordedAt", recordedAt)
        .put("voiceRanges", voiceRanges)
        .put("name", name)
        .object();
}

OverlayItem::OverlayItem(Clip clip, double start)
    : id(QUuid::createUuid())
    , clip(std::move(clip))
    , start(start)
{
}

OverlayItem OverlayItem::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    OverlayItem item;
    // A missing id is replaced by a random one, so reading the same document twice gives items
    // that compare unequal.
    item.id = r.get<QUuid>("id", QUuid::createUuid());
    item.clip = r.required<Clip>("clip");
    item.start = r.get<double>("start", 0);
    return item;
}

QJsonObject OverlayItem::toJson() const
{
    return RecordWriter().put("id", id).put("clip", clip).put("start", start).object();
}

OverlayLane::OverlayLane(QString name, QList<OverlayItem> items)
    : id(QUuid::createUuid())
    , name(std::move(name))
    , items(std::move(items))
{
}

OverlayLane OverlayLane::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    OverlayLane lane;
    lane.id = r.get<QUuid>("id", QUuid::createUuid());
    lane.name = r.get<QString>("name", QStringLiteral("Overlay"));
    lane.items = r.get<QList<OverlayItem>>("items", {});
    return lane;
}

QJsonObject OverlayLane::toJson() const
{
    return RecordWriter().put("id", id).put("name", name).put("items", items).object();
}

Project::Project(QString name, std::optional<Clip> clip)
    : id(QUuid::createUuid())
    , name(std::move(name))
    , createdAt(QDateTime::currentDateTimeUtc())
{
    // Without a clip, look keeps its default aspect. The floor of 1 on the height avoids dividing
    // by zero: 1920 x 1080 gives about 1.78, and 1920 x 0 gives 1920.
    if (clip) {
        look.canvasAspect
            = closestCanvasAspect(clip->pixelSize.width / std::max(clip->pixelSize.height, 1.0));
        // Moved last, because the aspect above still reads the clip's pixel size.
        clips.append(std::move(*clip));
    }
}

// Hands out a copy, so changing the result does not change the project.
std::optional<Clip> Project::mainClip() const
{
    if (clips.isEmpty())
        return std::nullopt;
    return clips.first();
}

Project Project::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    Project p;
    // The version is neither compared nor raised here; a document without one is taken as the
    // current version.
    p.formatVersion = r.get<qint64>("formatVersion", currentFormatVersion);
    p.id = r.get<QUuid>("id", QUuid::createUuid());
    p.name = r.get<QString>("name", QStringLiteral("Untitled"));
    // The current time stands in only for an absent key. A date that is present has to decode, so
    // a bad one fails the read instead of being replaced.
    p.createdAt = r.has("createdAt") ? r.required<QDateTime>("createdAt") : QDateTime::currentDateTimeUtc();
    p.status = r.get<ProjectStatus>("status", ProjectStatus::complete);
    p.clips = r.get<QList<Clip>>("clips", {});
    p.edits = r.get<Edits>("edits", {});
    p.look = r.get<Look>("look", {});
    p.camera = r.get<CameraStyle>("camera", {});
    p.cursor = r.get<CursorStyle>("cursor", {});
    p.audio = r.get<AudioSettings>("audio", {});
    p.exportSettings = r.get<ExportSettings>("export", {});
    p.speakerNotes = r.get<QString>("speakerNotes", QString());
    p.spareClips = r.get<QList<Clip>>("spareClips", {});
    p.overlayLanes = r.get<QList<OverlayLane>>("overlayLanes", {});
    return p;
}

QJsonObject Project::toJson() const
{
    return RecordWriter()
        .put("formatVersion", formatVersion)
        .put("id", id)
        .put("name", name)
        .put("createdAt", createdAt)
        .put("status", status)
        .put("clips", clips)
        .put("edits", edits)
        .put("look", look)
        .put("camera", camera)
        .put("cursor", cursor)
        .put("audio", audio)
        .put("export", exportSettings)
        .put("speakerNotes", speakerNotes)
        .put("spareClips", spareClips)
        .put("overlayLanes", overlayLanes)
        .object();
}

} // namespace corvelle
