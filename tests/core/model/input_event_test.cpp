/*
 * Checks how input events are written to JSON and read back, and how a log sorts and filters them.
 * An optional field that is not set is left out of the JSON, and that state is kept apart from an
 * empty value. The log sorts when it is constructed from a list, while reading, writing and direct
 * assignment keep the order they are given.
 */
#include "core/model/input_event.h"
#include "core/model/json_coder.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <limits>

using namespace corvelle;

namespace {

// Position, key code and characters are fixed, so that isTypingKey() can differ between these
// events through the modifiers alone.
InputEvent key(double t, std::optional<QStringList> mods)
{
    return InputEvent { .t = t,
        .type = InputEventType::key,
        .x = 0.5,
        .y = 0.5,
        .keyCode = 0,
        .chars = QStringLiteral("a"),
        .mods = mods };
}

} // namespace

TEST(InputEvent, JsonRoundTripLeavesAbsentFieldsOut)
{
    // Every optional field is set here. The x of -0.1 and the y of 1.2 lie outside 0 to 1 and must
    // come back unclamped, and the character is not ASCII.
    const InputEvent full { .t = 1.25,
        .type = InputEventType::down,
        .x = -0.1,
        .y = 1.2,
        .button = 1,
        .keyCode = 51,
        .chars = QStringLiteral("é"),
        .mods = QStringList { "cmd", "shift" },
        .app = QStringLiteral("Files") };
    EXPECT_EQ(InputEvent::fromJson(full.toJson()), full);
    const InputEvent bare { .t = 2, .type = InputEventType::pause };
    EXPECT_EQ(bare.toJson(), (QJsonObject { { "t", 2 }, { "type", "pause" } }));
    EXPECT_EQ(InputEvent::fromJson(bare.toJson()), bare);
    // Null reads as absent, not as an empty list.
    const InputEvent nullMods
        = InputEvent::fromJson(QJsonObject { { "t", 1 }, { "type", "key" }, { "mods", QJsonValue() } });
    // Absent modifiers and an empty list are different values, and the next check expects the
    // empty list to survive.
    EXPECT_FALSE(nullMods.mods);
    EXPECT_EQ(
        InputEvent::fromJson(QJsonObject { { "t", 1 }, { "type", "key" }, { "mods", QJsonArray() } }).mods,
        QStringList());
}

TEST(InputEvent, BadObjectsFail)
{
    // Every object has one fault: a missing t, a missing type, a type in the wrong case, an
    // unknown type, text in place of a number (twice), a fractional button, a bare string for the
    // list, and a number inside the list.
    const QJsonObject bad[] = {
        { { "type", "move" } },
        { { "t", 1 } },
        { { "t", 1 }, { "type", "Move" } },
        { { "t", 1 }, { "type", "hover" } },
        { { "t", "1" }, { "type", "move" } },
        { { "t", 1 }, { "type", "move" }, { "x", "0.5" } },
        { { "t", 1 }, { "type", "down" }, { "button", 0.5 } },
        { { "t", 1 }, { "type", "key" }, { "mods", "cmd" } },
        { { "t", 1 }, { "type", "key" }, { "mods", QJsonArray { 1 } } },
    };
    for (const QJsonObject &object : bad)
        EXPECT_THROW(InputEvent::fromJson(object), DecodeError)
            << JsonCoder::encodeCompact(object).toStdString();
    // JSON has no notation for infinity, so writing has to fail instead of storing something that
    // reads back differently.
    InputEvent infinite { .t = std::numeric_limits<double>::infinity(), .type = InputEventType::move };
    EXPECT_THROW(infinite.toJson(), EncodeError);
}

TEST(InputEvent, PointAndTypingKey)
{
    EXPECT_EQ((InputEvent { .x = 0.25, .y = 0.5 }).point(), (Point { 0.25, 0.5 }));
    // One coordinate without the other gives no point.
    EXPECT_FALSE((InputEvent { .x = 0.25 }).point());
    // Shift, opt and fn still count as typing, while cmd or ctrl rules it out, even together with
    // shift. Absent modifiers count as none held.
    EXPECT_TRUE(key(0, QStringList { "shift" }).isTypingKey());
    EXPECT_TRUE(key(0, QStringList { "opt", "fn" }).isTypingKey());
    EXPECT_FALSE(key(0, QStringList { "cmd", "shift" }).isTypingKey());
    EXPECT_FALSE(key(0, QStringList { "ctrl" }).isTypingKey());
    EXPECT_TRUE(key(0, std::nullopt).isTypingKey());
    EXPECT_FALSE((InputEvent { .type = InputEventType::down }).isTypingKey());
}

TEST(EventLog, SortsStablyAndFilters)
{
    const InputEvent a { .t = 2, .type = InputEventType::move, .x = 0.1, .y = 0.1 };
    const InputEvent b { .t = 1, .type = InputEventType::move };
    const InputEvent c { .t = 1, .type = InputEventType::scroll, .x = 0.2, .y = 0.2 };
    const InputEvent d { .t = 3, .type = InputEventType::up, .x = 0.3, .y = 0.3, .button = 0 };
    const InputEvent e { .t = 0.5, .type = InputEventType::down, .button = 2 };
    const InputEvent k = key(4, std::nullopt);
    // The values of t are 2, 1, 1, 3, 0.5 and 4. The two events at 1 must stay in the order b, c,
    // which an unstable sort would not guarantee.
    const EventLog log({ a, b, c, d, e, k });
    EXPECT_EQ(log.formatVersion, 1);
    EXPECT_EQ(log.events, (QList<InputEvent> { e, b, c, a, d, k }));
    // A move without a position (b) is left out, and so is a scroll that has one (c).
    EXPECT_EQ(log.pointerSamples(), (QList<InputEvent> { a, d }));
    // The press counts as the click. The release d is not one, although it carries a button too.
    EXPECT_EQ(log.clicks(), QList<InputEvent> { e });
    EXPECT_EQ(log.keys(), QList<InputEvent> { k });
}

TEST(EventLog, JsonKeepsStoredOrderAndWritesVersionOne)
{
    EventLog log;
    log.formatVersion = 3;
    // Assigning the list directly skips the sort of the constructor, so 5 stays ahead of 1 in the
    // text below.
    log.events = { InputEvent { .t = 5, .type = InputEventType::focus, .app = QStringLiteral("Editor") },
        InputEvent { .t = 1, .type = InputEventType::resume } };
    const QByteArray text = JsonCoder::encodeCompact(log.toJson());
    EXPECT_EQ(text,
        QByteArray(
            R"({"events":[{"app":"Editor","t":5,"type":"focus"},{"t":1,"type":"resume"}],"formatVersion":1})"));
    // The writer puts version 1 whatever the log holds, so the expected copy differs from the
    // original in that field. The events must come back unsorted.
    EventLog stored = log;
    stored.formatVersion = 1;
    EXPECT_EQ(EventLog::fromJson(JsonCoder::decodeObject(text)), stored);
    // Reading keeps the version it finds, here 3.
    EXPECT_EQ(EventLog::fromJson(JsonCoder::decodeObject(QByteArray(R"({"events":[],"formatVersion":3})"))).formatVersion, 3);
    EXPECT_THROW(EventLog::fromJson(QJsonObject { { "events", QJsonArray() } }), DecodeError);
    EXPECT_THROW(EventLog::fromJson(QJsonObject { { "formatVersion", 1 } }), DecodeError);
    // A single unreadable event fails the whole log; it is not skipped.
    EXPECT_THROW(EventLog::fromJson(QJsonObject { { "formatVersion", 1 },
                     { "events", QJsonArray { QJsonObject { { "t", 1 }, { "type", "nope" } } } } }),
        DecodeError);
}
