/*
 * Samples the smoothed pointer path of a small recording through labProbe and checks the printed
 * lines, the closing bumpiness figure and the returned status. pointerBundle writes the project
 * and its pointer events, labProbe reads them back and hands each line to a callback, and probe
 * collects those lines. Two tests also start the built program, to check that its output and exit
 * status match the direct call. The bumpiness sum is tested on its own, with points simple enough
 * to work out by hand.
 */
#include "app/devtools/lab_probe.h"

#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include "support/corvelle_process.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

using namespace corvelle;

namespace {

// A 2 s recording whose pointer sweeps right along a gentle curve.
ProjectBundle pointerBundle(const QString &folder, CursorKind cursor = CursorKind::arrowWhite)
{
    const ProjectBundle bundle = ProjectBundle::create(folder, QStringLiteral("Probe"));
    Project project(QStringLiteral("Probe"), Clip(2.0, Size{1920, 1080}, Rect{0, 0, 1920, 1080}, SourceKind::display, QStringLiteral("Display")));
    project.cursor.kind = cursor;
    project.edits.autoZoom.enabled = false;
    bundle.writeProject(project);
    QList<InputEvent> events;
    // 121 events at 60 per second cover 0 to 2 s with both ends included. x runs from 0.1 to 0.7
    // and y stays between 0.4 and 0.6, so the positions fit the unsigned one-digit pattern used
    // below.
    for (int i = 0; i <= 120; ++i) {
        InputEvent e;
        e.t = i / 60.0;
        e.x = 0.1 + 0.3 * e.t;
        e.y = 0.5 + 0.1 * std::sin(e.t * 3);
        events << e;
    }
    bundle.writeEvents(EventLog(events));
    return bundle;
}

QStringList probe(const ProjectBundle &bundle, double from, double to, double step, int *status = nullptr)
{
    QStringList lines;
    const int rc = DevCommands::labProbe(bundle, from, to, step, [&](const QString &line) { lines << line; });
    if (status)
        *status = rc;
    return lines;
}

} // namespace

TEST(LabProbe, ElevenSamplesFromZeroToOneThroughTheProgram)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = pointerBundle(dir.path());
    const test::CorvelleRun run = test::runCorvelle({QStringLiteral("-labprobe"), bundle.url, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0.1")});
    EXPECT_EQ(run.status, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // Both ends are sampled: 0 to 1 in steps of 0.1 gives 11 lines, and the bumpiness line makes
    // 12.
    ASSERT_EQ(lines.size(), 12) << run.out.toStdString();
    const QRegularExpression sample(QStringLiteral("^out (\\d\\.\\d{3})  src (\\d\\.\\d{3})  x (\\d\\.\\d{4})  y (\\d\\.\\d{4})$"));
    for (int i = 0; i < 11; ++i) {
        const auto m = sample.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        // Compared as text with three decimals, because 0.1 has no exact binary form and the times
        // may be off in the last bits.
        EXPECT_EQ(m.captured(1), QString::asprintf("%.3f", i / 10.0));
        EXPECT_EQ(m.captured(2), m.captured(1)) << "no edits: source time is output time";
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^bumpiness \\(sum of frame-to-frame change in step\\) = \\d+\\.\\d{4}$"))
                    .match(lines[11])
                    .hasMatch())
        << lines[11].toStdString();
}

TEST(LabProbe, BumpinessSumsTheChangeBetweenMoves)
{
    struct Case {
        // Each move is compared with the one before it and the length of the difference is added,
        // so two points give 0. Going (0.1, 0) and then (0, 0.1) differs by (-0.1, 0.1), which is
        // 0.1414; repeating the move adds nothing, and turning back adds another 0.1414.
        QList<QPointF> points;
        const char *text;
    };
    const Case cases[] = {
        {{}, "0.0000"},
        {{{0, 0}, {0.1, 0}}, "0.0000"},
        {{{0, 0}, {0.1, 0}, {0.2, 0}}, "0.0000"},
        {{{0, 0}, {0.1, 0}, {0.1, 0.1}}, "0.1414"},
        {{{0, 0}, {0.1, 0}, {0.1, 0.1}, {0.1, 0.2}}, "0.1414"},
        {{{0, 0}, {0.1, 0}, {0.1, 0.1}, {0.2, 0.1}}, "0.2828"},
    };
    for (const Case &c : cases) {
        // A new object for each row, since it remembers the earlier points.
        DevCommands::Bumpiness b;
        for (const QPointF &p : c.points)
            b.add(p.x(), p.y());
        EXPECT_EQ(QString::asprintf("%.4f", b.sum()), QString::fromLatin1(c.text));
    }
}

TEST(LabProbe, EdgeCasesAndRefusals)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = pointerBundle(dir.path());
    int status = -1;
    // A range that ends before it starts is no error: it has no samples, a sum of 0 and status 0.
    EXPECT_EQ(probe(bundle, 2, 1, 0.1, &status), QStringList{"bumpiness (sum of frame-to-frame change in step) = 0.0000"});
    EXPECT_EQ(status, 0);
    // 0 to 10 in steps of 0.5 is 21 samples plus the sum line, though the recording lasts only 2
    // s.
    EXPECT_EQ(probe(bundle, 0, 10, 0.5).size(), 22) << "samples past the recording hold the last position";

    EXPECT_EQ(probe(ProjectBundle(dir.filePath("none.corvelle")), 0, 1, 0.1), QStringList{"no cursor path"});
    QTemporaryDir hiddenDir;
    EXPECT_EQ(probe(pointerBundle(hiddenDir.path(), CursorKind::hidden), 0, 1, 0.1), QStringList{"no cursor path"});

    struct Refusal {
        double from, to, step;
    };
    // The range 2 to 1 is refused here because its step is 0, so the step counts even where
    // nothing would be sampled. 0 to 1e7 by 0.5 would be 20 million lines. At 1e20 neighbouring
    // doubles are more than 1 apart, so adding the step changes nothing and a loop would never
    // pass the end.
    for (const Refusal r : {Refusal{0, 1, 0}, Refusal{0, 1, -0.1}, Refusal{0, 1, NAN}, Refusal{NAN, 1, 0.1},
                            Refusal{0, INFINITY, 0.1}, Refusal{0, 1, INFINITY}, Refusal{0, 1e7, 0.5}, Refusal{2, 1, 0},
                            Refusal{1e20, 1e20, 1}, Refusal{-1e20, -1e20, 1}}) {
        const QStringList lines = probe(bundle, r.from, r.to, r.step, &status);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith("labprobe refused: ")) << lines[0].toStdString();
        EXPECT_EQ(status, 1);
    }
    // The returned status becomes the program's exit status, and the refusal is printed where the
    // samples would be.
    const test::CorvelleRun run = test::runCorvelle({"-labprobe", bundle.url, "0", "1", "0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith("labprobe refused: "));
}
