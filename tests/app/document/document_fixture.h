/*
 * Supplies the shared ground for document tests: a bundle on disk with one plain recording, a
 * clock moved by hand, and an encoded form for comparing projects. The fixture writes the project
 * while it is constructed, so a document can be opened on its bundle straight away.
 */
#pragma once

#include "event_loop.h"

#include "app/document/project_document.h"
#include "core/storage/project_bundle.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace corvelle::test {

// A clock the test moves by hand.
struct ManualClock {
    // Shared, so functions already handed out by clock() see later advances and stay valid after
    // this struct is gone.
    std::shared_ptr<std::chrono::steady_clock::time_point> now
        = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point {} + std::chrono::hours(1));
    void advance(double seconds)
    {
        *now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }
    SteadyClock clock() const
    {
        return [now = now] { return *now; };
    }
};

// A project of one clip of `seconds` (no media files) in a bundle of a private folder.
inline Clip plainClip(double seconds)
{
    Clip clip(seconds, Size { 1920, 1080 }, Rect { 0, 0, 1920, 1080 }, SourceKind::display, QStringLiteral("Display"));
    return clip;
}

struct BundleFixture {
    // Declared first and so destroyed last. The folder is deleted with the fixture, so documents
    // should be declared after it and close before it.
    QTemporaryDir folder;
    ProjectBundle bundle;
    Project project;

    explicit BundleFixture(double seconds = 10, const std::function<void(Project &)> &adjust = {})
    {
        bundle = ProjectBundle(QDir(folder.path()).filePath(QStringLiteral("Test.corvelle")));
        QDir().mkpath(bundle.url);
        project = Project(QStringLiteral("Test"), plainClip(seconds));
        // Changes are applied before the write, so a document opened on the bundle sees them as
        // saved content, not as edits.
        if (adjust)
            adjust(project);
        bundle.writeProject(project);
    }
    QString file(const QString &name) const { return QDir(bundle.url).filePath(name); }
    Project onDisk() const { return bundle.readProject(); }
};

inline QByteArray json(const Project &project)
{
    return ProjectBundle::encodeProject(project);
}

} // namespace corvelle::test
