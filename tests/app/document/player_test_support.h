/*
 * Supplies player tests with a recording that is written to a temporary folder, opened as a
 * project and turned into an immutable scene. After construction, changes go through setProject(),
 * which stores the project, rebuilds the scene and only then emits sceneChanged(), so a slot that
 * calls scene() gets the new one.
 */
#pragma once

#include "core/model/input_event.h"
#include "core/model/project.h"
#include "core/render/render_scene.h"
#include "core/storage/project_bundle.h"

#include "event_loop.h"

#include "support/media_fixture.h"

#include <QObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace corvelle::test {

// The fixture recording as an open project: a plain look (no padding, corners, shadow, cursor or
// automatic zooms) so composed frames are the coded screen picture, edited through setProject().
class SceneDocument : public QObject {
    Q_OBJECT
public:
    explicit SceneDocument(const MediaFixtureOptions &options = {})
    {
        const auto media = writeMediaBundle(m_dir.filePath(QStringLiteral("Fixture.corvelle")), options);
        // A failed fixture leaves m_scene null, which is what isValid() reports, so tests check
        // that before they use the document.
        if (!media)
            return;
        m_bundle = ProjectBundle(media->folder);
        m_events = media->events.events;
        Project project = media->project;
        project.look.padding = 0;
        project.look.cornerRadius = 0;
        project.look.shadow = 0;
        project.cursor.kind = CursorKind::hidden;
        project.edits.autoZoom.enabled = false;
        // The plain look goes to disk as well; later edits change only the project and scene in
        // memory.
        m_bundle.writeProject(project);
        m_project = project;
        m_scene = RenderScene::make(m_project, m_events, false, m_bundle.url, std::nullopt);
    }

    bool isValid() const { return m_scene != nullptr; }
    const ProjectBundle &bundle() const { return m_bundle; }
    const Project &project() const { return m_project; }
    std::shared_ptr<const RenderScene> scene() const { return m_scene; }
    QString folder(const QString &name) const { return m_dir.filePath(name); }

    void setProject(const Project &project)
    {
        m_project = project;
        m_scene = RenderScene::make(m_project, m_events, false, m_bundle.url, std::nullopt);
        Q_EMIT sceneChanged();
    }
    void edit(const std::function<void(Project &)> &change)
    {
        Project project = m_project;
        change(project);
        setProject(project);
    }

Q_SIGNALS:
    void sceneChanged();

private:
    // Declared first and so destroyed last: the other members are gone before the folder is
    // removed.
    QTemporaryDir m_dir;
    ProjectBundle m_bundle;
    QList<InputEvent> m_events;
    Project m_project;
    std::shared_ptr<const RenderScene> m_scene;
};

} // namespace corvelle::test
