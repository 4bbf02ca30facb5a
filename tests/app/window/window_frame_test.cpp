/*
 * Feeds saved values through QSettings to WindowFrame::restore and checks both its return value
 * and the resulting window geometry, then checks the text that save writes under the same key.
 */
#include "app/window/window_frame.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

using namespace corvelle;

// A saved place is used only on a screen that exists, and pulled onto it where it hangs over an edge;
// anything else saved there leaves the window where the placement rules put it.
TEST(WindowFrame, RestoresOnlyOntoAScreenThatExists)
{
    // The literal cases depend on this area: it must contain 20,30 400x300, and no screen may
    // reach 9000,9000.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString key = QStringLiteral("window.test");
    struct Case {
        const char *name;
        QVariant saved;
        std::optional<QRect> restored;
    };
    // QRect::right() is left + width - 1, hence the + 1 for a flush right edge: with right() at
    // 1919, a saved x of 1819 comes back as 1520.
    const Case cases[] = {
        { "inside", QStringLiteral("20 30 400 300"), QRect(20, 30, 400, 300) },
        { "over the left and top edges", QStringLiteral("-50 -10 400 300"), QRect(screen.left(), screen.top(), 400, 300) },
        { "over the right edge", QString::asprintf("%d 40 400 300", screen.right() - 100),
            QRect(screen.right() + 1 - 400, 40, 400, 300) },
        { "larger than the screen", QString::asprintf("0 0 %d %d", screen.width() + 500, screen.height() + 500), screen },
        { "on a screen that is gone", QStringLiteral("9000 9000 400 300"), std::nullopt },
        { "not four numbers", QStringLiteral("1 2 3"), std::nullopt },
        { "an empty size", QStringLiteral("1 2 0 300"), std::nullopt },
        { "an older value", QByteArray("\x01\xd9\xd0\xcb", 4), std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().setValue(key, c.saved);
        QWidget window;
        // Differs from every restored rectangle above, so a refused value shows as geometry left
        // untouched.
        window.setGeometry(5, 6, 200, 100);
        EXPECT_EQ(WindowFrame::restore(window, key), c.restored.has_value());
        EXPECT_EQ(window.geometry(), c.restored.value_or(QRect(5, 6, 200, 100)));
    }

    QWidget window;
    window.setGeometry(15, 25, 320, 240);
    WindowFrame::save(window, key);
    EXPECT_EQ(QSettings().value(key).toString(), QStringLiteral("15 25 320 240"));
}
