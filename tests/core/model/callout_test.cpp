/*
 * Pins down the callout model: its built-in styles, its JSON form, its visibility and equality,
 * and how its final look is resolved. A callout points to a style by id; resolving looks that id
 * up in the list passed in, falls back to the first entry or to fixed values, and lets the
 * callout's own overrides win field by field. Callouts tolerate missing keys when read, whereas
 * style records do not.
 */
#include "core/model/callout.h"
#include "core/model/json_coder.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <QThread>

using namespace corvelle;

namespace {

QUuid uuid(const char *text)
{
    return QUuid::fromString(QLatin1String(text));
}

// Each call makes a fresh id, so two callouts built here are never equal; tests that compare
// callouts copy one instead. The time range is 1 to 2 unless a test changes it.
Callout textCallout(std::optional<QUuid> style)
{
    return Callout(QUuid::createUuid(), CalloutKind::text, 1, 2, { 0, 0, 1, 1 }, QStringLiteral("Hi"), style,
        std::nullopt);
}

} // namespace

TEST(Callout, BuiltInStylesHaveFixedIdsInEveryRun)
{
    const QList<TextStyleDef> &text = TextStyleDef::defaults();
    const QList<ShapeStyleDef> &shapes = ShapeStyleDef::defaults();
    ASSERT_EQ(text.size(), 3);
    ASSERT_EQ(shapes.size(), 5);
    // Callouts refer to styles by id, so these values must not change between runs, or stored
    // references would stop matching.
    EXPECT_EQ(text[0].id, uuid("00000000-0000-0000-0000-0000000000A1"));
    EXPECT_EQ(text[1].id, uuid("00000000-0000-0000-0000-0000000000A2"));
    EXPECT_EQ(text[2].id, uuid("00000000-0000-0000-0000-0000000000A3"));
    const char *shapeIds[] = { "00000000-0000-0000-0000-0000000000B1", "00000000-0000-0000-0000-0000000000B2",
        "00000000-0000-0000-0000-0000000000B3", "00000000-0000-0000-0000-0000000000B4",
        "00000000-0000-0000-0000-0000000000B5" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shapes[i].id, uuid(shapeIds[i]));
    EXPECT_EQ(text[1].name, QStringLiteral("Label"));
    EXPECT_EQ(text[1].color, RGBA::fromHex(QStringLiteral("#111111"), 1));
    EXPECT_EQ(text[0].backgroundColor, RGBA(0.07, 0.07, 0.09, 0.92));
    EXPECT_EQ(shapes[3].fill, ShapeFill::dimRest);
    EXPECT_EQ(shapes[4].name, QStringLiteral("Blur box"));
    // The written form is upper case without braces, whereas QUuid's own toString gives lower case
    // with braces by default.
    EXPECT_EQ(QJsonValue(text[0].toJson().value(QStringLiteral("id"))).toString(),
        QStringLiteral("00000000-0000-0000-0000-0000000000A1"));

    // The one-time initialisation is safe when several threads ask at once.
    std::vector<std::unique_ptr<QThread>> threads;
    // Eight threads add to this counter, so it has to be atomic. Each adds 1 only if it gets the
    // very same list object, not merely an equal one, which makes 8 the full score.
    std::atomic<int> sameList { 0 };
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back(
            QThread::create([&] { sameList += &ShapeStyleDef::defaults() == &shapes ? 1 : 0; }));
        threads.back()->start();
    }
    // The lambdas hold references to locals, so every thread must end before the test returns.
    for (auto &thread : threads)
        thread->wait();
    EXPECT_EQ(sameList, 8);
}

TEST(Callout, EmptyObjectReadsWithDefaultsAndWritesOnlyTheFixedKeys)
{
    const Callout c = Callout::fromJson(QJsonObject());
    // With no id in the JSON a new one is made up instead of leaving it null.
    EXPECT_FALSE(c.id.isNull());
    EXPECT_EQ(c.kind, CalloutKind::text);
    EXPECT_EQ(c.start, 0);
    EXPECT_EQ(c.end, 5);
    EXPECT_EQ(c.rect, (Rect { 0.4, 0.4, 0.2, 0.12 }));
    EXPECT_EQ(c.text, QString());
    EXPECT_EQ(c.animation, QStringLiteral("fade"));
    EXPECT_FALSE(c.textStyleID || c.shapeStyleID || c.sizeOverride || c.colorOverride || c.lineOverride
        || c.fillOverride || c.svgFile);
    // Unset optional fields are left out rather than written as null. The keys come back sorted,
    // hence the alphabetical list.
    EXPECT_EQ(c.toJson().keys(), (QStringList { "animation", "end", "id", "kind", "rect", "start", "text" }));
    EXPECT_EQ(Callout::fromJson(c.toJson()), c);
}

TEST(Callout, TolerantKeys)
{
    // A missing end is counted from the start, five seconds later: 12 + 5 = 17.
    EXPECT_EQ(Callout::fromJson(QJsonObject { { "start", 12 } }).end, 17);
    const Callout onlyEnd = Callout::fromJson(QJsonObject { { "end", 3 } });
    EXPECT_EQ(onlyEnd.start, 0);
    EXPECT_EQ(onlyEnd.end, 3);
    // A value of the wrong type for svgFile reads as absent, while animation and sizeOverride
    // throw in the same situation.
    EXPECT_FALSE(Callout::fromJson(QJsonObject { { "svgFile", 7 } }).svgFile);
    EXPECT_FALSE(Callout::fromJson(QJsonObject { { "svgFile", QJsonObject() } }).svgFile);
    EXPECT_EQ(
        Callout::fromJson(QJsonObject { { "svgFile", "svg/a.svg" } }).svgFile, QStringLiteral("svg/a.svg"));
    EXPECT_EQ(
        Callout::fromJson(QJsonObject { { "animation", QJsonValue() } }).animation, QStringLiteral("fade"));
    EXPECT_EQ(Callout::fromJson(QJsonObject { { "animation", "pop" } }).animation, QStringLiteral("pop"));
    // Names must match in case too: the accepted form is "text".
    EXPECT_THROW(Callout::fromJson(QJsonObject { { "kind", "Text" } }), DecodeError);
    EXPECT_THROW(Callout::fromJson(QJsonObject { { "animation", 1 } }), DecodeError);
    EXPECT_THROW(Callout::fromJson(QJsonObject { { "sizeOverride", "huge" } }), DecodeError);
}

TEST(Callout, VisibilityRangeAndStandardisedEquality)
{
    Callout c = textCallout(std::nullopt);
    c.start = 4;
    c.end = 2;
    // With start 4 and end 2 no time is both at or after the start and before the end, so 3 is not
    // visible, although range() puts the two in order.
    EXPECT_FALSE(c.isVisible(3));
    EXPECT_EQ(c.range(), TimeRange(2, 4));
    c.start = 1;
    c.end = 2;
    // The start is included and the end is not, so callouts placed back to back never show
    // together at the border.
    EXPECT_TRUE(c.isVisible(1));
    EXPECT_FALSE(c.isVisible(2));

    // The copy is taken before the rectangles change, so both share one id and differ in nothing
    // but the rectangle.
    Callout flipped = c;
    // Negative sizes run left and up from the corner: 0.5 - 0.2 = 0.3 and 0.5 - 0.1 = 0.4, which
    // is the same area as the rectangle below.
    c.rect = { 0.5, 0.5, -0.2, -0.1 };
    flipped.rect = { 0.3, 0.4, 0.2, 0.1 };
    EXPECT_EQ(c, flipped);
    flipped.rect.width = 0.21;
    EXPECT_NE(c, flipped);
}

TEST(Callout, ResolvedTextFallsBackByPosition)
{
    TextStyleDef s1 { QUuid::createUuid(), QStringLiteral("S1"), QStringLiteral("Georgia"), TextSize::small,
        TextWeight::bold, RGBA::white(), TextBackground::box, RGBA::black() };
    TextStyleDef s2 { QUuid::createUuid(), QStringLiteral("S2"), QStringLiteral("Menlo"), TextSize::medium,
        TextWeight::regular, RGBA(1, 0, 0, 1), TextBackground::pill, RGBA(0, 0, 1, 1) };
    // Without a style id the first entry of the given list is used, not a built-in style.
    const ResolvedText first = textCallout(std::nullopt).resolvedText({ s1, s2 });
    EXPECT_EQ(
        first, (ResolvedText { s1.font, s1.size, s1.weight, s1.color, s1.background, s1.backgroundColor }));

    Callout named = textCallout(s2.id);
    // Only size and colour are overridden, so font, weight and background must still come from s2.
    named.sizeOverride = TextSize::large;
    named.colorOverride = RGBA(0, 1, 0, 1);
    EXPECT_EQ(named.resolvedText({ s1, s2 }),
        (ResolvedText {
            s2.font, TextSize::large, s2.weight, RGBA(0, 1, 0, 1), s2.background, s2.backgroundColor }));
    // An unknown id takes the first; a shared id takes the first match.
    EXPECT_EQ(textCallout(QUuid::createUuid()).resolvedText({ s1, s2 }).font, s1.font);
    TextStyleDef twin = s2;
    twin.font = QStringLiteral("Other");
    EXPECT_EQ(textCallout(s2.id).resolvedText({ s1, s2, twin }).font, s2.font);
    // With no styles to fall back on, even a set id ends in fixed values.
    EXPECT_EQ(textCallout(s2.id).resolvedText({}),
        (ResolvedText { QStringLiteral("SF Pro"), TextSize::medium, TextWeight::semibold,
            RGBA::fromHex(QStringLiteral("#111111"), 1), TextBackground::pill, RGBA::white() }));
}

TEST(Callout, ResolvedShapeFallsBackByPosition)
{
    // The helper builds a text callout, so only its kind needs changing for the shape rules to
    // apply.
    Callout shape = textCallout(std::nullopt);
    shape.kind = CalloutKind::shape;
    EXPECT_EQ(shape.resolvedShape({}),
        (ResolvedShape {
            ShapeKind::box, ShapeLine::bold, RGBA::fromHex(QStringLiteral("#F2C94C"), 1), ShapeFill::none }));
    // The third built-in style is the arrow. The overrides set from here on add up: fill first,
    // then line and colour, so the last check takes only the shape kind from the style.
    shape.shapeStyleID = ShapeStyleDef::defaults().at(2).id;
    shape.fillOverride = ShapeFill::dimRest;
    EXPECT_EQ(shape.resolvedShape(ShapeStyleDef::defaults()),
        (ResolvedShape { ShapeKind::arrow, ShapeLine::bold, RGBA::fromHex(QStringLiteral("#EB5757"), 1),
            ShapeFill::dimRest }));
    shape.lineOverride = ShapeLine::thin;
    shape.colorOverride = RGBA::white();
    EXPECT_EQ(shape.resolvedShape(ShapeStyleDef::defaults()),
        (ResolvedShape { ShapeKind::arrow, ShapeLine::thin, RGBA::white(), ShapeFill::dimRest }));
}

TEST(Callout, EnumerationTables)
{
    EXPECT_EQ(points(TextSize::small), 26);
    EXPECT_EQ(points(TextSize::large), 56);
    EXPECT_EQ(title(TextSize::medium), QStringLiteral("M"));
    EXPECT_EQ(title(ShapeKind::blur), QStringLiteral("Blur box"));
    EXPECT_EQ(title(ShapeFill::dimRest), QStringLiteral("Dim the rest"));
    EXPECT_EQ(title(ShapeLine::thin), QStringLiteral("Thin"));
    EXPECT_EQ(width(ShapeLine::bold), 7.0);
    EXPECT_EQ(enumFromRaw<ShapeFill>(QStringLiteral("dimRest")), ShapeFill::dimRest);
    // Raw names are compared with their case, so a lower-case r finds nothing, and the result is
    // empty rather than an exception.
    EXPECT_FALSE(enumFromRaw<ShapeFill>(QStringLiteral("dimrest")));
}

// Starts from a complete record and removes a single key, so the throw can only come from that
// absence.
TEST(Callout, StyleRecordsAreStrict)
{
    const QJsonObject style = TextStyleDef::defaults().at(0).toJson();
    EXPECT_EQ(TextStyleDef::fromJson(style), TextStyleDef::defaults().at(0));
    QJsonObject missing = style;
    missing.remove(QStringLiteral("backgroundColor"));
    EXPECT_THROW(TextStyleDef::fromJson(missing), DecodeError);
    QJsonObject shape = ShapeStyleDef::defaults().at(0).toJson();
    shape.remove(QStringLiteral("fill"));
    EXPECT_THROW(ShapeStyleDef::fromJson(shape), DecodeError);
}
