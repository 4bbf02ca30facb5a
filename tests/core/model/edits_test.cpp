/*
 * Checks the edit settings of a project: where an added callout lands, which values stand in for
 * missing JSON keys, and which keys have to be there. Segments are read from hand-built objects
 * and some are written and read again, so that reader and writer are held to the same defaults.
 * Each test builds its own values and shares nothing with the others.
 */
#include "core/model/edits.h"
#include "core/model/json_coder.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace corvelle;

namespace {

// Every call draws a fresh id, so the tests tell callouts apart by their text.
Callout at(double start, const char *text)
{
    return Callout(QUuid::createUuid(), CalloutKind::text, start, start + 1, {}, QLatin1String(text),
        std::nullopt, std::nullopt);
}

QStringList texts(const Edits &edits)
{
    QStringList result;
    for (const Callout &c : edits.callouts)
        result.append(c.text);
    return result;
}

} // namespace

TEST(Edits, AddKeepsCalloutsSortedByStartAndNewOnesLast)
{
    Edits edits;
    EXPECT_FALSE(edits.hasCallouts());
    // This assignment bypasses add(), so the list has to be in start order already.
    edits.callouts = { at(1, "a"), at(3, "b"), at(5, "c") };
    // Two callouts now start at 3. The new one goes behind "b", so equal starts keep the order in
    // which they were added.
    edits.add(at(3, "new"));
    EXPECT_EQ(texts(edits), (QStringList { "a", "b", "new", "c" }));
    edits.add(at(0, "first"));
    EXPECT_EQ(texts(edits), (QStringList { "first", "a", "b", "new", "c" }));
    edits.add(at(9, "last"));
    EXPECT_EQ(texts(edits).last(), QStringLiteral("last"));
    EXPECT_TRUE(edits.hasCallouts());
}

TEST(Edits, EmptyObjectReadsAsTheDefault)
{
    const Edits edits = Edits::fromJson(QJsonObject());
    EXPECT_EQ(edits, Edits());
    EXPECT_EQ(edits.trimStart, 0);
    EXPECT_FALSE(edits.trimEnd);
    EXPECT_TRUE(edits.typingSpeedUp.enabled);
    EXPECT_EQ(edits.typingSpeedUp.speed, 3.0);
    EXPECT_EQ(edits.typingSpeedUp.maxGap, 1.0);
    EXPECT_EQ(edits.typingSpeedUp.minDuration, 1.5);
    EXPECT_TRUE(edits.autoZoom.enabled);
    EXPECT_EQ(edits.autoZoom.defaultScale, 2.0);
    EXPECT_EQ(edits.shapeStyles, ShapeStyleDef::defaults());
    EXPECT_FALSE(Edits().toJson().contains(QStringLiteral("trimEnd")));
    // The count covers the keys written by default, with trimEnd left out. A new key that is
    // written by default changes it.
    EXPECT_EQ(Edits().toJson().size(), 15);
}

TEST(Edits, SegmentsFillTheirOptionalKeys)
{
    const SpeedSegment speed
        = SpeedSegment::fromJson(QJsonObject { { "start", 1 }, { "end", 2 }, { "speed", 2 } });
    EXPECT_FALSE(speed.id.isNull());
    EXPECT_FALSE(speed.muteAudio);
    EXPECT_TRUE(speed.smoothCursor);
    EXPECT_EQ(speed.range(), TimeRange(1, 2));
    // The speed itself has no default, unlike the id and the two flags above.
    EXPECT_THROW(SpeedSegment::fromJson(QJsonObject { { "start", 1 }, { "end", 2 } }), DecodeError);

    // Start and end are reversed on purpose: range() below still gives 1 to 2.
    const ZoomSegment zoom = ZoomSegment::fromJson(
        QJsonObject { { "start", 2 }, { "end", 1 }, { "scale", 2 }, { "focus", QJsonArray { 0.25, 0.75 } } });
    EXPECT_EQ(zoom.focus, (Point { 0.25, 0.75 }));
    EXPECT_TRUE(zoom.followCursor);
    EXPECT_FALSE(zoom.isAuto);
    EXPECT_TRUE(zoom.ease);
    // 0.9 is supplied on access and not stored, so the unset duration stays out of the JSON.
    EXPECT_EQ(zoom.effectiveEaseDuration(), 0.9);
    EXPECT_EQ(zoom.range(), TimeRange(1, 2));
    EXPECT_FALSE(zoom.toJson().contains(QStringLiteral("easeDuration")));
    ZoomSegment eased = zoom;
    eased.easeDuration = 0.4;
    EXPECT_EQ(ZoomSegment::fromJson(eased.toJson()).effectiveEaseDuration(), 0.4);

    const LayoutSegment layout
        = LayoutSegment::fromJson(QJsonObject { { "start", 3 }, { "layout", "split" } });
    EXPECT_EQ(layout.transition, LayoutTransition::slide);
    EXPECT_THROW(
        LayoutSegment::fromJson(QJsonObject { { "start", 3 }, { "layout", "Bubble" } }), DecodeError);

    // A segment read without an id keeps the new one on the next save.
    EXPECT_EQ(SpeedSegment::fromJson(speed.toJson()), speed);
}

TEST(Edits, NewSegmentsGetNewIds)
{
    // Equal arguments still give different ids, because the constructor draws them.
    const SpeedSegment a(0, 1, 2, false, true), b(0, 1, 2, false, true);
    EXPECT_NE(a.id, b.id);
    const ZoomSegment zoom(0, 1, 2, { 0.5, 0.5 }, false, true);
    EXPECT_TRUE(zoom.ease);
    EXPECT_FALSE(zoom.easeDuration);
    EXPECT_FALSE(LayoutSegment(1, LayoutKind::hidden, LayoutTransition::fade).id.isNull());
}

TEST(Edits, KeepSpeechIsTrueUntilSet)
{
    TypingSpeedUp typing;
    EXPECT_TRUE(typing.keepSpeech());
    EXPECT_FALSE(typing.toJson().contains(QStringLiteral("keepSpeechOptional")));
    typing.setKeepSpeech(false);
    EXPECT_EQ(typing.toJson().value(QStringLiteral("keepSpeechOptional")), QJsonValue(false));
    EXPECT_FALSE(TypingSpeedUp::fromJson(typing.toJson()).keepSpeech());
    // A missing typingSpeedUp object falls back to its defaults as a whole, but once the object is
    // there it must contain maxGap.
    QJsonObject noGap = typing.toJson();
    noGap.remove(QStringLiteral("maxGap"));
    EXPECT_THROW(TypingSpeedUp::fromJson(noGap), DecodeError);
}
