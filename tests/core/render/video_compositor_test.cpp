/*
 * Checks how source frames and a project's scene become composed pictures. A Project is turned
 * into a RenderScene, held in a SceneBox and referred to by a RenderInstruction; a
 * CompositionRequest carries that instruction with the decoded frames, and wait() gives its
 * outcome. A compositor needs a render context before startRequest() can succeed. The tests cover
 * letterboxing, frames passed through for an encoder, cancellation, failures, the choice of
 * tracks, and scenes swapped while threads draw.
 */
#include "core/render/composition_builder.h"
#include "core/render/render_scene.h"
#include "core/render/scene_box.h"
#include "core/render/video_compositor.h"

#include "core/media/composition_reader.h"
#include "core/media/video_frame_source.h"
#include "core/media/yuv_frame.h"

#include "support/media_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace corvelle {
namespace {

MediaTime t(double seconds)
{
    return MediaTime::fromSeconds(seconds);
}

// The clip's rectangle covers its whole source, so a frame of the same aspect fits without
// cropping.
Project projectWithClip(double width, double height)
{
    Clip clip(10, Size { width, height }, Rect { 0, 0, width, height }, SourceKind::display,
        QStringLiteral("Display"));
    return Project(QStringLiteral("Compositor"), clip);
}

std::shared_ptr<const RenderScene> sceneOf(const Project &project, bool hasCamera = false)
{
    return RenderScene::make(project, {}, hasCamera, std::nullopt, std::nullopt);
}

QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Frames for a request, keyed by track.
std::shared_ptr<CompositionRequest> request(std::shared_ptr<const VideoCompositionInstruction> instruction,
    QHash<int, QImage> frames, double seconds = 1)
{
    // The default time of 1 s lies inside the 0 to 10 s range that instructionFor() gives its
    // instructions.
    return std::make_shared<CompositionRequest>(
        t(seconds), std::move(instruction), std::move(frames), nullptr);
}

// The screen is track 1. Camera and overlay tracks are absent unless passed, so a frame supplied
// under another number should leave the picture unchanged.
std::shared_ptr<RenderInstruction> instructionFor(
    std::shared_ptr<SceneBox> box, std::optional<int32_t> camera = {}, OverlayTrackIDs overlays = {})
{
    return std::make_shared<RenderInstruction>(
        MediaTimeRange(t(0), t(10)), std::move(box), 1, camera, true, std::move(overlays));
}

TEST(VideoCompositor, LetterboxesToTheFirstRecordingsAspect)
{
    struct Case {
        QSize frame;
        double width, height;
        QSizeF expected;
    };
    // The frame is kept at full size and only one side grows to reach the wanted aspect. For 1920
    // by 1200 at 16:9 the width becomes 1200 * 1920 / 1080 = 2133.33. In the third case the
    // aspects 1.778 and 1.761 differ by about 0.9 %, so nothing is added. A frame with a zero side
    // comes back as it is, since it has no aspect to compare.
    const Case cases[] = {
        { { 1920, 1200 }, 1920, 1080, { 1920.0 * 1200 / 1080, 1200 } }, // bars left and right
        { { 1920, 1080 }, 1080, 1920, { 1920, 1920.0 * 1920 / 1080 } }, // bars above and below
        { { 1920, 1080 }, 1920, 1090, { 1920, 1080 } }, // within 1 %: untouched
        { { 0, 1080 }, 1920, 1080, { 0, 1080 } },
    };
    for (const Case &c : cases) {
        const QSizeF padded = CorvelleCompositor::letterboxSize(QSizeF(c.frame), c.width, c.height);
        EXPECT_NEAR(padded.width(), c.expected.width(), 1e-6) << c.frame.width() << "x" << c.frame.height();
        EXPECT_NEAR(padded.height(), c.expected.height(), 1e-6);
    }
    // A number worked out by hand, so the check does not rest on the same formula as the table.
    EXPECT_NEAR(CorvelleCompositor::letterboxSize(QSizeF(1920, 1200), 1920, 1080).width(), 2133.33, 0.01);

    const QImage boxed = CorvelleCompositor::letterbox(solid({ 1920, 1200 }, Qt::red), 1920, 1080);
    // The fraction is dropped for a real image: 2133.33 becomes 2133. The bars are then about
    // (2133 - 1920) / 2 = 106 pixels wide, so columns 5 and 2128 are well inside them.
    ASSERT_EQ(boxed.size(), QSize(2133, 1200));
    EXPECT_EQ(boxed.pixelColor(5, 600), QColor(Qt::black));
    EXPECT_EQ(boxed.pixelColor(2128, 600), QColor(Qt::black));
    EXPECT_EQ(boxed.pixelColor(1066, 600), QColor(Qt::red));
    const QImage tall = CorvelleCompositor::letterbox(solid({ 1920, 1080 }, Qt::red), 1080, 1920);
    // Here 1920 * 1920 / 1080 = 3413.33 gives 3413 rows, with about 1166 black ones above and
    // below the 1080 rows of picture.
    ASSERT_EQ(tall.size(), QSize(1920, 3413));
    EXPECT_EQ(tall.pixelColor(960, 5), QColor(Qt::black));
    EXPECT_EQ(tall.pixelColor(960, 1706), QColor(Qt::red));
}

// For an encoder, frames the plain look leaves unchanged are the decoded frames themselves; where a
// callout is drawn the drawn frame comes converted; every frame keeps its time either way.
TEST(EncodingReader, PassesFramesTheLookLeavesUnchangedAsDecoded)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("screen.mov"));
    // Each frame of this movie carries a code for its number, which readFrameCode() reads back
    // from the picture.
    ASSERT_TRUE(test::writeCodedScreenMovie(movie));
    const auto asset = Asset::open(movie);
    auto composition = std::make_shared<Composition>();
    CompositionTrack *video = composition->addTrack(MediaType::video);
    ASSERT_TRUE(video->insertTimeRange(
        MediaTimeRange(t(0), t(1)), *asset->firstTrack(MediaType::video), MediaTime::zero()));

    Project project = projectWithClip(640, 360);
    // Padding, rounded corners, shadow, cursor and automatic zoom would each change pixels. With
    // all of them off and source and output both 640 by 360, the look leaves the frame as it was
    // decoded.
    project.look.padding = 0;
    project.look.cornerRadius = 0;
    project.look.shadow = 0;
    project.cursor.kind = CursorKind::hidden;
    project.edits.autoZoom.enabled = false;
    // Shown from 0.5 s to 0.75 s, which at 60 frames per second is frames 30 to 44.
    Callout label(QUuid::createUuid(), CalloutKind::shape, 0.5, 0.75, Rect { 0.1, 0.1, 0.3, 0.3 }, QString(),
        std::nullopt, ShapeStyleDef::defaults().at(0).id);
    // Without an animation the label is there in full from its first frame to its last, so the
    // changed frames have sharp limits.
    label.animation = QStringLiteral("none");
    project.edits.callouts.append(label);

    VideoComposition look;
    look.frameDuration = MediaTime(1, 60);
    look.renderSize = QSize(640, 360);
    look.instructions = { std::make_shared<RenderInstruction>(MediaTimeRange(t(0), t(1)),
        std::make_shared<SceneBox>(sceneOf(project)), video->trackID(), std::nullopt, true, OverlayTrackIDs {},
        look.renderSize) };
    // The reader calls this for each compositor it needs. With the two instances asked for below,
    // frames may be drawn side by side and must still come out in order.
    look.customCompositor = [] { return std::make_shared<CorvelleCompositor>(); };
    CompositionReader::Options options;
    options.readAudio = false;
    options.yuvFrames = true;
    options.compositorInstances = 2;
    CompositionReader reader(composition, look, std::nullopt, options);
    reader.startReading();
    // A second decoder on the same movie gives the untouched frames to compare with.
    VideoFrameSource decoder(movie, asset->firstTrack(MediaType::video)->streamIndex);
    int frames = 0;
    while (std::optional<VideoSample> sample = reader.copyNextVideoSample()) {
        const int n = frames++;
        ASSERT_TRUE(sample->yuv) << n;
        ASSERT_EQ(sample->yuv->size(), QSize(640, 360));
        const QImage picture = sample->yuv->toImage();
        // The code is checked on labelled frames too, which shows that a converted frame still
        // sits at its own time.
        EXPECT_EQ(test::readFrameCode(picture), n);
        const QImage decoded = decoder.yuvFrameAt(MediaTime(n, 60))->toImage();
        // The end is exclusive: 0.5 * 60 = 30 is the first labelled frame and 0.75 * 60 = 45 the
        // first one without the label.
        const bool labelled = n >= 30 && n < 45;
        // Equality is required outside the label and forbidden inside it, so the test also fails
        // if the callout is not drawn at all.
        EXPECT_EQ(picture == decoded, !labelled) << "frame " << n;
    }
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(reader.status(), CompositionReader::Status::completed);
}

// A pixel-buffer pool that holds the first request until released, to order work on the queue.
struct Gate {
    // Fulfilled when the first request is inside the pool, the sign that the compositor's queue is
    // occupied.
    std::promise<void> entered;
    std::promise<void> release;
    // Must be declared after `release`, because members are initialised in order of declaration
    // and this one takes its future from it.
    std::shared_future<void> released { release.get_future().share() };
    std::atomic<bool> first { true };

    // The returned function keeps a pointer to this Gate, so the Gate must live until the last
    // request that uses the pool has ended.
    RenderContext::PixelBufferPool pool()
    {
        return [this](QSize size) {
            // exchange() returns true to one caller only. That matters because a second
            // set_value() on the same promise would throw; later calls go straight on to make
            // their image.
            if (first.exchange(false)) {
                entered.set_value();
                released.wait();
            }
            return QImage(size, QImage::Format_ARGB32_Premultiplied);
        };
    }
};

TEST(VideoCompositor, RequestsBetweenCancellationAndItsResetAreCancelled)
{
    auto box = std::make_shared<SceneBox>(sceneOf(projectWithClip(1920, 1080)));
    auto instruction = instructionFor(box);
    auto compositor = std::make_shared<CorvelleCompositor>();
    Gate gate;
    compositor->renderContextChanged(std::make_shared<RenderContext>(QSize(160, 90), gate.pool()));

    auto queued = request(instruction, { { 1, solid({ 1920, 1080 }, Qt::blue) } });
    compositor->startRequest(queued);
    gate.entered.get_future().wait(); // the queue is now busy with `queued`
    // Cancelling waits for a step on the queue, which is blocked by the gate, so the call needs a
    // thread of its own.
    std::thread canceller([&] { compositor->cancelAllPendingVideoCompositionRequests(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // its synchronous step is queued
    auto between = request(instruction, { { 1, solid({ 1920, 1080 }, Qt::blue) } });
    // Started after the cancellation began and before its queued step could run, so this request
    // falls into the span that must be cancelled.
    compositor->startRequest(between);
    // The gate has to open before the join: the canceller waits for the queue, and the queue waits
    // for the gate.
    gate.release.set_value();
    canceller.join();
    // Made after the canceller has returned, when the cancellation is over and requests are
    // accepted again.
    auto after = request(instruction, { { 1, solid({ 1920, 1080 }, Qt::blue) } });
    compositor->startRequest(after);

    // This request was already being drawn when the cancellation came, so it still finishes.
    EXPECT_EQ(queued->wait(), CompositionRequest::Outcome::finished);
    EXPECT_EQ(between->wait(), CompositionRequest::Outcome::cancelled);
    EXPECT_EQ(after->wait(), CompositionRequest::Outcome::finished);
    EXPECT_EQ(after->composedFrame().size(), QSize(160, 90));
}

// A valid instruction that is no RenderInstruction and so has no scene to draw.
class ForeignInstruction : public VideoCompositionInstruction {
public:
    MediaTimeRange timeRange() const override { return MediaTimeRange(t(0), t(10)); }
    QList<int> requiredSourceTrackIDs() const override { return { 1 }; }
};

TEST(VideoCompositor, NoRenderContextFailsTheRequestOnly)
{
    auto box = std::make_shared<SceneBox>(sceneOf(projectWithClip(1920, 1080)));
    // The ASSERT leaves only this lambda, but that is enough to keep error() from being read on a
    // request that did not fail.
    const auto expectNoContext = [](const std::shared_ptr<CompositionRequest> &r) {
        ASSERT_EQ(r->wait(), CompositionRequest::Outcome::failed);
        EXPECT_EQ(r->error()->message(), QStringLiteral("No render context"));
        EXPECT_EQ(r->error()->domain(), QStringLiteral("Corvelle"));
        EXPECT_EQ(r->error()->code(), 1);
    };
    // One compositor serves all four requests, so the last of them shows that a failure does not
    // carry over.
    auto compositor = std::make_shared<CorvelleCompositor>();
    // No context yet.
    auto early = request(instructionFor(box), {});
    compositor->startRequest(early);
    expectNoContext(early);
    // An instruction of another class.
    compositor->renderContextChanged(std::make_shared<RenderContext>(QSize(160, 90)));
    auto foreign = request(std::make_shared<ForeignInstruction>(), {});
    compositor->startRequest(foreign);
    expectNoContext(foreign);
    // A pool without buffers.
    compositor->renderContextChanged(
        std::make_shared<RenderContext>(QSize(160, 90), [](QSize) { return QImage(); }));
    auto dry = request(instructionFor(box), {});
    compositor->startRequest(dry);
    expectNoContext(dry);
    // The next request is handled normally.
    compositor->renderContextChanged(std::make_shared<RenderContext>(QSize(160, 90)));
    // Empty frames are no error: with a context and a usable instruction the request finishes even
    // without a screen picture.
    auto fine = request(instructionFor(box), {});
    compositor->startRequest(fine);
    EXPECT_EQ(fine->wait(), CompositionRequest::Outcome::finished);
}

// Uses a new compositor for each picture, so that two results can be compared without state left
// over from an earlier drawing.
QImage renderOnce(const std::shared_ptr<const VideoCompositionInstruction> &instruction,
    QHash<int, QImage> frames, double seconds = 1)
{
    auto compositor = std::make_shared<CorvelleCompositor>();
    compositor->renderContextChanged(std::make_shared<RenderContext>(QSize(320, 180)));
    auto r = request(instruction, std::move(frames), seconds);
    compositor->startRequest(r);
    EXPECT_EQ(r->wait(), CompositionRequest::Outcome::finished);
    return r->composedFrame();
}

TEST(VideoCompositor, OverlayAndCameraFramesNeedTheirTracks)
{
    Project project = projectWithClip(1920, 1080);
    Clip item = project.clips[0];
    // The overlay is a copy of the main clip and needs its own id to be told apart from it.
    item.id = QUuid::createUuid();
    // Placed at time 0, so it is active at the 1 s that the requests ask for.
    project.overlayLanes.append(OverlayLane(QStringLiteral("Overlay 1"), { OverlayItem(item, 0) }));
    const QUuid lane = project.overlayLanes[0].id;
    // The scene is told that there is a camera, which leaves the missing track as the only reason
    // for not drawing its frame.
    auto box = std::make_shared<SceneBox>(sceneOf(project, true));
    const QImage screen = solid({ 1920, 1080 }, Qt::blue);
    const QImage other = solid({ 1920, 1080 }, Qt::yellow);

    // The reference picture with the screen alone. The comparisons below are by pixels: a frame
    // without its track must give exactly this, a frame with its track something else.
    const QImage plain = renderOnce(instructionFor(box), { { 1, screen } });
    // The placement is active, but its lane has no track: the screen is drawn.
    EXPECT_EQ(renderOnce(instructionFor(box), { { 1, screen }, { 7, other } }), plain);
    // With the lane's track the overlay replaces it.
    EXPECT_NE(renderOnce(instructionFor(box, std::nullopt, { { lane, 7 } }), { { 1, screen }, { 7, other } }),
        plain);
    // A camera frame without a camera track is not drawn.
    EXPECT_EQ(renderOnce(instructionFor(box), { { 1, screen }, { 2, other } }), plain);
    EXPECT_NE(renderOnce(instructionFor(box, 2), { { 1, screen }, { 2, other } }), plain);
}

// Two compositors draw from one box while the main thread swaps scenes; run under ThreadSanitizer by
// scripts/ci.d/tsan.sh.
TEST(VideoCompositorThreads, TwoCompositorsRenderWhileScenesAreSwapped)
{
    const auto first = sceneOf(projectWithClip(1920, 1080));
    Project other = projectWithClip(1280, 1024);
    // Different source size and padding give the two scenes different layouts, so the swaps change
    // what is drawn.
    other.look.padding = 0.2;
    const auto second = sceneOf(other);
    auto box = std::make_shared<SceneBox>(first);
    auto instruction = instructionFor(box);
    std::vector<std::shared_ptr<CorvelleCompositor>> compositors { std::make_shared<CorvelleCompositor>(),
        std::make_shared<CorvelleCompositor>() };
    for (auto &c : compositors)
        c->renderContextChanged(std::make_shared<RenderContext>(QSize(96, 54)));

    std::atomic<bool> done { false };
    std::vector<std::thread> feeders;
    std::atomic<int> rendered { 0 };
    for (auto &compositor : compositors) {
        // The compositor is captured by value, so each thread shares ownership of its own one; the
        // rest is captured by reference and must outlive the joins below.
        feeders.emplace_back([&, compositor] {
            const QImage screen = solid({ 192, 108 }, Qt::blue);
            int i = 0;
            while (!done) {
                // The times run from 0 to 499 / 50 = 9.98 s and start again, which keeps them
                // inside the instruction's 10 s.
                auto r = request(instruction, { { 1, screen } }, (i++ % 500) / 50.0);
                compositor->startRequest(r);
                // Each feeder waits for its request before sending the next, so at most one per
                // compositor is under way. The counter is shared: the 20 below is the sum over
                // both threads.
                if (r->wait() == CompositionRequest::Outcome::finished)
                    ++rendered;
            }
        });
    }
    // A thousand swaps at least, and on until both have drawn a few frames, so the swaps really
    // overlap the renders.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline applies only after the first thousand swaps. It ends the loop if rendering
    // stalls, and the final check then reports too few frames.
    for (int i = 0; i < 1000 || (rendered < 20 && std::chrono::steady_clock::now() < deadline); ++i) {
        box->setScene(i % 2 ? first : second);
        std::this_thread::yield();
    }
    // Set before the joins, since the feeders run until they see it, and a std::thread destroyed
    // while still joinable ends the program.
    done = true;
    for (auto &f : feeders)
        f.join();
    EXPECT_GE(rendered.load(), 20);
}

} // namespace
} // namespace corvelle
