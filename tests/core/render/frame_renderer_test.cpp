/*
 * Renders frames of a synthetic four-colour recording through RenderScene and Compositor and
 * checks single pixels against values worked out by hand. A test builds a Project, changes the
 * fields it is about, turns it into a scene together with input events, renders at a chosen time
 * and probes the QImage. Layout positions are computed with a bottom-left origin, while QImage
 * rows run from the top, so probes taken from the layout go through a vertical flip first. Scenes
 * are built after the project has been edited, and a further edit is followed by a new scene.
 */
#include "core/render/frame_renderer.h"

#include "core/render/render_scene.h"
#include "core/render/svg_shape.h"
#include "core/render/video_compositor.h"

#include "support/input_event_fixtures.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace corvelle;

namespace {

// The canvas size is wired into the helpers below: the vertical flip uses H and the dark-pixel
// search is clamped to both. They suit only frames rendered at 1920 x 1080; tests with another
// canvas do their own arithmetic.
constexpr int W = 1920;
constexpr int H = 1080;

// Each colour has its channels at 0 or 255, so a flat area survives scaling unchanged and can be
// compared exactly, without a tolerance.
const QRgb red = qRgb(255, 0, 0);
const QRgb green = qRgb(0, 255, 0);
const QRgb blue = qRgb(0, 0, 255);
const QRgb yellow = qRgb(255, 255, 0);

// The synthetic screen recording: four coloured quadrants.
QImage quadrants(int w = 1920, int h = 1080)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    // The right and lower parts take the remainder (w - w / 2), so an odd size leaves no unpainted
    // column or row.
    p.fillRect(0, 0, w / 2, h / 2, QColor(red));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(green));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(blue));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(yellow));
    return image;
}

Project baseProject()
{
    Project project;
    project.clips.append(Clip(
        10, Size { 1920, 1080 }, Rect { 0, 0, 1920, 1080 }, SourceKind::display, QStringLiteral("Display")));
    return project;
}

// Expected screen frame of the default look on a 16:9 canvas with no camera: 0.07 padding of the
// shorter side, fitted to 16:9 (bottom-left origin).
const QRectF screenFrame(134.4, 75.6, 1651.2, 928.8);

QPoint onCanvas(double x, double yBottomLeft)
{
    // Flips the row and floors both coordinates, which picks the pixel that contains the point.
    // For example, y 75.6 from the bottom gives 1004.4 from the top and so row 1004.
    return QPoint(int(std::floor(x)), int(std::floor(H - yBottomLeft)));
}

// Where a normalised source point lands on the screen frame at zoom 1.
QPointF projected(double nx, double ny)
{
    // Source points count y downwards and the frame counts it upwards, hence 1 - ny. The point
    // (0.75, 0.75) gives x 134.4 + 1238.4 = 1372.8 and y 75.6 + 232.2 = 307.8, which is pixel
    // (1372, 772).
    return QPointF(
        screenFrame.x() + nx * screenFrame.width(), screenFrame.y() + (1 - ny) * screenFrame.height());
}

bool near(QRgb a, QRgb b, int tolerance = 6)
{
    // The difference is taken per channel with the tolerance included; alpha is not compared.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Bounding box of dark pixels (the classic arrow's black body) in a window around a canvas point.
QRect darkBox(const QImage &frame, QPoint around, int radius = 90, int threshold = 60)
{
    // Starts as a null rectangle, which takes the first matching pixel's rectangle when united
    // with it, so an empty result means that no pixel was dark.
    QRect box;
    for (int y = std::max(0, around.y() - radius); y < std::min(H, around.y() + radius); ++y)
        for (int x = std::max(0, around.x() - radius); x < std::min(W, around.x() + radius); ++x) {
            // All three channels have to be dark. Every quadrant colour has a channel at 255 and
            // so never matches, but the default gradient's 0x16161D would, so the search window
            // has to stay inside the screen frame.
            const QRgb p = frame.pixel(x, y);
            if (qRed(p) < threshold && qGreen(p) < threshold && qBlue(p) < threshold)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

int darkest(const QImage &frame, QPoint around, int radius = 60)
{
    // Only the red channel is read, so this tells black from a background whose red is 255, such
    // as the yellow quadrant; on blue or green it would return 0 with nothing drawn. The window is
    // not clamped and must lie wholly inside the image.
    int best = 255;
    for (int y = around.y() - radius; y < around.y() + radius; ++y)
        for (int x = around.x() - radius; x < around.x() + radius; ++x)
            best = std::min(best, qRed(frame.pixel(x, y)));
    return best;
}

QImage renderAt(const Project &project, const QList<InputEvent> &events, double t, const QImage &camera = {},
    const std::optional<Transcript> &transcript = std::nullopt)
{
    // Whether the scene has a camera follows from the image passed in, so the layout and the
    // drawing agree. A test that needs them to disagree, or needs an overlay or the high quality
    // path, calls the compositor itself.
    const RenderScene scene(project, events, !camera.isNull(), std::nullopt, transcript);
    return Compositor::render(scene, quadrants(), camera, t, QSize(W, H), false);
}

} // namespace

TEST(FrameRenderer, DefaultLookShowsGradientRoundedScreenAndItsCentre)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::hidden;
    project.look.background.color.a = 0.3; // gradient colours are drawn opaque
    project.look.background.color2.a = 0.3;
    const QImage frame = renderAt(project, {}, 1);
    ASSERT_EQ(frame.size(), QSize(W, H));
    // 135 degrees: the second colour at the top left, the first at the bottom right.
    EXPECT_TRUE(near(frame.pixel(2, 2), qRgb(0x3B, 0x2F, 0x7A), 8));
    // Probes in the two extreme corners are far outside the screen frame and its shadow, so they
    // see the bare gradient.
    EXPECT_TRUE(near(frame.pixel(W - 3, H - 3), qRgb(0x16, 0x16, 0x1D), 8));
    EXPECT_EQ(qAlpha(frame.pixel(2, 2)), 255);
    // Quadrants around the centre of the screen frame.
    EXPECT_EQ(frame.pixel(960 - 200, 540 - 150), red);
    // The screen frame is centred on the canvas, so its quadrants meet at (960, 540) and offsets
    // of 200 and 150 land well inside each of them.
    EXPECT_EQ(frame.pixel(960 + 200, 540 - 150), green);
    EXPECT_EQ(frame.pixel(960 - 200, 540 + 150), blue);
    EXPECT_EQ(frame.pixel(960 + 200, 540 + 150), yellow);
    // Rounded corner: the very corner of the frame is background, 14 pixels in it is the picture.
    const QPoint corner = onCanvas(screenFrame.left() + 1, screenFrame.y() + screenFrame.height() - 1);
    // The probe is pixel (135, 76), one pixel in from both edges. With square corners it would be
    // red.
    EXPECT_NE(frame.pixel(corner), red);
    EXPECT_EQ(frame.pixel(corner + QPoint(10, 10)), red);
    // Edges of the frame.
    EXPECT_EQ(frame.pixel(onCanvas(screenFrame.left() + 2, 700)), red);
    // The left edge is at 134.4, so the two probes are columns 136 and 132. Canvas height 700 is
    // far from the corners, where the rounding would move the edge.
    EXPECT_NE(frame.pixel(onCanvas(screenFrame.left() - 2, 700)), red);
    // The shadow lies below the frame: darker than the same gradient spot above it.
    const QRgb below = frame.pixel(960, int(H - screenFrame.y() + 12));
    const QRgb above = frame.pixel(960, int(H - screenFrame.y() - screenFrame.height() - 12));
    EXPECT_LT(qGray(below), qGray(above));
}

TEST(FrameRenderer, ScreenShadowHasItsStrengthBlurAndDrop)
{
    // Shadow 0.6 at full screen alpha: black at 0.33, sigma 15.4, 8.4 pixels lower. On white, the row
    // d pixels below the shadow's own bottom edge is 255 x (1 - 0.33 x (1 - Phi(d / 15.4))).
    Project project = baseProject();
    project.cursor.kind = CursorKind::hidden;
    project.look.background.kind = BackgroundKind::solid;
    // On opaque white every channel is simply 255 x (1 - shadow opacity), so the red value alone
    // measures the shadow.
    project.look.background.color = RGBA(1, 1, 1, 1);
    const QImage frame = renderAt(project, {}, 1);
    const double shadowBottom = screenFrame.y() - 8.4; // bottom-left origin
    // The offsets are 5 pixels inside the shadow, its edge, and one and two sigmas outside. Even
    // at -5 the probe is at y 72.2, still below the picture's edge at 75.6, so it never reads the
    // recording.
    for (double d : { -5.0, 0.0, 15.4, 30.8 }) {
        const double y = shadowBottom - d;
        // The normal tail 1 - Phi(z) equals erfc(z / sqrt 2) / 2. At d = 0 the opacity is 0.165
        // and the expected value about 213; at d = 15.4 it is 0.052 and about 242.
        const double opacity = 0.33 * 0.5 * std::erfc(d / 15.4 / std::sqrt(2.0));
        EXPECT_NEAR(qRed(frame.pixel(onCanvas(960, y))), 255 * (1 - opacity), 3) << d;
    }
    // The top edge lies 8.4 pixels inside the frame, so above the frame the shadow is fainter.
    EXPECT_NEAR(qRed(frame.pixel(onCanvas(960, screenFrame.y() + screenFrame.height() + 2))),
        255 * (1 - 0.33 * 0.5 * std::erfc((8.4 + 2) / 15.4 / std::sqrt(2.0))), 3);
}

TEST(FrameRenderer, RestingZoomShowsOneQuadrant)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::hidden;
    ZoomSegment zoom;
    zoom.start = 0;
    zoom.end = 10;
    zoom.scale = 2;
    // At scale 2 the view is half the source in each direction, so centred here it covers x 0.5 to
    // 1 and y 0 to 0.5, exactly the green quadrant.
    zoom.focus = Point { 0.75, 0.25 };
    zoom.followCursor = false;
    project.edits.zooms.append(zoom);
    // Time 5 is midway through the segment, far from both ends, so the zoom is at rest and not on
    // its way in or out.
    const QImage frame = renderAt(project, {}, 5);
    // These are places on the screen frame, not source points: near its four corners and at its
    // centre. All being green shows that no neighbouring quadrant leaks in at any side.
    for (QPointF p : { projected(0.1, 0.1), projected(0.9, 0.1), projected(0.5, 0.5), projected(0.1, 0.9),
             projected(0.9, 0.9) })
        EXPECT_EQ(frame.pixel(onCanvas(p.x(), p.y())), green) << p.x() << "," << p.y();
}

TEST(FrameRenderer, CursorSitsOnItsPointWithPressedAndZoomedSizes)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::arrowWhite; // the classic black arrow
    project.cursor.clickEffect = ClickEffect::none;
    // The pointer stays put for nine seconds, so hiding an idle cursor would make it fade before
    // the later render.
    project.cursor.hideWhenIdle = false;
    const QList<InputEvent> moves { fixtures::pointer(InputEventType::move, 0, 0.75, 0.75),
        fixtures::pointer(InputEventType::move, 9, 0.75, 0.75) };
    const QPointF q = projected(0.75, 0.75);
    const QPoint at = onCanvas(q.x(), q.y());

    const QImage normal = renderAt(project, moves, 1);
    const QRect body = darkBox(normal, at);
    // Has to stop the test: the measurements below mean nothing if no cursor was found.
    ASSERT_FALSE(body.isEmpty());
    // The tip (top-left of the body) is on the projected point; the body is (21.4 - 1.2) / 23 of 36.
    EXPECT_NEAR(body.left(), at.x(), 3);
    EXPECT_NEAR(body.top(), at.y(), 3);
    EXPECT_NEAR(body.height(), 36 * 20.2 / 23, 3);

    QList<InputEvent> pressed = moves;
    // Goes in at index 1 to keep the list in time order, between the moves at 0 and 9. No release
    // follows, so the button is still down at 1.2.
    pressed.insert(1, fixtures::pointer(InputEventType::down, 1, 0.75, 0.75));
    const QRect held = darkBox(renderAt(project, pressed, 1.2), at);
    EXPECT_NEAR(held.height(), 31 * 20.2 / 23, 3); // 36 x 0.86 = 30.96, drawn 31 high

    ZoomSegment zoom;
    zoom.start = 0;
    zoom.end = 10;
    zoom.scale = 4;
    // The focus is the cursor's own point. The view at scale 4 is 0.25 wide and fits around 0.75
    // without being pushed back from an edge, so the tip lands on the centre of the screen frame.
    zoom.focus = Point { 0.75, 0.75 };
    zoom.followCursor = false;
    project.edits.zooms.append(zoom);
    const QImage zoomed = renderAt(project, moves, 5);
    const QPoint centre = onCanvas(screenFrame.center().x(), screenFrame.center().y());
    const QRect big = darkBox(zoomed, centre, 120);
    // The cursor grows with the square root of the zoom, so at 4 it is 2 x 36 = 72 and its body
    // about 63 high.
    EXPECT_NEAR(big.height(), 72 * 20.2 / 23, 4); // twice the size at scale 4
    EXPECT_NEAR(big.left(), centre.x(), 4);
    EXPECT_NEAR(big.top(), centre.y(), 4);
}

TEST(FrameRenderer, IdleCursorFadesOut)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::arrowWhite;
    project.cursor.clickEffect = ClickEffect::none;
    project.cursor.hideWhenIdle = true;
    project.cursor.idleDelay = 2.5;
    const QList<InputEvent> moves { fixtures::pointer(InputEventType::move, 0, 0.75, 0.75) };
    const QPointF q = projected(0.75, 0.75);
    // Moves the probe from the tip down into the arrow's black body, so a small radius of 8 is
    // enough to find it.
    const QPoint at = onCanvas(q.x(), q.y()) + QPoint(4, 14);
    // The only event is at 0, so with a delay of 2.5 the three times fall before the fade, halfway
    // through it and after it. The yellow behind has red 255, which makes the reading a direct
    // measure of the cursor's opacity.
    EXPECT_LT(darkest(renderAt(project, moves, 2.4), at, 8), 30);
    EXPECT_NEAR(darkest(renderAt(project, moves, 2.675), at, 8), 128, 20); // black at 0.5 over yellow
    EXPECT_EQ(darkest(renderAt(project, moves, 2.9), at, 8), 255);
    EXPECT_EQ(darkest(renderAt(project, {}, 1), at, 8), 255); // a cursor that never moved is not drawn
}

TEST(FrameRenderer, ClickRippleIsDrawnForItsWindow)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::hidden;
    // Lies at 20 to 21, far after the rendered times, so it cannot zoom the frames being probed.
    ZoomSegment follow; // keeps a cursor path although the cursor is hidden
    follow.start = 20;
    follow.end = 21;
    follow.scale = 2;
    project.edits.zooms.append(follow);
    const QList<InputEvent> events { fixtures::pointer(InputEventType::move, 0, 0.25, 0.75),
        fixtures::pointer(InputEventType::down, 1, 0.25, 0.75) };
    const QPointF q = projected(0.25, 0.75);
    const QPoint ring = onCanvas(q.x() + 6, q.y()); // radius 6 at progress 0
    // The effect starts at the click itself and lasts 0.55 s with the end left out: there at 1,
    // absent at 0.99 and already gone at 1.55. The source is blue here, so any other colour is the
    // ripple.
    EXPECT_NE(renderAt(project, events, 1).pixel(ring), blue);
    EXPECT_EQ(renderAt(project, events, 0.99).pixel(ring), blue);
    EXPECT_EQ(renderAt(project, events, 1.55).pixel(ring), blue);

    // Zoomed 4x onto the click the effect grows with the square root of the scale: at progress 0.6 the
    // ring's radius is 6M + 28M x (1 - 0.4^3) = 32.2M with M = 2.
    ZoomSegment zoom;
    zoom.end = 10;
    zoom.scale = 4;
    zoom.focus = Point { 0.25, 0.75 };
    zoom.followCursor = false;
    project.edits.zooms.append(zoom);
    // 0.6 of the 0.55 s window gives time 1.33.
    const QImage zoomed = renderAt(project, events, 1 + 0.6 * 0.55);
    const QPointF centre = screenFrame.center();
    EXPECT_NE(zoomed.pixel(onCanvas(centre.x() + 64.4, centre.y())), blue);
    // Half the radius must still be blue. This shows that the effect is a ring and not a disc, and
    // that it did grow: without the factor of 2 the ring would pass through this very pixel.
    EXPECT_EQ(zoomed.pixel(onCanvas(centre.x() + 32.2, centre.y())), blue);
}

TEST(FrameRenderer, CameraBubbleIsMirroredInsideItsFrame)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::hidden;
    QImage camera(640, 480, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is passed on for rendering.
        QPainter p(&camera);
        p.fillRect(0, 0, 320, 480, QColor(0, 255, 255));
        p.fillRect(320, 0, 320, 480, QColor(255, 0, 255));
    }
    const RenderScene scene(project, {}, true, std::nullopt, std::nullopt);
    // The bubble's place is asked of the scene's own layout, so the test checks the drawing
    // without fixing the default position or size.
    const LayoutState layout = scene.layout.state(1, Size { W, H });
    const QRectF cf = layout.cameraFrame.toQRectF();
    // With no visible frame the two probes would fall on the same spot and the test would say
    // nothing about sides.
    ASSERT_GT(cf.width(), 2);
    const QPoint left = onCanvas(cf.center().x() - cf.width() / 4, cf.center().y());
    const QPoint right = onCanvas(cf.center().x() + cf.width() / 4, cf.center().y());

    QImage frame = Compositor::render(scene, quadrants(), camera, 1, QSize(W, H), false);
    EXPECT_EQ(frame.pixel(left), qRgb(0, 255, 255));
    EXPECT_EQ(frame.pixel(right), qRgb(255, 0, 255));
    // A circle: its frame's corner shows what lies behind.
    const QRgb corner = frame.pixel(onCanvas(cf.left() + 2, cf.top() + cf.height() - 2));
    EXPECT_NE(corner, qRgb(0, 255, 255));

    project.camera.mirror = true;
    // The same two probes are used again with the colours swapped: mirroring turns the picture
    // around but must not move the bubble.
    const RenderScene mirrored(project, {}, true, std::nullopt, std::nullopt);
    frame = Compositor::render(mirrored, quadrants(), camera, 1, QSize(W, H), false);
    EXPECT_EQ(frame.pixel(left), qRgb(255, 0, 255));
    EXPECT_EQ(frame.pixel(right), qRgb(0, 255, 255));

    // Without a camera frame nothing is drawn there.
    frame = Compositor::render(mirrored, quadrants(), QImage(), 1, QSize(W, H), false);
    // This scene was still built with a camera; only the image for this moment is null, and the
    // bubble is left out.
    EXPECT_NE(frame.pixel(left), qRgb(255, 0, 255));
}

TEST(FrameRenderer, CalloutsAreDrawnOverTheFrame)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::hidden;
    // Taken before the callout is added, as the reference for the area that must stay untouched.
    const QImage plain = renderAt(project, {}, 1);
    Callout spotlight(QUuid::createUuid(), CalloutKind::shape, 0, 5, Rect { 0.6, 0.6, 0.2, 0.2 }, QString(),
        std::nullopt, ShapeStyleDef::defaults().at(3).id);
    // Without an animation the dimming is at full strength at the probed time, so an exact value
    // can be expected.
    spotlight.animation = QStringLiteral("none");
    project.edits.callouts.append(spotlight);
    const QImage lit = renderAt(project, {}, 1);
    // Callout rectangles count y from the top, so 0.6 to 0.8 has its centre at (1344, 756) with no
    // flip. Read from the bottom, the opening would be elsewhere and this pixel dimmed.
    EXPECT_EQ(lit.pixel(int(0.7 * W), int(0.7 * H)), plain.pixel(int(0.7 * W), int(0.7 * H)));
    // The probe is outside the opening: 255 x (1 - 0.6) = 102.
    EXPECT_NEAR(qRed(lit.pixel(960 - 200, 540 - 150)), 102, 2); // red under black at 0.6
}

TEST(FrameRenderer, CaptionAndChipStackAtTheBottom)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::hidden;
    project.look.background.kind = BackgroundKind::solid;
    project.look.background.color = RGBA(0, 0, 0, 1);
    // The padding is 216 pixels, so the picture ends at row 864 and the rows below it hold only
    // overlays on black. The shadow, black on black, does not show either.
    project.look.padding = 0.2; // keep the screen clear of the overlays' column
    project.edits.captions.enabled = true;
    project.edits.keystrokes.enabled = true;
    Transcript transcript;
    TranscriptWord hello;
    hello.text = QStringLiteral("Hello");
    // The word runs from 0.5 to 2 and the key is pressed at 1, so both are on screen at 1.5.
    hello.start = 0.5;
    hello.duration = 1.5;
    transcript.words.append(hello);
    InputEvent key;
    key.t = 1.0;
    key.type = InputEventType::key;
    key.keyCode = 40; // K
    key.chars = QStringLiteral("k");
    key.mods = QStringList { QStringLiteral("cmd") };
    const QImage frame = renderAt(project, { key }, 1.5, {}, transcript);

    // Walk up the middle rows from the bottom: black canvas, the dark caption box (0.07 H from the
    // edge), a 14-pixel gap, then the chip (the "Label" style's white pill).
    auto lit = [&](int y) {
        // A row counts as lit if any of 61 middle columns is not black, so a hole between or
        // inside letters does not end a box early.
        for (int x = W / 2 - 30; x <= W / 2 + 30; ++x)
            if (qGray(frame.pixel(x, y)) > 0)
                return true;
        return false;
    };
    // The box ends 75.6 pixels above the canvas edge: 1080 - 75.6 = 1004.4, whose last touched row
    // is 1004. Row 1006 must be black and row 1003 lit.
    const int captionBottom = int(std::ceil(H - 0.07 * H)) - 1;
    EXPECT_FALSE(lit(captionBottom + 2));
    EXPECT_TRUE(lit(captionBottom - 1));
    int y = captionBottom - 1;
    while (y > 0 && lit(y))
        --y;
    // This is the first black row above the caption, not its own top row. Both distances below are
    // measured from it.
    const int captionTop = y;
    EXPECT_GT(captionBottom - captionTop, 30); // text 26 high plus 2 x 8 padding
    // Stops at the chip's lowest row. If there were no chip the walk would run on to the picture
    // at row 864 and the gap of 14 would fail.
    while (y > 0 && !lit(y))
        --y;
    EXPECT_NEAR(captionTop - y, 14, 2);
    int brightest = 0;
    // Looks four rows above the chip's lower edge, past its outline, and over 121 columns so that
    // a dark letter in the middle cannot hide the white.
    for (int x = W / 2 - 60; x <= W / 2 + 60; ++x)
        brightest = std::max(brightest, qGray(frame.pixel(x, y - 4)));
    EXPECT_GT(brightest, 200); // the chip's white cap
}

TEST(FrameRenderer, AbsurdProjectValuesNeitherCrashNorHang)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last two are finite, so a test for infinity and NaN alone does not catch them; they
    // overflow once squared or converted to an integer.
    for (double bad : { inf, -inf, nan, 1e300, -1e300 }) {
        Project project = baseProject();
        project.look.padding = bad;
        project.look.cornerRadius = bad;
        project.look.shadow = bad;
        project.look.background.kind = BackgroundKind::blur;
        project.look.background.blur = bad;
        project.cursor.size = bad;
        project.camera.borderWidth = bad;
        project.camera.shadow = bad;
        project.camera.crop = Rect { bad, bad, bad, bad };
        ZoomSegment zoom;
        zoom.end = 10;
        zoom.scale = bad;
        zoom.focus = Point { bad, bad };
        project.edits.zooms.append(zoom);
        Callout c(QUuid::createUuid(), CalloutKind::shape, 0, 10, Rect { bad, bad, bad, bad }, QString(),
            std::nullopt, ShapeStyleDef::defaults().at(4).id);
        project.edits.callouts.append(c);
        const QList<InputEvent> events { fixtures::pointer(InputEventType::move, 0, 0.5, 0.5),
            fixtures::pointer(InputEventType::down, 0.5, bad, 0.5) };
        const RenderScene scene(project, events, true, std::nullopt, std::nullopt);
        const QImage frame
            = Compositor::render(scene, quadrants(), quadrants(320, 240), 1, QSize(640, 360), true);
        // No picture is defined for such values, so only the size is checked. What matters is that
        // building the scene and rendering, with camera and high quality on, come back at all.
        EXPECT_EQ(frame.size(), QSize(640, 360));
    }
}

TEST(FrameRenderer, SceneFallbacks)
{
    Project empty;
    const RenderScene bare(empty, {}, false, std::nullopt, std::nullopt);
    // With no clip to take a size from, the screen falls back to 1920 x 1080.
    EXPECT_EQ(bare.screenSize, QSizeF(1920, 1080));
    EXPECT_TRUE(bare.followPath);

    Project hidden = baseProject();
    hidden.cursor.kind = CursorKind::hidden;
    // A hidden cursor needs no path unless something follows it. The zoom added next does so by
    // default, and the path then has to exist.
    EXPECT_FALSE(RenderScene(hidden, {}, false, std::nullopt, std::nullopt).cursorPath);
    ZoomSegment follow;
    follow.end = 1;
    follow.scale = 2;
    hidden.edits.zooms.append(follow);
    EXPECT_TRUE(RenderScene(hidden, {}, false, std::nullopt, std::nullopt).cursorPath);

    Project picture = baseProject();
    picture.look.background.kind = BackgroundKind::image;
    picture.look.background.imagePath = QStringLiteral("/nonexistent/picture.png");
    picture.look.background.color = RGBA(0, 0, 1, 0.2); // opacity is ignored
    picture.cursor.kind = CursorKind::hidden;
    const RenderScene missing(picture, {}, false, std::nullopt, std::nullopt);
    EXPECT_TRUE(missing.backgroundImage.isNull());
    // Pixel (3, 3) is in the margin, where the missing picture would be. The solid colour takes
    // its place, opaque although its alpha is 0.2.
    EXPECT_EQ(Compositor::render(missing, quadrants(), {}, 1, QSize(W, H), false).pixel(3, 3), blue);
    // Reading /dev/zero never reaches an end, so a loader that simply read the path would not
    // return.
    picture.look.background.imagePath = QStringLiteral("/dev/zero"); // not a regular file
    EXPECT_TRUE(RenderScene(picture, {}, false, std::nullopt, std::nullopt).backgroundImage.isNull());
}

// A 48 MP phone photo is over Qt's default decoding limit; it is decoded down to the canvas it fills.
TEST(FrameRenderer, LargePhotoBackgroundIsDecodedToTheCanvas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    {
        // The inner scope frees this image, 8000 x 6000 x 4 = 192 million bytes, before the file
        // is loaded again.
        QImage photo(8000, 6000, QImage::Format_RGB32);
        photo.fill(QColor(200, 40, 40));
        ASSERT_TRUE(photo.save(path, "JPEG", 50));
    }
    const QImage image = BackgroundImages::load(path, QSize(3840, 2160));
    ASSERT_FALSE(image.isNull());
    // To cover 3840 x 2160 the larger ratio counts: 3840 / 8000 = 0.48 against 2160 / 6000 = 0.36.
    // So the height becomes 2880, more than the canvas needs, and the proportions are kept.
    EXPECT_EQ(image.size(), QSize(3840, 2880));
    // JPEG at quality 50 is lossy, hence a tolerance even on a plain colour.
    EXPECT_NEAR(qRed(image.pixel(100, 100)), 200, 8);
    // Never scaled up: whole, it is more than the 40 MP the renderer keeps.
    EXPECT_TRUE(BackgroundImages::load(path, QSize(16000, 9000)).isNull());
}

TEST(FrameRenderer, OverlayFrameIsNeverZoomedAndShowsNoCursor)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::arrowWhite;
    project.cursor.hideWhenIdle = false;
    ZoomSegment zoom;
    zoom.end = 10;
    zoom.scale = 2;
    // If this zoom reached the overlay, its upper right quadrant would fill the whole frame and
    // both probes would be magenta.
    zoom.focus = Point { 0.75, 0.25 };
    zoom.followCursor = false;
    project.edits.zooms.append(zoom);
    // Puts the cursor at the centre of the unzoomed frame, where the dark-pixel search below
    // looks. The inverted colours also have a channel at 255 each, so only a cursor could match.
    const QList<InputEvent> moves { fixtures::pointer(InputEventType::move, 0, 0.5, 0.5) };
    const RenderScene scene(project, moves, false, std::nullopt, std::nullopt);
    QImage overlay = quadrants();
    overlay.invertPixels(); // cyan, magenta, yellow, blue
    const QImage frame = Compositor::render(scene, quadrants(), {}, 5, QSize(W, H), false, overlay);
    EXPECT_EQ(frame.pixel(960 - 200, 540 - 150), qRgb(0, 255, 255));
    EXPECT_EQ(frame.pixel(960 + 200, 540 + 150), qRgb(0, 0, 255));
    EXPECT_TRUE(darkBox(frame, QPoint(960, 540), 60).isEmpty());
}

TEST(FrameRenderer, OverlayPlacementLookupPrefersTheLaterPlacement)
{
    Project project = baseProject();
    const Clip extra(
        4, Size { 1280, 720 }, Rect { 0, 0, 1280, 720 }, SourceKind::display, QStringLiteral("Other"));
    addOverlay(project, extra, std::nullopt, 1);
    addOverlay(project, extra, std::nullopt, 2); // overlaps: a second lane
    const RenderScene scene(project, {}, false, std::nullopt, std::nullopt);
    // Stops the test if the count is wrong, as the lookups below index both placements.
    ASSERT_EQ(scene.overlayPlacements.size(), 2);
    EXPECT_FALSE(scene.overlayPlacement(0.5));
    // The 4 second clips lie at about 1 to 5 and 2 to 6. At 1.5 only the first is there; at 3 both
    // are, and the later one wins.
    EXPECT_EQ(scene.overlayPlacement(1.5)->itemID, scene.overlayPlacements.at(0).itemID);
    EXPECT_EQ(scene.overlayPlacement(3)->itemID, scene.overlayPlacements.at(1).itemID);
    const double end = scene.overlayPlacements.at(1).range.end;
    // The range is half open: just before the end the placement is found, at the end it is not.
    EXPECT_NE(scene.overlayPlacement(end - 1e-6), std::nullopt);
    EXPECT_FALSE(scene.overlayPlacement(end));
}

// The shown spans are searched instead of scanning every lane each frame: they answer as the scan of the
// placements (the latest holding t wins) does, over many overlapping and adjoining lanes. Of the overlay
// tracks, a frame draws (and so decodes) only the shown lane's.
TEST(FrameRenderer, ShownOverlaySpansAgreeWithTheScanAndOnlyTheShownLaneIsDrawn)
{
    Project project = baseProject();
    const Clip extra(
        1, Size { 1280, 720 }, Rect { 0, 0, 1280, 720 }, SourceKind::display, QStringLiteral("Other"));
    // The remainders scatter the values but repeat on every run: durations from 0.5 to 3 in steps
    // of 0.25 and starts from 0 to 8 in steps of 0.5, which gives many overlaps and shared edges.
    for (int i = 0; i < 60; ++i) {
        Clip clip = extra;
        clip.duration = 0.5 + (i * 7 % 11) * 0.25;
        addOverlay(project, clip, std::nullopt, (i * 13 % 17) * 0.5);
    }
    const RenderScene scene(project, {}, false, std::nullopt, std::nullopt);
    ASSERT_GT(scene.overlayPlacements.size(), 20);
    // 0.125 is exact in binary and half the 0.25 grid, so the times hit the edges themselves as
    // well as points between them. The range begins before the first start and goes past the
    // latest possible end, 8 + 3 = 11.
    for (double t = -0.5; t < 12; t += 0.125) {
        std::optional<OverlayPlacement> scanned;
        // Runs backwards so that the first hit is the latest placement, the rule the fast lookup
        // must reproduce. If nothing is hit, both sides are empty and equal.
        for (auto it = scene.overlayPlacements.crbegin(); it != scene.overlayPlacements.crend(); ++it) {
            if (it->range.start <= t && t < it->range.end) {
                scanned = *it;
                break;
            }
        }
        EXPECT_EQ(scene.overlayPlacement(t), scanned) << t;
    }

    OverlayTrackIDs ids;
    // Lane tracks are numbered from 10, clear of the tracks 1 and 2 given to the instruction
    // itself.
    for (qsizetype i = 0; i < project.overlayLanes.size(); ++i)
        ids.append({ project.overlayLanes[i].id, int32_t(10 + i) });
    auto box = std::make_shared<SceneBox>(std::make_shared<const RenderScene>(scene));
    const RenderInstruction instruction(
        MediaTimeRange(MediaTime::zero(), MediaTime(60, 1)), box, 1, 2, true, ids);
    // Tracks 1 and 2 are needed for the whole instruction. A lane's track is not, because which
    // lane shows changes with time.
    EXPECT_TRUE(instruction.drawsThroughout(1));
    EXPECT_TRUE(instruction.drawsThroughout(2));
    EXPECT_FALSE(instruction.drawsThroughout(10));
    // 20 lies after every lane, so there just the two fixed tracks remain. All these times are
    // whole multiples of 1/600 s, so the conversion does not shift them.
    for (const double t : { 0.25, 1.0, 3.5, 6.0, 20.0 }) {
        QList<int> expected { 1, 2 };
        if (const auto shown = scene.overlayPlacement(scene.timeline.sourceTime(t)))
            expected.append(*overlayTrackID(ids, shown->laneID));
        // The lists are compared in order, with the overlay's track last.
        EXPECT_EQ(instruction.drawnTrackIDs(MediaTime::fromSeconds(t, 600)), expected) << t;
    }
}

TEST(FrameRenderer, SquareFrameFollowsTheCursorUntilTheZoomTakesOver)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::hidden;
    project.look.canvasAspect = CanvasAspect::square;
    project.look.setFillFrame(true);
    const QList<InputEvent> moves { fixtures::pointer(InputEventType::move, 0, 0.9, 0.3),
        fixtures::pointer(InputEventType::move, 9, 0.9, 0.3) };
    const RenderScene scene(project, moves, false, std::nullopt, std::nullopt);
    const QSize canvas(1080, 1080);
    // The frame is taken from the layout at this test's own canvas size. The helpers for 1920 x
    // 1080 do not apply, so the probe does its own flip with 1080.
    const QRectF sf = scene.layout.state(2, Size { 1080, 1080 }).screenFrame.toQRectF();
    ASSERT_NEAR(sf.width(), sf.height(), 1);
    auto probe = [&](const QImage &frame, double fx) {
        // Three quarters up the frame is the red and green half of the source, so the colour tells
        // on which side of source x 0.5 the probe lies.
        return frame.pixel(
            int(sf.x() + fx * sf.width()), int(1080 - sf.y() - 0.75 * sf.height())); // upper quarter
    };
    // Scale 1: a slice 9/16 wide, centred on the cursor at x 0.9 but kept inside: x 0.4375 to 1.
    const QImage followed = Compositor::render(scene, quadrants(), {}, 2, canvas, false);
    // Position 0.05 is source x 0.4375 + 0.05 x 0.5625 = 0.466, just left of the colour edge. The
    // slice thus stopped at the picture's right side; centred on 0.9 it would start at 0.62 and be
    // all green.
    EXPECT_EQ(probe(followed, 0.05), red);
    EXPECT_EQ(probe(followed, 0.5), green);
    EXPECT_EQ(probe(followed, 0.95), green);

    ZoomSegment zoom;
    zoom.end = 10;
    zoom.scale = 1.35;
    // At 1.35 the slice is 0.5625 / 1.35 = 0.417 wide, so around 0.3 it covers about 0.09 to 0.51.
    // Position 0.6 is then 0.34 and red; if the cursor still led, it would be green.
    zoom.focus = Point { 0.3, 0.3 };
    zoom.followCursor = false;
    project.edits.zooms.append(zoom);
    const RenderScene zoomed(project, moves, false, std::nullopt, std::nullopt);
    const QImage own = Compositor::render(zoomed, quadrants(), {}, 5, canvas, false);
    EXPECT_EQ(probe(own, 0.05), red); // centred on the zoom's own centre, left of the middle
    EXPECT_EQ(probe(own, 0.6), red);
}

TEST(FrameRenderer, CameraBorderAndOffCentreMirroredCrop)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::hidden;
    project.camera.borderWidth = 4;
    project.camera.borderColor = RGBA(1, 0, 1, 1);
    QImage camera(640, 480, QImage::Format_RGB32);
    {
        QPainter p(&camera);
        p.fillRect(0, 0, 320, 480, QColor(0, 255, 255));
        p.fillRect(320, 0, 320, 480, QColor(255, 255, 255));
    }
    const QRgb cyan = qRgb(0, 255, 255);
    const QRgb white = qRgb(255, 255, 255);
    struct Case {
        // The name is printed with a failure, since the cases share their assertions.
        const char *name;
        Rect crop;
        bool mirror;
        QRgb at[3]; // at 0.2, 0.5 and 0.8 of the frame's width
    };
    const Case cases[] = {
        { "the cyan half only, mirrored", Rect { 0, 0, 0.5, 1 }, true, { cyan, cyan, cyan } },
        // Past the right edge only the part that exists is shown, filling the frame: a square 480 wide
        // whose first third is cyan.
        { "reaching past the picture", Rect { 0.25, 0, 1, 1 }, false, { cyan, white, white } },
    };
    for (const Case &c : cases) {
        // The crop is in the camera picture's own coordinates and is applied before the mirroring.
        // In the first case, mirroring first would bring the white half under the crop.
        project.camera.crop = c.crop;
        project.camera.mirror = c.mirror;
        const RenderScene scene(project, {}, true, std::nullopt, std::nullopt);
        const QRectF cf = scene.layout.state(1, Size { W, H }).cameraFrame.toQRectF();
        const QImage frame = Compositor::render(scene, quadrants(), camera, 1, QSize(W, H), false);
        for (int i = 0; i < 3; ++i) {
            // At the bubble's middle height 0.2, 0.5 and 0.8 of the width are well inside the
            // circle. In the second case they fall on either side of the colour change at one
            // third.
            const double fx = 0.2 + 0.3 * i;
            EXPECT_EQ(frame.pixel(onCanvas(cf.x() + fx * cf.width(), cf.center().y())), c.at[i])
                << c.name << " at " << fx;
        }
        // Four pixels of border around the circle's leftmost point.
        EXPECT_EQ(frame.pixel(onCanvas(cf.x() - 2, cf.center().y())), qRgb(255, 0, 255)) << c.name;
        // The border is drawn outside the camera frame: 2 pixels out is border, 6 is past its
        // width of 4.
        EXPECT_NE(frame.pixel(onCanvas(cf.x() - 6, cf.center().y())), qRgb(255, 0, 255)) << c.name;
    }
}

TEST(FrameRenderer, ThreadsRenderingAtOnceGetTheSameFrames)
{
    Project project = baseProject();
    project.look.background.kind = BackgroundKind::blur;
    Callout text(QUuid::createUuid(), CalloutKind::text, 0, 10, Rect { 0.1, 0.1, 0.3, 0.1 },
        QStringLiteral("Threads"), std::nullopt, std::nullopt);
    text.animation = QStringLiteral("none");
    project.edits.callouts.append(text);
    // An SVG callout too, so the raster cache is shared under contention.
    QTemporaryDir bundle;
    // The temporary directory plays the project's bundle. The callout names its file relative to
    // it, so the subfolder has to exist before the file is opened.
    QDir(bundle.path()).mkpath(QStringLiteral("svg"));
    QFile svg(QDir(bundle.path()).filePath(QStringLiteral("svg/S.svg")));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"3\"><circle cx=\"2\" cy=\"1.5\" "
              "r=\"1.4\" fill=\"#0a0\"/></svg>");
    // Closing writes out the buffered bytes; this has to happen before a scene reads the file.
    svg.close();
    Callout shape(QUuid::createUuid(), CalloutKind::shape, 0, 10, Rect { 0.6, 0.1, 0.2, 0.2 }, QString(),
        std::nullopt, std::nullopt);
    shape.svgFile = QStringLiteral("svg/S.svg");
    project.edits.callouts.append(shape);
    const QList<InputEvent> moves { fixtures::pointer(InputEventType::move, 0, 0.3, 0.3),
        fixtures::pointer(InputEventType::down, 1, 0.3, 0.3), fixtures::pointer(InputEventType::move, 3, 0.7, 0.6) };
    const auto scene = RenderScene::make(project, moves, false, bundle.path(), std::nullopt);
    // Comes before the reference frames, because the first of them is already expected to show the
    // SVG.
    SVGShape::settle(scene->shapeFiles());
    const QImage screen = quadrants();
    // The reference frames are drawn on this thread alone. Their times, 0.9 to 2.09, run across
    // the click at 1 and the movement to 0.7, 0.6, so frames differ and a mix-up would show.
    std::vector<QImage> expected;
    for (int i = 0; i < 8; ++i)
        expected.push_back(Compositor::render(*scene, screen, {}, 0.9 + i * 0.17, QSize(960, 540), false));
    // The shape's rectangle has its centre at (0.7, 0.2), which on 960 x 540 is (672, 108).
    // Finding the circle's green there proves that the SVG takes part in the comparison.
    const QRgb svgCentre = expected.front().pixel(672, 108);
    EXPECT_GT(qGreen(svgCentre), 120);
    EXPECT_LT(qRed(svgCentre), 60);
    std::vector<std::thread> threads;
    // The threads only count differences; the assertion is made once, after all of them have
    // ended.
    std::atomic<int> mismatches { 0 };
    for (int n = 0; n < 4; ++n) {
        // Scene, screen and reference frames are captured by reference and only read. They outlive
        // the threads because of the join below. Each thread draws the same times in the same
        // order, so they compete for the same cached items.
        threads.emplace_back([&] {
            for (int i = 0; i < 8; ++i)
                if (Compositor::render(*scene, screen, {}, 0.9 + i * 0.17, QSize(960, 540), false)
                    != expected[size_t(i)])
                    ++mismatches;
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(FrameRenderer, PictureAndBlurredBackgrounds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("backdrop.png"));
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The temporary painter ends with this statement, so the picture is complete before it is
    // saved. PNG is lossless, which allows exact colours below.
    QPainter(&picture).fillRect(50, 0, 50, 100, Qt::black);
    ASSERT_TRUE(picture.save(path));

    Project project = baseProject();
    project.cursor.kind = CursorKind::hidden;
    project.look.background.kind = BackgroundKind::image;
    project.look.background.imagePath = path;
    const RenderScene scene(project, {}, false, std::nullopt, std::nullopt);
    ASSERT_FALSE(scene.backgroundImage.isNull());
    // A square picture fills the wide canvas: its halves split the canvas down the middle.
    const QImage framed = Compositor::render(scene, quadrants(), {}, 1, QSize(W, H), false);
    // Filling 1920 x 1080 makes the square 1920 x 1920 and cuts off top and bottom alone, so the
    // edge stays at the middle. Both probes are in the side margins, which are 134 pixels wide.
    EXPECT_EQ(framed.pixel(5, 540), qRgb(255, 255, 255));
    EXPECT_EQ(framed.pixel(W - 5, 540), qRgb(0, 0, 0));

    // The blurred screen: a darkened, softened copy of the quadrants behind the frame.
    project.look.background.kind = BackgroundKind::blur;
    const RenderScene blurred(project, {}, false, std::nullopt, std::nullopt);
    const QImage soft = Compositor::render(blurred, quadrants(), {}, 1, QSize(W, H), false);
    const QRgb corner = soft.pixel(W - 3, H - 3); // yellow: saturation 1.1, then brightness -0.08
    // More saturation cannot lift red and green above 255 and holds blue at 0; the brightness then
    // takes 0.08 x 255, about 20, off the top, which leaves roughly 235.
    EXPECT_NEAR(qRed(corner), 236, 6);
    EXPECT_NEAR(qGreen(corner), 236, 6);
    EXPECT_LT(qBlue(corner), 8);
    const QRgb edge = soft.pixel(960, 20); // between red and green: mixed by the blur
    EXPECT_GT(qRed(edge), 60);
    EXPECT_GT(qGreen(edge), 60);
    // Without a screen frame the solid colour stands in.
    const QImage none = Compositor::render(blurred, QImage(), {}, 1, QSize(W, H), false);
    // The project's colours were not changed here, so this is the default look's first colour.
    EXPECT_EQ(none.pixel(3, 3), qRgb(0x16, 0x16, 0x1D));
}

TEST(FrameRenderer, AspectFillAndProjection)
{
    // The larger ratio, 100 / 100 = 1, fills the square; the 200 wide picture is centred and
    // sticks out by 50 on each side.
    EXPECT_EQ(Compositor::aspectFill(QSizeF(200, 100), QRectF(0, 0, 100, 100)), QRectF(-50, 0, 200, 100));
    // A side of zero allows no ratio, so the expected result is the size as given at the target's
    // origin, not a division by zero.
    EXPECT_EQ(Compositor::aspectFill(QSizeF(0, 100), QRectF(0, 0, 100, 100)), QRectF(0, 0, 0, 100));
    const QRectF viewport(0.25, 0.25, 0.5, 0.5);
    const QRectF frame(10, 20, 100, 50); // bottom-left origin
    // The point is halfway into the viewport, (0.5 - 0.25) / 0.5 = 0.5, so x is 10 + 50 and y is
    // 20 + 25.
    EXPECT_EQ(Compositor::project(QPointF(0.5, 0.5), viewport, frame), QPointF(60, 45));
    EXPECT_EQ(Compositor::project(QPointF(0.25, 0.25), viewport, frame), QPointF(10, 70)); // top-left: high y
    EXPECT_EQ(Compositor::project(QPointF(0.75, 0.75), viewport, frame), QPointF(110, 20));
}

TEST(FrameRenderer, HighQualityShrinkMatchesTheFastPathClosely)
{
    Project project = baseProject();
    project.cursor.kind = CursorKind::hidden;
    project.look.padding = 0.2; // a 0.6 shrink of a 4K-sized source into a 1080p canvas below
    const RenderScene scene(project, {}, false, std::nullopt, std::nullopt);
    const QImage source = quadrants(3840, 2160);
    const QImage fast = Compositor::render(scene, source, {}, 1, QSize(W, H), false);
    const QImage fine = Compositor::render(scene, source, {}, 1, QSize(W, H), true);
    // The picture covers 1152 x 648 around the canvas centre, so each point is deep inside one
    // quadrant. There both paths must agree exactly; along the colour edges they may filter
    // differently and are not compared.
    for (QPoint p : { QPoint(760, 390), QPoint(1160, 390), QPoint(760, 690), QPoint(1160, 690) })
        EXPECT_EQ(fine.pixel(p), fast.pixel(p));
}

// An encoder may take the decoded screen frame in place of a drawn one only where the drawn frame
// would be that picture exactly.
TEST(FrameRenderer, ScreenIsShownUnchangedOnlyWhenNothingChangesIt)
{
    // Starts from a project with nothing that could alter the picture; each case then adds a
    // single change, so a wrong answer points to its cause.
    Project plain = baseProject();
    plain.look.padding = 0;
    plain.look.cornerRadius = 0;
    plain.look.shadow = 0;
    plain.cursor.kind = CursorKind::hidden;
    plain.edits.autoZoom.enabled = false;
    ZoomSegment zoom;
    zoom.start = 4;
    zoom.end = 8;
    zoom.scale = 2;
    zoom.focus = Point { 0.5, 0.5 };
    zoom.followCursor = false;
    Callout label(QUuid::createUuid(), CalloutKind::shape, 2, 3, Rect { 0.6, 0.6, 0.2, 0.2 }, QString(),
        std::nullopt, ShapeStyleDef::defaults().at(3).id);
    label.animation = QStringLiteral("none");
    const QList<InputEvent> moves { fixtures::move(0, 0.3, 0.3), fixtures::move(9, 0.7, 0.7) };

    struct Case {
        const char *name;
        // Some of these lambdas capture the zoom or the callout by reference, which works because
        // both are locals that outlive the table.
        std::function<void(Project &)> change;
        double t;
        QSize screen;
        bool camera;
        bool unchanged;
    };
    // The zoom and the callout appear twice, once while active and once before they begin: the
    // answer has to depend on the time, not just on what the project contains.
    const std::vector<Case> cases {
        { "plain", [](Project &) {}, 1, QSize(W, H), false, true },
        { "default look", [](Project &p) { p.look = Project().look; }, 1, QSize(W, H), false, false },
        { "rounded corners", [](Project &p) { p.look.cornerRadius = 12; }, 1, QSize(W, H), false, false },
        { "before the zoom", [&](Project &p) { p.edits.zooms.append(zoom); }, 1, QSize(W, H), false, true },
        { "in the zoom", [&](Project &p) { p.edits.zooms.append(zoom); }, 6, QSize(W, H), false, false },
        { "cursor shown", [](Project &p) { p.cursor.kind = CursorKind::arrow; }, 1, QSize(W, H), false, false },
        { "callout showing", [&](Project &p) { p.edits.callouts.append(label); }, 2.5, QSize(W, H), false, false },
        { "callout later", [&](Project &p) { p.edits.callouts.append(label); }, 1, QSize(W, H), false, true },
        { "smaller recording", [](Project &) {}, 1, QSize(1280, 720), false, false },
        { "camera bubble", [](Project &) {}, 1, QSize(W, H), true, false },
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one change from carrying over to the next.
        Project project = plain;
        c.change(project);
        const RenderScene scene(project, moves, c.camera, std::nullopt, std::nullopt);
        EXPECT_EQ(Compositor::showsScreenUnchanged(scene, QSize(W, H), c.screen, c.t, c.camera), c.unchanged)
            << c.name;
        // A yes is also checked against its meaning: the frame is really drawn, in high quality,
        // and must equal the recording in every pixel.
        if (c.unchanged) {
            const QImage screen = quadrants();
            const QImage drawn = Compositor::render(scene, screen, {}, c.t, QSize(W, H), true);
            // Images in different formats do not compare equal, so the drawn frame is first
            // brought to the recording's format.
            EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32), screen) << c.name;
        }
    }
}
