#pragma once

#include "core/model/edits.h"
#include "core/model/enum_strings.h"
#include "core/model/geometry.h"
#include "core/model/look.h"
#include "core/model/time_range.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace corvelle {

enum class ProjectStatus { recording, recovered, complete };
template <> struct EnumTraits<ProjectStatus> {
    static constexpr std::array cases { ProjectStatus::recording, ProjectStatus::recovered,
        ProjectStatus::complete };
    static constexpr std::array raw { "recording", "recovered", "complete" };
};

enum class SourceKind { display, window, region, imported };
template <> struct EnumTraits<SourceKind> {
    static constexpr std::array cases { SourceKind::display, SourceKind::window, SourceKind::region,
        SourceKind::imported };
    static constexpr std::array raw { "display", "window", "region", "imported" };
};

// One recording, its files named relative to the project bundle. Strict record: every field that
// cannot be absent is required, also for spare clips and overlay items.
struct Clip {
    QUuid id;
    QString screenFile = QStringLiteral("screen.mov");
    std::optional<QString> cameraFile;
    std::optional<QString> micFile;
    std::optional<QString> systemAudioFile;
    QString eventsFile = QStringLiteral("events.json");
    double duration = 0;
    Size pixelSize;
    // Captured area in screen points; all zero when the recorder had none.
    Rect captureFrame;
    SourceKind sourceKind = SourceKind::display;
    QString sourceName;
    // Recording seconds at which the user paused, in order.
    QList<double> pauseMarks;
    QDateTime recordedAt;
    // Spans of speech in recording seconds; absent until voice activity has been analysed.
    std::optional<QList<TimeRange>> voiceRanges;
    std::optional<QString> name;

    Clip() = default;
    // A new recording: new id, root file names, no optional files, recordedAt now.
    Clip(double duration, Size pixelSize, Rect captureFrame, SourceKind sourceKind, QString sourceName);

    static Clip fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const Clip &) const = default;
};

// A clip placed over the joined recordings from start (joined seconds). Tolerant record; clip required.
struct OverlayItem {
    // The least visible length: an item never starts later than this before the end of the timeline.
    static constexpr double minVisible = 0.5;

    QUuid id;
    Clip clip;
    double start = 0;

    OverlayItem() = default;
    // A new item with a new id.
    OverlayItem(Clip clip, double start);

    static OverlayItem fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const OverlayItem &) const = default;
};

// Tolerant record.
struct OverlayLane {
    QUuid id;
    QString name = QStringLiteral("Overlay");
    // Kept ordered by start by the lane operations.
    QList<OverlayItem> items;

    OverlayLane() = default;
    // A new lane with a new id.
    OverlayLane(QString name, QList<OverlayItem> items);

    static OverlayLane fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const OverlayLane &) const = default;
};

// The whole edit of one project, coded as project.json. A plain value: copied whole for every edit,
// undo snapshot, render scene and save. Tolerant record; a failure anywhere inside fails the read
// of the whole project, nothing is repaired or skipped.
struct Project {
    static constexpr qint64 currentFormatVersion = 1;

    // Written back unchanged, whatever it is.
    qint64 formatVersion = currentFormatVersion;
    QUuid id;
    QString name = QStringLiteral("Untitled");
    QDateTime createdAt;
    ProjectStatus status = ProjectStatus::complete;
    // Played one after another; the first is the main clip.
    QList<Clip> clips;
    Edits edits;
    Look look;
    CameraStyle camera;
    CursorStyle cursor;
    AudioSettings audio;
    ExportSettings exportSettings; // stored under the key "export"
    QString speakerNotes;
    QList<Clip> spareClips;
    QList<OverlayLane> overlayLanes;

    // Null id and date; use the other constructor or fromJson for a real project.
    Project() = default;
    // A new project with a new id, created now; with a clip, the canvas aspect follows its pixel size.
    Project(QString name, std::optional<Clip> clip);

    std::optional<Clip> mainClip() const;

    // Throws DecodeError on any bad value anywhere in the document.
    static Project fromJson(const QJsonValue &value, const QString &path = {});
    // Throws EncodeError when a number is not finite.
    QJsonObject toJson() const;
    bool operator==(const Project &) const = default;
};

} // namespace corvelle
