#include <gtest/gtest.h>

#include <QStandardPaths>

// The shared test main must keep every test out of the real user's folders.
TEST(TestEnvironment, UsesPrivateHome)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_TRUE(data.contains(QStringLiteral("corvelle-test-home-"))) << data.toStdString();
}
