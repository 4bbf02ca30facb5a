// The Export tab's summary and chips on a real document, and the job rows on real jobs.
#include "app/document/document_fixture.h"
#include "app/document/export_center.h"
#include "app/inspector/export_tab.h"
#include "app/ui/chips.h"
#include "app/ui/rp_note.h"
#include "app/ui/rp_section.h"
#include "app/ui/styled_button.h"
#include "support/corvelle_process.h"
#include "support/export_probe.h"
#include "support/media_fixture.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <limits>

namespace corvelle {
namespace {

// Presses and releases the left button at the centre of one chip, sent straight to the widget, so
// no window has to be on screen. An index past the last chip gives an empty rectangle from
// value(), and the click then lands at the widget's origin.
void clickChip(MultiChips *chips, int index)
{
    const QPointF at = chips->chipRects().value(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, chips->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, chips->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chips, &press);
    QCoreApplication::sendEvent(chips, &release);
}

// Sets the five fields the tests vary and leaves the rest of ExportSettings at its defaults.
ExportSettings settings(ExportFormat format, VideoCodecChoice codec, ExportResolution resolution, qint64 fps,
    QualityPreset quality)
{
    ExportSettings s;
    s.format = format;
    s.codec = codec;
    s.resolution = resolution;
    s.fps = fps;
    s.quality = quality;
    return s;
}

TEST(ExportSummary, WorkedExamplesAndSizes)
{
    const ExportSettings best = settings(ExportFormat::mp4, VideoCodecChoice::h264, ExportResolution::p1080, 60, QualityPreset::best);
    EXPECT_EQ(ExportSummary::sizeText(best, CanvasAspect::wide), QStringLiteral("1920 × 1080"));
    // 190,920,000 bytes over 60 s is 25,456,000 bits a second. The next check formats the same
    // number in decimal megabytes, hence 190.9.
    EXPECT_EQ(ExportSummary::estimatedBytes(best, CanvasAspect::wide, 60), 190920000);
    EXPECT_EQ(ExportJob::sizeText(190920000), QStringLiteral("190.9 MB"));

    const ExportSettings hevc = settings(ExportFormat::mp4, VideoCodecChoice::hevc, ExportResolution::p720, 30, QualityPreset::clientShare);
    // The 1080p rate of 7,000,000 is cut to 0.65 for HEVC and scaled by pixel count, 1280 × 720
    // over 1920 × 1080. That makes 2,022,222 after the cast drops the fraction.
    const qint64 video = qint64(0.65 * 7000000 * 921600 / 2073600);
    // The sound adds 160,000 bits a second: 95.5 × 2,182,222 / 8 is 26,050,275 bytes. The cast
    // must truncate in the same places as the code under test, because the comparison is exact.
    EXPECT_EQ(ExportSummary::estimatedBytes(hevc, CanvasAspect::wide, 95.5), qint64(95.5 * (video + 160000) / 8));
    EXPECT_NEAR(double(ExportSummary::estimatedBytes(hevc, CanvasAspect::wide, 95.5)), 26.05e6, 0.01e6);

    ExportSettings gif = best;
    // The resolution stays at p1080, yet the expected size is 960 × 540, so the format overrides
    // the chosen resolution. A vertical canvas swaps the two sides.
    gif.format = ExportFormat::gif;
    EXPECT_EQ(ExportSummary::sizeText(gif, CanvasAspect::wide), QStringLiteral("960 × 540"));
    EXPECT_EQ(ExportSummary::sizeText(gif, CanvasAspect::vertical), QStringLiteral("540 × 960"));
    ExportSettings k4 = best;
    k4.resolution = ExportResolution::p4k;
    // The resolution names the shorter side: 2160 becomes the width on a vertical canvas, 1080 is
    // both sides of a square, and 720 is the height of a 4:3 picture 960 wide.
    EXPECT_EQ(ExportSummary::sizeText(k4, CanvasAspect::vertical), QStringLiteral("2160 × 3840"));
    EXPECT_EQ(ExportSummary::sizeText(best, CanvasAspect::square), QStringLiteral("1080 × 1080"));
    EXPECT_EQ(ExportSummary::sizeText(hevc, CanvasAspect::standard), QStringLiteral("960 × 720"));

    // No output and absurd lengths.
    EXPECT_EQ(ExportSummary::estimatedBytes(best, CanvasAspect::wide, 0), 0);
    EXPECT_EQ(ExportSummary::estimatedBytes(best, CanvasAspect::wide, -3), 0);
    // A double this large has no qint64 value and a plain cast would be undefined, so the result
    // has to be clamped to the maximum.
    EXPECT_EQ(ExportSummary::estimatedBytes(best, CanvasAspect::wide, 1e300), std::numeric_limits<qint64>::max());
}

// Members are destroyed in reverse order, so the tab goes before the export centre and the
// document it was given, and the document goes before the files it was opened from. Keep that
// order when adding members.
struct ExportTabFixture : ::testing::Test {
    test::ManualClock clock;
    std::unique_ptr<test::BundleFixture> files;
    std::unique_ptr<ProjectDocument> doc;
    ExportCenter exports;
    std::unique_ptr<ExportTab> tab;

    // Builds a bundle of the given length, lets the caller adjust its project, and puts a new tab
    // on it. The old tab and document are dropped first, tab before document, because the tab was
    // handed a raw pointer to the document.
    void open(double seconds, const std::function<void(Project &)> &adjust = {})
    {
        tab.reset();
        doc.reset();
        files = std::make_unique<test::BundleFixture>(seconds, adjust);
        DocumentOptions options;
        options.clock = clock.clock();
        // Saving is replaced by an empty function, so edits made in a test stay in the document
        // and don't reach the bundle through it.
        options.writeProject = [](const ProjectBundle &, const Project &) {};
        doc = std::make_unique<ProjectDocument>(files->bundle, options);
        tab = std::make_unique<ExportTab>(exports);
        tab->setDocument(doc.get());
        tab->resize(320, 1200);
    }
};

TEST_F(ExportTabFixture, SummaryFollowsEditsAndGifHidesTheVideoRows)
{
    open(95.5, [](Project &p) {
        p.exportSettings = settings(ExportFormat::mp4, VideoCodecChoice::hevc, ExportResolution::p720, 30, QualityPreset::clientShare);
    });
    using Rows = QList<std::pair<QString, QString>>;
    // 95.5 s is one minute and 35.5 s. The estimate is the HEVC example from the summary test,
    // 26,050,275 bytes, which rounds up to 26.1 MB.
    EXPECT_EQ(tab->summaryRows(),
        (Rows { { QStringLiteral("Size"), QStringLiteral("1280 × 720") }, { QStringLiteral("Length"), QStringLiteral("01:35.5") },
            { QStringLiteral("Estimated file"), QStringLiteral("26.1 MB") } }));
    // The tab isn't shown here, so isVisible() would be false for every child. isVisibleTo() asks
    // whether the section would appear if the tab did.
    EXPECT_FALSE(tab->recentSection()->isVisibleTo(tab.get()));

    // GIF: one step, the note instead of the video rows, no estimate; a second pick of GIF adds nothing.
    clock.advance(5);
    // Counted after the clock has moved on, so the checks below measure just the steps that the
    // chip clicks add.
    const qsizetype before = doc->undoCount();
    clickChip(tab->formatChips(), 1);
    EXPECT_EQ(doc->undoCount() - before, 1);
    clickChip(tab->formatChips(), 1);
    EXPECT_EQ(doc->undoCount() - before, 1);
    EXPECT_FALSE(tab->videoRows()->isVisibleTo(tab.get()));
    EXPECT_TRUE(tab->gifNote()->isVisibleTo(tab.get()));
    // The row that goes is the estimate, leaving size and length.
    EXPECT_EQ(tab->summaryRows().size(), 2);
    EXPECT_EQ(tab->summaryRows()[0].second, QStringLiteral("960 × 540"));
    // Back to MP4: the video fields came through unchanged.
    clickChip(tab->formatChips(), 0);
    EXPECT_EQ(doc->project().exportSettings.codec, VideoCodecChoice::hevc);
    EXPECT_EQ(doc->project().exportSettings.fps, 30);
}

TEST_F(ExportTabFixture, NoPiecesLeftIsZeroLengthAndZeroBytes)
{
    // The single cut covers the whole 10 s recording, so nothing remains to export.
    open(10, [](Project &p) { p.edits.cuts = { TimeRange(0, 10) }; });
    EXPECT_EQ(tab->summaryRows()[1].second, QStringLiteral("00:00.0"));
    // Unlike with GIF, the estimate row stays and shows zero bytes. Comparing with sizeText(0)
    // keeps the wording of zero out of this test.
    EXPECT_EQ(tab->summaryRows()[2].second, ExportJob::sizeText(0));
}

TEST_F(ExportTabFixture, RowsNewestFirstWithStatusButtonsAndMessage)
{
    open(10);
    const QString folder = files->folder.path();
    // These jobs are built and moved along by hand, so each state can be checked without running
    // an encoder.
    auto *first = new ExportJob(QStringLiteral("A"), folder + QStringLiteral("/A.mp4"), ExportSettings());
    exports.appendJob(first);
    ExportSettings gifSettings;
    gifSettings.format = ExportFormat::gif;
    auto *second = new ExportJob(QStringLiteral("B"), folder + QStringLiteral("/B.gif"), gifSettings);
    exports.appendJob(second);
    ASSERT_TRUE(tab->recentSection()->isVisibleTo(tab.get()));
    QList<RecentExportRow *> rows = tab->rows();
    ASSERT_EQ(rows.size(), 2);
    // This list is reused further down: rows[0] is the GIF job and rows[1] the MP4, the reverse of
    // the order they were appended in.
    EXPECT_EQ(rows[0]->job(), second);

    first->reportProgress(0.999);
    // The percentage is cut down, not rounded: 0.999 reads 99%, and 100% needs a progress of
    // exactly 1.
    EXPECT_EQ(RecentExportRow::statusText(*first), QStringLiteral("Exporting 99%"));
    first->reportProgress(1);
    EXPECT_EQ(RecentExportRow::statusText(*first), QStringLiteral("Exporting 100%"));

    // Done: the size read from disk, both buttons; the GIF only the reveal button.
    {
        // The inner scope matters: QFile flushes and closes when it is destroyed, so the full
        // 1,500,000 bytes are on disk before the job is marked done and its size is read.
        QFile out(first->output());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(1500000, 'x'));
    }
    first->markDone();
    second->markDone();
    EXPECT_EQ(RecentExportRow::statusText(*first), QStringLiteral("1.5 MB"));
    // isHidden() reports whether the button itself was hidden, which works although the tab isn't
    // on screen.
    EXPECT_FALSE(rows[1]->uploadButton()->isHidden());
    EXPECT_FALSE(rows[1]->revealButton()->isHidden());
    EXPECT_TRUE(rows[0]->uploadButton()->isHidden());
    EXPECT_FALSE(rows[0]->revealButton()->isHidden());
    // The GIF was never written: "Done", buttons still offered.
    EXPECT_EQ(RecentExportRow::statusText(*second), QStringLiteral("Done"));
    EXPECT_EQ(rows[1]->revealButton()->toolTip(), QStringLiteral("Show in file manager"));

    auto *failed = new ExportJob(QStringLiteral("C"), folder + QStringLiteral("/C.mp4"), ExportSettings());
    exports.appendJob(failed);
    failed->markFailed(QString(QStringLiteral("The disk is full and the export could not be written. ")).repeated(6));
    // The rows are fetched again because the earlier list was taken before this job was appended.
    // As the newest job it comes first.
    RecentExportRow *failedRow = tab->rows().first();
    failedRow->resize(280, failedRow->heightForWidth(280));
    EXPECT_EQ(RecentExportRow::statusText(*failed), QStringLiteral("Failed"));
    // Six copies of the sentence need far more than two lines at a width of 280, so this checks
    // the limit on the message's height.
    EXPECT_EQ(failedRow->messageLines().size(), 2);
    EXPECT_TRUE(failedRow->uploadButton()->isHidden());
}

TEST_F(ExportTabFixture, LongNameIsElidedInTheMiddle)
{
    open(10);
    const QString name = QStringLiteral("A very long recording name that goes on and on and on — final take.mp4");
    // The title is "x" while the file has the long name, so the checks below also show that the
    // row displays the output's file name.
    auto *job = new ExportJob(QStringLiteral("x"), files->folder.path() + QLatin1Char('/') + name, ExportSettings());
    exports.appendJob(job);
    RecentExportRow *row = tab->rows().first();
    // At 240 wide the name can't fit. The start and the extension must both survive, which rules
    // out cutting at either end.
    row->resize(240, 30);
    const QString shown = row->shownName();
    EXPECT_NE(shown, name);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A very")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".mp4")));
}

TEST(ExportEndToEnd, ARealExportsRowRisesToItsSize)
{
    QTemporaryDir dir;
    test::MediaFixtureOptions short3;
    short3.seconds = 3;
    const auto fixture = test::writeMediaBundle(dir.filePath(QStringLiteral("Take.corvelle")), short3);
    ASSERT_TRUE(fixture);
    DocumentOptions options;
    options.writeProject = [](const ProjectBundle &, const Project &) {};
    ProjectDocument doc(ProjectBundle(fixture->folder), options);
    ExportCenter exports;
    ExportTab tab(exports);
    tab.setDocument(&doc);
    tab.resize(320, 1200);
    tab.show();

    const QString output = dir.filePath(QStringLiteral("Take.mp4"));
    ExportJob *job = exports.startExport(&doc, output);
    ASSERT_EQ(tab.rows().size(), 1);
    RecentExportRow *row = tab.rows().first();
    EXPECT_EQ(row->job(), job);
    // The first text is read before the event loop has run, so the list starts with the state the
    // row had right after the start.
    QStringList seen { RecentExportRow::statusText(*job) };
    QObject::connect(job, &ExportJob::progressChanged, row, [&] { seen.append(RecentExportRow::statusText(*job)); });
    // The wait ends on any state but running, so a failed export stops it at once and the next
    // line prints the job's own message.
    ASSERT_TRUE(test::waitUntil([&] { return job->state() != ExportJob::State::running; }, 180000));
    ASSERT_EQ(job->state(), ExportJob::State::done) << job->failureMessage().toStdString();

    // While running: "Exporting N%" with N never falling; then the file's size and both buttons.
    EXPECT_EQ(seen.first(), QStringLiteral("Exporting 0%"));
    // Starting at -1 lets the first 0% pass. Equal neighbours are accepted too, since small steps
    // can give the same whole percentage.
    int last = -1;
    static const QRegularExpression percent(QStringLiteral("^Exporting (\\d+)%$"));
    for (const QString &text : seen) {
        const QRegularExpressionMatch match = percent.match(text);
        // Every recorded text must be a percentage, so a progress signal sent after the job has
        // left the running state would fail here.
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        EXPECT_GE(match.captured(1).toInt(), last);
        last = match.captured(1).toInt();
    }
    const qint64 bytes = QFileInfo(output).size();
    // QFileInfo gives 0 for a missing file, so this also catches an export that reports success
    // without writing anything.
    ASSERT_GT(bytes, 0);
    EXPECT_EQ(RecentExportRow::statusText(*job), ExportJob::sizeText(bytes));
    EXPECT_FALSE(row->uploadButton()->isHidden());
    EXPECT_FALSE(row->revealButton()->isHidden());
}

TEST(ExportEndToEnd, LengthIsWhatTheExportCommandMakes)
{
    // Cuts and a faster stretch, so the output is not the recording's length.
    QTemporaryDir dir;
    const auto fixture = test::writeMediaBundle(dir.filePath(QStringLiteral("Take.corvelle")));
    ASSERT_TRUE(fixture);
    const ProjectBundle bundle(fixture->folder);
    Project project = bundle.readProject();
    // The cuts remove 1.55 s and 0.65 s, and the 2.5 s stretch at double speed saves another 1.25
    // s. From 10 s that leaves 6.55 s.
    project.edits.cuts = { TimeRange(1.25, 2.8), TimeRange(8.3, 8.95) };
    project.edits.speeds = { SpeedSegment(4, 6.5, 2, false, false) };
    project.exportSettings = settings(ExportFormat::mp4, VideoCodecChoice::h264, ExportResolution::p720, 30, QualityPreset::clientShare);
    // The command line run below reads the bundle from disk, so the edits must be written before
    // it starts. The document is opened from the same bundle, so both sides work from the same
    // project.
    bundle.writeProject(project);
    DocumentOptions options;
    options.writeProject = [](const ProjectBundle &, const Project &) {};
    ProjectDocument doc(bundle, options);
    ExportCenter exports;
    ExportTab tab(exports);
    tab.setDocument(&doc);
    const QString length = tab.summaryRows().value(1).second;
    static const QRegularExpression clock(QStringLiteral("^(\\d\\d):(\\d\\d)\\.(\\d)$"));
    const QRegularExpressionMatch shown = clock.match(length);
    ASSERT_TRUE(shown.hasMatch()) << length.toStdString();
    // Turns the text back into seconds, for example "00:06.5" into 0 × 60 + 6 + 0.5.
    const double tabSeconds = shown.captured(1).toInt() * 60 + shown.captured(2).toInt() + shown.captured(3).toInt() / 10.0;

    const QString output = dir.filePath(QStringLiteral("out.mp4"));
    const test::CorvelleRun run = test::runCorvelle({ QStringLiteral("-export"), bundle.url, output });
    ASSERT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    static const QRegularExpression printed(QStringLiteral("^exported ([0-9.]+)s of video"));
    const QRegularExpressionMatch made = printed.match(run.out);
    ASSERT_TRUE(made.hasMatch()) << run.out.toStdString();
    // The tab's text has one decimal, so it can differ from the exact length by up to a tenth. The
    // 1e-9 absorbs floating-point error at that limit.
    EXPECT_NEAR(tabSeconds, made.captured(1).toDouble(), 0.1 + 1e-9);
    const double fileSeconds = test::ffprobe(output).value(QStringLiteral("format")).toObject()
                                   .value(QStringLiteral("duration")).toString().toDouble();
    // The wider margin allows for the lost tenth plus about one and a half frames at 30 fps, as a
    // file's duration falls on frame boundaries.
    EXPECT_NEAR(tabSeconds, fileSeconds, 0.15);
    // The cuts alone would leave 7.8 s, so this bound fails if the speed change is ignored.
    EXPECT_LT(tabSeconds, 7.5); // 10 s less 2.2 s of cuts less what the 2x stretch saves
}

} // namespace
} // namespace corvelle
