// The inspector's widgets on the real document over the generated media fixture (with a camera file),
// driven with QTest input in the test program's private HOME.
#include "app/document/project_document.h"
#include "app/inspector/crop_editor.h"
#include "app/inspector/inline_notice.h"
#include "app/inspector/inspector_view.h"
#include "app/inspector/layout_tab.h"
#include "app/inspector/overlays_tab.h"
#include "app/recording/recording_controller.h"
#include "app/state/demo_bus.h"
#include "app/ui/accent_switch.h"
#include "app/ui/chips.h"
#include "app/ui/color_swatch_row.h"
#include "app/ui/rp_dropdown.h"
#include "app/ui/rp_note.h"
#include "app/ui/rp_slider.h"
#include "app/ui/rp_toggle.h"
#include "app/ui/slider_row.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/storage/project_bundle.h"
#include "core/storage/project_library.h"

#include "support/media_fixture.h"
#include "support/wait_until.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace corvelle {
namespace {

// Builds an application state that is cut off from the desktop: trashing does nothing, no hotkeys
// are installed, and the recording controller gets a default set of services.
std::unique_ptr<AppState> makeState()
{
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    services.trash = [](const QString &) {};
    services.makeRecorder = [] {
        RecordingController::Services fake;
        return std::make_unique<RecordingController>(std::move(fake));
    };
    services.installHotkeys = [] {};
    return std::make_unique<AppState>(services);
}

// The suite generates one bundle, which is costly, and each test works on its own copy. Tests can
// therefore edit freely and run in any order, as long as none writes to s_bundle itself.
class InspectorViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        const QString bundle = QDir(s_folder->path()).filePath(QStringLiteral("Demo.corvelle"));
        std::optional<test::MediaFixture> fixture = test::writeMediaBundle(bundle);
        ASSERT_TRUE(fixture.has_value());
        // The camera file is the screen movie again: all the crop editor needs is a decodable movie.
        ASSERT_TRUE(QFile::copy(QDir(bundle).filePath(QStringLiteral("screen.mov")),
            QDir(bundle).filePath(QStringLiteral("camera.mov"))));
        ProjectBundle b(bundle);
        Project project = b.readProject();
        // Copying the movie isn't enough: the clip has to name the camera file, and that must be
        // written back so that the copies made in SetUp carry it.
        project.clips.first().cameraFile = QStringLiteral("camera.mov");
        b.writeProject(project);
        s_bundle = bundle;
    }
    static void TearDownTestSuite()
    {
        // QTemporaryDir removes its folder when destroyed, so this also deletes the shared bundle
        // from disk.
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override
    {
        // The override is global to the process, so it is set before the state is created and
        // taken back in TearDown. The library folder is new for each test.
        ProjectLibrary::setDirectoryOverride(QDir(m_library.path()).filePath(QStringLiteral("library")));
        // Each test edits its own copy.
        const QString copy = QDir(m_library.path()).filePath(QStringLiteral("Copy.corvelle"));
        QDir().mkpath(copy);
        // This copies the bundle's top-level files. Subfolders are not followed, so a fixture that
        // gains one needs a deeper copy here.
        for (const QString &name : QDir(s_bundle).entryList(QDir::Files))
            QFile::copy(QDir(s_bundle).filePath(name), QDir(copy).filePath(name));
        m_app = makeState();
        m_app->open(ProjectBundle(copy));
        ASSERT_NE(m_app->document(), nullptr);
        // The view is built on a state that already has its document open, and it is shown because
        // the tests ask isVisible(), which needs shown ancestors.
        m_view = std::make_unique<InspectorView>(*m_app);
        m_view->resize(340, 900);
        m_view->show();
        // QSettings outlives a single test, so a swatch setting stored by an earlier one is
        // removed.
        QSettings().remove(ColorSwatchRow::defaultsKey);
    }
    void TearDown() override
    {
        // The view was given a reference to the state, so it has to go first.
        m_view.reset();
        m_app.reset();
        // The chooser is static and one test installs a lambda that refers to its own local
        // variable. Left in place, it would point to a dead variable in later tests.
        LayoutTab::setImageChooser({});
        ProjectLibrary::setDirectoryOverride(std::nullopt);
    }
    ProjectDocument &doc() { return *m_app->document(); }

    static inline QTemporaryDir *s_folder = nullptr;
    static inline QString s_bundle;
    QTemporaryDir m_library;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<InspectorView> m_view;
};

TEST_F(InspectorViewTest, TheTabFollowsTheStateAndOnlyExportHasTheFooter)
{
    EXPECT_TRUE(m_view->scrollArea(InspectorTab::overlays)->isVisible());
    EXPECT_FALSE(m_view->footer()->isVisible());
    m_app->setInspectorTab(InspectorTab::layout);
    EXPECT_TRUE(m_view->scrollArea(InspectorTab::layout)->isVisible());
    EXPECT_FALSE(m_view->scrollArea(InspectorTab::overlays)->isVisible());
    EXPECT_FALSE(m_view->footer()->isVisible());
    m_app->setInspectorTab(InspectorTab::exportTab);
    EXPECT_TRUE(m_view->footer()->isVisible());
    m_app->setInspectorTab(InspectorTab::autoEdit);
    EXPECT_FALSE(m_view->footer()->isVisible());
    // A click on a tab button sets the state's tab.
    InspectorTabRow *row = m_view->tabRow();
    // buttonRect() is in the row's own coordinates, which is what the click on the row expects.
    test::click(*row, row->buttonRect(InspectorTab::layout).center().toPoint());
    EXPECT_EQ(m_app->inspectorTab(), InspectorTab::layout);
    const QRectF first = row->buttonRect(InspectorTab::overlays);
    const QRectF last = row->buttonRect(InspectorTab::exportTab);
    // Comparing the first and last buttons checks that the tabs share the row's width equally,
    // whatever the length of their labels.
    EXPECT_DOUBLE_EQ(first.width(), last.width());
}

// The tab row is one Tab stop: its ring goes round the selected tab, the arrow keys select beside it.
TEST_F(InspectorViewTest, TabReachesTheTabRowAndTheArrowsSwitchTabs)
{
    // A widget gains keyboard focus only in the active window, so the window is activated before
    // the row is focused, and the focus is then waited for.
    QApplication::setActiveWindow(m_view.get());
    InspectorTabRow *row = m_view->tabRow();
    row->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return row->hasFocus(); }));
    m_app->setInspectorTab(InspectorTab::overlays);
    // Sends the key straight to the row, so the arrows are tested apart from how the window routes
    // its keys.
    const auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(row, &press);
    };
    key(Qt::Key_Left);
    EXPECT_EQ(m_app->inspectorTab(), InspectorTab::overlays) << "nothing before the first tab";
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    // The Left press stopped at the first tab without wrapping round, so two Right presses land on
    // the third.
    EXPECT_EQ(m_app->inspectorTab(), InspectorTab::autoEdit);
    EXPECT_TRUE(m_view->scrollArea(InspectorTab::autoEdit)->isVisible());
}

TEST_F(InspectorViewTest, AScrollRequestBringsTheNamedSectionUpAndAnUnknownNameDoesNothing)
{
    // A shorter view makes the tab's content overflow. The events are then processed so that the
    // scroll bar has its range before the first request.
    m_view->resize(340, 500);
    QApplication::processEvents();
    QScrollBar *bar = m_view->scrollArea(InspectorTab::overlays)->verticalScrollBar();
    Q_EMIT DemoBus::shared().demoScroll(QStringLiteral("Nothing here"));
    EXPECT_EQ(bar->value(), 0);
    Q_EMIT DemoBus::shared().demoScroll(QStringLiteral("Shape styles"));
    EXPECT_GT(bar->value(), 0);
    // The position is kept so that the next request can be shown to leave it alone.
    const int value = bar->value();
    Q_EMIT DemoBus::shared().demoScroll(QStringLiteral("Bubble")); // a Layout section: not on this tab
    EXPECT_EQ(bar->value(), value);
    EXPECT_EQ(m_app->inspectorTab(), InspectorTab::overlays);
    // A tab shown anew starts at the top.
    m_app->setInspectorTab(InspectorTab::layout);
    m_app->setInspectorTab(InspectorTab::overlays);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(InspectorViewTest, ASizeDragIsOneUndoStepAndConditionalRowsFollowUndo)
{
    OverlaysTab *tab = m_view->overlaysTab();
    RowSlider *strip = tab->sizeSlider()->strip();
    const qsizetype before = doc().undoCount();
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(10, 6));
    // Sweeps the strip in steps of 20 pixels. The moves change the value many times between one
    // press and one release, yet just one undo step may result.
    for (int x = 10; x < strip->width(); x += 20)
        QTest::mouseMove(strip, QPoint(x, 6));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(strip->width() - 1, 6));
    EXPECT_EQ(doc().undoCount(), before + 1);
    // The release is on the last pixel, so the size ends at or very near its maximum of 3.0. The
    // tolerance covers what one pixel is worth.
    EXPECT_NEAR(doc().project().cursor.size, 3.0, 0.02);
    EXPECT_EQ(tab->sizeSlider()->valueText(), QStringLiteral("3.0×"));

    EXPECT_TRUE(tab->afterSlider()->isVisible());
    tab->idleToggle()->toggle()->click();
    // Hiding when idle is on in the fixture's project, so the click turns it off and the row that
    // depends on it goes.
    EXPECT_FALSE(doc().project().cursor.hideWhenIdle);
    EXPECT_FALSE(tab->afterSlider()->isVisible());
    // Undo changes the document and not the switch, so the row's return shows that its visibility
    // follows the document.
    doc().undo();
    EXPECT_TRUE(tab->afterSlider()->isVisible());

    EXPECT_FALSE(tab->keystrokeDetails()->isVisible());
    tab->keystrokesToggle()->toggle()->click();
    EXPECT_TRUE(tab->keystrokeDetails()->isVisible());
    EXPECT_EQ(tab->keystrokeStyle()->currentText(), QStringLiteral("Label"));
}

TEST_F(InspectorViewTest, StyleRowsOpenEditorsAndALeavingRowIsHiddenAtOnce)
{
    OverlaysTab *tab = m_view->overlaysTab();
    StyleListSection *texts = tab->textStyles();
    ASSERT_EQ(texts->rows().size(), 3);
    test::click(*texts->newStyleButton(), QPoint(5, 5));
    ASSERT_EQ(texts->rows().size(), 4);
    // A new style is appended, so the last one in the document is the one just added.
    const QUuid added = doc().project().edits.textStyles.last().id;
    ASSERT_NE(texts->editorOf(added), nullptr);
    EXPECT_TRUE(texts->editorOf(added)->isVisible());
    // A QPointer becomes null when its widget is deleted, which lets the checks tell a hidden row
    // from a deleted one.
    QPointer<QWidget> row = texts->rowOf(added);
    doc().undo();
    EXPECT_EQ(texts->rows().size(), 3);
    // The row may still exist here if its deletion is deferred, but it must already be out of
    // sight so that it can't be drawn or clicked.
    EXPECT_TRUE(row.isNull() || !row->isVisible());
    // Deferred deletions normally wait for the event loop. Naming the event type carries them out
    // now, and the row must then really be gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row.isNull());

    Q_EMIT DemoBus::shared().demoOpenStyles();
    // The second style in each list is checked, to show that the request doesn't stop at the first
    // row.
    const QUuid circle = doc().project().edits.shapeStyles[1].id;
    EXPECT_TRUE(tab->shapeStyles()->editorOf(circle)->isVisible());
    const QUuid label = doc().project().edits.textStyles[1].id;
    EXPECT_TRUE(texts->editorOf(label)->isVisible());
    // Shown anew, the tab's editors start closed.
    m_app->setInspectorTab(InspectorTab::layout);
    m_app->setInspectorTab(InspectorTab::overlays);
    EXPECT_FALSE(texts->editorOf(label)->isVisible());
}

TEST_F(InspectorViewTest, LayoutTabShowsTheCameraStillAndTheImageChooserWritesOnlyOnAChoice)
{
    m_app->setInspectorTab(InspectorTab::layout);
    LayoutTab *tab = m_view->layoutTab();
    EXPECT_FALSE(tab->noCameraNote()->isVisible());
    // The still isn't expected at once, so the test waits for it. Its width is then limited to
    // 480, so the editor doesn't hold a full-size frame.
    EXPECT_TRUE(test::waitUntil([&] { return !tab->cropEditor()->still().isNull(); }));
    EXPECT_LE(tab->cropEditor()->still().width(), 480);

    std::function<void(const QString &)> pending;
    // The replacement chooser opens nothing and keeps the callback, so the test decides whether
    // and when a choice is made.
    LayoutTab::setImageChooser(
        [&pending](QWidget *, std::function<void(const QString &)> chosen) { pending = chosen; });
    tab->backgroundChips()->refresh();
    const qsizetype before = doc().undoCount();
    tab->chooseBackgroundImage();
    // Cancelling means the callback is dropped without being called, so opening the chooser must
    // not record an undo step by itself.
    pending = nullptr; // cancelled
    EXPECT_EQ(doc().undoCount(), before);
    tab->chooseBackgroundImage();
    ASSERT_TRUE(pending);
    pending(QStringLiteral("/tmp/wallpaper.jpg"));
    EXPECT_EQ(doc().undoCount(), before + 1);
    EXPECT_TRUE(tab->imageRow()->isVisible());
    EXPECT_FALSE(tab->gradientControls()->isVisible());

    // A crop drag (joining the crop set just before it under "cam.crop") moves the crop in one step; the
    // border colour row appears with a border.
    CropEditor *crop = tab->cropEditor();
    // Puts the crop in the top left corner at 0.3 of each side, so that the press at (20, 20)
    // falls inside it and moves it instead of drawing another.
    tab->bindings().crop().set(Rect { 0, 0, 0.3, 0.3 });
    QTest::mousePress(crop, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(crop, QPoint(60, 25));
    QTest::mouseMove(crop, QPoint(80, 25));
    QTest::mouseRelease(crop, Qt::LeftButton, {}, QPoint(80, 25));
    // Two steps in total: one for the image, and one for the crop setting joined with the drag
    // that follows it.
    EXPECT_EQ(doc().undoCount(), before + 2);
    // The pointer travels from x = 20 to x = 80, and the crop started at 0, so it ends 60 pixels
    // in, as a fraction of the editor's width.
    EXPECT_NEAR(doc().project().camera.crop.x, 60.0 / crop->width(), 1e-9);
    EXPECT_FALSE(tab->borderColorRow()->isVisible());
    m_view->layoutTab()->bindings().border().set(2);
    EXPECT_TRUE(tab->borderColorRow()->isVisible());

    const QImage shot = m_view->grab().toImage();
    // The picture is saved just when the variable names a folder, so ordinary runs leave no file
    // behind.
    const QString out = qEnvironmentVariable("CORVELLE_INSPECTOR_GRAB");
    if (!out.isEmpty())
        shot.save(out + QStringLiteral("/layout.png"));
}

TEST_F(InspectorViewTest, TheDefaultChooserIsANonNativeDialogThatOpensWithoutBlocking)
{
    m_app->setInspectorTab(InspectorTab::layout);
    LayoutTab *tab = m_view->layoutTab();
    const QString image = QDir(m_library.path()).filePath(QStringLiteral("picture.png"));
    // A real picture is needed because the dialog accepts only files that exist.
    QImage(8, 8, QImage::Format_RGB32).save(image);
    tab->chooseBackgroundImage();
    QFileDialog *dialog = nullptr;
    // chooseBackgroundImage() has returned by now, which shows that it doesn't block. The dialog
    // is then looked for among the application's top-level windows.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->selectFile(image);
    // accept() is protected in QFileDialog but public in QDialog, so the cast makes the call
    // possible. The function is virtual, so the file dialog's own version still runs.
    static_cast<QDialog *>(dialog)->accept();
    EXPECT_EQ(doc().project().look.background.imagePath, std::optional<QString>(image));
    EXPECT_EQ(doc().project().look.background.kind, BackgroundKind::image);
}

TEST_F(InspectorViewTest, TheHexFieldMarksTypingWhileItHasFocus)
{
    ColorSwatchRow *row = m_view->overlaysTab()->clickColorRow();
    // The editor has to be open before its hex field can be shown and take the focus.
    row->toggleEditor();
    QApplication::setActiveWindow(m_view.get());
    QLineEdit *field = row->editor()->hexField();
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    EXPECT_TRUE(m_app->typingInField());
    field->clearFocus();
    // The flag must drop together with the focus, with no wait in between.
    EXPECT_FALSE(m_app->typingInField());
}

TEST_F(InspectorViewTest, OverlaysGrab)
{
    // The extra height brings more of the tab into a single picture. The test itself requires only
    // that the grab isn't empty.
    m_view->resize(340, 1400);
    QApplication::processEvents();
    const QImage shot = m_view->grab().toImage();
    const QString out = qEnvironmentVariable("CORVELLE_INSPECTOR_GRAB");
    if (!out.isEmpty())
        shot.save(out + QStringLiteral("/overlays.png"));
    EXPECT_FALSE(shot.isNull());
}

TEST(InlineNotice, GrowsWithItsTextAndKeepsTheButtonAtTheTrailingEdge)
{
    InlineNotice plain(QStringLiteral("mic.slash"), QStringLiteral("No voice"), QStringLiteral("Short."));
    InlineNotice long_(QStringLiteral("mic.slash"), QStringLiteral("No voice"),
        QStringLiteral(
            "A long explanation that needs several lines at this width so the card grows in height."));
    // Both notices differ in their text alone, so the extra height at the same width comes from
    // wrapping.
    EXPECT_GT(long_.heightForWidth(200), plain.heightForWidth(200));
    int clicks = 0;
    InlineNotice withButton(QStringLiteral("mic.slash"), QStringLiteral("No voice"), QStringLiteral("Short."),
        InlineNotice::Button { QStringLiteral("Open system settings"), [&clicks] { ++clicks; } });
    EXPECT_GT(withButton.heightForWidth(280), plain.heightForWidth(280));
    // The button's place depends on the card's final size, so the card gets the height it asks for
    // before the geometry is read.
    withButton.resize(280, withButton.heightForWidth(280));
    withButton.show();
    // QRect::right() is left + width - 1, so one is added to get the true edge. It must lie at
    // 268, leaving a 12 pixel margin in a 280 pixel card.
    EXPECT_EQ(withButton.button()->geometry().right() + 1, 280 - 12);
    withButton.button()->click();
    EXPECT_EQ(clicks, 1);
}

TEST(CursorKindTiles, ATitleWiderThanItsTileTakesTwoLinesThatFit)
{
    CursorKindTiles tiles({});
    tiles.resize(280, int(CursorKindTiles::height));
    // The width comes from a real tile at the inspector-like size above, so the test follows any
    // change in the tiles' spacing.
    const double width = tiles.tileRect(1).width();
    // This has to be the font that labelLines() measures with. With another one, the width checks
    // would say nothing about the drawn text.
    const QFontMetricsF metrics(Theme::font(10.5, QFont::DemiBold));
    const QStringList lines = CursorKindTiles::labelLines(QStringLiteral("White arrow"), width);
    EXPECT_EQ(lines, QStringList({ QStringLiteral("White"), QStringLiteral("arrow") }));
    for (const QString &line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), width);
    // With room to spare the title stays whole, so it is split for lack of width and not simply at
    // each space.
    EXPECT_EQ(CursorKindTiles::labelLines(QStringLiteral("White arrow"), 200), QStringList { QStringLiteral("White arrow") });
    EXPECT_EQ(CursorKindTiles::labelLines(QStringLiteral("Arrow"), width), QStringList { QStringLiteral("Arrow") });
    // One word too long for the tile is elided.
    const QStringList word = CursorKindTiles::labelLines(QStringLiteral("Extraordinarily"), 40);
    ASSERT_EQ(word.size(), 1);
    // A single word has no space to break at, so it is shortened to end in an ellipsis, and the
    // ellipsis counts towards the 40 pixels.
    EXPECT_TRUE(word.front().endsWith(QChar(0x2026)));
    EXPECT_LE(metrics.horizontalAdvance(word.front()), 40);
}

} // namespace
} // namespace corvelle
