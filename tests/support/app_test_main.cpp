// Shared main of the application's test programs: the private HOME and XDG folders of every test
// program, the application's settings store, and a QApplication (widgets), offscreen unless a wrapper
// set a real platform.
#include "app/platform/settings_store.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    corvelle::test::TestEnvironment environment;
    if (!environment.isValid())
        return 3;
    corvelle::SettingsStore::install();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
