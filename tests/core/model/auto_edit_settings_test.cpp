/*
 * Checks how the automatic editing settings travel through JSON and how dead air is cut. Reading
 * is lenient about absent keys, which take defaults, but strict about wrong values, which throw;
 * writing puts out the default values too. The trimming cases run as a table through one loop,
 * each labelled so that a failure names its case.
 */
#include "core/model/auto_edit_settings.h"
#include "core/model/json_coder.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace corvelle;

TEST(AutoEditSettings, EmptyObjectsReadAsDefaults)
{
    const KeystrokeSettings keys = KeystrokeSettings::fromJson(QJsonObject());
    EXPECT_EQ(keys, KeystrokeSettings());
    EXPECT_FALSE(keys.enabled);
    EXPECT_EQ(keys.mode, KeystrokeMode::shortcuts);
    EXPECT_EQ(keys.position, VerticalSide::bottom);
    EXPECT_EQ(keys.style, QStringLiteral("Label"));
    const CaptionSettings captions = CaptionSettings::fromJson(QJsonObject());
    EXPECT_EQ(captions, CaptionSettings());
    EXPECT_EQ(captions.style, QStringLiteral("Caption"));
    EXPECT_EQ(FillerWordSettings::fromJson(QJsonObject()), FillerWordSettings());
    EXPECT_EQ(DeadAirTrim::fromJson(QJsonObject { { "enabled", true } }).padding, 0.5);
    // An explicit null counts as an absent key, unlike the unknown name below, which throws.
    EXPECT_EQ(
        KeystrokeSettings::fromJson(QJsonObject { { "mode", QJsonValue() } }).mode, KeystrokeMode::shortcuts);
    EXPECT_THROW(KeystrokeSettings::fromJson(QJsonObject { { "mode", "AllKeys" } }), DecodeError);
    EXPECT_THROW(CaptionSettings::fromJson(QJsonObject { { "twoLines", "yes" } }), DecodeError);
    // The range has a start but no end, and a bad element deep in the array fails the whole read.
    EXPECT_THROW(FillerWordSettings::fromJson(
                     QJsonObject { { "appliedCuts", QJsonArray { QJsonObject { { "start", 1 } } } } }),
        DecodeError);
}

TEST(AutoEditSettings, EveryFieldIsWritten)
{
    EXPECT_EQ(KeystrokeSettings().toJson(),
        (QJsonObject {
            { "enabled", false }, { "mode", "shortcuts" }, { "position", "bottom" }, { "style", "Label" } }));
    // QJsonObject returns its keys sorted, so the expected list is alphabetical.
    EXPECT_EQ(CaptionSettings().toJson().keys(),
        (QStringList { "enabled", "oneWord", "position", "style", "twoLines" }));
    EXPECT_EQ(DeadAirTrim().toJson(), (QJsonObject { { "enabled", false }, { "padding", 0.5 } }));
    FillerWordSettings filler;
    filler.enabled = true;
    filler.alsoCut = { QStringLiteral("so") };
    filler.appliedCuts = { TimeRange(1, 1.5) };
    EXPECT_EQ(filler.toJson().value(QStringLiteral("appliedCuts")),
        (QJsonArray { QJsonObject { { "start", 1 }, { "end", 1.5 } } }));
    EXPECT_EQ(FillerWordSettings::fromJson(filler.toJson()), filler);
}

TEST(DeadAirTrim, TrimsToTheSpeechWithPadding)
{
    struct Case {
        const char *what;
        double padding;
        QList<TimeRange> speech;
        double duration;
        // An empty result means no trim at all, while a Span with an empty end means only the
        // start is cut.
        std::optional<DeadAirTrim::Span> result;
    };
    // The span runs from the earliest start to the latest end, widened by the padding and held
    // within the recording: speech from 5 to 29.7 padded by 0.5 would end at 30.2, past 30, so the
    // end is left open. A span must exceed half a second: 10 padded by 0.25 gives exactly 0.5 and
    // no trim.
    const Case cases[] = {
        { "two ranges", 0.5, { TimeRange(2, 5), TimeRange(8, 20) }, 30, DeadAirTrim::Span { 1.5, 20.5 } },
        { "either order", 0.5, { TimeRange(8, 20), TimeRange(2, 5) }, 30, DeadAirTrim::Span { 1.5, 20.5 } },
        { "extremes from different ranges", 0.5, { TimeRange(2, 25), TimeRange(1, 3) }, 30,
            DeadAirTrim::Span { 0.5, 25.5 } },
        { "start not below zero", 0.5, { TimeRange(0.2, 3) }, 30, DeadAirTrim::Span { 0, 3.5 } },
        { "end at the duration is absent", 0.5, { TimeRange(5, 29.7) }, 30,
            DeadAirTrim::Span { 4.5, std::nullopt } },
        { "end within 0.01 is absent", 0.0, { TimeRange(5, 29.995) }, 30,
            DeadAirTrim::Span { 5, std::nullopt } },
        { "exactly half a second", 0.25, { TimeRange(10, 10) }, 30, std::nullopt },
        { "just over half a second", 0.5, { TimeRange(10, 10) }, 30, DeadAirTrim::Span { 9.5, 10.5 } },
        { "no speech", 0.5, {}, 30, std::nullopt },
    };
    for (const Case &c : cases) {
        DeadAirTrim trim;
        trim.padding = c.padding;
        EXPECT_EQ(trim.trim(c.speech, c.duration), c.result) << c.what;
    }
}
