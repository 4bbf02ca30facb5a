/*
 * Renders the record light, the app mark and the wordmark to images and checks pixels, geometry
 * and animation state. The pulse is placed with setPulseTime rather than waited for, so the bright
 * look (0) and the dim look (halfCycleMs) can be sampled at a known moment; real time passes just
 * where a test must show that something keeps still or starts moving. Lights and marks built here
 * get a pointer to a local ReduceMotion, which the test switches directly, while the top bar
 * builds its own mark.
 */
#include "app/ui/app_mark.h"

#include "app/platform/reduce_motion.h"
#include "app/state/app_state.h"
#include "app/ui/record_light.h"
#include "app/window/top_bar.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

namespace corvelle {
namespace {

using test::renderWidget;
using test::sameColor;

// A light 100 px wide alone on a transparent image, so each probe sees the light's own colour.
struct LightProbe {
    explicit LightProbe(bool pulsing)
        : light(pulsing, nullptr, &motion)
    {
        light.resize(240, 240);
        light.show();
    }
    QImage render() { return renderWidget(light); }
    // A point `d` light sides from the centre, down and to the right (away from the highlight).
    static QPoint at(double d)
    {
        // Splits the distance equally over x and y: for d = 0.28 the offset is 28 / 1.414 = 19.8,
        // so the probe lands on pixel (140, 140).
        const double offset = d * 100 / std::sqrt(2.0);
        return QPoint(int(std::lround(120 + offset)), int(std::lround(120 + offset)));
    }

    // Declared before the light, which is given its address: members are built in this order and
    // destroyed in reverse, so the pointer stays valid for the light's whole life.
    ReduceMotion motion;
    RecordLight light;
};

TEST(RecordLight, LooksOfTheStillBrightAndDimStates)
{
    LightProbe still(false);
    LightProbe pulsing(true);
    ASSERT_FALSE(still.light.animating());
    ASSERT_TRUE(pulsing.light.animating());

    const QImage stillImage = still.render();
    pulsing.light.setPulseTime(0);
    const QImage bright = pulsing.render();
    pulsing.light.setPulseTime(RecordLight::halfCycleMs);
    EXPECT_DOUBLE_EQ(pulsing.light.dimAmount(), 1);
    const QImage dim = pulsing.render();

    // Cores, off the highlight.
    EXPECT_TRUE(sameColor(stillImage.pixelColor(LightProbe::at(0.28)), QColor(255, 59, 59)));
    EXPECT_TRUE(sameColor(bright.pixelColor(LightProbe::at(0.28)), QColor(255, 16, 16)));
    const QColor dimCore = dim.pixelColor(LightProbe::at(0.28));
    // The core at 0.4 lies over a halo at 0.05, which shows through the remaining 0.6: 0.4 + 0.03
    // = 0.43.
    EXPECT_NEAR(dimCore.alphaF(), 0.4 + 0.6 * 0.05, 0.03);
    EXPECT_NEAR(dimCore.red(), 224, 6);
    EXPECT_NEAR(dimCore.green(), 71, 6);

    // The halo outside the core: one cached blur, scaled and faded. The same point of the blur lies d
    // out when still (scale 1), 1.3 d out when bright and 0.9 d out when dim.
    const double d = 0.45;
    const QColor haloStill = stillImage.pixelColor(LightProbe::at(d));
    const QColor haloBright = bright.pixelColor(LightProbe::at(1.3 * d));
    const QColor haloDim = dim.pixelColor(LightProbe::at(0.9 * d));
    // The ratios below divide by this alpha, so it must not be tiny. At 40, one 8-bit step in the
    // dim halo shifts its ratio by 1/40 = 0.025, still inside the 0.03 tolerance.
    ASSERT_GT(haloStill.alpha(), 40);
    EXPECT_NEAR(haloBright.alphaF() / haloStill.alphaF(), 1 / 0.55, 0.1);
    EXPECT_NEAR(haloDim.alphaF() / haloStill.alphaF(), 0.05 / 0.55, 0.03);
    // rgb() drops the alpha, so this compares the colour alone; strength was covered by the
    // ratios.
    EXPECT_TRUE(sameColor(QColor(haloStill.rgb()), QColor(255, 26, 26), 3));
    EXPECT_TRUE(sameColor(QColor(haloBright.rgb()), QColor(255, 26, 26), 3));

    // The highlight: white at 30 % over the core, up and to the left.
    const QColor lit = stillImage.pixelColor(QPoint(120 - 12, 120 - 14));
    // Full 30 % white over green 59 gives 59 + 0.3 × 196, about 118; the bound of 89 accepts a
    // highlight at half that strength.
    EXPECT_GT(lit.green(), 59 + 30);
}

TEST(RecordLight, PulseEasesInAndOutBothWays)
{
    LightProbe probe(true);
    struct Case {
        int ms;
        double dim;
    };
    // One way takes 1600 ms and a whole cycle 3200. 2400 is halfway back, and 4800 = 3200 + 1600
    // shows that times past one cycle wrap round to the dim end.
    const Case cases[] = { { 0, 0 }, { 800, 0.5 }, { 1600, 1 }, { 2400, 0.5 }, { 3200, 0 }, { 4800, 1 } };
    for (const Case &c : cases) {
        probe.light.setPulseTime(c.ms);
        EXPECT_NEAR(probe.light.dimAmount(), c.dim, 1e-3) << c.ms;
    }
    // A quarter of the way to dim: a linear pulse would give exactly 0.25 here.
    probe.light.setPulseTime(400);
    EXPECT_LT(probe.light.dimAmount(), 0.25); // eased: slow at the ends
}

TEST(RecordLight, ReduceMotionStopsAVisiblePulseAtOnceAndBack)
{
    LightProbe probe(true);
    LightProbe reference(false);
    probe.light.setPulseTime(RecordLight::halfCycleMs);
    // The looks must differ first, or the equality after the switch would prove nothing.
    ASSERT_NE(probe.render(), reference.render());

    probe.motion.setReduceMotion(true); // no event loop turn in between
    EXPECT_FALSE(probe.light.animating());
    EXPECT_EQ(probe.render(), reference.render());
    // The condition is never true, so this just lets 150 ms pass, in which a pulse still running
    // would change the image.
    ASSERT_TRUE(test::waitUntil([] { return false; }, 150) == false);
    EXPECT_EQ(probe.render(), reference.render()); // still, also later

    probe.motion.setReduceMotion(false);
    EXPECT_TRUE(probe.light.animating());
    EXPECT_EQ(probe.light.dimAmount(), 0); // restarts from the bright look
    // The flag alone doesn't show that time moves the pulse. 2000 ms is longer than the 1600 ms
    // half cycle, so a running pulse passes well beyond 0.01.
    EXPECT_TRUE(test::waitUntil([&] { return probe.light.dimAmount() > 0.01; }, 2000));
}

TEST(AppMark, TileAndCentredLightAtEverySize)
{
    ReduceMotion motion;
    const QString artifacts = QStringLiteral(CORVELLE_BINARY_DIR "/test-artifacts");
    // QImage::save creates no directories. The PNGs are output only; no expectation reads them.
    QDir().mkpath(artifacts);
    for (const int side : { 22, 60, 96 }) {
        SCOPED_TRACE(side);
        AppMark mark(side != 22, nullptr, &motion);
        mark.resize(side, side);
        mark.show();
        const QImage image = renderWidget(mark);
        image.save(artifacts + QStringLiteral("/app-mark-%1.png").arg(side));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // rounded corner
        const QColor edge = image.pixelColor(side / 2, 1);
        EXPECT_GT(edge.alpha(), 200);
        EXPECT_LT(edge.red(), 80); // the dark tile
        const QColor centre = image.pixelColor(side / 2, side / 2);
        EXPECT_GT(centre.red(), 200);
        EXPECT_LT(centre.green(), 120);
        EXPECT_EQ(mark.light().lightSide(), AppMark::lightFraction * side);
        // QRect::center() rounds down to a whole pixel. A 22 wide rect starting at 0 gives 10, so
        // 10.5 after the half pixel, against a true middle of 11; the tolerance of 1 covers this.
        EXPECT_NEAR(mark.light().geometry().center().x() + 0.5, side / 2.0, 1);
    }

    // A wider widget keeps the mark square and centred.
    AppMark wide(false, nullptr, &motion);
    wide.resize(120, 60);
    // The square takes the shorter side, 60, and the spare width is halved: (120 - 60) / 2 = 30.
    EXPECT_EQ(wide.markRect(), QRectF(30, 0, 60, 60));
}

TEST(AppMark, StaysStillWithReduceMotion)
{
    ReduceMotion motion;
    // Set before the mark exists, so this covers a mark that starts out still, not one stopped
    // while pulsing.
    motion.setReduceMotion(true);
    AppMark mark(true, nullptr, &motion);
    mark.resize(96, 96);
    mark.show();
    const QImage first = renderWidget(mark);
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(renderWidget(mark), first);

    motion.setReduceMotion(false);
    // Counter-check: the same widget does render differently once motion is allowed and the pulse
    // is at its dim end, so the equality above isn't blindness of the comparison.
    mark.light().setPulseTime(RecordLight::halfCycleMs);
    EXPECT_NE(renderWidget(mark), first);
}

TEST(AppMark, TheTopBarShowsTheStillMark)
{
    registerBrandMark();
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    AppState app(services);
    TopBar bar(app);
    bar.resize(1680, TopBar::barHeight);
    bar.show();
    const auto *mark = bar.findChild<AppMark *>();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->size(), QSize(22, 22));
    EXPECT_FALSE(mark->pulsing());
    // For a height of 22, center() gives top + 10 while the true middle is top + 11, hence the 1.
    EXPECT_EQ(mark->geometry().center().y() + 1, TopBar::barHeight / 2);
}

TEST(BrandAssets, WordmarkFitsItsFrame)
{
    // A frame of 200 × 15 at scale 2 is 400 × 30 pixels. Height is the tighter limit: at 402:87
    // the image becomes about 139 wide and doesn't fill the width.
    const QImage wordmark = BrandAssets::image(BrandAssets::Asset::wordmark, QSizeF(200, 15), 2);
    ASSERT_FALSE(wordmark.isNull());
    EXPECT_EQ(wordmark.height(), 30);
    EXPECT_NEAR(wordmark.width(), 30 * 402.0 / 87.0, 1);
    EXPECT_EQ(wordmark.devicePixelRatio(), 2);
    wordmark.save(QStringLiteral(CORVELLE_BINARY_DIR "/test-artifacts/wordmark.png"));
    // Counts mostly opaque pixels along row 20 of 30, so an image of the right size but with
    // nothing drawn fails.
    int lit = 0;
    for (int x = 0; x < wordmark.width(); ++x)
        lit += qAlpha(wordmark.pixel(x, wordmark.height() * 2 / 3)) > 128;
    EXPECT_GT(lit, 20);
    // An empty frame yields a null image.
    EXPECT_TRUE(BrandAssets::image(BrandAssets::Asset::brandTile, QSizeF(0, 10), 1).isNull());
}

} // namespace
} // namespace corvelle
