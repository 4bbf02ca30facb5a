#pragma once

// The benchmarks' one-hour project: a single 1080p recording with 300 zooms, 500 text callouts and
// 1,000 cuts, the edit load a long tutorial carries.
#include "core/model/project.h"

#include <QUuid>

namespace corvelle::bench {

// The hour's edit load on `project`, whatever its recording: 300 zooms, 500 text callouts, 1,000 cuts.
inline void addHourEdits(Project &project)
{
    for (int i = 0; i < 300; ++i)
        project.edits.zooms.append(ZoomSegment(i * 12.0, i * 12.0 + 4, 2, Point { 0.3, 0.6 }, true, i % 2 == 0));
    for (int i = 0; i < 500; ++i) {
        Callout callout;
        callout.id = QUuid::createUuid();
        callout.start = i * 7.0;
        callout.end = i * 7.0 + 3;
        callout.text = QStringLiteral("Step %1: click the button on the right").arg(i);
        project.edits.callouts.append(callout);
    }
    for (int i = 0; i < 1000; ++i)
        project.edits.cuts.append(TimeRange(i * 3.6, i * 3.6 + 0.4));
}

inline Project hourLongProject()
{
    Project project(QStringLiteral("One hour"),
        Clip(3600, Size { 1920, 1080 }, Rect { 0, 0, 1920, 1080 }, SourceKind::display, QStringLiteral("Display")));
    addHourEdits(project);
    return project;
}

} // namespace corvelle::bench
