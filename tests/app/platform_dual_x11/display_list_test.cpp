// The display list on the wrapper's dual screen: RandR monitors "A" (on the output "screen") and
// "B" (without an output) side by side.
#include "app/platform/display_list.h"

#include "support/fake_sources.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace corvelle {
namespace {

using test::waitUntil;

TEST(DisplayList, ListsBothMonitorsOfTheDualScreen)
{
    DisplayList list;
    ASSERT_TRUE(waitUntil([&] { return list.displays().size() == 2; }));
    const DisplayInfo a = list.displays().at(0), b = list.displays().at(1);
    EXPECT_EQ(a.geometry, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(b.geometry, QRect(1920, 0, 1920, 1080));
    // A has an output: named after it, identified by its XID; B only has its monitor name.
    EXPECT_EQ(a.name, QStringLiteral("screen"));
    EXPECT_EQ(b.name, QStringLiteral("B"));
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.id, 0u);
    ASSERT_TRUE(list.mainDisplay().has_value());
    EXPECT_EQ(list.display(b.id)->geometry, b.geometry);
}

TEST(DisplayList, ARefreshSeesAMonitorThatWentAway)
{
    DisplayList list;
    ASSERT_TRUE(waitUntil([&] { return list.displays().size() == 2; }));
    // The server sends no event for a monitor set by hand (only for output changes), so ask.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("xrandr"), { QStringLiteral("--delmonitor"), QStringLiteral("B") }),
        0);
    list.refresh();
    ASSERT_TRUE(waitUntil([&] { return list.displays().size() == 1; }));
    EXPECT_EQ(list.displays().first().geometry, QRect(0, 0, 1920, 1080));
}

} // namespace
} // namespace corvelle
