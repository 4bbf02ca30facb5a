/*
 * Runs real exports through ExportCenter and inspects the written files with ffprobe, then checks
 * the texts and desktop calls that an ExportJob produces by itself. In the export tests a
 * SceneDocument supplies the project, startExport hands back a running job, and the test waits
 * until that job stops working before it compares state, callbacks and output. Desktop calls go to
 * a process-wide DesktopServices slot, which the tests fill with a recorder for their own scope.
 * The text tests build jobs directly, with no centre and no rendering.
 */
#include "app/document/desktop_services.h"
#include "app/document/export_center.h"

#include "player_test_support.h"
#include "recording_desktop.h"

#include "support/export_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>

using namespace corvelle;
using corvelle::test::RecordingDesktop;
using corvelle::test::SceneDocument;
using corvelle::test::spin;
using corvelle::test::waitUntil;

namespace {

// Puts the recorder into the DesktopServices slot for one scope. The member exists before the
// constructor body registers its address, and the destructor body clears the slot before the
// member is destroyed, so the registered pointer stays valid. Tests declare it first so that it
// outlives the centre and its jobs.
struct Installed {
    RecordingDesktop desktop;
    Installed() { DesktopServices::install(&desktop); }
    ~Installed() { DesktopServices::install(nullptr); }
};

double probedDuration(const QJsonObject &probe)
{
    return probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
}

// Counts by adding the comparison result, 1 for a stream of the wanted type and 0 for others. A
// probe without streams gives 0.
int streamCount(const QJsonObject &probe, const QString &type)
{
    int n = 0;
    for (const QJsonValue &s : probe.value(QStringLiteral("streams")).toArray())
        n += s.toObject().value(QStringLiteral("codec_type")).toString() == type;
    return n;
}

} // namespace

TEST(ExportCenter, ExportsTheSceneOfTheMomentAndAnnouncesSuccessOnce)
{
    Installed installed;
    SceneDocument document;
    ASSERT_TRUE(document.isValid());
    document.edit([](Project &p) {
        p.edits.trimEnd = 3.0;
        p.exportSettings.resolution = ExportResolution::p720;
        p.exportSettings.fps = 30;
    });
    ExportCenter centre;
    QList<ExportJob *> finished;
    // A list rather than a flag, so that a second announcement or one for the wrong job would
    // show.
    centre.setOnFinished([&](ExportJob *job) { finished << job; });
    const QString output = document.folder(QStringLiteral("Demo.mp4"));
    ExportJob *job = centre.startExport(&document, output);
    ASSERT_EQ(centre.jobs(), QList<ExportJob *>{ job });
    EXPECT_EQ(job->state(), ExportJob::State::running);
    EXPECT_EQ(centre.runningJob(), job);
    EXPECT_DOUBLE_EQ(job->duration(), 3.0);
    // Edits after the start do not reach the export.
    document.edit([](Project &p) { p.edits.trimEnd = 1.0; p.exportSettings.fps = 60; });

    QList<double> progress;
    QObject::connect(job, &ExportJob::progressChanged, [&] { progress << job->progress(); });
    // Waits on isWorking() rather than on the done state, so a failed export ends the wait too and
    // the next line can print its message.
    ASSERT_TRUE(waitUntil([&] { return !job->isWorking(); }, 60000));
    EXPECT_EQ(job->state(), ExportJob::State::done) << job->failureMessage().toStdString();
    EXPECT_EQ(job->progress(), 1.0);
    EXPECT_TRUE(job->finishedAt().isValid());
    EXPECT_EQ(finished, QList<ExportJob *>{ job });
    EXPECT_EQ(installed.desktop.calls, QStringList{ QStringLiteral("sound complete") });
    // is_sorted accepts equal neighbours: progress may repeat a value but not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(centre.runningJob(), nullptr);
    EXPECT_EQ(centre.lastJob(), job);

    const QJsonObject probe = test::ffprobe(output);
    const QJsonObject video = test::ffprobeStream(probe, QStringLiteral("video"));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 1280);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 720);
    EXPECT_EQ(video.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("30/1"));
    // The 3 s trim was in force at the start; had the later edit leaked in, this would be near 1 s
    // and the frame rate above 60/1.
    EXPECT_NEAR(probedDuration(probe), 3.0, 0.05);
    EXPECT_EQ(streamCount(probe, QStringLiteral("audio")), 1);
    EXPECT_FALSE(job->fileSizeText().isEmpty());
}

TEST(ExportCenter, AGifIsMadeAt540PixelsAnd15FramesASecond)
{
    Installed installed;
    SceneDocument document;
    ASSERT_TRUE(document.isValid());
    document.edit([](Project &p) {
        p.edits.trimEnd = 1.0;
        p.exportSettings.format = ExportFormat::gif;
        // Deliberately not 15: the GIF has to ignore the project's frame rate.
        p.exportSettings.fps = 60;
    });
    ExportCenter centre;
    const QString output = document.folder(QStringLiteral("Demo.gif"));
    ExportJob *job = centre.startExport(&document, output);
    ASSERT_TRUE(waitUntil([&] { return !job->isWorking(); }, 60000));
    ASSERT_EQ(job->state(), ExportJob::State::done) << job->failureMessage().toStdString();
    // nb_read_frames is only filled in when ffprobe decodes the stream to count frames, hence the
    // extra argument.
    const QJsonObject video =
        test::ffprobeStream(test::ffprobe(output, { QStringLiteral("-count_frames") }), QStringLiteral("video"));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("gif"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 960);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 540);
    EXPECT_EQ(video.value(QStringLiteral("nb_read_frames")).toString(), QStringLiteral("15")) << "1 s at 15 fps";
    EXPECT_EQ(exportSummaryText(*job), QStringLiteral("Demo.gif \u00B7 GIF"));
}

TEST(ExportCenter, CancellingLeavesTheEarlierFileAndFreezesTheJob)
{
    Installed installed;
    SceneDocument document;
    ASSERT_TRUE(document.isValid());
    const QString output = document.folder(QStringLiteral("Demo.mp4"));
    {
        // The inner scope closes the file, so its text is on disk before the export to the same
        // path begins.
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the earlier export");
    }
    ExportCenter centre;
    int finished = 0;
    centre.setOnFinished([&](ExportJob *) { ++finished; });
    ExportJob *job = centre.startExport(&document, output);
    // Lets the export get under way, so that the cancel interrupts real work and not a job that
    // has yet to begin.
    ASSERT_TRUE(waitUntil([&] { return job->progress() > 0.02; }, 60000));
    job->cancel();
    EXPECT_EQ(job->state(), ExportJob::State::cancelled) << "at once";
    const double frozen = job->progress();
    // A cancelled state does not mean the work has stopped: isWorking() may stay true while the
    // job winds down. Files are compared only after that.
    ASSERT_TRUE(waitUntil([&] { return !job->isWorking(); }, 30000));
    // Gives late progress or finish events a chance to arrive; they must not change the frozen
    // job.
    spin(100);
    EXPECT_EQ(job->state(), ExportJob::State::cancelled);
    EXPECT_EQ(job->progress(), frozen);
    EXPECT_FALSE(job->finishedAt().isValid());
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(installed.desktop.calls.isEmpty());
    QFile old(output);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the earlier export"));
    // Partial output has a name starting with a dot, which a listing leaves out unless
    // QDir::Hidden is given.
    EXPECT_EQ(QDir(document.folder({})).entryList({ QStringLiteral(".*.part") }, QDir::Hidden | QDir::Files),
        QStringList{});
}

TEST(ExportCenter, FailuresCarryTheEngineText)
{
    Installed installed;
    SceneDocument document;
    ASSERT_TRUE(document.isValid());
    ExportCenter centre;
    int finished = 0;
    centre.setOnFinished([&](ExportJob *) { ++finished; });

    // The folder "missing" is not created, so the output cannot be opened there.
    ExportJob *unwritable = centre.startExport(&document, document.folder(QStringLiteral("missing/Demo.mp4")));
    Project allCut = document.project();
    allCut.edits.cuts = { TimeRange(0, 10) };
    // Passes a scene built from the edited copy, so the document keeps its own project. The cut 0
    // to 10 covers the whole 10 s recording, leaving no time to export.
    ExportJob *empty = centre.startExport(RenderScene::make(allCut, {}, false, document.bundle().url, std::nullopt),
        document.bundle().url, document.folder(QStringLiteral("Empty.mp4")));
    EXPECT_EQ(centre.runningJob(), empty) << "the newest running job";
    ASSERT_TRUE(waitUntil([&] { return !unwritable->isWorking() && !empty->isWorking(); }, 60000));

    EXPECT_EQ(unwritable->state(), ExportJob::State::failed);
    // Only the start is fixed here; the reason after the colon is left open.
    EXPECT_TRUE(unwritable->failureMessage().startsWith(QStringLiteral("Couldn't write the file: ")))
        << unwritable->failureMessage().toStdString();
    EXPECT_EQ(empty->state(), ExportJob::State::failed);
    EXPECT_EQ(empty->failureMessage(), QStringLiteral("Everything has been cut \u2014 nothing left to play."));
    EXPECT_FALSE(unwritable->finishedAt().isValid());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(centre.lastJob(), empty);
    EXPECT_EQ(unwritable->fileSizeText(), QString());
}

TEST(ExportTexts, RemainingTimeSummaryDurationAndFolder)
{
    ExportSettings settings;
    settings.resolution = ExportResolution::p1080;
    settings.fps = 60;
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    ExportJob job(QStringLiteral("Demo"), movies + QStringLiteral("/Wendlow/Demo.mp4"), settings);
    EXPECT_EQ(exportSummaryText(job), QStringLiteral("Demo.mp4 \u00B7 1080p \u00B7 60 fps"));
    EXPECT_EQ(job.folderLabel(), QStringLiteral("Videos \u203A Wendlow"));
    // The home folder is left out of the label, just as the movies folder above appears as
    // "Videos".
    EXPECT_EQ(ExportJob(QStringLiteral("D"), QDir::homePath() + QStringLiteral("/Desktop/D.mp4"), settings).folderLabel(),
        QStringLiteral("Desktop"));

    // Elapsed times are in seconds. The estimates fit elapsed * (1 - progress) / progress: half
    // done after 200 s leaves 200 s, or 3.33 minutes, shown as 3, and 100 s is 1.67 minutes, shown
    // as 1. At 0.99 after 100 s about 1 s remains. The first two rows have too little time or
    // progress for an estimate.
    const struct {
        double progress;
        double elapsed;
        const char *text;
    } eta[] = {
        { 0.5, 0.9, "Starting\u2026" },
        { 0.04, 30, "Starting\u2026" },
        { 0.5, 20, "About 20 seconds left" },
        { 0.5, 200, "About 3 minutes left" },
        { 0.5, 100, "About 1 minutes left" },
        { 0.99, 100, "Almost done" },
    };
    for (const auto &c : eta) {
        // One job serves all rows, so reportProgress has to accept a lower value: the second row
        // goes from 0.5 back to 0.04.
        job.reportProgress(c.progress);
        // The clock is passed in, counted from the job's own start, so no row has to wait.
        const QDateTime now = job.startedAt().addMSecs(qint64(c.elapsed * 1000));
        EXPECT_EQ(exportETAText(job, now), QString::fromUtf8(c.text)) << c.progress << " " << c.elapsed;
    }

    const struct {
        double seconds;
        // Seconds are rounded before they are split into minutes: 59.5 becomes 60 and then 1:00,
        // not 0:60.
        const char *text;
    } durations[] = { { 59.5, "1:00" }, { 0, "0:00" }, { 7.2, "0:07" }, { 65, "1:05" }, { 750, "12:30" } };
    for (const auto &c : durations)
        EXPECT_EQ(durationText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(ExportTexts, FileSizesInSIUnits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.mp4"));
    ExportJob job(QStringLiteral("a"), path, {});
    EXPECT_EQ(job.fileSizeText(), QString()) << "no file yet";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234567, 'x'));
    // Flushes the buffered bytes; the size of the file on disk could otherwise fall short.
    file.close();
    // 1234567 bytes are 1.23 million, shown with one decimal. The same job gave an empty text
    // earlier, so that answer must not be kept.
    EXPECT_EQ(job.fileSizeText(), QStringLiteral("1.2 MB"));
}

TEST(ExportJob, UploadRevealsTheFileAndOpensOnlyAValidPage)
{
    Installed installed;
    const ExportJob job(QStringLiteral("a"), QStringLiteral("/videos/a.mp4"), {});
    const struct {
        const char *page;
        QStringList calls;
    } cases[] = {
        { "https://example.com/upload",
            { QStringLiteral("reveal /videos/a.mp4"), QStringLiteral("open https://example.com/upload") } },
        { "", { QStringLiteral("reveal /videos/a.mp4") } },
        { "not a page", { QStringLiteral("reveal /videos/a.mp4") } },
    };
    for (const auto &c : cases) {
        // Calls pile up in the recorder, so each row starts from an empty list.
        installed.desktop.calls.clear();
        // Set again for each row, so the address has to be read when the upload is asked for, not
        // once per process. The lists also fix the order: reveal first, then open.
        qputenv("UploadPageURL", c.page);
        job.revealAndOpenUploadPage();
        EXPECT_EQ(installed.desktop.calls, c.calls) << c.page;
    }
    // The environment belongs to the whole process; a leftover value would reach later tests. With
    // the variable gone, the built-in address applies.
    qunsetenv("UploadPageURL");
    EXPECT_EQ(DesktopServices::uploadPageAddress(), QStringLiteral("https://www.youtube.com/upload"));
}
