// The design-notes road in the shipped program: the demo, made by "corvelle -demo", opened by
// "corvelle -open DEMO -windowshot DIR 90" under the window manager, driven from outside with xdotool
// as a reviewer would: activate, Ctrl+Alt+D, a click on the timeline's play button, typed text,
// "Save note", the pointer out. The points come from an offscreen
// main window of the same size on a copy of the same project, mapped by the real window's geometry.
// The running window is watched by grabbing it and asking, between two offscreen references that differ
// only in the awaited change (the banner, the card, the typed text, the outline), which one it follows.
#include "app/devtools/design_notes_overlay.h"
#include "app/editor/editor_view.h"
#include "app/editor/preview_area.h"
#include "app/inspector/inspector_view.h"
#include "app/state/app_state.h"
#include "app/state/design_notes_store.h"
#include "app/state/onboarding_stage.h"
#include "app/timeline/timeline_panel.h"
#include "app/ui/styled_button.h"
#include "app/window/app_lifecycle.h"
#include "app/window/dark_look.h"
#include "app/window/editor_pane.h"
#include "app/window/library_panes.h"
#include "app/window/main_view.h"
#include "app/window/main_window.h"
#include "app/window/menu_commands.h"
#include "app/window/record_pane.h"
#include "app/window/top_bar.h"
#include "app/document/player_controller.h"
#include "core/storage/project_library.h"
#include "tests/support/wait_until.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace corvelle;
using corvelle::test::xdotool;

namespace {

// Moves to a point of the window's client area and clicks there. Relative to the window, because
// "getwindowgeometry" reports a framed window's position shifted by the frame a second time (openbox:
// 1 pt right, 20 pt down); its size is right.
int clickInWindow(quint64 window, QPoint point)
{
    return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
        QStringLiteral("--sync"), QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
        QStringLiteral("1") });
}

// A private HOME and XDG folders for the program under test, with its design-notes file.
QProcessEnvironment privateEnvironment(const QString &root, const QString &notesPath)
{
    QProcessEnvironment environment = test::privateProgramEnvironment(root);
    environment.insert(QStringLiteral("DesignNotesPath"), notesPath);
    return environment;
}

bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Among the pixels of `area` where the two references differ clearly, the share where `shot` is nearer
// `expected` than `other`: near 1 when the shot shows what `expected` shows there. -1 when the
// references do not differ (a fault of the test) or the sizes disagree.
double nearerShare(const QImage &shotImage, const QImage &expectedImage, const QImage &otherImage, QRect area = {})
{
    const QImage shot = shotImage.convertToFormat(QImage::Format_RGB32);
    const QImage expected = expectedImage.convertToFormat(QImage::Format_RGB32);
    const QImage other = otherImage.convertToFormat(QImage::Format_RGB32);
    if (shot.size() != expected.size() || expected.size() != other.size())
        return -1;
    area = area.isNull() ? shot.rect() : area.intersected(shot.rect());
    int differing = 0;
    int nearer = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *s = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        const auto *o = reinterpret_cast<const QRgb *>(other.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (distance(e[x], o[x]) <= 60)
                continue;
            ++differing;
            if (distance(s[x], e[x]) < distance(s[x], o[x]))
                ++nearer;
        }
    }
    return differing < 8 ? -1 : double(nearer) / differing;
}

// The share of all pixels on which two pictures agree closely.
double agreement(const QImage &aImage, const QImage &bImage)
{
    const QImage a = aImage.convertToFormat(QImage::Format_RGB32);
    const QImage b = bImage.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size())
        return 0;
    qint64 close = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            close += distance(p[x], q[x]) <= 30;
    }
    return double(close) / (qint64(a.width()) * a.height());
}

// The running program's window as the X server holds it (no compositor: what is on screen).
QImage grabRunning(quint64 id)
{
    return QGuiApplication::primaryScreen()->grabWindow(WId(id)).toImage();
}

// Turns the event loop until `image` no longer changes over a quarter second (players and thumbnails
// loading), at most `timeoutMs`.
bool settle(const std::function<QImage()> &image, int timeoutMs = 30000)
{
    QImage last = image();
    QElapsedTimer timer;
    timer.start();
    int steady = 0;
    while (timer.elapsed() < timeoutMs) {
        test::waitUntil([] { return false; }, 250);
        const QImage now = image();
        steady = now == last ? steady + 1 : 0;
        if (steady >= 2)
            return true;
        last = now;
    }
    return false;
}

void registerViews()
{
    registerBrandMark();
    registerDesignNotesOverlay();
    registerEditorViews();
    registerRecordSetup();
    registerLibraryViews();
    EditorView::registerSlot(EditorSlot::preview,
        [](EditorView &editor, QWidget *parent) -> QWidget * { return new PreviewArea(editor.app(), parent); });
    EditorView::registerSlot(EditorSlot::timeline, [](EditorView &editor, QWidget *parent) -> QWidget * {
        return new TimelinePanel(editor.app(), editor.timelineAssets(), parent);
    });
    EditorView::registerSlot(EditorSlot::inspector,
        [](EditorView &editor, QWidget *parent) -> QWidget * { return new InspectorView(editor.app(), parent); });
}

// The pointer leaving the overlay, as the window system reports it.
void leave(QWidget &widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

void moveTo(QWidget &widget, QPoint point)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(point), widget.mapToGlobal(QPointF(point)), Qt::NoButton, {}, {});
    QApplication::sendEvent(&widget, &move);
}

} // namespace

TEST(DesignNotesRoadX11, ANoteTakenInTheRunningDemoLandsInTheFileAndItsPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notesPath = dir.filePath(QStringLiteral("notes.json"));
    const QString shots = dir.filePath(QStringLiteral("shots"));
    // The line the harness writes once the editor shows a project.
    const QRegularExpression shows(QStringLiteral("\\[windowshot\\] editor shows “(.+)” in window (\\d+)"));

    // The demo is made first, by a run of its own that ends once its editor shows it: making it takes
    // 40 s on an idle machine and minutes on a loaded one, and the road's run takes its picture a fixed
    // delay after its own start. The demo then moves to the road's library.
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString demoHome = dir.filePath(QStringLiteral("demo-home"));
    QString demo;
    {
        QProcess maker;
        maker.setProcessEnvironment(privateEnvironment(demoHome, dir.filePath(QStringLiteral("demo-notes.json"))));
        maker.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"),
            { QStringLiteral("-demo"), QStringLiteral("-windowshot"), dir.filePath(QStringLiteral("demo-shots")),
                QStringLiteral("86400") });
        ASSERT_TRUE(maker.waitForStarted());
        QByteArray makerLog;
        QRegularExpressionMatch made;
        test::waitUntil([&] {
            makerLog += maker.readAllStandardError();
            made = shows.match(QString::fromUtf8(makerLog));
            return made.hasMatch() || maker.state() != QProcess::Running;
        }, 420000);
        maker.kill();
        maker.waitForFinished();
        ASSERT_TRUE(made.hasMatch()) << makerLog.toStdString();
        const QString madePath = made.captured(1);
        demo = QDir(home).filePath(QDir(demoHome).relativeFilePath(madePath));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(demo).path()));
        ASSERT_TRUE(QDir().rename(madePath, demo));
        QFile::remove(QDir(demo).filePath(BundleFile::windowLock)); // the maker's, left by its end
    }
    // A "-demo" run skips the first-run sheet; the road's run opens the demo as a user who has seen it.
    {
        const QString settings = QDir(home).filePath(QStringLiteral("xdg_config_home/Wendlow/Wendlow.json"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject { { welcomeSeenKey, true } }).toJson());
    }

    // The road's run: the demo opened in the editor, the picture taken after the delay. The road takes
    // about a second once the editor shows.
    constexpr int shotDelay = 90;
    QProcess program;
    program.setProcessEnvironment(privateEnvironment(home, notesPath));
    program.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"),
        { QStringLiteral("-open"), demo, QStringLiteral("-windowshot"), shots, QString::number(shotDelay) });
    ASSERT_TRUE(program.waitForStarted());
    QElapsedTimer sinceStart;
    sinceStart.start();
    QByteArray log;
    QByteArray out;
    const auto readOutput = [&] {
        log += program.readAllStandardError();
        out += program.readAllStandardOutput();
    };
    QRegularExpressionMatch match;
    ASSERT_TRUE(test::waitUntil([&] {
        readOutput();
        match = shows.match(QString::fromUtf8(log));
        return match.hasMatch() || program.state() != QProcess::Running;
    }, (shotDelay - 30) * 1000));
    ASSERT_TRUE(match.hasMatch()) << log.toStdString();
    const QString bundlePath = match.captured(1);
    const quint64 windowId = match.captured(2).toULongLong();
    const QByteArray projectBefore = readAll(bundlePath + QStringLiteral("/project.json"));
    ASSERT_FALSE(projectBefore.isEmpty());

    QString geometryText;
    ASSERT_EQ(xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(windowId) },
                  &geometryText),
        0);
    const auto field = [&](const char *name) {
        const QRegularExpression pattern(QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(name)),
            QRegularExpression::MultilineOption);
        return pattern.match(geometryText).captured(1).toInt();
    };
    const QSize size(field("WIDTH"), field("HEIGHT"));
    ASSERT_GE(size.width(), 1000) << geometryText.toStdString();

    // The same project in a window of the same size, never shown on screen; in the library, so the
    // sidebar lists it as the program's does.
    const QString copy = QDir(ProjectLibrary::defaultDirectory()).filePath(QFileInfo(bundlePath).fileName());
    QDir(ProjectLibrary::defaultDirectory()).removeRecursively();
    ASSERT_TRUE(copyFolder(bundlePath, copy));
    // The copy is a project of its own; the running program's lock came along with the files.
    QFile::remove(QDir(copy).filePath(BundleFile::windowLock));
    qputenv("DesignNotesPath", QFile::encodeName(dir.filePath(QStringLiteral("offscreen-notes.json"))));
    applyDarkLook(*qApp);
    registerViews();
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    services.installHotkeys = [] {};
    AppState app(services);
    app.reloadLibrary();
    AppLifecycle lifecycle(app);
    MainWindow window(app, &lifecycle);
    MenuCommands::install(*window.menuBar(), app, lifecycle, {});
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(size);
    window.show();
    app.open(ProjectBundle(copy));
    MainView &view = *window.mainView();
    ASSERT_TRUE(test::waitUntil([&] {
        return app.document() && app.player().ready() && app.pane() == MainPane::editor
            && view.noteTargets().contains(QStringLiteral("timeline.play"));
    }, 30000));
    ASSERT_EQ(window.size(), size);
    const auto grab = [&] { return window.grab().toImage(); };
    ASSERT_TRUE(settle(grab));
    auto *overlay = qobject_cast<DesignNotesOverlay *>(view.layer(MainView::Layer::designNotes));
    ASSERT_TRUE(overlay);

    // The offscreen road gives the points and the references.
    const QImage modeOff = grab();
    app.designNotes().setActive(true);
    const QImage modeOn = grab();
    const QPoint play = view.noteTargets().value(QStringLiteral("timeline.play")).center().toPoint();
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->mapFrom(&view, play));
    ASSERT_TRUE(overlay->card()->isVisible());
    const QImage cardOpen = grab();
    QTest::keyClicks(overlay->textField(), QStringLiteral("Bigger play button"));
    const QImage typed = grab();
    StyledButton *save = overlay->saveButton();
    const QPoint savePoint = save->mapTo(&window, save->rect().center());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(app.designNotes().notes().size(), 1);
    leave(*overlay);
    const QImage noted = grab();
    moveTo(*overlay, overlay->mapFrom(&window, savePoint));
    ASSERT_TRUE(overlay->hover());
    const QImage hoverAfterSave = grab();
    moveTo(*overlay, overlay->mapFrom(&view, play));
    const QImage hoverOnPlay = grab();
    leave(*overlay);
    const QRect pinArea(view.mapTo(&window, play) - QPoint(10, 10), QSize(21, 21));
    const QRect bannerArea(view.mapTo(&window, QPoint(0, 40)), QSize(view.width(), 80));
    const QString folder = QStringLiteral(CORVELLE_BINARY_DIR "/artifacts/design-notes");
    QDir().mkpath(folder);
    noted.save(folder + QStringLiteral("/road-expected.png"));

    // The running program, driven from outside. Each step waits for the window to show its effect.
    const auto running = [&] { return grabRunning(windowId); };
    // Whether the running window comes to follow `expected` rather than `other`; else its last grab is
    // kept beside the references for a look.
    const auto follows = [&](const QImage &expected, const QImage &other) {
        QImage last;
        const bool followed = test::waitUntil([&] {
            readOutput();
            last = running();
            return program.state() != QProcess::Running || nearerShare(last, expected, other) > 0.9;
        }, 20000) && program.state() == QProcess::Running;
        if (!followed) {
            last.save(folder + QStringLiteral("/road-failed-running.png"));
            expected.save(folder + QStringLiteral("/road-failed-expected.png"));
            std::fprintf(stderr, "share %.3f\n", nearerShare(last, expected, other));
        }
        return followed;
    };
    ASSERT_EQ(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(windowId) }), 0);
    ASSERT_TRUE(test::waitUntil([&] {
        QString active;
        return xdotool({ QStringLiteral("getwindowfocus") }, &active) == 0 && active.trimmed().toULongLong() == windowId;
    }));
    ASSERT_TRUE(settle(running));
    const QImage before = running();
    before.save(folder + QStringLiteral("/road-running.png"));
    modeOff.save(folder + QStringLiteral("/road-offscreen.png"));
    // Else the points below would miss: the offscreen window must lay out as the running one does.
    ASSERT_GT(agreement(before, modeOff), 0.97);
    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+d") }), 0);
    ASSERT_TRUE(follows(modeOn, modeOff)) << "Ctrl+Alt+D shows the banner";
    ASSERT_EQ(clickInWindow(windowId, view.mapTo(&window, play)), 0);
    ASSERT_TRUE(follows(cardOpen, modeOn)) << "the click opens the card";
    ASSERT_EQ(xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                  QStringLiteral("Bigger play button") }),
        0);
    ASSERT_TRUE(follows(typed, cardOpen)) << "the text lands in the card and enables Save note";
    ASSERT_EQ(clickInWindow(windowId, savePoint), 0);
    std::optional<QList<DesignNote>> notes;
    ASSERT_TRUE(test::waitUntil([&] {
        notes = DesignNotesFile::decode(readAll(notesPath));
        return notes && !notes->isEmpty();
    }));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screen.right()),
                  QString::number(screen.bottom()) }),
        0);
    QString under;
    ASSERT_EQ(xdotool({ QStringLiteral("getmouselocation"), QStringLiteral("--shell") }, &under), 0);
    ASSERT_FALSE(under.contains(QStringLiteral("WINDOW=%1\n").arg(windowId))) << "the pointer left the window";
    ASSERT_TRUE(follows(noted, hoverAfterSave)) << "leaving the window drops the outline";
    ASSERT_LT(sinceStart.elapsed(), (shotDelay - 1) * 1000) << "the road ended before the picture was taken";

    ASSERT_TRUE(test::waitUntil([&] {
        readOutput();
        return program.state() == QProcess::NotRunning;
    }, shotDelay * 1000)) << log.toStdString();
    readOutput();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << log.toStdString();

    ASSERT_EQ(notes->size(), 1);
    const DesignNote &note = notes->first();
    const DesignNote &offscreen = app.designNotes().notes().first();
    EXPECT_EQ(note.status, QStringLiteral("open"));
    EXPECT_EQ(note.element, QStringLiteral("timeline.play"));
    EXPECT_EQ(note.view, QStringLiteral("editor"));
    EXPECT_EQ(note.note, QStringLiteral("Bigger play button"));
    EXPECT_EQ(note.x, offscreen.x);
    EXPECT_EQ(note.y, offscreen.y);
    EXPECT_EQ(readAll(bundlePath + QStringLiteral("/project.json")), projectBefore)
        << "the typed keys reached only the card";

    // The picture: the banner counts the note, the pin sits on the play button, no card, no outline.
    const QRegularExpression shot(QStringLiteral("^windowshot (.+-main\\.png) (\\d+)x(\\d+)$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch shotLine = shot.match(QString::fromUtf8(out));
    ASSERT_TRUE(shotLine.hasMatch()) << out.toStdString();
    const QImage picture(shotLine.captured(1));
    ASSERT_EQ(picture.size(), size);
    EXPECT_GT(nearerShare(picture, noted, modeOn, bannerArea), 0.9) << "the banner reads 1 open";
    EXPECT_GT(nearerShare(picture, noted, modeOn, pinArea), 0.9) << "the pin";
    EXPECT_GT(nearerShare(picture, noted, typed), 0.9) << "no card";
    EXPECT_GT(nearerShare(picture, noted, hoverOnPlay), 0.9) << "no outline on the play button";
    EXPECT_GT(nearerShare(picture, noted, hoverAfterSave), 0.9) << "no outline where Save note was";
    picture.save(folder + QStringLiteral("/road-windowshot.png"));
    qunsetenv("DesignNotesPath");
}
