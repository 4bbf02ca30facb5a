#pragma once

#include "core/model/project.h"
#include "core/model/time_range.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace corvelle {

// One overlay item resolved on the joined timeline.
struct OverlayPlacement {
    QUuid laneID;
    qsizetype laneIndex = 0;
    QUuid itemID;
    Clip clip;
    TimeRange range; // joined seconds

    bool operator==(const OverlayPlacement &) const = default;
};

// Overlay lanes show further clips over the joined recordings. Placing an item into an existing lane
// goes through fit(), so items of one lane do not overlap (rippling and clamping after a recording
// change move starts without that check); lane items are kept ordered by start; an operation that takes
// items away removes the lanes it leaves empty. Nothing here throws: an id that matches nothing returns
// false or does nothing, and a full lane makes the placing operations open a new lane instead.

// Where the item plays on a joined timeline of `total` seconds: it never starts later than
// OverlayItem::minVisible before the end and never runs past it.
TimeRange span(const OverlayItem &item, double total);
// The start nearest the wished one at which an item of `length` fits into a free gap of the lane (the
// earlier gap on a tie), or absent when no gap is wide enough.
std::optional<double> fit(const OverlayLane &lane, double start, double length, double total,
    const std::optional<QUuid> &excluding);

// Every item that shows for more than 0.01 s, lane by lane in stored order.
QList<OverlayPlacement> overlayPlacements(const Project &project);
// Where items of several lanes overlap, the highest lane wins.
std::optional<OverlayPlacement> overlayPlacement(const Project &project, double joinedSeconds);
bool hasOverlays(const Project &project);
// The first free name "Overlay N", counting from 1.
QString nextOverlayName(const Project &project);

// Returns (lane id, item id) of the new item; without room in the lane (or no such lane) a new lane opens.
std::pair<QUuid, QUuid> addOverlay(
    Project &project, const Clip &clip, const std::optional<QUuid> &lane, double start);
// Moves an item within its lane; false, and nothing changes, when it fits nowhere there.
bool moveOverlay(Project &project, const QUuid &item, double start);
// Moves an item to another lane (a new lane when that one is absent or full); an item that changes lanes
// gets a new id.
bool moveOverlay(Project &project, const QUuid &item, const std::optional<QUuid> &toLane, double start);
// (lane index, item index).
std::optional<std::pair<qsizetype, qsizetype>> locateOverlay(const Project &project, const QUuid &item);
// The item's clip is kept as a spare unless a recording or another item still uses its files.
bool removeOverlay(Project &project, const QUuid &item);
// A blank name gives the lane the next free "Overlay N" name.
void renameOverlayLane(Project &project, const QUuid &lane, const QString &name);
// Takes a recording out of the joined timeline (as removeRecording does) and places it as an overlay
// item; the wished start is a joined second before the removal. The last recording cannot leave.
bool moveRecordingToOverlay(
    Project &project, const QUuid &id, const std::optional<QUuid> &lane, double start);

// Whether a recording or an overlay item of the project uses the clip: the same clip id, or files in the
// same clip folder.
bool isClipInUse(const Project &project, const Clip &clip);
// Keeps a clip that left the project known as a spare (once), unless the project still uses it, so its
// files are neither lost to the clip library nor offered for clean-up while in use.
void keepClipAsSpare(Project &project, const Clip &clip);

} // namespace corvelle
