/*
 * Tests the main window's chrome: shell and sidebars, top bar with mode switch and export pill,
 * layers, toast, quit card and side sheet. Widgets are built over one AppState, alone or inside a
 * MainView. A test changes the state, or clicks a widget, and then reads back what the widgets
 * show or what the state became. Projects are written to the library folder on disk and reach the
 * widgets only through reloadLibrary(). Folded sidebar and tip attacher are static settings, so
 * they have to be reset after use.
 */
#include "app/document/export_center.h"
#include "app/document/export_job.h"
#include "app/state/app_state.h"
#include "app/ui/info_card.h"
#include "app/ui/panel_sheet.h"
#include "app/ui/styled_button.h"
#include "app/window/crash_report_overlay.h"
#include "app/window/export_status_pill.h"
#include "app/window/folded_sidebar.h"
#include "app/window/icon_rail.h"
#include "app/window/library_column.h"
#include "app/window/main_view.h"
#include "app/window/mode_switch.h"
#include "app/window/quit_during_export_card.h"
#include "app/window/shell_nav.h"
#include "app/window/sidebar.h"
#include "app/window/toast_banner.h"
#include "app/window/top_bar.h"
#include "core/storage/project_library.h"
#include "tests/support/storage_fixtures.h"
#include "tests/support/widget_probe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QToolTip>
#include <QSettings>

using namespace corvelle;

namespace {

// A central state over the test's private library folder, emptied for each test.
class ChromeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Emptied before the state is made, so that it cannot pick up projects of an earlier test.
        QDir(ProjectLibrary::defaultDirectory()).removeRecursively();
        app = std::make_unique<AppState>(AppServices{});
    }
    // The folded flag is static and would otherwise fold the sidebar in the tests that follow.
    void TearDown() override { MainView::setDemoFoldedSidebar(false); }

    // Projects without media list in the library; `playable` ones also open.
    void addProjects(const QStringList &names, bool playable = false)
    {
        // Each project is a bundle on disk, and the single reload at the end makes the state see
        // them all. ASSERT_TRUE leaves only this helper: if the video cannot be made, the reload
        // is skipped and the calling test goes on.
        for (const QString &name : names) {
            const ProjectBundle bundle = ProjectBundle::create(ProjectLibrary::defaultDirectory(), name);
            Project project;
            project.id = QUuid::createUuid();
            project.name = name;
            project.createdAt = QDateTime::currentDateTimeUtc();
            if (playable) {
                // The clip's length and size match the video made on the next line: 1 s at 160 ×
                // 90.
                project.clips.append(Clip(1.0, Size{ 160, 90 }, Rect{}, SourceKind::display, QStringLiteral("Screen")));
                ASSERT_TRUE(test::makeTestVideo(bundle.url + QStringLiteral("/screen.mov"), 1.0, 160, 90));
            }
            bundle.writeProject(project);
        }
        app->reloadLibrary();
    }

    std::unique_ptr<AppState> app;
};

// The class name without its namespace, or "none" for null, so a table can name the expected
// sidebar as text. It works only for classes with their own Q_OBJECT; others report their base
// class.
QString kindOf(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("none");
    return QString::fromLatin1(widget->metaObject()->className()).remove(QStringLiteral("corvelle::"));
}

} // namespace

TEST_F(ChromeTest, ShellAndSidebarByPaneAndWidth)
{
    MainView view(*app);
    view.show();
    // 1100 is the narrowest width with a full sidebar, so the rows test it and 1099. The last two
    // are wide but folded, which has to give the same rail as a narrow window.
    const struct {
        MainPane pane;
        int width;
        bool folded;
        MainView::Shell shell;
        const char *sidebar;
        int sidebarWidth;
    } cases[] = {
        { MainPane::projects, 1100, false, MainView::Shell::library, "LibrarySidebar", 200 },
        { MainPane::clips, 1100, false, MainView::Shell::library, "LibrarySidebar", 200 },
        { MainPane::editor, 1100, false, MainView::Shell::library, "LibrarySidebar", 200 }, // no document
        { MainPane::record, 1100, false, MainView::Shell::work, "Sidebar", 212 },
        { MainPane::presets, 1100, false, MainView::Shell::work, "Sidebar", 212 },
        { MainPane::settings, 1100, false, MainView::Shell::work, "Sidebar", 212 },
        { MainPane::projects, 1099, false, MainView::Shell::library, "SidebarRail", 56 },
        { MainPane::record, 1099, false, MainView::Shell::work, "SidebarRail", 56 },
        { MainPane::settings, 1099, false, MainView::Shell::work, "SidebarRail", 56 },
        { MainPane::projects, 1680, true, MainView::Shell::library, "SidebarRail", 56 },
        { MainPane::record, 1680, true, MainView::Shell::work, "SidebarRail", 56 },
    };
    // One window serves all rows, so each row also checks the change from the row before it.
    for (const auto &c : cases) {
        // Set ahead of the pane and the size, so the layout they bring about already sees it.
        MainView::setDemoFoldedSidebar(c.folded);
        app->setPane(c.pane);
        view.resize(c.width, 900);
        const QString label = MainView::screenName(c.pane) + QStringLiteral(" @") + QString::number(c.width);
        EXPECT_EQ(view.shell(), c.shell) << label.toStdString();
        EXPECT_EQ(kindOf(view.sidebarView()), QString::fromLatin1(c.sidebar)) << label.toStdString();
        if (view.sidebarView()) {
            EXPECT_EQ(view.sidebarView()->width(), c.sidebarWidth) << label.toStdString();
        }
        // Width alone decides this: the folded rows at 1680 show the rail and still do not count
        // as narrow.
        EXPECT_EQ(view.narrowWidth(), c.width < 1100);
        // The pane fills the rest of the row, 12 from the sidebar in the work shell.
        const QRect row = view.rowRect();
        // With a row 1100 wide the pane gets 1100 − 212 − 12 = 876 in the work shell and 1100 −
        // 200 = 900 in the library shell.
        const QRect content = view.contentView()->geometry();
        EXPECT_EQ(content.height(), row.height());
        EXPECT_EQ(content.width(), row.width() - c.sidebarWidth - (c.shell == MainView::Shell::work ? 12 : 0))
            << label.toStdString();
    }
    // The editor pane without a document shows the projects library and names itself "editor".
    app->setPane(MainPane::editor);
    // The very same widget, not a second library made for the editor pane.
    EXPECT_EQ(view.contentView(), view.paneView(MainPane::projects));
    EXPECT_EQ(view.screenName(), QStringLiteral("editor"));
}

TEST_F(ChromeTest, LayersStackInOrderAndLetInputThroughWhileEmpty)
{
    MainView view(*app);
    view.resize(1680, 1020);
    view.show();
    auto *notes = new QWidget;
    auto *onboarding = new QWidget;
    auto *shortcuts = new QWidget;
    // Set in an order that differs from the stacking expected below, so the result has to come
    // from the Layer value and not from the order of the calls.
    view.setLayer(MainView::Layer::shortcuts, shortcuts);
    view.setLayer(MainView::Layer::designNotes, notes);
    view.setLayer(MainView::Layer::onboarding, onboarding);
    QList<QWidget *> order;
    // Qt keeps a widget's children in stacking order, lowest first, so walking the list reads the
    // layers from bottom to top. Other children, such as the top bar, are skipped.
    for (QObject *child : view.children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w == notes || w == view.toastBanner() || w == view.quitCard() || w == view.crashOverlay() || w == onboarding
            || w == shortcuts)
            order.append(w);
    }
    EXPECT_EQ(order, (QList<QWidget *>{ view.toastBanner(), notes, view.quitCard(), view.crashOverlay(), onboarding, shortcuts }));
    EXPECT_EQ(shortcuts->geometry(), view.rect());
    EXPECT_TRUE(shortcuts->isVisible());
    auto *hiddenSheet = new QWidget;
    hiddenSheet->hide(); // a layer that shows itself from its state stays hidden until it does
    // Takes the place of the first onboarding widget, which the test does not touch again after
    // this.
    view.setLayer(MainView::Layer::onboarding, hiddenSheet);
    EXPECT_FALSE(hiddenSheet->isVisible());
    EXPECT_EQ(view.layer(MainView::Layer::onboarding), hiddenSheet);
    EXPECT_FALSE(view.quitCard()->isVisible());
    // A hidden or empty layer covers the whole window, so it has to pass the mouse through to what
    // lies below.
    EXPECT_TRUE(view.quitCard()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(view.toastBanner()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ChromeTest, ModeSwitchActiveAndEnabled)
{
    ModeSwitch modes(*app);
    using S = ModeSwitch::Segment;
    app->setPane(MainPane::record);
    EXPECT_TRUE(modes.isActive(S::record));
    EXPECT_FALSE(modes.isActive(S::produce));
    app->setPane(MainPane::projects);
    EXPECT_FALSE(modes.isActive(S::record));
    EXPECT_FALSE(modes.isActive(S::produce));
    app->setPane(MainPane::editor);
    // The pane alone lights the segment: no document is open at this point.
    EXPECT_TRUE(modes.isActive(S::produce));

    // No document and an empty library: Produce at 45 % and deaf.
    app->setPane(MainPane::record);
    EXPECT_FALSE(modes.isEnabled(S::produce));
    EXPECT_DOUBLE_EQ(modes.opacity(S::produce), 0.45);
    EXPECT_DOUBLE_EQ(modes.opacity(S::record), 1.0);
    // The switch stands alone with no layout to size it, and its segment rects are needed for the
    // click.
    modes.resize(modes.sizeHint());
    test::click(modes, modes.segmentRect(S::produce).center().toPoint());
    EXPECT_EQ(app->pane(), MainPane::record);

    // Playable, because the click on Produce really opens the project, and a bundle without media
    // would only be listed.
    addProjects({ QStringLiteral("Tour") }, true);
    EXPECT_TRUE(modes.isEnabled(S::produce));
    EXPECT_DOUBLE_EQ(modes.opacity(S::produce), 1.0);
    test::click(modes, modes.segmentRect(S::produce).center().toPoint()); // opens the newest project
    ASSERT_NE(app->document(), nullptr);
    EXPECT_EQ(app->pane(), MainPane::editor);

    // With the document open: Record, then Produce again straight to the editor's edit step.
    test::click(modes, modes.segmentRect(S::record).center().toPoint());
    EXPECT_EQ(app->pane(), MainPane::record);
    // The step moves along with the pane, so coming back through Produce has to set both.
    EXPECT_EQ(app->step(), WorkflowStep::record);
    test::click(modes, modes.segmentRect(S::produce).center().toPoint());
    EXPECT_EQ(app->pane(), MainPane::editor);
    EXPECT_EQ(app->step(), WorkflowStep::edit);

    // The editor with a document has no sidebar of the main window; on projects neither segment is lit.
    MainView view(*app);
    view.resize(1680, 1020);
    view.show();
    // From here on the document is open, so the editor takes the whole row, unlike in the pane
    // table above.
    EXPECT_EQ(view.sidebarView(), nullptr);
    EXPECT_EQ(view.contentView()->geometry(), view.rowRect());
    EXPECT_TRUE(view.topBar()->showsProjectTitle());
    app->setPane(MainPane::projects);
    EXPECT_FALSE(modes.isActive(S::produce));
    EXPECT_FALSE(view.topBar()->showsProjectTitle());
    EXPECT_EQ(kindOf(view.sidebarView()), QStringLiteral("LibrarySidebar"));
    app->setPane(MainPane::record);
    EXPECT_FALSE(view.topBar()->showsProjectTitle()); // even with a document open
    // A new sidebar marks no project on the record pane, although one is open.
    EXPECT_EQ(Sidebar(*app).currentProjectRow(), -1);
}

TEST_F(ChromeTest, BoardTipsAnchorOnHotspotsThatLetClicksThrough)
{
    // QPointer, because the hotspots belong to the widgets under test and turn null when those are
    // destroyed.
    QList<std::pair<QPointer<QWidget>, TipText>> attached;
    // Set before any widget is made, so the first layout already reports its hotspots. The
    // callback is static and holds a reference to the local list, so it has to be cleared before
    // the test returns.
    ShellNav::setTipAttacher([&](QWidget *hotspot, const TipText &tip) { attached.append({ hotspot, tip }); });
    ModeSwitch modes(*app);
    modes.resize(modes.sizeHint());
    modes.show();
    // Asserted, as the lines below index the list.
    ASSERT_EQ(attached.size(), 2);
    EXPECT_EQ(attached[0].second, (TipText{ "Record", { "Ctrl", "Alt", "Super", "R" }, "Start a new recording" }));
    EXPECT_EQ(attached[1].second, (TipText{ "Produce", { "Ctrl", "E" }, "Edit the open project" }));
    EXPECT_EQ(attached[0].first->geometry(), modes.segmentRect(ModeSwitch::Segment::record).toAlignedRect());

    // A click on the hotspot reaches the segment below it.
    app->setPane(MainPane::projects);
    // The click is sent to the hotspot, yet the pane has to change as if the Record segment had
    // been hit.
    test::click(*attached[0].first, QPoint(5, 5));
    EXPECT_EQ(app->pane(), MainPane::record);

    // The rail's tips have keys where the design gives them; none is attached twice on a relayout.
    attached.clear();
    SidebarRail rail(*app);
    rail.resize(SidebarRail::railWidth, 600);
    rail.show();
    // A second size forces another layout. Attaching anew on every layout would give eight tips in
    // place of four.
    rail.resize(SidebarRail::railWidth, 700);
    ASSERT_EQ(rail.tipHotspots().size(), 4);
    EXPECT_EQ(attached.size(), 4);
    EXPECT_EQ(attached[3].second, (TipText{ "Settings", { "Ctrl", "," }, {} }));
    EXPECT_EQ(rail.tipHotspots()[3]->geometry(), rail.entry(QStringLiteral("settings"))->rect.toAlignedRect());
    ShellNav::setTipAttacher(nullptr);
}

TEST_F(ChromeTest, ExportPillFollowsTheLastJob)
{
    // A queue of its own, apart from the state's, declared before the pill so that it outlives it.
    ExportCenter exports;
    ExportStatusPill pill(&app->ui());
    pill.setExportCenter(&exports);
    EXPECT_EQ(pill.shownJob(), nullptr);

    auto *first = new ExportJob(QStringLiteral("A"), QStringLiteral("/tmp/a.mp4"), ExportSettings{});
    // The pill is never told about a job directly: it has to follow the queue's change and, later,
    // the job's own.
    exports.appendJob(first);
    EXPECT_EQ(pill.shownJob(), first); // running
    first->markDone();
    // Finishing does not take the job away: as the last in the queue it stays on show.
    EXPECT_EQ(pill.shownJob(), first);

    auto *second = new ExportJob(QStringLiteral("B"), QStringLiteral("/tmp/b.mp4"), ExportSettings{});
    exports.appendJob(second);
    second->markFailed(QStringLiteral("Disk full"));
    EXPECT_EQ(pill.shownJob(), second); // a failure stays visible

    auto *running = new ExportJob(QStringLiteral("C"), QStringLiteral("/tmp/c.mp4"), ExportSettings{});
    auto *last = new ExportJob(QStringLiteral("D"), QStringLiteral("/tmp/d.mp4"), ExportSettings{});
    exports.appendJob(running);
    exports.appendJob(last);
    // Two jobs are running now and the later one is shown.
    EXPECT_EQ(pill.shownJob(), last);
    last->markCancelled(); // the job's own signal: no list change
    EXPECT_EQ(pill.shownJob(), nullptr); // even though an earlier job still runs
    // An empty hint keeps the hidden pill from taking up room in the top bar.
    EXPECT_TRUE(pill.sizeHint().isEmpty());
    // The job that still runs is ended before the queue goes out of scope.
    for (ExportJob *job : exports.jobs()) {
        if (job->state() == ExportJob::State::running)
            job->markCancelled();
    }
}

TEST_F(ChromeTest, TopBarHintAndProjectTitle)
{
    TopBar bar(*app);
    bar.resize(1680, TopBar::barHeight);
    app->setPane(MainPane::record);
    EXPECT_TRUE(bar.showsHint());
    EXPECT_FALSE(bar.hintRect().isEmpty());
    // The hint keeps 12 clear of the bar's right end, so it may reach 1668 at most.
    EXPECT_LE(bar.hintRect().right(), 1680 - 12);
    EXPECT_FALSE(bar.showsProjectTitle());
    app->setPane(MainPane::projects);
    EXPECT_FALSE(bar.showsHint());
    EXPECT_TRUE(bar.hintRect().isEmpty());
    EXPECT_FALSE(bar.showsProjectTitle());
    // The mode switch sits centred on the whole bar.
    EXPECT_NEAR(bar.modeSwitch()->geometry().center().x(), 840, 1);

    // In the window the pill follows the central export queue, left of the hint.
    MainView view(*app);
    view.resize(1680, 1020);
    view.show();
    app->setPane(MainPane::record);
    auto *job = new ExportJob(QStringLiteral("Tour"), QStringLiteral("/tmp/tour.mp4"), ExportSettings{});
    // This time the job goes into the state's own queue, which the window has to connect to its
    // pill without help from the test.
    app->exports().appendJob(job);
    ExportStatusPill *pill = view.topBar()->exportPill();
    EXPECT_EQ(pill->shownJob(), job);
    EXPECT_TRUE(pill->isVisible());
    EXPECT_LE(pill->geometry().right(), view.topBar()->hintRect().left());
    job->markDone();
}

TEST_F(ChromeTest, ColumnAndRailHighlightsPerPane)
{
    LibrarySidebar column(*app, QColor(0x2A, 0x24, 0x40));
    SidebarRail rail(*app);
    // The two differ outside the library: on record, presets and settings the column falls back to
    // "projects" while the rail lights nothing. With no document open, the editor counts as
    // projects in both.
    const struct {
        MainPane pane;
        const char *column;
        const char *rail;
    } cases[] = {
        { MainPane::projects, "projects", "projects" }, { MainPane::editor, "projects", "projects" },
        { MainPane::clips, "clips", "clips" },          { MainPane::record, "projects", "" },
        { MainPane::presets, "projects", "" },          { MainPane::settings, "projects", "" },
    };
    for (const auto &c : cases) {
        app->setPane(c.pane);
        EXPECT_EQ(column.highlighted(), QString::fromLatin1(c.column)) << MainView::screenName(c.pane).toStdString();
        EXPECT_EQ(rail.active(), QString::fromLatin1(c.rail)) << MainView::screenName(c.pane).toStdString();
    }
    rail.resize(SidebarRail::railWidth, 600);
    // An entry is triggered by its id, with no need for a click position.
    rail.trigger(QStringLiteral("clips"));
    EXPECT_EQ(app->pane(), MainPane::clips);
    column.resize(200, 600);
    column.trigger(QStringLiteral("projects"));
    EXPECT_EQ(app->pane(), MainPane::projects);
}

TEST_F(ChromeTest, TheLibraryColumnsFootnoteKeepsClearOfItsTrailingLine)
{
    LibrarySidebar column(*app, QColor(0x2A, 0x24, 0x40));
    column.resize(200, 600);
    const QImage shot = test::renderWidget(column);
    // The footnote is the lowest text: its pixels in the bottom 40 rows, left of the trailing line.
    int first = shot.width(), last = -1;
    // The last column is left out, as it holds the trailing line and would always count as text.
    for (int y = shot.height() - 40; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width() - 1; ++x) {
            // Each pixel is compared with x = 2 in its own row, which lies left of the text and so
            // gives the background there. Only pixels more than 20 grey levels brighter count as
            // text, so a shaded background is not mistaken for it.
            if (qGray(shot.pixel(x, y)) > qGray(shot.pixel(2, y)) + 20) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    // last stays −1 if no pixel was bright enough, and then the two checks below would say nothing
    // about the text.
    ASSERT_GE(last, 0) << "no footnote drawn";
    EXPECT_LE(std::abs(first - 10), 2) << first;
    // In a picture 200 wide the text may reach x = 191.
    EXPECT_LE(last, shot.width() - 1 - 8) << last; // at least the padding's width of room before the line
}

TEST_F(ChromeTest, RecentProjectRowsAreTheFirstThree)
{
    // Seven, so that the limit of three really cuts the list.
    addProjects({ "One", "Two", "Three", "Four", "Five", "Six", "Seven" });
    Sidebar sidebar(*app);
    sidebar.resize(212, 900);
    LibrarySidebar column(*app, QColor(0x2A, 0x24, 0x40));
    column.resize(200, 900);
    // Taken from the state's own order, not from the order of creation: the rows have to follow
    // recentProjects(), whatever it puts first.
    const QList<LibraryItem> expected = app->recentProjects().mid(0, 3);
    ASSERT_EQ(sidebar.projectRows().size(), 3);
    int columnRows = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sidebar.projectRows()[i].name, expected[i].name);
    // The comparison adds 1 for each project entry and 0 for the column's other entries.
    for (const NavList::Entry &e : column.entries())
        columnRows += e.id.startsWith(QStringLiteral("project:"));
    EXPECT_EQ(columnRows, 3);
    EXPECT_EQ(sidebar.currentProjectRow(), -1);

    // "All projects" switches the pane and nothing else.
    app->setPane(MainPane::record);
    // The rows are parts of one widget, so the click goes to the sidebar at the row's rect.
    for (const Sidebar::Item &item : sidebar.items()) {
        if (item.kind == Sidebar::Kind::allProjects)
            test::click(sidebar, item.rect.center().toPoint());
    }
    EXPECT_EQ(app->pane(), MainPane::projects);
    // The step stays at record: looking at the library does not move the workflow.
    EXPECT_EQ(app->step(), WorkflowStep::record);
}

TEST_F(ChromeTest, FoldedSidebarTipsAndActions)
{
    FoldedSidebar rail(*app);
    rail.resize(FoldedSidebar::railWidth, 600);
    // The entry is fetched again for every check, because its text follows the library.
    EXPECT_EQ(rail.entry(QStringLiteral("recent"))->toolTip, QStringLiteral("Recent projects: none yet"));
    app->setPane(MainPane::record);
    rail.trigger(QStringLiteral("recent")); // nothing to open
    EXPECT_EQ(app->pane(), MainPane::record);
    EXPECT_EQ(app->document(), nullptr);

    // Listing is enough here, so the projects need no media.
    addProjects({ QStringLiteral("Alpha"), QStringLiteral("Beta") });
    // Asked of the state, since the two may have been created within the same instant and their
    // order cannot be taken for granted.
    const QString newest = app->recentProjects().first().name;
    EXPECT_EQ(rail.entry(QStringLiteral("recent"))->toolTip, QStringLiteral("Recent projects: ") + newest);

    rail.trigger(QStringLiteral("clips"));
    EXPECT_EQ(app->pane(), MainPane::clips);
    rail.trigger(QStringLiteral("projects"));
    EXPECT_EQ(app->pane(), MainPane::projects);
    for (const char *id : { "presets", "settings" }) {
        EXPECT_EQ(rail.entry(QString::fromLatin1(id))->rect.size(), QSizeF(36, 36));
    }
    // The helps are ordinary tool tips, asked for by the rect under the pointer.
    rail.show();
    const QPoint recentPoint = rail.entry(QStringLiteral("recent"))->rect.center().toPoint();
    // sendEvent() delivers at once, so the text can be read on the next line. The tool tip is
    // shared by the whole program and is therefore hidden again afterwards.
    QHelpEvent help(QEvent::ToolTip, recentPoint, rail.mapToGlobal(recentPoint));
    QApplication::sendEvent(&rail, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Recent projects: ") + newest);
    QToolTip::hideText();

    const QList<QString> tips{ rail.entry("projects")->toolTip, rail.entry("clips")->toolTip,
                               rail.entry("presets")->toolTip, rail.entry("settings")->toolTip };
    EXPECT_EQ(tips, (QList<QString>{ "All projects", "All clips", "Presets", "Settings" }));
}

TEST_F(ChromeTest, PanelSheetClosesOnlyByBackdropOrDone)
{
    // Declared before the sheet, its child, so the sheet is destroyed first and the host does not
    // delete it a second time.
    QWidget host;
    host.resize(1000, 700);
    int closes = 0;
    auto *content = new QWidget;
    // The callback gets the wanted open state, and only false counts as a close. The sheet merely
    // reports it and stays in place, which is why it can be closed twice below.
    PanelSheet sheet([&](bool open) { closes += open ? 0 : 1; }, content, &host);
    sheet.resize(host.size());
    host.show();
    // 340 wide with a margin of 8 on three sides: in a host of 1000 × 700 it starts at 652 and is
    // 684 high.
    EXPECT_EQ(sheet.panelRect(), QRect(1000 - 8 - 340, 8, 340, 700 - 16));

    test::click(sheet, sheet.panelRect().center());
    test::click(*content, QPoint(10, 10));
    EXPECT_EQ(closes, 0);
    // x = 20 is far left of the panel, which starts at 652, so this hits the backdrop.
    test::click(sheet, QPoint(20, 20));
    EXPECT_EQ(closes, 1);
    sheet.doneButton()->click();
    EXPECT_EQ(closes, 2);
}

TEST_F(ChromeTest, QuitCardKeepsOrQuits)
{
    QWidget host;
    host.resize(1680, 1020);
    int quits = 0;
    // The quit is only a callback, so the test counts it and goes on running.
    QuitDuringExportCard card(app->libraryUI(), [&] { ++quits; }, &host);
    card.resize(host.size());
    // The host is never shown, so isVisible() would be false throughout. isVisibleTo() asks
    // whether the card would be seen if the host were.
    EXPECT_FALSE(card.isVisibleTo(&host));

    // Each answer below clears this flag, so it is set anew before the next one.
    app->libraryUI().setConfirmQuit(true);
    EXPECT_TRUE(card.isVisibleTo(&host));
    EXPECT_FALSE(card.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(card.cardRect().width(), 380);
    test::click(card, QPoint(10, 10)); // the backdrop is "Keep exporting"
    EXPECT_FALSE(app->libraryUI().confirmQuit());
    EXPECT_EQ(quits, 0);

    app->libraryUI().setConfirmQuit(true);
    card.keepButton()->click();
    EXPECT_FALSE(app->libraryUI().confirmQuit());
    app->libraryUI().setConfirmQuit(true);
    card.quitButton()->click();
    EXPECT_FALSE(app->libraryUI().confirmQuit());
    EXPECT_EQ(quits, 1);

    // A failed save holds the quit with the other card, in the same look, with the reason.
    int unsavedQuits = 0;
    // A counter of its own, so a quit through the wrong callback shows up.
    card.setConfirmUnsavedQuit([&] { ++unsavedQuits; });
    // The reason is the state: a text opens this card, and every answer has to take it away again.
    app->libraryUI().setUnsavedQuit(QStringLiteral("Couldn't write the file: No space left on device"));
    EXPECT_TRUE(card.isVisibleTo(&host));
    // Both cards live in the same overlay, so showing one has to hide the other.
    EXPECT_TRUE(card.unsavedCard()->isVisibleTo(&card));
    EXPECT_FALSE(card.exportCard()->isVisibleTo(&card));
    EXPECT_EQ(card.unsavedCard()->kind(), InfoCard::Kind::warn);
    EXPECT_EQ(card.unsavedCard()->titleLines(), QStringList{ QStringLiteral("Your latest changes couldn't be saved.") });
    EXPECT_EQ(card.unsavedCard()->message(), QStringLiteral("Couldn't write the file: No space left on device"));
    EXPECT_EQ(card.cardRect().width(), 380);
    EXPECT_EQ(card.keepEditingButton()->label().title, QStringLiteral("Keep editing"));
    EXPECT_EQ(card.quitAnywayButton()->label().title, QStringLiteral("Quit anyway"));
    test::click(card, QPoint(10, 10)); // the backdrop keeps editing
    EXPECT_FALSE(app->libraryUI().unsavedQuit());
    EXPECT_FALSE(card.isVisibleTo(&host));
    app->libraryUI().setUnsavedQuit(QStringLiteral("Permission denied"));
    card.keepEditingButton()->click();
    EXPECT_FALSE(app->libraryUI().unsavedQuit());
    app->libraryUI().setUnsavedQuit(QStringLiteral("Permission denied"));
    card.quitAnywayButton()->click();
    EXPECT_FALSE(app->libraryUI().unsavedQuit());
    EXPECT_EQ(unsavedQuits, 1);
    // Still the one quit from the export card: quitting unsaved did not go through that callback
    // as well.
    EXPECT_EQ(quits, 1);
}

TEST_F(ChromeTest, ToastHangsBelowTheTopAndFades)
{
    MainView view(*app);
    view.resize(1680, 1020);
    view.show();
    ToastBanner *banner = view.toastBanner();
    EXPECT_FALSE(banner->isVisible());
    app->setToastText(QStringLiteral("Saved"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), QStringLiteral("Saved"));
    EXPECT_NEAR(banner->geometry().center().x(), 840, 1);
    // The banner is visible from the start but fades in, so full opacity has to be waited for.
    EXPECT_TRUE(test::waitUntil([&] { return banner->opacity() >= 1.0; }, 2000));
    // Clearing the text starts the fade out. isShowing() turns false at once, while the widget
    // stays visible until the fade has ended.
    app->setToastText(std::nullopt);
    EXPECT_FALSE(banner->isShowing());
    EXPECT_TRUE(test::waitUntil([&] { return !banner->isVisible(); }, 2000));
}

TEST_F(ChromeTest, FinishingOnboardingRemembersTheWelcomeAndClosesTheSheet)
{
    MainView view(*app);
    // A value left by an earlier run would let the check below pass without finishOnboarding()
    // doing anything.
    QSettings().remove(QStringLiteral("onboarding.welcomeSeen"));
    app->setShowPermissions(true);
    view.finishOnboarding();
    EXPECT_TRUE(QSettings().value(QStringLiteral("onboarding.welcomeSeen")).toBool());
    EXPECT_FALSE(app->showPermissions());
}

TEST_F(ChromeTest, DesignNotesNamesAreCollected)
{
    MainView view(*app);
    view.resize(1680, 1020);
    view.show();
    app->setPane(MainPane::record);
    const QHash<QString, QRectF> targets = view.noteTargets();
    ASSERT_TRUE(targets.contains(QStringLiteral("topbar.mode")));
    // geometry() is relative to the switch's parent, so the two agree only while that parent
    // starts at the window's top left corner.
    EXPECT_EQ(targets.value(QStringLiteral("topbar.mode")).toRect(), view.topBar()->modeSwitch()->geometry());
    EXPECT_TRUE(targets.contains(QStringLiteral("sidebar")));
    EXPECT_TRUE(targets.contains(QStringLiteral("sidebar.settings")));
    // The work shell's sidebar width, as in the pane table.
    EXPECT_EQ(targets.value(QStringLiteral("sidebar")).width(), 212);

    // 1000 is below the limit of 1100, so the sidebar gives way to the rail.
    view.resize(1000, 1020); // narrow: the rail carries no names, the screen name is still the pane's
    EXPECT_FALSE(view.noteTargets().contains(QStringLiteral("sidebar")));
    EXPECT_EQ(view.screenName(), QStringLiteral("record"));
}

// Grabs kept beside the test program (artifacts/chrome) for a look against the design.
TEST_F(ChromeTest, GrabsOfTheMainWindow)
{
    addProjects({ QStringLiteral("Onboarding tour"), QStringLiteral("Release notes walkthrough"),
                  QStringLiteral("A very long project name that cannot fit on one sidebar line") });
    // One project with media, so the clips list is not empty; the three before it have none.
    addProjects({ QStringLiteral("With a clip") }, true);
    // A wide thumbnail for the clip row: the tile crops it.
    QImage wide(640, 200, QImage::Format_RGB32);
    wide.fill(QColor(0x7B, 0x61, 0xFF));
    // Written into the bundle after the library was read, so another reload follows.
    ASSERT_TRUE(wide.save(app->library().first().bundle.url + QStringLiteral("/thumbnail.jpg")));
    app->reloadLibrary();
    ASSERT_FALSE(app->clipEntries().isEmpty());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/chrome");
    ASSERT_TRUE(QDir().mkpath(folder));
    MainView view(*app);
    view.show();
    const struct {
        MainPane pane;
        QSize size;
        const char *name;
    } shots[] = {
        { MainPane::projects, { 1680, 1020 }, "projects.png" },
        { MainPane::record, { 1680, 1020 }, "record.png" },
        { MainPane::projects, { 1050, 900 }, "narrow-projects.png" },
        { MainPane::record, { 1050, 900 }, "narrow-record.png" },
    };
    for (const auto &shot : shots) {
        app->setPane(shot.pane);
        view.resize(shot.size);
        const QImage image = view.grab().toImage();
        // A grab is in device pixels: at a ratio of 2 the 1680 × 1020 window gives a picture of
        // 3360 × 2040.
        EXPECT_EQ(image.size(), shot.size * image.devicePixelRatio());
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + QString::fromLatin1(shot.name)));
    }
    // The loop ended at the narrow size, so the window is widened again and the card is grabbed
    // over the record pane.
    app->libraryUI().setConfirmQuit(true);
    view.resize(1680, 1020);
    EXPECT_TRUE(view.grab().toImage().save(folder + QStringLiteral("/quit.png")));
}
