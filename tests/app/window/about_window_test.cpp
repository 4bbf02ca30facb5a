// The About window speaks of Wendlow and opens centred on the main window.
#include "app/window/about_window.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <cstdlib>
#include <memory>

using namespace corvelle;

TEST(AboutWindow, SaysWendlowAndOpensCentredOnTheMainWindow)
{
    const std::unique_ptr<QWidget> about(makeAboutWindow(QStringLiteral("1.0 (7)")));
    QStringList texts;
    for (const QLabel *label : about->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 1.0 (7)"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("© 2026 the Wendlow developers"))) << texts.join(u'|').toStdString();
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains(QStringLiteral("Corvelle"))) << text.toStdString();

    QWidget main;
    main.setGeometry(300, 200, 1200, 800);
    main.show();
    showAboutWindow(*about, main);
    ASSERT_TRUE(test::waitUntil([&] { return about->isVisible(); }));
    const QPoint offset = about->frameGeometry().center() - main.frameGeometry().center();
    // Within the frame's margins, which are known only once the window is shown.
    EXPECT_LE(std::abs(offset.x()), 4) << offset.x();
    EXPECT_LE(std::abs(offset.y()), 30) << offset.y();
}
