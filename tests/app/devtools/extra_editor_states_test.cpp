// The extra editor states on a central state made here, over a playable take opened like the harness's.
#include "app/devtools/extra_editor_states.h"

#include "app/devtools/state_harness.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/editor/preview_replace_button.h"
#include "app/state/app_state.h"
#include "core/render/svg_shape.h"
#include "support/media_fixture.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace corvelle {
namespace {

// The badge as the harness must write it: four lines, no line feed at the end.
const char golden[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120" viewBox="0 0 200 120">
  <rect x="4" y="4" width="192" height="112" rx="24" fill="#7B61FF" stroke="#FFFFFF" stroke-width="6"/>
  <path d="M52 62 L88 94 L148 30" fill="none" stroke="#FFFFFF" stroke-width="14" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)";

// Every test gets its own temporary folder, media bundle and AppState, so callouts and undo steps
// left by one test can't reach the next. The exception is the static flag of PreviewReplaceButton,
// which outlives the AppState and is therefore cleared in TearDown. Members are destroyed in
// reverse order: app goes before m_dir, so the folder is still there while the document closes.
class ExtraEditorStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes gtest skip the test body, which is why the tests and
        // doc() can use app->document() without a null check.
        const auto fixture = test::writeMediaBundle(m_dir.filePath(QStringLiteral("Take.corvelle")));
        ASSERT_TRUE(fixture);
        AppServices services;
        services.arguments = { QStringLiteral("corvelle") };
        app = std::make_unique<AppState>(services);
        app->open(ProjectBundle(fixture->folder));
        ASSERT_TRUE(app->document());
        folder = fixture->folder;
    }
    void TearDown() override { PreviewReplaceButton::setOpenReplaceOnAppear(false); }

    // Starts a state the way the dispatcher does and waits until `applied` holds.
    template <typename Applied> void start(const QString &name, Applied applied)
    {
        // Switched on first, so that the EXPECT_FALSE below proves that starting the state turned
        // it off.
        app->setShowPermissions(true);
        ASSERT_TRUE(StateHarness::startExtraEditorState(name, *app));
        EXPECT_FALSE(app->showPermissions());
        // A failed ASSERT in here returns from start() only, not from the test that called it.
        ASSERT_TRUE(test::waitUntil(applied, 30000)) << name.toStdString();
        EXPECT_EQ(app->pane(), MainPane::editor);
    }
    ProjectDocument &doc() { return *app->document(); }
    // Counts by file rather than by id, so a test can wait for the first callout (1) and then for
    // a second one on the same file (2).
    qsizetype svgCallouts()
    {
        return std::count_if(doc().project().edits.callouts.cbegin(), doc().project().edits.callouts.cend(),
            [](const Callout &c) { return c.svgFile == QStringLiteral("svg/sample.svg"); });
    }

    QTemporaryDir m_dir;
    QString folder;
    std::unique_ptr<AppState> app;
};

TEST_F(ExtraEditorStates, OnlyItsNamesAreTaken)
{
    // The match is exact and includes letter case: "X-replace" is refused while "x-replace" is a
    // state.
    for (const QString &name : { QStringLiteral("x-other"), QStringLiteral("X-replace"), QStringLiteral("au-text") })
        EXPECT_FALSE(StateHarness::startExtraEditorState(name, *app));
    EXPECT_EQ(StateHarness::extraEditorStateNames().size(), 5);
    StateHarness::registerExtraEditorStates();
    EXPECT_EQ(StateHarness::apply(QStringLiteral("x-svg-picker"), *app), QStringLiteral("applied"));
    EXPECT_TRUE(test::waitUntil([&] { return app->ui().stylePicker() == CalloutTool::shape; }, 30000));
    EXPECT_EQ(app->timelineTool(), TimelineTool::shape);
    EXPECT_FALSE(app->ui().pending()) << "the picker shows without arming anything";
}

TEST_F(ExtraEditorStates, TheSvgShapeWritesTheBadgeAndAddsACalloutEachTime)
{
    // Waiting for the callout also covers the file, which is read right after it.
    start(QStringLiteral("x-svg-shape"), [&] { return svgCallouts() == 1; });
    const QString path = QDir(folder).filePath(QStringLiteral("svg/sample.svg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(golden));
    file.close();
    EXPECT_FALSE(SVGShape::problem(path));
    // Drawn at the badge's own 200 by 120, so pixels are SVG coordinates: (20, 60) is inside the
    // fill, clear of the border and left of the check's start at x 52, and (88, 94) is the corner
    // where the check's two strokes meet.
    const std::optional<QImage> drawn = SVGShape::raster(path, 200, 120);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(test::sameColor(drawn->pixelColor(20, 60), QColor(0x7B, 0x61, 0xFF), 8)) << "violet badge";
    EXPECT_TRUE(test::sameColor(drawn->pixelColor(88, 94), Qt::white, 8)) << "white check";

    const Callout &callout = doc().project().edits.callouts.last();
    EXPECT_EQ(callout.kind, CalloutKind::shape);
    EXPECT_EQ(callout.shapeStyleID, ShapeStyleDef::defaults().first().id);
    EXPECT_NEAR(callout.start, 4, 0.05) << "seeks to 40 % of the 10-s take";
    // Only the start gets a loose tolerance, for the seek; the end is measured from the actual
    // start, so the length must be 5 s exactly.
    EXPECT_NEAR(callout.end, callout.start + 5, 1e-9);
    EXPECT_EQ(doc().selection(), TimelineSelection::callout(callout.id));

    // The file exists by now: the second run must leave the same bytes and still add its own
    // callout.
    start(QStringLiteral("x-svg-shape"), [&] { return svgCallouts() == 2; });
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(golden));
}

TEST_F(ExtraEditorStates, TheSampleCalloutEndsInsideTheRecording)
{
    // Without a main recording the length counts as 10 s.
    for (const auto &[t, duration, end] : { std::tuple { 4.0, 10.0, 9.0 }, std::tuple { 8.0, 10.0, 10.0 } }) {
        // The length is 5 s, cut at the recording's end: 4 + 5 = 9 fits into 10, while 8 + 5 = 13
        // becomes 10.
        const Callout callout = StateHarness::sampleSVGCallout(t, duration);
        EXPECT_DOUBLE_EQ(callout.start, t);
        EXPECT_DOUBLE_EQ(callout.end, end);
        EXPECT_EQ(callout.rect.x, 0.55);
        EXPECT_EQ(callout.rect.height, 0.2);
        EXPECT_TRUE(callout.text.isEmpty());
        EXPECT_FALSE(callout.textStyleID);
    }
}

TEST_F(ExtraEditorStates, ReplaceAndMovExport)
{
    // Something has to be selected beforehand, or the check for an empty selection would hold
    // without the state doing anything.
    doc().setSelection(TimelineSelection::screen());
    start(QStringLiteral("x-replace"), [&] { return PreviewReplaceButton::openReplaceOnAppear(); });
    EXPECT_FALSE(doc().selection()) << "no edit card covers the preview";

    // Read after x-replace, so the difference counts the steps of x-mov-export alone.
    const qsizetype steps = doc().undoCount();
    start(QStringLiteral("x-mov-export"), [&] { return doc().project().exportSettings.format == ExportFormat::mov; });
    EXPECT_EQ(app->inspectorTab(), InspectorTab::exportTab);
    EXPECT_EQ(doc().undoCount(), steps + 1);
    // Already MOV: no further step.
    app->setInspectorTab(InspectorTab::layout);
    // The format is MOV already, so waiting for it would succeed at once; the tab was moved to
    // layout so that its return to export shows the state has run.
    start(QStringLiteral("x-mov-export"), [&] { return app->inspectorTab() == InspectorTab::exportTab; });
    EXPECT_EQ(doc().undoCount(), steps + 1);

    start(QStringLiteral("x-svg-error"), [&] { return app->ui().svgError(); });
    EXPECT_EQ(app->ui().stylePicker(), CalloutTool::shape);
}

} // namespace
} // namespace corvelle
