/*
 * Checks the generated walkthrough from its inputs to its finished bundle. The pure functions of
 * time come first: the event list, the pointer path, and the form state that drawPage turns into
 * pixels. The last test then runs the generator into a temporary library and reads the result back
 * through ffprobe, the bundle and the render scene. Frame numbers and seconds are tied by
 * Demo::fps, so a change in the typing or click times shows up in the event, form and pixel checks
 * alike.
 */
#include "app/devtools/demo_generator.h"

#include "core/render/render_scene.h"
#include "core/storage/project_bundle.h"

#include "support/export_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

using namespace corvelle;
using test::ffprobe;
using test::ffprobeStream;

namespace {

// Draws one page with no video involved: the frame number becomes seconds, the seconds become a
// form state, and that state is painted.
QImage pageAt(int frame)
{
    QImage image(Demo::screenWidth, Demo::screenHeight, QImage::Format_ARGB32_Premultiplied);
    Demo::drawPage(image, Demo::formAt(double(frame) / Demo::fps));
    return image;
}

// The button shares its right edge with the e-mail field. At a width of 3440 the field runs from
// 2132.8 to 3164.8, so the button starts at 2904.8; toAlignedRect() later rounds such edges
// outwards to whole pixels.
const QRectF sendButton(0.62 * Demo::screenWidth + 0.3 * Demo::screenWidth - 260, 1170, 260, 58);
const QRectF emailField(0.62 * Demo::screenWidth, 870, 0.3 * Demo::screenWidth, 56);

// Whether two images differ inside rect, and whether they are equal outside it.
std::pair<bool, bool> differences(const QImage &a, const QImage &b, const QRect &rect)
{
    // Both images need the same size and a 32-bit format, because the loops use the bounds of the
    // first for both and read a QRgb per pixel.
    bool inside = false;
    bool outside = false;
    // Grows to the bounding box of the differing pixels outside rect, which is printed to help
    // find a stray change.
    QRect where;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (pa[x] != pb[x]) {
                (rect.contains(x, y) ? inside : outside) = true;
                if (!rect.contains(x, y))
                    where |= QRect(x, y, 1, 1);
            }
        }
    }
    if (outside)
        std::printf("differences outside at %d,%d %dx%d\n", where.x(), where.y(), where.width(), where.height());
    // The second value is inverted: true means that nothing outside rect changed.
    return { inside, !outside };
}

} // namespace

TEST(DemoGenerator, EventsFollowThePointerPathAndTheTyping)
{
    const QList<InputEvent> events = Demo::events();
    // Moves come first, then six down and up pairs, then 43 keys, one for each of the 20 e-mail
    // and 23 message characters. The list is grouped by kind here, so the index ranges below rely
    // on this order.
    ASSERT_EQ(events.size(), 1441 + 12 + 43);
    for (qsizetype i = 0; i < 1441; ++i)
        ASSERT_EQ(events[i].type, InputEventType::move) << i;
    for (qsizetype i = 0; i < 12; ++i) {
        const InputEvent &e = events[1441 + i];
        EXPECT_EQ(e.type, i % 2 == 0 ? InputEventType::down : InputEventType::up);
        EXPECT_EQ(e.button, 0);
    }
    EXPECT_DOUBLE_EQ(events[1441].t, 2.6);
    // The button stays down for 0.09 s.
    EXPECT_DOUBLE_EQ(events[1442].t, 2.69);
    QString typed;
    for (qsizetype i = 1453; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, InputEventType::key);
        // Keys carry no pointer position, unlike a click.
        EXPECT_FALSE(events[i].x);
        typed += events[i].chars.value_or(QString());
    }
    EXPECT_EQ(typed, Demo::emailText() + Demo::messageText());
    EXPECT_EQ(Demo::emailText().size(), 20);
    // The first e-mail key. Twenty keys later, at index 1473, the message begins.
    EXPECT_DOUBLE_EQ(events[1453].t, 7.4);
    EXPECT_DOUBLE_EQ(events[1473].t, 11.9);

    // The path holds still outside its range: -1 gives the same point as 0, and 40, well past the
    // 24 s recording, the same as 23.5.
    const struct {
        double t;
        QPointF point;
    } positions[] = {
        { -1, { 0.5, 0.55 } }, { 0, { 0.5, 0.55 } }, { 1, { 0.35, 0.31 } }, { 2.3, { 0.2025, 0.07 } },
        { 23.5, { 0.5, 0.5 } }, { 40, { 0.5, 0.5 } },
    };
    for (const auto &p : positions) {
        EXPECT_NEAR(Demo::pointerPosition(p.t).x(), p.point.x(), 1e-12) << p.t;
        EXPECT_NEAR(Demo::pointerPosition(p.t).y(), p.point.y(), 1e-12) << p.t;
    }
}

TEST(DemoGenerator, FormStateByFrame)
{
    // The frames sit on both sides of each change. At 30 frames a second frame 222 is 7.4 s, when
    // the first e-mail key falls, and 357 is 11.9 s, the first message key. The button dims at
    // 436, changes its label at 439 while still dim, and is opaque again at 450, which is 15 s.
    const struct {
        int frame;
        qsizetype emailLength;
        qsizetype messageLength;
        double opacity;
        const char *label;
    } cases[] = {
        { 221, 0, 0, 1, "Send message" },
        { 222, 1, 0, 1, "Send message" },
        { 313, 19, 0, 1, "Send message" },
        { 314, 20, 0, 1, "Send message" },
        { 357, 20, 1, 1, "Send message" },
        { 435, 20, 23, 1, "Send message" },
        { 436, 20, 23, 0.7, "Send message" },
        { 438, 20, 23, 0.7, "Send message" },
        { 439, 20, 23, 0.7, "Sent \u2713" },
        { 449, 20, 23, 0.7, "Sent \u2713" },
        { 450, 20, 23, 1, "Sent \u2713" },
    };
    for (const auto &c : cases) {
        const Demo::FormState form = Demo::formAt(double(c.frame) / Demo::fps);
        EXPECT_EQ(form.email, Demo::emailText().left(c.emailLength)) << c.frame;
        EXPECT_EQ(form.message.size(), c.messageLength) << c.frame;
        EXPECT_DOUBLE_EQ(form.buttonOpacity, c.opacity) << c.frame;
        EXPECT_EQ(form.buttonLabel, QString::fromUtf8(c.label)) << c.frame;
    }
    // The caret blinks, so it is shown at 8.4 s and hidden at 8.6 s while the e-mail is being
    // typed.
    EXPECT_TRUE(Demo::formAt(8.4).caret);
    EXPECT_FALSE(Demo::formAt(8.6).caret);

    // Frames 438 and 439 differ at the button and nowhere else; 221 and 222 in the e-mail field. (The
    // very first page drawn may rasterise its large headline glyphs apart from the glyph cache.)
    pageAt(0);
    // Opacity is 0.7 in both frames, so the new label is the one change expected.
    const auto [button, restSame] = differences(pageAt(438), pageAt(439), sendButton.toAlignedRect());
    EXPECT_TRUE(button);
    EXPECT_TRUE(restSame);
    const auto [field, otherSame] = differences(pageAt(221), pageAt(222), emailField.toAlignedRect());
    EXPECT_TRUE(field);
    EXPECT_TRUE(otherSame);
    // Saved for looking at by eye; no check reads them.
    pageAt(440).save(QDir::temp().filePath(QStringLiteral("demo-page-440.png")));
    Demo::cameraFrame(1).save(QDir::temp().filePath(QStringLiteral("demo-camera.png")));
}

// The whole run: earlier demos go to the trash, the user's projects stay, and the bundle holds both
// movies, the events, the project with its layouts and zooms, and a thumbnail.
TEST(DemoGenerator, BuildsTheWalkthroughBundle)
{
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("Wendlow"));
    QDir().mkpath(library + QStringLiteral("/Demo walkthrough.corvelle"));
    QDir().mkpath(library + QStringLiteral("/Demo walkthrough 2.corvelle"));
    QDir().mkpath(library + QStringLiteral("/My talk.corvelle"));
    QStringList trashed;
    // Replaces the system trash. It removes the folder for real, which frees the plain name that
    // the new bundle is expected to take, and notes the name for the check below.
    const auto trasher = [&](const QString &path) {
        trashed << QFileInfo(path).fileName();
        QDir(path).removeRecursively();
    };
    double lastProgress = 0;
    // Progress may repeat a value but must not go back, and must end at exactly 1.
    bool monotonic = true;
    const auto progress = [&](double v) {
        monotonic = monotonic && v >= lastProgress;
        lastProgress = v;
    };
    QElapsedTimer clock;
    clock.start();
    const ProjectBundle bundle = DemoGenerator::generate(library, progress, {}, trasher);
    std::printf("demo generated in %.1f s\n", double(clock.elapsed()) / 1000);

    // Sorted so that the order of trashing doesn't matter. The numbered name comes first because a
    // space sorts before a full stop.
    trashed.sort();
    EXPECT_EQ(trashed, (QStringList { QStringLiteral("Demo walkthrough 2.corvelle"), QStringLiteral("Demo walkthrough.corvelle") }));
    EXPECT_EQ(QDir(library).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        (QStringList { QStringLiteral("Demo walkthrough.corvelle"), QStringLiteral("My talk.corvelle") }));
    EXPECT_EQ(bundle.url, library + QStringLiteral("/Demo walkthrough.corvelle"));
    EXPECT_TRUE(monotonic);
    EXPECT_DOUBLE_EQ(lastProgress, 1.0);

    const struct {
        QString file;
        const char *codec;
        int width;
        int height;
    } movies[] = {
        { BundleFile::screen, "hevc", 3440, 1440 },
        { BundleFile::camera, "h264", 1280, 720 },
    };
    for (const auto &m : movies) {
        // ffprobe fills in nb_read_packets just when it is asked to count packets.
        const QJsonObject video = ffprobeStream(
            ffprobe(bundle.url + QLatin1Char('/') + m.file, { QStringLiteral("-count_packets") }), QStringLiteral("video"));
        EXPECT_EQ(video.value("codec_name").toString(), m.codec) << m.file.toStdString();
        EXPECT_EQ(video.value("width").toInt(), m.width);
        EXPECT_EQ(video.value("height").toInt(), m.height);
        // 24 s at 30 frames a second make 720 packets, one per frame; ffprobe gives the count as a
        // string.
        EXPECT_EQ(video.value("nb_read_packets").toString(), "720") << m.file.toStdString();
        EXPECT_EQ(video.value("r_frame_rate").toString(), "30/1");
    }

    const EventLog log = bundle.readEvents();
    // Stored as the event log keeps them: by time.
    const QList<InputEvent> expected = EventLog(Demo::events()).events;
    ASSERT_EQ(log.events.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(log.events[i].type, expected[i].type) << i;
        // The times have been through the stored file, so they are compared with a small
        // tolerance.
        ASSERT_NEAR(log.events[i].t, expected[i].t, 1e-9) << i;
    }
    const Project project = bundle.readProject();
    EXPECT_EQ(project.name, QStringLiteral("Demo walkthrough"));
    ASSERT_EQ(project.clips.size(), 1);
    EXPECT_EQ(project.clips[0].cameraFile, BundleFile::camera);
    EXPECT_EQ(project.clips[0].duration, 24);
    // The camera opens beside the screen and shrinks to a bubble from 2 s on.
    ASSERT_EQ(project.edits.layouts.size(), 2);
    EXPECT_EQ(project.edits.layouts[0].layout, LayoutKind::split);
    EXPECT_EQ(project.edits.layouts[0].start, 0);
    EXPECT_EQ(project.edits.layouts[1].layout, LayoutKind::bubble);
    EXPECT_EQ(project.edits.layouts[1].start, 2);
    EXPECT_FALSE(project.edits.zooms.isEmpty());
    EXPECT_TRUE(QFileInfo(bundle.url + QStringLiteral("/thumbnail.jpg")).size() > 0);

    // The default typing speed-up (3x) shortens the two typing runs: about 20.3 s of 24.
    const auto scene = RenderScene::make(project, log.events, true, bundle.url, std::nullopt);
    EXPECT_NEAR(scene->timeline.outputDuration(), 20.3, 0.2);

    // A cancelled run stops with its own error.
    CancelToken cancel;
    // Cancelled before the call, so the run must notice the token by itself and leave by
    // exception. Returning normally reaches ADD_FAILURE.
    cancel.cancel();
    try {
        DemoGenerator::generate(library, {}, cancel, trasher);
        ADD_FAILURE() << "not cancelled";
    } catch (const DemoError &error) {
        EXPECT_EQ(error.kind(), DemoError::Kind::cancelled);
        EXPECT_EQ(error.message(), QStringLiteral("Demo cancelled."));
    }
}
