/*
 * Checks the cut toast's wording, its timed removal, and how callout tools are parsed and pending
 * callouts compared. The timing test shortens the toast's life to 300 ms and moves along by
 * waitUntil calls whose condition stays false, which simply let the given time pass while timers
 * run.
 */
#include "app/editor/produce_ui.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

using namespace corvelle;

TEST(ProduceUI, CutToastTextClampsTheStartAndCountsMinutesOnward)
{
    // The length is rounded to one decimal, so 2.26 gives 2.3, but the position is cut down to
    // whole seconds: 83.99 reads 01:23, not 01:24. Minutes run past 59 without an hour field.
    const struct {
        double seconds;
        double at;
        const char *text;
    } cases[] = {
        { 2.26, 75.9, "2.3 s cut from 01:15." },
        { 1.0, -3, "1.0 s cut from 00:00." },
        { 0.5, 3600, "0.5 s cut from 60:00." },
        { 2.5, 83.99, "2.5 s cut from 01:23." },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProduceUI::cutToastText(c.seconds, c.at), QString::fromUtf8(c.text)) << c.at;
}

TEST(ProduceUI, ACutToastClearsOnlyItsOwnText)
{
    ProduceUI ui;
    ui.setCutToastDuration(300);
    int changes = 0;
    QObject::connect(&ui, &ProduceUI::cutToastChanged, [&] { ++changes; });

    // A different second text survives the first one's clearing and goes 300 ms after it came.
    ui.showCutToast(1, 10);
    test::waitUntil([] { return false; }, 150);
    ui.showCutToast(2, 20);
    // About 350 ms have passed. The first toast's clearing came at 300 and found another text; the
    // second's is due at 450.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(ui.cutToast(), QStringLiteral("2.0 s cut from 00:20."));
    EXPECT_TRUE(test::waitUntil([&] { return !ui.cutToast(); }, 400));
    // Two shows and one clearing. A clearing that finds another text must not signal.
    EXPECT_EQ(changes, 3);

    // The same text twice: the first clearing takes it early.
    ui.showCutToast(1, 10);
    test::waitUntil([] { return false; }, 150);
    ui.showCutToast(1, 10);
    test::waitUntil([] { return false; }, 200);
    // At 350 ms only the first clearing has run. It compares texts, so an equal second toast is
    // removed 150 ms before its own time.
    EXPECT_FALSE(ui.cutToast());

    // Dismissed early: stays hidden.
    ui.showCutToast(3, 30);
    ui.setCutToast(std::nullopt);
    // Longer than the toast's 300 ms, so its clearing has run as well and must not have brought
    // anything back.
    test::waitUntil([] { return false; }, 400);
    EXPECT_FALSE(ui.cutToast());
}

TEST(ProduceUI, CalloutToolsAndPendingCallouts)
{
    EXPECT_EQ(calloutToolFromRaw(QStringLiteral("text")), CalloutTool::text);
    EXPECT_EQ(calloutToolFromRaw(QStringLiteral("shape")), CalloutTool::shape);
    EXPECT_EQ(calloutToolFromRaw(QStringLiteral("Text")), std::nullopt);
    const QUuid style = QUuid::createUuid();
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ((PendingCallout{ CalloutTool::shape, style, std::nullopt }), (PendingCallout{ CalloutTool::shape, style, std::nullopt }));
    EXPECT_NE((PendingCallout{ CalloutTool::shape, style, std::nullopt }),
        (PendingCallout{ CalloutTool::shape, style, QStringLiteral("svg/a.svg") }));
}
