/*
 * Checks that a value in the process environment replaces the built-in one of the same key, down
 * to an empty string removing it.
 */
#include "app/state/bundle_config.h"

#include "app/state/update_controller.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace corvelle;

TEST(BundleConfig, AnEnvironmentVariableOfTheSameNameWins)
{
    // Built in: the project's version and a build number; no feed in a test build.
    const std::optional<QString> version = BundleConfig::value(BundleConfig::shortVersionKey);
    ASSERT_TRUE(version);
    // Comparing the version with itself must give 0 whatever number the build carries, so no
    // number is written here.
    EXPECT_EQ(UpdateFeedFormat::compareVersions(*version, *version), 0);
    EXPECT_TRUE(BundleConfig::value(BundleConfig::buildVersionKey));
    EXPECT_EQ(BundleConfig::info().value(BundleConfig::shortVersionKey), *version);

    setenv("UpdateFeedURL", "http://127.0.0.1:9/feed.json", 1);
    setenv("CFBundleShortVersionString", "9.9", 1);
    EXPECT_EQ(
        BundleConfig::value(BundleConfig::updateFeedURLKey), QStringLiteral("http://127.0.0.1:9/feed.json"));
    EXPECT_EQ(BundleConfig::shortVersion(), QStringLiteral("9.9"));
    EXPECT_EQ(
        UpdateController::Options::fromBundle().feedURL, QStringLiteral("http://127.0.0.1:9/feed.json"));

    // Set but empty takes a built-in value away.
    setenv("CFBundleShortVersionString", "", 1);
    EXPECT_EQ(BundleConfig::value(BundleConfig::shortVersionKey), std::nullopt);
    // shortVersion() turns the missing value into "?", so its callers still get a text.
    EXPECT_EQ(BundleConfig::shortVersion(), QStringLiteral("?"));
    EXPECT_FALSE(BundleConfig::info().contains(BundleConfig::shortVersionKey));
    // The environment belongs to the whole process, so later tests would see these values. The
    // built-in version then comes back, so an override is not remembered.
    unsetenv("UpdateFeedURL");
    unsetenv("CFBundleShortVersionString");
    EXPECT_EQ(BundleConfig::value(BundleConfig::shortVersionKey), version);
}
