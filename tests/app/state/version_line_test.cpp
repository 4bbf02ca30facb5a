/*
 * Checks the text of the version line and that an observer keeps it current. observeUpdater calls
 * back once at the start and again on a change, and each call rebuilds the line from upToDate,
 * until the view object is destroyed.
 */
#include "app/state/version_line.h"

#include "app/state/observing_updater.h"
#include "app/state/updater.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

TEST(VersionLine, ShortVersionAndBuildOnlyAsText)
{
    const QString shortKey = QStringLiteral("CFBundleShortVersionString");
    const QString buildKey = QStringLiteral("CFBundleVersion");
    struct Case {
        bool upToDate;
        std::optional<QVariantMap> info;
        QString line;
    };
    // Only string values count: the number 12 and the byte array both show as a question mark,
    // like a missing key. An empty string is still text, so it leaves empty brackets.
    const Case cases[] = {
        { false, QVariantMap { { shortKey, QStringLiteral("1.4.0") }, { buildKey, QStringLiteral("12") } },
            QStringLiteral("Version 1.4.0 (12)") },
        { true, QVariantMap { { shortKey, QStringLiteral("1.4.0") }, { buildKey, QStringLiteral("12") } },
            QStringLiteral("Version 1.4.0 (12) · up to date") },
        { false, QVariantMap { { shortKey, QStringLiteral("2.0") }, { buildKey, 12 } },
            QStringLiteral("Version 2.0 (?)") },
        { true, std::nullopt, QStringLiteral("Version ? (?) · up to date") },
        { false, QVariantMap {}, QStringLiteral("Version ? (?)") },
        { false, QVariantMap { { shortKey, QByteArray("1.0") }, { buildKey, QString() } },
            QStringLiteral("Version ? ()") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(versionLine(c.upToDate, c.info), c.line);
}

TEST(ObservingUpdater, TheLineFollowsTheUpdaterWhileItsViewLives)
{
    Updater updater(false);
    QString line;
    int calls = 0;
    auto view = std::make_unique<QObject>();
    observeUpdater(updater, view.get(), [&](Updater &observed) {
        ++calls;
        line = versionLine(observed.upToDate(), std::nullopt);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(line, QStringLiteral("Version ? (?)"));
    updater.setUpToDate(true);
    EXPECT_EQ(line, QStringLiteral("Version ? (?) · up to date"));
    // The view's lifetime bounds the observation, so the change below makes no third call.
    view.reset();
    updater.setUpToDate(false);
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace corvelle
