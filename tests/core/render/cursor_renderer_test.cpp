/*
 * Checks cursor sprites and click effects by what drawing depends on: image size, hotspot or
 * origin, and single pixels. The sprite tests share one renderer whose cache outlives each test,
 * so they compare cache keys and the change in count and don't expect an empty cache. Click
 * effects come from a static call and are probed at their start, midway and outside their range.
 */
#include "core/render/cursor_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvelle;

// Heights are rounded before the lookup, so 35.6 and 36.4 share the entry arrow-36.
TEST(CursorRenderer, SpritesAreCachedByKindAndRoundedHeight)
{
    CursorRenderer &renderer = CursorRenderer::shared();
    const auto a = renderer.sprite(CursorKind::arrow, 35.6);
    const auto b = renderer.sprite(CursorKind::arrow, 36.4);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->image.cacheKey(), b->image.cacheKey());
    EXPECT_TRUE(renderer.isCached("arrow-36"));

    // Very small heights are raised: 2 and 5.9 both end up as 6.
    const auto small = renderer.sprite(CursorKind::dot, 2);
    const auto smallish = renderer.sprite(CursorKind::dot, 5.9);
    ASSERT_TRUE(small && smallish);
    EXPECT_EQ(small->image.cacheKey(), smallish->image.cacheKey());
    EXPECT_TRUE(renderer.isCached("dot-6"));

    // Counted after the sprites above were added. A refused kind or height must leave no entry
    // behind.
    const int before = renderer.cachedCount();
    EXPECT_FALSE(renderer.sprite(CursorKind::hidden, 36));
    EXPECT_FALSE(renderer.sprite(CursorKind::arrow, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(renderer.sprite(CursorKind::arrow, std::nan("")));
    EXPECT_FALSE(renderer.sprite(CursorKind::arrow, 1e300));
    EXPECT_EQ(renderer.cachedCount(), before);
}

TEST(CursorRenderer, SpriteGeometryAndHotspots)
{
    CursorRenderer &renderer = CursorRenderer::shared();
    const auto arrow = renderer.sprite(CursorKind::arrow, 36);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->image.size(), QSize(56, 61));
    EXPECT_NEAR(arrow->hotspot.x(), 12.6, 1e-9);
    EXPECT_NEAR(arrow->hotspot.y(), 48.4, 1e-9);
    // The tip is white and the hotspot (bottom-left origin) sits on it.
    const QPoint tip(int(arrow->hotspot.x()) + 1, arrow->image.height() - int(arrow->hotspot.y()) + 2);
    // QImage rows run from the top, so a hotspot 48.4 above the bottom gives row 61 − 48 + 2 = 15,
    // at column 13.
    EXPECT_GT(qAlpha(arrow->image.pixel(tip)), 200);
    EXPECT_GT(qRed(arrow->image.pixel(tip)), 200);

    const auto dot = renderer.sprite(CursorKind::dot, 36);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->image.size(), QSize(57, 57));
    EXPECT_DOUBLE_EQ(dot->hotspot.x(), 28.5);
    EXPECT_DOUBLE_EQ(dot->hotspot.y(), 28.5);

    // The white arrow is the classic black arrow with a white outline.
    const auto classic = renderer.sprite(CursorKind::arrowWhite, 46);
    ASSERT_TRUE(classic);
    // The expected size follows from these: p = 16.1, so the width is int(32.2 + 30) = 62 and the
    // height int(32.2 + 46) = 78.
    const double e = 2, p = 0.35 * 46;
    EXPECT_EQ(classic->image.size(), QSize(int(2 * p + 15 * e), int(2 * p + 23 * e)));
    const QPoint inside(int(p + 3 * e), int(p + 10 * e));
    EXPECT_LT(qRed(classic->image.pixel(inside)), 40);
    EXPECT_GT(qAlpha(classic->image.pixel(inside)), 240);
}

TEST(CursorRenderer, ClickEffects)
{
    const RGBA purple = RGBA::fromHex(QStringLiteral("#7B61FF"), 0.1); // its opacity is not used
    const auto start = CursorRenderer::clickEffect(ClickEffect::ripple, purple, 0, 1, QPointF(100, 200));
    ASSERT_TRUE(start);
    // The click sits at the centre, 38 from each edge, so a click at (100, 200) puts the origin at
    // (62, 162).
    EXPECT_EQ(start->image.size(), QSize(76, 76));
    EXPECT_EQ(start->origin, QPointF(62, 162));
    // At progress 0: ring at radius 6 with opacity 0.9, dot of radius 10 at 0.35.
    EXPECT_NEAR(qAlpha(start->image.pixel(38 + 6, 38)), 0.9 * 255, 40);
    EXPECT_NEAR(qAlpha(start->image.pixel(38 + 8, 38)), 0.35 * 255, 12);
    EXPECT_EQ(qAlpha(start->image.pixel(38 + 14, 38)), 0);

    const auto half = CursorRenderer::clickEffect(ClickEffect::ripple, purple, 0.5, 1, QPointF(0, 0));
    ASSERT_TRUE(half);
    EXPECT_EQ(qAlpha(half->image.pixel(38, 38)), 0); // the dot is gone
    // Progress counts from 0 up to but not including 1.
    EXPECT_FALSE(CursorRenderer::clickEffect(ClickEffect::ripple, purple, 1, 1, QPointF(0, 0)));
    EXPECT_FALSE(CursorRenderer::clickEffect(ClickEffect::ripple, purple, -0.01, 1, QPointF(0, 0)));
    EXPECT_FALSE(CursorRenderer::clickEffect(ClickEffect::none, purple, 0.2, 1, QPointF(0, 0)));
    EXPECT_FALSE(CursorRenderer::clickEffect(ClickEffect::circle, purple, 0.2, 1e9, QPointF(0, 0)));

    const auto disc = CursorRenderer::clickEffect(ClickEffect::circle, purple, 0, 1, QPointF(0, 0));
    ASSERT_TRUE(disc);
    EXPECT_NEAR(qAlpha(disc->image.pixel(38, 38)), 0.38 * 255, 3);
}
