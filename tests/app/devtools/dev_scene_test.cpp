/*
 * Loads bundles through DevCommands::loadScene and checks which camera file counts. Each case
 * writes a two-clip project into a fresh temporary folder, creates the second clip's camera file
 * or leaves it out, then compares the loaded scene and project with what was written. Loading a
 * path with no bundle must throw.
 */
#include "app/devtools/dev_scene.h"

#include "core/model/recording_timeline.h"
#include "core/render/render_scene.h"
#include "core/storage/project_bundle.h"

#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace corvelle;

TEST(DevScene, CameraComesFromTheFirstClipWhoseCameraFileExists)
{
    struct Case {
        const char *name;
        std::optional<QString> firstCamera, secondCamera;
        bool writeSecond;
        bool hasCamera;
    };
    const Case cases[] = {
        {"missing first, existing second", QStringLiteral("camera.mov"), QStringLiteral("clips/x/camera.mov"), true, true},
        {"named but missing everywhere", QStringLiteral("camera.mov"), QStringLiteral("clips/x/camera.mov"), false, false},
        {"no camera named", std::nullopt, std::nullopt, false, false},
        {"a name leading out of the bundle", QStringLiteral("../camera.mov"), std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        // This decoy lies beside the bundle, where "../camera.mov" points. In the last case it is
        // the only camera file on disk, so hasCamera stays false only if names leading outside are
        // refused.
        test::writeFile(dir.filePath(QStringLiteral("camera.mov")), "outside the bundle");
        const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Scene"));
        Clip first(3, Size{1280, 720}, Rect{}, SourceKind::display, QStringLiteral("Display"));
        first.cameraFile = c.firstCamera;
        Clip second(2, Size{1280, 720}, Rect{}, SourceKind::display, QStringLiteral("Display"));
        second.cameraFile = c.secondCamera;
        Project project(QStringLiteral("Scene"), first);
        appendRecording(project, second);
        bundle.writeProject(project);
        if (c.writeSecond)
            test::writeFile(bundle.url + QStringLiteral("/clips/x/camera.mov"), "camera");

        const DevCommands::LoadedScene loaded = DevCommands::loadScene(bundle);
        EXPECT_EQ(loaded.scene->hasCamera, c.hasCamera) << c.name;
        // A missing camera changes only the scene: the project must come back with its camera
        // names as written.
        EXPECT_EQ(loaded.project, project) << c.name;
        EXPECT_EQ(loaded.scene->bundleURL, std::optional<QString>(bundle.url));
    }
    EXPECT_THROW(DevCommands::loadScene(ProjectBundle(QStringLiteral("/nonexistent.corvelle"))), Error);
}
