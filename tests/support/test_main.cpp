// Shared main of the core's test programs: the private folders of every test program and an offscreen
// QGuiApplication, so fonts, images and painting work headless.
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    corvelle::test::TestEnvironment environment;
    if (!environment.isValid())
        return 3;
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
