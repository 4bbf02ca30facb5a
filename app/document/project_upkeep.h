#pragma once

#include "core/model/input_event.h"
#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace corvelle {

// Upkeep of a project's derived content, independent of an open document.

// Replaces the automatic zooms with freshly generated ones from `events` (kept manual zooms win where a
// generated one would overlap them); with automatic zoom off, removes them. A project without clips stays
// as it is.
void regenerateAutoZooms(Project &project, const QList<InputEvent> &events);

// Writes thumbnail.jpg (JPEG 80, within 640 x 640, the movie's rotation applied) from a frame of the main
// screen movie at half its length but at most 1 s. Blocking: run it off the GUI thread. Reports nothing;
// returns whether a thumbnail was written, and an unreadable movie leaves the old thumbnail.
bool writeThumbnail(const ProjectBundle &bundle);

// The length of a take's screen movie in seconds: the end of its last readable video packet, so a take
// killed mid-fragment (or before any duration was written) lasts as far as it plays; the container's
// duration when no packet can be read, 0 when the file cannot be opened. Reads the whole file.
double screenMovieDuration(const QString &path);

// The same for a take a writer failed on (a full disk), after cutting the file back to its last whole
// packet, and off a fragment header the writing stopped inside, so that nothing in it is announced that
// does not play.
double playableScreenMovieDuration(const QString &path);

// Repairs the takes of `folder` whose project.json still says recording, one after another, and returns
// those recovered with usable video; a fragment header the kill cut short is cut off, so the fragments
// before it play. A take whose recording.lock a live process holds is being recorded
// and is left alone. Also removes what a kill left in the folder: half-made duplicates and, with no take
// running, the space a take held beside its bundle. Blocking: run it off the GUI thread.
QList<ProjectBundle> recoverInterruptedRecordings(const QString &folder);

// The same on a pool thread for the library folder; `done` runs on `context`'s thread unless it is gone.
void recoverInterruptedRecordingsAsync(QObject *context, std::function<void(QList<ProjectBundle>)> done);
void writeThumbnailAsync(const ProjectBundle &bundle, QObject *context = nullptr, std::function<void()> done = {});

} // namespace corvelle
