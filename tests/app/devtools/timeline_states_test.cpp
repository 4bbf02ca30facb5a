#include "app/devtools/timeline_states.h"
#include "app/state/app_state.h"
#include "core/storage/project_bundle.h"
#include "tests/support/corvelle_process.h"
#include "tests/support/media_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvelle;

TEST(TimelineStates, GroupsAnswerTheirOwnNamesOnly)
{
    AppState app(AppServices {});
    EXPECT_EQ(StateHarness::timelineStateNames().size(), 7);
    EXPECT_EQ(StateHarness::laneStateNames().size(), 5);
    EXPECT_TRUE(StateHarness::startTimelineState(QStringLiteral("tl-keys"), app));
    EXPECT_FALSE(StateHarness::startTimelineState(QStringLiteral("ln-speed"), app));
    EXPECT_FALSE(StateHarness::startTimelineState(QStringLiteral("TL-KEYS"), app));
    EXPECT_TRUE(StateHarness::startLaneState(QStringLiteral("ln-reorder"), app));
    EXPECT_FALSE(StateHarness::startLaneState(QStringLiteral("tl-lanes"), app));
}

// The keyboard self-test in the real program on a project whose automatic zoom begins 0.1 s before
// the test's playhead at 6 s: Z adds its zoom and, by the insertion rule, drops that one (it would
// keep less than 0.4 s), so the count stays the same although a zoom was added.
TEST(TimelineStates, KeyboardSelfTestReportsEveryKey)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("Keys.corvelle"));
    test::MediaFixtureOptions options;
    options.seconds = 24;
    ASSERT_TRUE(test::writeMediaBundle(bundle, options));
    Project project = ProjectBundle(bundle).readProject();
    project.edits.zooms = {ZoomSegment(5.9, 16.3, 2, Point {0.5, 0.5}, true, true)};
    ProjectBundle(bundle).writeProject(project);
    const QString shots = dir.filePath(QStringLiteral("shots"));
    const test::CorvelleRun run = test::runCorvelle(
        {QStringLiteral("-open"), bundle, QStringLiteral("-state"), QStringLiteral("tl-keys"), QStringLiteral("-windowshot"), shots,
            QStringLiteral("14")},
        120000);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile keys(QDir(shots).filePath(QStringLiteral("keys.txt")));
    ASSERT_TRUE(keys.open(QIODevice::ReadOnly)) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(keys.readAll()).split(QLatin1Char('\n'));
    const QStringList expected {QStringLiteral("T -> tool=Text"), QStringLiteral("R -> tool=Shape"), QStringLiteral("S -> tool=Split"),
        QStringLiteral("C -> tool=Cut"), QStringLiteral("V -> tool=Select"), QString(), QStringLiteral("Z -> zooms 1 -> 1"),
        QStringLiteral("⌘+ -> timeline zoom=0.12"), QStringLiteral("⌘+ -> timeline zoom=0.24"), QStringLiteral("⌘+ -> timeline zoom=0.36"),
        QStringLiteral("⌘− -> timeline zoom=0.24"), QStringLiteral("⇧Z -> timeline zoom=0.00"),
        QStringLiteral("text field focused: field editor=true"), QStringLiteral("T while typing -> tool=Select"),
        QStringLiteral("Z while typing -> zooms 1 -> 1")};
    ASSERT_EQ(lines.size(), expected.size()) << lines.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!expected[i].isEmpty()) {
            EXPECT_EQ(lines[i], expected[i]);
        }
    }
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("L -> layout changes 0 -> 1, selected=layout("))) << lines[5].toStdString();
    // The zoom Z added, 0.2 s before the playhead, in place of the automatic one.
    const QList<ZoomSegment> zooms = ProjectBundle(bundle).readProject().edits.zooms;
    ASSERT_EQ(zooms.size(), 1);
    EXPECT_NEAR(zooms[0].start, 5.8, 1e-9);
    EXPECT_NEAR(zooms[0].end, 9.0, 1e-9);
    EXPECT_FALSE(zooms[0].isAuto);
}
