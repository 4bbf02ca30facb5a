#include "app/devtools/timeline_states.h"
#include "app/state/app_state.h"

#include <gtest/gtest.h>

using namespace corvelle;

TEST(TimelineStates, GroupsAnswerTheirOwnNamesOnly)
{
    AppState app(AppServices {});
    EXPECT_EQ(StateHarness::timelineStateNames().size(), 7);
    EXPECT_EQ(StateHarness::laneStateNames().size(), 5);
    EXPECT_TRUE(StateHarness::startTimelineState(QStringLiteral("tl-keys"), app));
    EXPECT_FALSE(StateHarness::startTimelineState(QStringLiteral("ln-speed"), app));
    EXPECT_FALSE(StateHarness::startTimelineState(QStringLiteral("TL-KEYS"), app));
    EXPECT_TRUE(StateHarness::startLaneState(QStringLiteral("ln-reorder"), app));
    EXPECT_FALSE(StateHarness::startLaneState(QStringLiteral("tl-lanes"), app));
}
