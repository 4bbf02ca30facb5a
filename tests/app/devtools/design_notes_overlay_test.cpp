/*
 * Covers the design notes layer from its geometry rules to saving a note on disk. The static rules
 * are tested with plain rectangles, and the tagging of widgets with a small scroll area. The
 * fixture then builds a real main window, where pointer events on the overlay set the hover
 * target, a click opens a draft with its card, and saving writes the notes file. The notes path
 * comes from an environment variable that has to be set before the app state is built.
 */
#include "app/devtools/design_notes_overlay.h"

#include "app/state/app_state.h"
#include "app/state/design_notes_store.h"
#include "app/ui/note_target.h"
#include "app/ui/styled_button.h"
#include "app/window/main_view.h"
#include "app/window/mode_switch.h"
#include "app/window/top_bar.h"
#include "core/storage/project_library.h"
#include "tests/support/widget_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace corvelle;

namespace {

using Frames = QList<std::pair<QString, QRectF>>;

// The pointer moving over `widget` with no button down, as the window system delivers it.
void moveTo(QWidget &widget, QPoint point)
{
    // sendEvent() runs the handler before it returns, so a test can read the hover target on its
    // next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(point), widget.mapToGlobal(QPointF(point)), Qt::NoButton, {}, {});
    QApplication::sendEvent(&widget, &move);
}

// Gives each test its own notes file and a shown main window on the record pane. The mode is off
// at the start, so a test switches it on itself.
class DesignNotesOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("DesignNotesPath", QFile::encodeName(notesPath()));
        QDir(ProjectLibrary::defaultDirectory()).removeRecursively();
        // Comes before the MainView is built, so that the view has the overlay among its layers
        // when overlay() asks for it.
        registerDesignNotesOverlay();
        app = std::make_unique<AppState>(AppServices{});
        app->setPane(MainPane::record);
        view = std::make_unique<MainView>(*app);
        view->resize(1680, 1020);
        view->show();
    }
    void TearDown() override
    {
        // The view is built on a reference to the app state, so it is destroyed first.
        view.reset();
        app.reset();
        qunsetenv("DesignNotesPath");
    }

    QString notesPath() const { return m_dir.filePath(QStringLiteral("notes.json")); }
    DesignNotesOverlay *overlay() const
    {
        // Gives null when the layer is missing or is some other widget, which the first fixture
        // test checks for.
        return qobject_cast<DesignNotesOverlay *>(view->layer(MainView::Layer::designNotes));
    }
    QPoint modeSwitchCentre() const
    {
        // Mapped into the view's coordinates. They serve for the overlay too, since it covers the
        // view's whole rect.
        const QWidget *modes = view->topBar()->modeSwitch();
        return modes->mapTo(view.get(), modes->rect().center());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppState> app;
    std::unique_ptr<MainView> view;
};

} // namespace

TEST(DesignNotesOverlayRules, TheSmallestRectContainingThePointWins)
{
    // Smallest means by area: (15, 15) lies in both the panel and the button, and the button wins.
    // The twins are equal, so the earlier one is taken. Left and top edges belong to a rect, right
    // and bottom ones don't: x = 30 is already past the button, and x = 100 is past the panel,
    // which leaves the window.
    const Frames frames = {
        { QStringLiteral("panel"), QRectF(0, 0, 100, 100) },
        { QStringLiteral("button"), QRectF(10, 10, 20, 20) },
        { QStringLiteral("twinA"), QRectF(50, 50, 10, 10) },
        { QStringLiteral("twinB"), QRectF(50, 50, 10, 10) },
    };
    const struct {
        QPointF point;
        const char *target;
    } cases[] = {
        { { 15, 15 }, "button" }, { { 5, 5 }, "panel" },     { { 55, 55 }, "twinA" },
        { { 30, 15 }, "panel" },  { { 100, 50 }, "window" }, { { 0, 0 }, "panel" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesignNotesOverlay::targetAt(frames, c.point), QString::fromLatin1(c.target)) << c.point.x();
    EXPECT_EQ(DesignNotesOverlay::targetAt({}, QPointF(5, 5)), QStringLiteral("window"));
}

TEST(DesignNotesOverlayRules, TheCardStaysInReachAndTheLabelOnScreen)
{
    // The card goes 12 below the click and is then pushed back inside the window. A click at x =
    // 2500 in a width of 2300 gives 2300 - 300 = 2000. A click at y = 590 would give 602, past the
    // limit of 600 - 160 = 440, so 440 is used. When the window is smaller than the card the limit
    // is negative and 0 wins.
    const QSizeF card(300, 160);
    EXPECT_EQ(DesignNotesOverlay::cardOrigin({ 2500, 100 }, { 2300, 1200 }, card), QPointF(2000, 112));
    EXPECT_EQ(DesignNotesOverlay::cardOrigin({ 900, 100 }, { 1000, 800 }, card), QPointF(700, 112));
    EXPECT_EQ(DesignNotesOverlay::cardOrigin({ 40, 590 }, { 1000, 600 }, card), QPointF(40, 600 - 160));
    EXPECT_EQ(DesignNotesOverlay::cardOrigin({ 40, 590 }, { 200, 100 }, card), QPointF(0, 0));
    // The label starts 20 above its rect, but not above the window: 12 - 20 becomes 0, while 80 -
    // 20 stays 60.
    EXPECT_EQ(DesignNotesOverlay::labelRect(QRectF(10, 12, 50, 50), QStringLiteral("x")).topLeft(), QPointF(10, 0));
    EXPECT_EQ(DesignNotesOverlay::labelRect(QRectF(10, 80, 50, 50), QStringLiteral("x")).topLeft(), QPointF(10, 60));
}

TEST(DesignNotesTags, AScrolledOutSectionHasNoRectOutsideItsScrollArea)
{
    QWidget root;
    root.resize(400, 400);
    auto *area = new QScrollArea(&root);
    // The area covers y from 100 to 300 in the root. Scrolled by 150, the top section lies at
    // about -50 to 50, still partly within the root, so clipping to the root alone would wrongly
    // leave it a rect.
    area->setGeometry(0, 100, 400, 200);
    auto *content = new QWidget;
    content->resize(380, 1000);
    auto *top = new QWidget(content);
    top->setGeometry(0, 0, 380, 100);
    auto *bottom = new QWidget(content);
    bottom->setGeometry(0, 900, 380, 100);
    ShellNav::setNoteTarget(top, QStringLiteral("section.top"));
    ShellNav::setNoteTarget(bottom, QStringLiteral("section.bottom"));
    area->setWidget(content);
    root.show();
    area->verticalScrollBar()->setValue(150); // the top section scrolled up out of the area
    const QHash<QString, QRectF> targets = ShellNav::noteTargets(&root);
    EXPECT_FALSE(targets.contains(QStringLiteral("section.top")));
    EXPECT_FALSE(targets.contains(QStringLiteral("section.bottom")));
    // Now the section lies at about 50 to 150, and just the part from 100 down shows inside the
    // area.
    area->verticalScrollBar()->setValue(50);
    const QRectF top50 = ShellNav::noteTargets(&root).value(QStringLiteral("section.top"));
    EXPECT_GE(top50.top(), 100);
    EXPECT_GT(top50.height(), 0);
}

TEST_F(DesignNotesOverlayTest, HiddenWhileTheModeIsOffAndAboveTheExportCard)
{
    ASSERT_NE(overlay(), nullptr);
    EXPECT_FALSE(overlay()->isVisible());
    app->designNotes().setActive(true);
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_EQ(overlay()->geometry(), view->rect());
    EXPECT_EQ(overlay()->bannerText(), QStringLiteral("Design notes on · click anything · Ctrl+Alt+D to exit · 0 open"));
    // Stacked over the export card's backdrop, under the quit card.
    const QObjectList children = view->children();
    // Qt keeps sibling widgets in stacking order in children(), so a higher index means nearer to
    // the top.
    EXPECT_GT(children.indexOf(overlay()), children.indexOf(view->layer(MainView::Layer::exportCard)));
    EXPECT_LT(children.indexOf(overlay()), children.indexOf(view->layer(MainView::Layer::quitCard)));
    app->designNotes().setActive(false);
    EXPECT_FALSE(overlay()->isVisible());
}

TEST_F(DesignNotesOverlayTest, PointClickTypeAndSaveANote)
{
    app->designNotes().setActive(true);
    DesignNotesOverlay &layer = *overlay();
    moveTo(layer, modeSwitchCentre());
    EXPECT_EQ(layer.hover(), QStringLiteral("topbar.mode"));
    // No tagged widget lies here, so the target falls back to the window.
    moveTo(layer, QPoint(900, 900));
    EXPECT_EQ(layer.hover(), QStringLiteral("window"));

    QTest::mouseClick(&layer, Qt::LeftButton, {}, modeSwitchCentre());
    ASSERT_TRUE(app->designNotes().draft());
    EXPECT_EQ(app->designNotes().draft()->element, QStringLiteral("topbar.mode"));
    ASSERT_TRUE(layer.card()->isVisible());
    EXPECT_EQ(layer.card()->width(), 300);
    // Without a focus window, as on a platform with no real windows, no widget can have the focus,
    // so the check is dropped there.
    EXPECT_TRUE(layer.textField()->hasFocus() || !QApplication::focusWindow());

    // Spaces and tabs alone count as blank, but a line break counts as text and enables the
    // button.
    layer.textField()->setPlainText(QStringLiteral(" \t "));
    EXPECT_FALSE(layer.saveButton()->isEnabled());
    layer.textField()->setPlainText(QStringLiteral("\n"));
    EXPECT_TRUE(layer.saveButton()->isEnabled());

    // A new click moves the card and clears what was typed.
    QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(900, 900));
    EXPECT_EQ(app->designNotes().draft()->element, QStringLiteral("window"));
    EXPECT_TRUE(layer.textField()->toPlainText().isEmpty());

    layer.textField()->setPlainText(QStringLiteral("More room here"));
    // The file is read right after the click, so saving must be finished when click() returns.
    layer.saveButton()->click();
    EXPECT_FALSE(app->designNotes().draft());
    EXPECT_FALSE(layer.card()->isVisible());
    QFile file(notesPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject note = QJsonDocument::fromJson(file.readAll()).array().first().toObject();
    EXPECT_EQ(note.value("view").toString(), QStringLiteral("record"));
    EXPECT_EQ(note.value("element").toString(), QStringLiteral("window"));
    // The note keeps the clicked point in the window's own pixels.
    EXPECT_EQ(note.value("x").toDouble(), 900);
    EXPECT_EQ(note.value("y").toDouble(), 900);
    EXPECT_EQ(layer.bannerText(), QStringLiteral("Design notes on · click anything · Ctrl+Alt+D to exit · 1 open"));

    // The pin shows on its pane only; the banner counts every pane.
    const QImage here = view->grab().toImage();
    // The pin is told from the dark page by its blue channel at the clicked point: above 200 with
    // the pin, below 100 on the other pane.
    EXPECT_GT(here.pixelColor(900, 900).blue(), 200);
    app->setPane(MainPane::clips);
    EXPECT_LT(view->grab().toImage().pixelColor(900, 900).blue(), 100);
    EXPECT_TRUE(layer.bannerText().endsWith(QStringLiteral("1 open")));
}

TEST_F(DesignNotesOverlayTest, AFailedSaveKeepsTheCardWithItsText)
{
    app.reset();
    view.reset();
    // The parent folder doesn't exist, so writing the file fails. The app state and view are built
    // again after the change so that they use this path.
    qputenv("DesignNotesPath", QFile::encodeName(m_dir.filePath(QStringLiteral("missing/notes.json"))));
    app = std::make_unique<AppState>(AppServices{});
    view = std::make_unique<MainView>(*app);
    view->resize(1000, 800);
    view->show();
    app->designNotes().setActive(true);
    DesignNotesOverlay &layer = *overlay();
    QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(950, 790));
    layer.textField()->setPlainText(QStringLiteral("Keep me"));
    layer.saveButton()->click();
    EXPECT_TRUE(app->designNotes().draft());
    EXPECT_TRUE(layer.card()->isVisible());
    EXPECT_EQ(layer.textField()->toPlainText(), QStringLiteral("Keep me"));
    EXPECT_TRUE(layer.errorLabel()->isVisible());
    EXPECT_TRUE(layer.errorLabel()->text().startsWith(QStringLiteral("Couldn't save the note: ")));
    // The failed note isn't kept in the list, so the draft is its one copy.
    EXPECT_TRUE(app->designNotes().notes().isEmpty());
    // Kept inside the window: the click was near the bottom-right corner.
    EXPECT_LE(layer.card()->geometry().right(), 1000);
    // QRect::bottom() is top + height - 1, so a card flush with the window's edge gives 799.
    EXPECT_LE(layer.card()->geometry().bottom(), 800);

    // Leaving the mode keeps the draft; coming back shows the card again.
    app->designNotes().setActive(false);
    app->designNotes().setActive(true);
    EXPECT_TRUE(layer.card()->isVisible());
}

// Grabs kept beside the test program (artifacts/design-notes) for a look against the design.
TEST_F(DesignNotesOverlayTest, GrabsOfTheOverlay)
{
    const QString folder = QStringLiteral(CORVELLE_BINARY_DIR "/artifacts/design-notes");
    QDir().mkpath(folder);
    app->designNotes().setActive(true);
    DesignNotesOverlay &layer = *overlay();
    moveTo(layer, modeSwitchCentre());
    // The grab must be saved, but its pixels aren't compared with anything.
    EXPECT_TRUE(view->grab().save(folder + QStringLiteral("/outline.png")));
    QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(700, 400));
    layer.textField()->setPlainText(QStringLiteral("Bigger play button"));
    EXPECT_TRUE(view->grab().save(folder + QStringLiteral("/card.png")));
}
