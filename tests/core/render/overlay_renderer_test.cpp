/*
 * Checks which captions and key chips an overlay plan holds, and where and how strongly the
 * renderer draws them. Plans are built from edits, input events and a transcript; the drawing
 * tests then paint a plan onto a plain canvas at a given time and read pixels back. Positions are
 * measured as lit rows on black, and fades as the grey of one pixel on white, so the tests need no
 * stored pictures. Tolerances of a few pixels or grey levels leave room for antialiasing and
 * rounding.
 */
#include "core/render/overlay_renderer.h"

#include "support/input_event_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace corvelle;

namespace {

constexpr int W = 1920;
constexpr int H = 1080;

InputEvent shortcut(double t)
{
    InputEvent key;
    key.t = t;
    key.type = InputEventType::key;
    key.keyCode = 40;
    key.chars = QStringLiteral("k");
    key.mods = QStringList { QStringLiteral("cmd") };
    return key;
}

Edits captionEdits()
{
    Edits edits;
    edits.captions.enabled = true;
    return edits;
}

// Joins the lines of a cue before splitting at spaces, so the result does not depend on how words
// were spread over lines or cues.
QStringList allWords(const OverlayPlan &plan)
{
    QStringList words;
    for (const CaptionCue &cue : plan.cues)
        words += cue.lines.join(QLatin1Char(' ')).split(QLatin1Char(' '));
    return words;
}

// Rows [top, bottom] (top-left origin) of the centre column that are not black.
std::pair<int, int> litRows(const QImage &canvas, int from, int to)
{
    // Stays -1 when no row is lit. Both ends are inclusive, and dark rows between them go
    // unnoticed, so a caller that wants one of two stacked boxes has to narrow the range.
    int top = -1;
    int bottom = -1;
    for (int y = from; y <= to; ++y) {
        bool lit = false;
        for (int x = W / 2 - 20; x <= W / 2 + 20 && !lit; ++x)
            lit = qGray(canvas.pixel(x, y)) > 0;
        if (lit) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    return { top, bottom };
}

QImage blackCanvas()
{
    QImage canvas(W, H, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    return canvas;
}

} // namespace

TEST(OverlayPlan, BuildsCuesFromTheWordsThatShow)
{
    Transcript transcript;
    transcript.words = { fixtures::word(QStringLiteral("one"), 0, 0.3), fixtures::word(QStringLiteral("um"), 0.4, 0.2),
        fixtures::word(QStringLiteral("guess"), 0.7, 0.2, true), fixtures::word(QStringLiteral("two"), 1.0, 0.3) };
    Edits edits = captionEdits();
    // The cut lies inside "um", which lasts from 0.4 to 0.6, without covering it whole; that is
    // enough to drop the word once filler removal is on.
    edits.fillerWords.appliedCuts = { TimeRange(0.45, 0.55) };

    // Filler removal off: the cut word stays; the inferred word never shows.
    EXPECT_EQ(allWords(OverlayPlan(edits, {}, transcript)), (QStringList { "one", "um", "two" }));
    edits.fillerWords.enabled = true;
    EXPECT_EQ(allWords(OverlayPlan(edits, {}, transcript)), (QStringList { "one", "two" }));

    edits.captions.oneWord = true;
    edits.captions.twoLines = true;
    // With both options set, one word per cue wins over two lines: "one" and "two" give two cues.
    EXPECT_EQ(OverlayPlan(edits, {}, transcript).cues.size(), 2);

    EXPECT_TRUE(OverlayPlan(edits, {}, std::nullopt).cues.isEmpty()); // no transcript, no captions
    edits.captions.enabled = false;
    EXPECT_TRUE(OverlayPlan(edits, {}, transcript).isEmpty());

    Edits keys;
    EXPECT_TRUE(OverlayPlan(keys, { shortcut(1) }, std::nullopt).chips.isEmpty());
    keys.keystrokes.enabled = true;
    EXPECT_EQ(OverlayPlan(keys, { shortcut(1) }, std::nullopt).chips.size(), 1);
    EXPECT_TRUE(OverlayPlan::empty().isEmpty());
    EXPECT_EQ(OverlayPlan::empty().textStyles, TextStyleDef::defaults());
}

TEST(OverlayRenderer, StyleLookupFallsBackToLabel)
{
    QList<TextStyleDef> styles = TextStyleDef::defaults();
    EXPECT_EQ(OverlayRenderer::textStyle(QStringLiteral("Caption"), styles).size, TextSize::small);
    EXPECT_EQ(OverlayRenderer::textStyle(QStringLiteral("Nope"), styles).background, TextBackground::pill);
    // The second default style is the one an unknown name falls back to. Making it large shows
    // that the lookup takes the project's own version first, and the built-in one only when the
    // list lacks it.
    TextStyleDef mine = styles.at(1);
    mine.size = TextSize::large;
    EXPECT_EQ(
        OverlayRenderer::textStyle(QStringLiteral("Nope"), { styles.at(0), mine }).size, TextSize::large);
    const ResolvedText builtin = OverlayRenderer::textStyle(QStringLiteral("Nope"), { styles.at(0) });
    EXPECT_EQ(builtin.size, TextSize::medium);
    EXPECT_EQ(builtin.background, TextBackground::pill);
}

TEST(OverlayRenderer, ChipSitsAboveACaptionOnTheSameSideOnly)
{
    Transcript transcript;
    transcript.words = { fixtures::word(QStringLiteral("Hello"), 0.5, 1.5) };
    Edits edits = captionEdits();
    edits.keystrokes.enabled = true;
    // The plain margin is 0.07 * 1080 = 75.6, so a box at the bottom should end near row 1004.
    const double margin = 0.07 * H;

    QImage both = blackCanvas();
    // At 1.5 both are showing: the caption's word runs from 0.5 to 2.0 and the shortcut came at 1.
    OverlayRenderer::overlay(both, OverlayPlan(edits, { shortcut(1) }, transcript), 1.5);
    const auto [top, bottom] = litRows(both, H / 2, H - 1);
    EXPECT_NEAR(bottom, H - margin, 2);
    // Caption and a 14-pixel gap below the chip.
    const auto caption = litRows(both, int(H - margin - 60), H - 1);
    ASSERT_GT(caption.first, 0);
    const auto chip = litRows(both, H / 2, caption.first - 20);
    EXPECT_GT(chip.second, 0);
    EXPECT_LT(chip.second, caption.first - 10);

    edits.keystrokes.position = VerticalSide::top;
    QImage apart = blackCanvas();
    OverlayRenderer::overlay(apart, OverlayPlan(edits, { shortcut(1) }, transcript), 1.5);
    EXPECT_NEAR(litRows(apart, 0, H / 2).first, margin, 2); // chip at the plain margin from the top
    EXPECT_NEAR(litRows(apart, H / 2, H - 1).second, H - margin, 2);

    // A caption that cannot be drawn leaves the chip at the plain margin.
    Transcript blank;
    // A word of spaces still makes a transcript, but gives no caption picture, so no room may be
    // kept for it.
    blank.words = { fixtures::word(QStringLiteral("   "), 0.5, 1.5) };
    edits.keystrokes.position = VerticalSide::bottom;
    QImage alone = blackCanvas();
    OverlayRenderer::overlay(alone, OverlayPlan(edits, { shortcut(1) }, blank), 1.5);
    EXPECT_NEAR(litRows(alone, H / 2, H - 1).second, H - margin, 2);
}

TEST(OverlayRenderer, CaptionFadesAndWideLinesAreCut)
{
    const ResolvedText style
        = OverlayRenderer::textStyle(QStringLiteral("Caption"), TextStyleDef::defaults());
    const QImage normal = OverlayRenderer::captionImage({ QStringLiteral("Hello") }, style, 1, 0.86 * W);
    ASSERT_FALSE(normal.isNull());
    const QImage wide = OverlayRenderer::captionImage({ QString(300, QLatin1Char('m')) }, style, 1, 0.86 * W);
    // The limit is 0.86 * 1920 = 1651.2, rounded up to 1652 pixels.
    EXPECT_EQ(wide.width(), int(std::ceil(0.86 * W)));
    EXPECT_TRUE(OverlayRenderer::captionImage({}, style, 1, W).isNull());
    EXPECT_TRUE(OverlayRenderer::chipImage({}, style, 1).isNull());
    EXPECT_TRUE(
        OverlayRenderer::chipImage({ QString(2000, QLatin1Char('W')) }, style, 1).isNull()); // 8192 or wider

    Transcript transcript;
    transcript.words = { fixtures::word(QStringLiteral("Hello"), 1.0, 1.0) };
    const OverlayPlan plan(captionEdits(), {}, transcript);
    ASSERT_EQ(plan.cues.size(), 1);
    // The fade is timed from the cue's own start and end, which the plan decides, not from the
    // times of the word.
    const CaptionCue cue = plan.cues.first();
    auto boxGrey = [&](double t) {
        QImage canvas(W, H, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        OverlayRenderer::overlay(canvas, plan, t);
        // Reads a point 3 pixels inside the lower left corner of the centred box, where there is
        // background but no text. The width of the picture drawn above locates that corner, so
        // style and scale must match what the overlay uses.
        return qRed(canvas.pixel(W / 2 - normal.width() / 2 + 3, int(H - 0.07 * H) - 3));
    };
    const int full = boxGrey(cue.start + 0.5);
    EXPECT_LT(full, 60);
    // At half opacity the dark box and the white canvas average out: a full value of 40 would give
    // (255 + 40) / 2 = 147. The box is half in after 0.06 s and half out 0.09 s before the end.
    EXPECT_NEAR(boxGrey(cue.start + 0.06), (255 + full) / 2, 8);
    EXPECT_NEAR(boxGrey(cue.end - 0.09), (255 + full) / 2, 8);
    // The end is exclusive: at that very moment the canvas is still pure white.
    EXPECT_EQ(boxGrey(cue.end), 255);
}
