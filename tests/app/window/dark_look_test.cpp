// The application's dark palette as a menu draws with it: disabled items dimmer than enabled ones.
#include "app/window/dark_look.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

using namespace corvelle;

namespace {

// The brightest pixel of a menu row (its text), as a grey level.
int brightest(const QImage &image, const QRect &row)
{
    int most = 0;
    for (int y = row.top() + 1; y < row.bottom(); ++y) {
        for (int x = row.left() + 1; x < row.right(); ++x)
            most = std::max(most, qGray(image.pixel(x, y)));
    }
    return most;
}

} // namespace

TEST(DarkLook, DisabledMenuItemsAreDimmerThanEnabledOnes)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    QMenu menu;
    menu.setStyle(fusion.get());
    menu.setPalette(darkPalette());
    QAction *undo = menu.addAction(QStringLiteral("Undo"));
    undo->setEnabled(false);
    QAction *settings = menu.addAction(QStringLiteral("Settings…"));
    menu.adjustSize();
    const QImage picture = menu.grab().toImage();
    const int disabled = brightest(picture, menu.actionGeometry(undo));
    const int enabled = brightest(picture, menu.actionGeometry(settings));
    EXPECT_GT(enabled, 200);
    EXPECT_LT(disabled, enabled * 6 / 10) << disabled << " against " << enabled;
    EXPECT_GT(disabled, 60); // still readable
}
