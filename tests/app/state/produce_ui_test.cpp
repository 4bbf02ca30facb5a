/*
 * Tests the toast shown after a cut, the comparison of pending callouts and the choice of the
 * widget a card is anchored to. The toast tests run on real timers, so their waits are chosen to
 * fall between the moments when those fire. The anchor test reports and withdraws markers and
 * counts the change signals along the way.
 */
#include "app/state/produce_ui.h"

#include <gtest/gtest.h>

#include <QTest>

namespace corvelle {
namespace {

TEST(ProduceUI, CutToastText)
{
    struct Case {
        double seconds, at;
        const char *text;
    };
    // The length is rounded to one decimal, but the position drops its fraction: 75.9 s is 01:15.
    // A negative position reads 00:00, and an hour stays 60:00.
    for (const Case c : {Case{2.26, 75.9, "2.3 s cut from 01:15."}, Case{1, -4, "1.0 s cut from 00:00."},
                         Case{0.5, 3600, "0.5 s cut from 60:00."}}) {
        EXPECT_EQ(ProduceUI::cutToastText(c.seconds, c.at), QString::fromUtf8(c.text));
    }
}

TEST(ProduceUI, ANewerCutToastOutlivesTheOlderTimer)
{
    ProduceUI ui;
    // The first timer fires at 4 s and leaves the newer text; the second clears it at 5 s.
    ui.showCutToast(1, 10);
    QTest::qWait(1000);
    ui.showCutToast(2, 20);
    // Now at 4.5 s, between the two timers; the last wait ends at 6 s, after both.
    QTest::qWait(3500);
    EXPECT_EQ(ui.cutToast(), ProduceUI::cutToastText(2, 20));
    QTest::qWait(1500);
    EXPECT_FALSE(ui.cutToast());
}

TEST(ProduceUI, CalloutToolsAndPendingCallouts)
{
    EXPECT_EQ(calloutToolFromRawValue(QStringLiteral("text")), CalloutTool::text);
    EXPECT_FALSE(calloutToolFromRawValue(QStringLiteral("Text")));
    const QUuid style = QUuid::createUuid();
    EXPECT_NE((PendingCallout{CalloutTool::shape, style, std::nullopt}), (PendingCallout{CalloutTool::shape, style, QStringLiteral("svg/a.svg")}));
    EXPECT_EQ((PendingCallout{CalloutTool::text, style, std::nullopt}), (PendingCallout{CalloutTool::text, style, std::nullopt}));
}

TEST(ProduceUI, IdenticalCutTextsClearWithTheFirstTimerAndDismissedStaysHidden)
{
    ProduceUI ui;
    ui.showCutToast(1, 10);
    QTest::qWait(1000);
    ui.showCutToast(1, 10);
    // At 4.3 s only the first timer has fired. It recognises its toast by the text, so an equal
    // newer one goes with it.
    QTest::qWait(3300);
    EXPECT_FALSE(ui.cutToast()) << "the first timer clears the equal text 4 s after the first cut";

    ui.showCutToast(2, 20);
    ui.setCutToast(std::nullopt);
    int changes = 0;
    // Connected after the dismissal, so only a signal from the timer could be counted.
    QObject::connect(&ui, &ProduceUI::cutToastChanged, [&] { ++changes; });
    QTest::qWait(4300);
    EXPECT_FALSE(ui.cutToast());
    EXPECT_EQ(changes, 0);
}

TEST(CardAnchorKey, FirstInViewOrderWinsAndWithdrawalsRecompute)
{
    CardAnchorKey key;
    int changes = 0;
    QObject::connect(&key, &CardAnchorKey::changed, [&] { ++changes; });
    QObject root;
    auto *first = new QObject(&root);
    auto *second = new QObject(&root);
    auto *deep = new QObject(first); // a descendant of the first comes before the second

    key.report(second, QRectF(0, 0, 10, 10));
    EXPECT_EQ(key.value()->widget, second);
    key.report(deep, QRectF(1, 1, 2, 2));
    EXPECT_EQ(key.value()->widget, deep);
    EXPECT_EQ(key.value()->rect, QRectF(1, 1, 2, 2));
    key.report(first, std::nullopt); // reporting none withdraws nothing already found
    EXPECT_EQ(key.value()->widget, deep);
    EXPECT_EQ(changes, 2);

    key.report(deep, QRectF(1, 1, 2, 2)); // unchanged: no signal
    EXPECT_EQ(changes, 2);
    key.report(first, QRectF(5, 5, 5, 5)); // the ancestor comes first in view order
    EXPECT_EQ(key.value()->widget, first);
    key.withdraw(first);
    EXPECT_EQ(key.value()->widget, deep);
    delete deep; // a removed marker withdraws
    EXPECT_EQ(key.value()->widget, second);
    key.withdraw(second);
    EXPECT_FALSE(key.value());
    // The value went second, deep, first, deep, second, none: six changes.
    EXPECT_EQ(changes, 6);
}

} // namespace
} // namespace corvelle
