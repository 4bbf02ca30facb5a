// Renaming a project tile with a real pointer and keyboard: a double click on the name, typing, and a
// click elsewhere that takes the focus and commits the name once.
#include "app/library/library_view.h"
#include "app/recording/recording_controller.h"
#include "app/state/app_state.h"
#include "core/storage/project_library.h"
#include "tests/support/storage_fixtures.h"
#include "tests/support/widget_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace corvelle;

namespace {

// Returns the tool's exit code, or -1 when it could not start or ran past 10 seconds. The wait
// blocks this thread without turning the event loop, so the view handles the resulting X events
// later, inside waitUntil.
int xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return -1;
    return process.exitCode();
}

int moveTo(const QPoint &global)
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()) });
}

} // namespace

TEST(LibraryRenameX11, DoubleClickTypeAndClickElsewhere)
{
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("library"));
    QDir().mkpath(library);
    // Set before AppState is built, so that its library lists the temporary folder.
    ProjectLibrary::setDirectoryOverride(library);
    const ProjectBundle bundle = ProjectBundle::create(library, QStringLiteral("Demo"));
    bundle.writeProject(Project(QStringLiteral("Demo"),
        Clip(5, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display 1"))));

    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    services.makeRecorder
        = [] { return std::make_unique<RecordingController>(RecordingController::Services {}); };
    services.installHotkeys = [] {};
    AppState app(services);
    LibraryView view(app);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.isVisible() && !app.library().isEmpty(); }));
    ProjectCanvas *canvas = view.canvas();
    ASSERT_EQ(canvas->count(), 1);

    // The window manager places the frame after the map: wait until the point is really ours.
    ASSERT_TRUE(test::waitUntil([&] {
        // The global point is worked out anew on each try, because a frame placed late shifts it.
        // The result of moveTo can be ignored: the hover proves that the canvas saw the pointer.
        moveTo(canvas->mapToGlobal(canvas->nameRect(0).center().toPoint()));
        return canvas->hoveredTile() == 0;
    }));
    // Installed after the first load, so that load is not counted among the reloads.
    QSignalSpy reloads(&app, &AppState::libraryChanged);
    // 80 ms between the clicks stays well inside the usual double-click interval.
    ASSERT_EQ(xdotool({ QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                  QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") }),
        0);
    QLineEdit *field = canvas->renameField();
    // The keys go to whatever holds the focus, so typing before this point could lose letters.
    ASSERT_TRUE(test::waitUntil([&] { return field->isVisible() && field->hasFocus(); }));
    EXPECT_EQ(app.document(), nullptr) << "a double click on the name opens nothing";
    ASSERT_EQ(xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                  QStringLiteral("Tour") }),
        0);
    // Exactly "Tour", not "DemoTour": the old name has to give way to the first key. Waiting for
    // the last letter also keeps the next click from committing half a name.
    ASSERT_TRUE(test::waitUntil([&] { return field->text() == QStringLiteral("Tour"); }));

    // Empty space below the tile.
    const QPoint below
        = canvas->mapToGlobal(QPoint(canvas->width() / 2, int(canvas->tileRect(0).bottom()) + 80));
    ASSERT_EQ(moveTo(below), 0);
    ASSERT_EQ(xdotool({ QStringLiteral("click"), QStringLiteral("1") }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !field->isVisible(); }));
    // The handle made before the rename still finds the project: the name changes inside the
    // bundle.
    EXPECT_EQ(ProjectLibrary::tryReadProject(bundle)->name, QStringLiteral("Tour"));
    EXPECT_EQ(reloads.size(), 1);
    // The override is static and would otherwise outlast this test and its temporary folder.
    ProjectLibrary::setDirectoryOverride(std::nullopt);
}
