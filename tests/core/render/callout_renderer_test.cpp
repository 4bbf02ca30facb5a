#include "core/render/callout_renderer.h"

#include "core/render/svg_shape.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace corvelle;

namespace {

constexpr int W = 1920;
constexpr int H = 1080;

QImage whiteCanvas()
{
    QImage canvas(W, H, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    return canvas;
}

// Pixel at canvas point (x, y) given with the origin at the top left, as the rects are.
QRgb at(const QImage &canvas, double nx, double ny)
{
    return canvas.pixel(int(nx * W), int(ny * H));
}

Callout shape(const QUuid &style, Rect rect, double start = 0, double end = 10)
{
    Callout c(QUuid::createUuid(), CalloutKind::shape, start, end, rect, QString(), std::nullopt, style);
    c.animation = QStringLiteral("none");
    return c;
}

const QUuid &builtin(const char *tail)
{
    static QHash<QByteArray, QUuid> ids;
    for (const ShapeStyleDef &s : ShapeStyleDef::defaults())
        ids.insert(s.id.toByteArray(QUuid::WithoutBraces).right(2).toUpper(), s.id);
    return ids[QByteArray(tail)];
}

void draw(QImage &canvas, const QList<Callout> &callouts, double t = 1,
    const std::optional<QString> &bundle = std::nullopt)
{
    CalloutRenderer::overlay(
        canvas, callouts, TextStyleDef::defaults(), ShapeStyleDef::defaults(), t, bundle);
}

} // namespace

TEST(CalloutRenderer, AlphaFadesAndVisibilityIsHalfOpen)
{
    Callout c(QUuid::createUuid(), CalloutKind::text, 2, 2.1, Rect {}, QStringLiteral("x"), std::nullopt,
        std::nullopt);
    EXPECT_DOUBLE_EQ(CalloutRenderer::alpha(c, 2), 0);
    EXPECT_NEAR(CalloutRenderer::alpha(c, 2.05), 0.05 / 0.18, 1e-9);
    c.animation = QStringLiteral("none");
    EXPECT_DOUBLE_EQ(CalloutRenderer::alpha(c, 2), 1);
    c.animation = QStringLiteral("sparkle"); // unknown values fade
    EXPECT_NEAR(CalloutRenderer::alpha(c, 2.09), 0.01 / 0.18, 1e-9);

    QImage canvas = whiteCanvas();
    const QImage before = canvas;
    Callout box = shape(builtin("B1"), Rect { 0.1, 0.1, 0.3, 0.3 }, 1, 2);
    draw(canvas, { box }, 2); // at its end: gone
    EXPECT_EQ(canvas, before);
}

TEST(CalloutRenderer, PixelRectFlipsAndStandardises)
{
    EXPECT_EQ(
        CalloutRenderer::pixelRect(Rect { 0.25, 0.1, 0.5, 0.2 }, QSizeF(W, H)), QRectF(480, 756, 960, 216));
    EXPECT_EQ(
        CalloutRenderer::pixelRect(Rect { 0.75, 0.3, -0.5, -0.2 }, QSizeF(W, H)), QRectF(480, 756, 960, 216));
}

TEST(CalloutRenderer, OutlineShapesDrawInTheirRect)
{
    QImage canvas = whiteCanvas();
    Callout box = shape(builtin("B1"), Rect { 0.1, 0.1, 0.3, 0.3 }); // yellow bold box
    box.fillOverride = ShapeFill::tint;
    draw(canvas, { box });
    const QRgb edge = canvas.pixel(int(0.1 * W + 300), int(0.1 * H)); // top edge, mid
    EXPECT_GT(qRed(edge), 200);
    EXPECT_LT(qBlue(edge), 120);
    const QRgb inside = at(canvas, 0.25, 0.25); // faint tint
    EXPECT_LT(qBlue(inside), 240);
    EXPECT_GT(qBlue(inside), 180);
    EXPECT_EQ(at(canvas, 0.6, 0.6), qRgb(255, 255, 255));

    // An arrow dragged from bottom-right to top-left still points at the bottom-right corner.
    QImage arrowCanvas = whiteCanvas();
    Callout arrow = shape(builtin("B3"), Rect { 0.6, 0.8, -0.4, -0.4 });
    arrow.fillOverride = ShapeFill::dimRest; // ignored by arrows
    draw(arrowCanvas, { arrow });
    EXPECT_EQ(at(arrowCanvas, 0.9, 0.1), qRgb(255, 255, 255)); // no dimming
    const QRgb tip = arrowCanvas.pixel(int(0.6 * W) - 3, int(0.8 * H) - 2);
    EXPECT_GT(qRed(tip), 180);
    EXPECT_LT(qGreen(tip), 150);
    const QRgb tail = arrowCanvas.pixel(int(0.2 * W) + 3, int(0.4 * H) + 2);
    EXPECT_LT(qGreen(tail), 150);

    // Too small: 2 by 2 pixels draws nothing; 1 by 300 still draws.
    QImage tiny = whiteCanvas();
    const QImage before = tiny;
    draw(tiny, { shape(builtin("B1"), Rect { 0.5, 0.5, 2.0 / W, 2.0 / H }) });
    EXPECT_EQ(tiny, before);
    draw(tiny, { shape(builtin("B1"), Rect { 0.2, 0.5, 300.0 / W, 1.0 / H }) });
    EXPECT_NE(tiny, before);
}

TEST(CalloutRenderer, SpotlightAndDimRestDarkenOutside)
{
    QImage canvas = whiteCanvas();
    draw(canvas, { shape(builtin("B4"), Rect { 0.4, 0.4, 0.2, 0.2 }) });
    EXPECT_EQ(at(canvas, 0.5, 0.5), qRgb(255, 255, 255));
    EXPECT_NEAR(qRed(at(canvas, 0.1, 0.1)), 102, 2); // black at 0.6 over white

    QImage dim = whiteCanvas();
    Callout circle = shape(builtin("B2"), Rect { 0.4, 0.4, 0.2, 0.2 });
    circle.fillOverride = ShapeFill::dimRest;
    draw(dim, { circle });
    EXPECT_NEAR(qRed(at(dim, 0.1, 0.1)), 115, 2); // black at 0.55
    EXPECT_EQ(at(dim, 0.5, 0.5), qRgb(255, 255, 255));
    // The circle's bold outline (7 pixels, centred on the ellipse) at its leftmost point.
    const QRgb outline = dim.pixel(int(0.4 * W) + 1, int(0.5 * H));
    EXPECT_GT(qRed(outline), 200);
    EXPECT_LT(qBlue(outline), 120);
    EXPECT_NEAR(
        qRed(dim.pixel(int(0.4 * W) + 4, int(0.4 * H) + 4)), 115, 2); // box corner is outside the ellipse
}

TEST(CalloutRenderer, BlurBoxSoftensOnlyInside)
{
    QImage canvas(W, H, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            canvas.setPixel(x, y, (x / 8) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    QImage original = canvas;
    draw(canvas, { shape(builtin("B5"), Rect { 0.25, 0.25, 0.5, 0.5 }) });
    const QRgb centre = at(canvas, 0.5, 0.5);
    EXPECT_NEAR(qRed(centre), 128, 20); // stripes averaged out
    EXPECT_EQ(at(canvas, 0.1, 0.5), at(original, 0.1, 0.5));

    QImage outside = original;
    draw(outside, { shape(builtin("B5"), Rect { 1.2, 0.2, 0.3, 0.3 }) });
    EXPECT_EQ(outside, original);
}

// Blur boxes are kept for the next frames by what they depend on: the same picture gives the same
// pixels again; a picture that differs only beside the box, in the surroundings the blur takes in, is
// blurred anew, and so is one that differs inside it.
TEST(CalloutRenderer, BlurBoxCacheKeysOnThePictureUnderIt)
{
    QImage stripes(W, H, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            stripes.setPixel(x, y, (x / 8) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const Callout box = shape(builtin("B5"), Rect { 0.3, 0.3, 0.2, 0.2 });
    const QRect inside(int(0.3 * W) + 2, int(0.3 * H) + 2, int(0.2 * W) - 4, int(0.2 * H) - 4);
    const auto blurred = [&](const QImage &picture) {
        QImage canvas = picture;
        draw(canvas, { box });
        return canvas;
    };
    const QImage first = blurred(stripes);
    EXPECT_EQ(blurred(stripes), first);

    QImage beside = stripes; // red just left of the box, within three sigmas of it
    for (int y = inside.top() + 40; y < inside.top() + 80; ++y)
        for (int x = inside.left() - 30; x < inside.left() - 6; ++x)
            beside.setPixel(x, y, qRgb(255, 0, 0));
    const QImage besideBlurred = blurred(beside);
    EXPECT_NE(besideBlurred.copy(inside), first.copy(inside));
    const QRgb edge = besideBlurred.pixel(inside.left() + 2, inside.top() + 60);
    EXPECT_GT(qRed(edge), qGreen(edge) + 10);

    QImage within = stripes;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            within.setPixel(inside.center() + QPoint(x, y), qRgb(255, 0, 0));
    EXPECT_NE(blurred(within).copy(inside), first.copy(inside));
    EXPECT_EQ(blurred(stripes), first);
}

TEST(CalloutRenderer, TextBoxIsPushedInsideAndPopScales)
{
    const ResolvedText label = Callout().resolvedText({}); // built-in Label: dark text on a white pill
    const QSizeF size = CalloutRenderer::textSize(QStringLiteral("Hello"), label, 1);
    EXPECT_GT(size.width(), 36 + 50);
    EXPECT_GT(size.height(), 18 + 30);

    QImage canvas(W, H, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    Callout text(QUuid::createUuid(), CalloutKind::text, 0, 10, Rect { 0.98, 0.97, 0.5, 0.5 },
        QStringLiteral("Hello"), std::nullopt, std::nullopt);
    text.animation = QStringLiteral("none");
    text.textStyleID = TextStyleDef::defaults().at(1).id;
    draw(canvas, { text });
    // The pill sits in the bottom-right corner, fully inside.
    const int bw = int(size.width());
    const int bh = int(size.height());
    EXPECT_EQ(canvas.pixel(W - bw + int(bh / 2), H - 3), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(W - bw - 3, H - bh / 2), qRgb(0, 0, 0));
    // The text is drawn in the pill.
    int dark = 0;
    for (int x = W - bw; x < W; ++x)
        dark += qRed(canvas.pixel(x, H - bh / 2)) < 100;
    EXPECT_GT(dark, 5);

    // "pop" at start + 0.1 s: 95 % of the full box.
    QImage popped(W, H, QImage::Format_ARGB32_Premultiplied);
    popped.fill(Qt::black);
    text.animation = QStringLiteral("pop");
    text.start = 0;
    text.end = 10;
    text.rect = Rect { 0.5, 0.5, 0.1, 0.1 };
    draw(popped, { text }, 0.18 + 0.1 - 0.18); // t = 0.1: alpha 0.55, scale 0.95
    int lit = 0;
    for (int x = W / 2 - 20; x < W / 2 + bw + 20; ++x)
        lit += qRed(popped.pixel(x, H / 2 + bh / 2)) > 4; // the dark text counts too
    EXPECT_NEAR(lit, 0.95 * bw, 3);

    // Text boxes 8192 pixels wide or more, and empty text, draw nothing.
    QImage wide = whiteCanvas();
    const QImage before = wide;
    Callout huge = text;
    huge.animation = QStringLiteral("none");
    huge.text = QString(400, QLatin1Char('W'));
    huge.sizeOverride = TextSize::large;
    draw(wide, { huge });
    huge.text.clear();
    draw(wide, { huge });
    EXPECT_EQ(wide, before);
}

TEST(CalloutRenderer, SvgCalloutsNeedABundleAndStayInside)
{
    QTemporaryDir bundle;
    QDir(bundle.path()).mkpath(QStringLiteral("svg"));
    QFile file(QDir(bundle.path()).filePath(QStringLiteral("svg/A.svg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
               "height=\"10\" "
               "fill=\"#00ff00\"/></svg>");
    file.close();
    Callout svg = shape(builtin("B1"), Rect { 0.1, 0.1, 0.2, 0.2 });
    svg.svgFile = QStringLiteral("svg/A.svg");

    QImage none = whiteCanvas();
    const QImage before = none;
    draw(none, { svg });
    EXPECT_EQ(none, before); // no bundle folder: nothing, not even the style's box

    QImage drawn = whiteCanvas();
    SVGShape::settle({ file.fileName() });
    draw(drawn, { svg }, 1, bundle.path());
    EXPECT_EQ(at(drawn, 0.2, 0.2), qRgb(0, 255, 0));

    QImage escaped = whiteCanvas();
    svg.svgFile = QStringLiteral("../") + QDir(bundle.path()).dirName() + QStringLiteral("/svg/A.svg");
    draw(escaped, { svg }, 1, bundle.path());
    EXPECT_EQ(escaped, before);
}
