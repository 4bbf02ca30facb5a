/*
 * Opens two auxiliary windows through AuxiliaryWindows::openWindow with a content factory that
 * counts its calls. It checks size, title and placement, then closes one and opens it again by its
 * id, which has to give back the same widget without a new page. Closing all of them at the end
 * has to hide both and leave the geometry in QSettings.
 */
#include "app/window/auxiliary_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSettings>

namespace corvelle {
namespace {

TEST(AuxiliaryWindows, OneWindowPerIdPlacedAndKeptWhenClosed)
{
    int made = 0;
    auto content = [&] {
        ++made;
        return new QLabel(QStringLiteral("page"));
    };
    QWidget *settings = AuxiliaryWindows::openWindow(QStringLiteral("settings"), QStringLiteral("Settings"),
                                                     QSize(780, 700), QSize(640, 480), content, true);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->objectName(), QStringLiteral("settings"));
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(settings->size(), QSize(780, 700));
    EXPECT_EQ(settings->minimumSize(), QSize(640, 480));
    // Moved before the second window opens, so that one has to be placed by where this one really
    // is.
    settings->move(100, 50);

    QWidget *presets = AuxiliaryWindows::openWindow(QStringLiteral("presets"), QStringLiteral("Presets"),
                                                    QSize(460, 700), QSize(400, 420), content, true);
    // QRect::right() is the last pixel inside, so + 1 gives the frame's edge and 20 is the gap
    // between the two frames.
    EXPECT_EQ(presets->frameGeometry().left(), settings->frameGeometry().right() + 1 + 20);
    EXPECT_EQ(presets->frameGeometry().top(), settings->frameGeometry().top());

    settings->close();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(AuxiliaryWindows::openWindow(QStringLiteral("settings"), QStringLiteral("Settings"), QSize(780, 700),
                                           QSize(640, 480), content, true),
              settings);
    EXPECT_TRUE(settings->isVisible());
    // Three calls but two ids: the reopened window kept its page.
    EXPECT_EQ(made, 2);

    AuxiliaryWindows::closeAuxiliaryWindows();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(presets->isVisible());
    EXPECT_FALSE(QSettings().value(QStringLiteral("window.settings")).toByteArray().isEmpty());
}

} // namespace
} // namespace corvelle
