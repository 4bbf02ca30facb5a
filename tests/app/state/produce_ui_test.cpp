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

} // namespace
} // namespace corvelle
