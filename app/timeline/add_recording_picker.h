#pragma once

#include "core/model/project.h"
#include "core/storage/clip_library.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace corvelle {

class AppState;

// The add-recording popover's content: the project's own recordings not on the timeline, every other
// clip of the library, each addable after the last recording ("Add") or on a new overlay lane from the
// playhead ("Add on top"), and "Record a new one". The content of a Popover at the add button; its rows
// are rebuilt each time it opens.
class AddRecordingPicker : public QWidget {
    Q_OBJECT

public:
    explicit AddRecordingPicker(AppState &app, QWidget *parent = nullptr);

    // The project's removed recordings (duration above 0, not on the timeline), in order.
    static QList<Clip> spareClips(const Project &project);
    // The library's clips the project holds neither as recordings nor as spare clips.
    static QList<ClipEntry> otherClips(const Project &project, const QList<ClipEntry> &entries);

    void rebuild();
    void recordNewOne();

private:
    void addSpare(const Clip &clip, bool onTop);
    void addLibraryClip(const ClipEntry &entry, bool onTop);

    AppState &m_app;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_list = nullptr;
    QWidget *m_scroll = nullptr;
};

} // namespace corvelle
