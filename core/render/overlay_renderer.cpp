/*
 * Turns a project's events and transcript into timed chips and cues, then rasterises whichever are
 * active at a given time onto a frame. A plan is built once by the constructor and afterwards only
 * read, so the drawing functions keep no state of their own. For each frame, overlay() looks up
 * the active cue and chip, resolves their text styles, has captionImage() and chipImage() make one
 * transparent bitmap each, and blends these in with a fade. The caption goes first because its
 * height decides how far a chip on the same side must move.
 */
#include "core/render/overlay_renderer.h"

#include "core/render/callout_renderer.h"
#include "core/render/image_helpers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

QColor toColor(const RGBA &c)
{
    return ImageHelpers::colorFromComponents(c.r, c.g, c.b, c.a);
}

ResolvedText resolved(const TextStyleDef &style)
{
    ResolvedText r;
    r.font = style.font;
    r.size = style.size;
    r.weight = style.weight;
    r.color = style.color;
    r.background = style.background;
    r.backgroundColor = style.backgroundColor;
    return r;
}

// Ramps up over the first 0.12 s, holds at 1 and ramps down over the last 0.18 s. For a span from
// 2 to 4, time 2.06 gives 0.5 and 3.91 gives 0.5. A span shorter than 0.3 s never reaches full
// opacity: one of 0.15 s peaks at 0.5. Times outside the span give a negative value, which becomes
// 0.
double overlayAlpha(double time, double start, double end)
{
    const double a = std::min({ 1.0, (time - start) / 0.12, (end - time) / 0.18 });
    return (std::isnan(a) || a < 0) ? 0 : a;
}

// Uses just the top-left corner of the flipped rectangle, so the image is drawn at its own size
// and never stretched.
void drawAt(QImage &canvas, const QImage &image, double x, double y, double alpha)
{
    // (x, y) is the image's bottom-left corner on a bottom-left-origin canvas.
    const QRectF target
        = CanvasSpace::toPainter(QRectF(x, y, image.width(), image.height()), canvas.height());
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setOpacity(ImageHelpers::fadeOpacity(alpha));
    painter.drawImage(target.topLeft(), image);
}

} // namespace

OverlayPlan::OverlayPlan(const Edits &edits, const QList<InputEvent> &events,
    const std::optional<Transcript> &transcript, const OverlayPlan *sameEvents)
    : keystrokes(edits.keystrokes)
    , captions(edits.captions)
    , textStyles(edits.textStyles)
{
    if (edits.keystrokes.enabled) {
        // Besides the events, the mode is the one input the chips depend on, so a change of style
        // or position still reuses them. That both plans come from the same events is the caller's
        // promise; it is not checked here.
        if (sameEvents && sameEvents->keystrokes.enabled && sameEvents->keystrokes.mode == edits.keystrokes.mode)
            chips = sameEvents->chips;
        else
            chips = KeystrokeChips::chips(events, edits.keystrokes.mode);
    }
    // Leaving early keeps the chips made above: a plan may hold chips without cues.
    if (!edits.captions.enabled || !transcript)
        return;
    QList<TranscriptWord> words;
    words.reserve(transcript->words.size());
    for (const TranscriptWord &word : transcript->words) {
        if (word.inferred)
            continue;
        if (edits.fillerWords.enabled) {
            // Testing the middle gives a word that straddles a cut's edge one clear answer. A word
            // at 4.0 lasting 0.4 has its middle at 4.2: a cut from 4.1 to 4.5 drops it, while one
            // from 4.0 to 4.1 leaves it in.
            const double middle = word.start + word.duration / 2;
            const bool cut
                = std::any_of(edits.fillerWords.appliedCuts.begin(), edits.fillerWords.appliedCuts.end(),
                    [&](const TimeRange &r) { return r.start <= middle && middle < r.end; });
            if (cut)
                continue;
        }
        words.push_back(word);
    }
    // Grouping comes after the filtering, so dropped words take up no room in a line.
    if (edits.captions.oneWord)
        cues = CaptionGrouper::wordCues(words);
    else
        cues = CaptionGrouper::cues(words, edits.captions.twoLines ? 2 : 1, CaptionGrouper::maxCharsPerLine);
}

const OverlayPlan &OverlayPlan::empty()
{
    // Initialised on first use, which C++ makes thread-safe; the returned reference stays valid
    // until the program exits.
    static const OverlayPlan plan;
    return plan;
}

namespace OverlayRenderer {

ResolvedText textStyle(const QString &name, const QList<TextStyleDef> &styles)
{
    for (const TextStyleDef &style : styles) {
        if (style.name == name)
            return resolved(style);
    }
    for (const TextStyleDef &style : styles) {
        if (style.name == QLatin1String("Label"))
            return resolved(style);
    }
    // Relies on the order of the built-in list: the entry at index 1 must remain the "Label"
    // style.
    return resolved(TextStyleDef::defaults().at(1));
}

// Measures every line first, because the bitmap's size and the common row height must be known
// before anything is painted.
QImage captionImage(const QStringList &lines, const ResolvedText &style, double unit, double maxWidth)
{
    // No words, no caption: not even an empty box.
    if (std::all_of(lines.begin(), lines.end(), [](const QString &line) { return line.trimmed().isEmpty(); }))
        return {};
    const QFont font = CalloutRenderer::font(style, unit);
    std::vector<QSizeF> sizes;
    double lineHeight = 0;
    double widest = 0;
    for (const QString &line : lines) {
        sizes.push_back(CalloutRenderer::measure(line, font));
        // All rows share the tallest line's height, which keeps their spacing even when the lines
        // measure differently.
        lineHeight = std::max(lineHeight, std::ceil(sizes.back().height()));
        widest = std::max(widest, std::ceil(sizes.back().width()));
    }
    const QSizeF pad = CalloutRenderer::textPadding(style.background, unit);
    const double width = std::min(2 * pad.width() + widest, maxWidth);
    const double total = 2 * pad.height() + double(lines.size()) * lineHeight;
    // The negated comparisons also reject NaN, which would pass a plain "width <= 1" test.
    if (!(width > 1) || !(total > 1) || width >= ImageHelpers::maxBitmapSide
        || total >= ImageHelpers::maxBitmapSide)
        return {};
    QImage bitmap = CalloutRenderer::textBitmap(int(std::ceil(width)), int(std::ceil(total)));
    if (bitmap.isNull())
        return {};
    const double bw = bitmap.width();
    const double bh = bitmap.height();
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    if (style.background != TextBackground::none) {
        // A pill rounds by half its height, other backgrounds by 8 units, and neither by more than
        // half of a side. A pill 60 high but 40 wide therefore gets 20, not 30.
        const double radius = std::min(
            style.background == TextBackground::pill ? bh / 2 : std::min(8 * unit, bh / 2), bw / 2);
        ImageHelpers::fillRoundedRect(p, QRectF(0, 0, bw, bh), radius, toColor(style.backgroundColor));
    }
    p.setFont(font);
    p.setPen(toColor(style.color));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QSizeF size = sizes[size_t(i)];
        const double x = (bw - size.width()) / 2;
        // Rows are counted from the bottom edge and then flipped for the painter. With a total and
        // bitmap height of 100, padding 10 and two rows of 40, yBottom is 50 and then 10, so the
        // tops land at 10 and 50.
        const double yBottom = total - pad.height() - lineHeight * double(i + 1);
        const double top = bh - yBottom - size.height();
        p.drawText(QRectF(x, top, size.width() + 1, size.height()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, lines[i]);
    }
    return bitmap;
}

// Sizes all caps before painting, like captionImage(), since the row's total width fixes the
// bitmap.
QImage chipImage(const QStringList &keys, const ResolvedText &style, double unit)
{
    if (keys.isEmpty())
        return {};
    const double c = unit;
    const QFont font = CalloutRenderer::font(style, c);
    std::vector<QSizeF> sizes;
    double tallest = 0;
    for (const QString &key : keys) {
        sizes.push_back(CalloutRenderer::measure(key, font));
        tallest = std::max(tallest, std::ceil(sizes.back().height()));
    }
    // One height serves the whole row, so caps line up whatever glyphs they hold.
    const double capHeight = tallest + 18 * c;
    std::vector<double> capWidths;
    double sum = 0;
    for (const QSizeF &size : sizes) {
        // A cap is at least as wide as it is high, which makes short keys square. At unit 1 with a
        // tallest key of 20, caps are 38 high: a key 10 wide gets 38 and one 40 wide gets 66.
        capWidths.push_back(std::max(capHeight, std::ceil(size.width()) + 26 * c));
        sum += capWidths.back();
    }
    // There is one gap fewer than there are keys, and the last 3 units leave 1.5 on either side so
    // the outline is not cut off. Caps of 38 and 66 at unit 1 make 38 + 66 + 8 + 3 = 115.
    const double width = std::ceil(sum + double(keys.size() - 1) * 8 * c + 3 * c);
    const double height = std::ceil(capHeight + 3 * c);
    if (!(width >= 2) || !(height >= 2) || !(width < ImageHelpers::maxBitmapSide)
        || !(height < ImageHelpers::maxBitmapSide))
        return {};
    QImage bitmap = CalloutRenderer::textBitmap(int(width), int(height));
    if (bitmap.isNull())
        return {};
    // Caps are filled even when the style has no background; they then use a nearly opaque dark
    // tone.
    const QColor fill = style.background != TextBackground::none
        ? toColor(style.backgroundColor)
        : ImageHelpers::colorFromComponents(0.07, 0.07, 0.09, 0.92);
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    double x = 1.5 * c;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const double capWidth = capWidths[size_t(i)];
        const QRectF cap = CanvasSpace::toPainter(QRectF(x, 1.5 * c, capWidth, capHeight), height);
        const QPainterPath path = ImageHelpers::roundedRectPath(cap, 9 * c);
        p.fillPath(path, fill);
        p.strokePath(path, QPen(QColor::fromRgbF(1, 1, 1, 0.28f), 1.5 * c));
        const QSizeF size = sizes[size_t(i)];
        p.setPen(toColor(style.color));
        p.drawText(QRectF(cap.center().x() - size.width() / 2, cap.center().y() - size.height() / 2,
                       size.width() + 1, size.height()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, keys[i]);
        x += capWidth + 8 * c;
    }
    return bitmap;
}

// Does the time lookups alone, without measuring or painting text. Its enabled checks must stay in
// step with those in overlay(), or frames with an active chip or cue could be reported as having
// none.
bool drawsAt(const OverlayPlan &plan, double time)
{
    if (plan.isEmpty())
        return false;
    return (plan.keystrokes.enabled && KeystrokeChips::chip(time, plan.chips))
        || (plan.captions.enabled && CaptionGrouper::cue(time, plan.cues));
}

void overlay(QImage &canvas, const OverlayPlan &plan, double time)
{
    if (plan.isEmpty() || canvas.isNull())
        return;
    const double W = canvas.width();
    const double H = canvas.height();
    // Scales with the shorter side, so portrait and landscape match: 1920 by 1080 and 1080 by 1920
    // both give 1, and 3840 by 2160 gives 2.
    const double u = std::min(W, H) / 1080;
    const double margin = 0.07 * H;
    const std::optional<KeyChip> chip
        = plan.keystrokes.enabled ? KeystrokeChips::chip(time, plan.chips) : std::nullopt;
    const std::optional<CaptionCue> cue
        = plan.captions.enabled ? CaptionGrouper::cue(time, plan.cues) : std::nullopt;
    if (!chip && !cue)
        return;
    double captionOffset = 0;
    bool captionDrawn = false;
    if (cue) {
        const QImage image
            = captionImage(cue->lines, textStyle(plan.captions.style, plan.textStyles), u, 0.86 * W);
        if (!image.isNull()) {
            const double h = image.height();
            const double y = plan.captions.position == VerticalSide::top ? H - margin - h : margin;
            drawAt(canvas, image, (W - image.width()) / 2, y, overlayAlpha(time, cue->start, cue->end));
            captionDrawn = true;
            // The caption's height plus a gap of 14 units, used below to stack the chip beyond it.
            captionOffset = 14 * u + h;
        }
    }
    if (chip) {
        const QImage image
            = chipImage(chip->keys, textStyle(plan.keystrokes.style, plan.textStyles), 0.85 * u);
        if (!image.isNull()) {
            const double h = image.height();
            // The chip moves only if a caption was really drawn on its side; a caption whose image
            // came back null reserves no space. On a 1080 high canvas at unit 1, a bottom caption
            // 100 high puts the chip's lower edge at 75.6 + 114 = 189.6.
            const double offset
                = captionDrawn && plan.captions.position == plan.keystrokes.position ? captionOffset : 0;
            const double y
                = plan.keystrokes.position == VerticalSide::top ? H - margin - offset - h : margin + offset;
            drawAt(canvas, image, (W - image.width()) / 2, y, overlayAlpha(time, chip->start, chip->end));
        }
    }
}

} // namespace OverlayRenderer
} // namespace corvelle
