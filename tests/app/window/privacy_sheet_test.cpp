/*
 * Checks a privacy overlay that opens and closes with a flag in the shared UI state. The first
 * test attaches the sheet to a host widget, raises the flag, then looks at geometry, painted
 * pixels and the keys that lower the flag again. The second builds a sheet from a plain callback
 * with no state behind it, so the button and the ignored Escape key are checked on their own.
 */
#include "app/window/privacy_sheet.h"

#include "app/state/library_ui_state.h"
#include "app/ui/styled_button.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

namespace corvelle {
namespace {

TEST(PrivacySheet, CoversItsHostWhileTheFlagHoldsAndReturnCloses)
{
    LibraryUIState state;
    QWidget host;
    host.setObjectName(QStringLiteral("settings"));
    host.setStyleSheet(QStringLiteral("background: #131318"));
    host.resize(780, 700);
    host.show();
    PrivacySheet *sheet = PrivacySheet::attach(&host, state);
    ASSERT_NE(sheet, nullptr);
    // A second attach on the same host hands back the existing sheet, so repeated calls do not
    // stack overlays.
    EXPECT_EQ(PrivacySheet::attach(&host, state), sheet);
    EXPECT_FALSE(sheet->isVisible());

    state.setShowPrivacy(true);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->geometry(), host.rect());
    const QRect card = sheet->cardRect();
    EXPECT_EQ(card.width(), PrivacySheet::cardWidth);
    // The host is 780 wide, so a centred card has its middle at 390; the tolerance of 1 absorbs
    // the integer rounding of QRect::center().
    EXPECT_NEAR(card.center().x(), 390, 1);
    EXPECT_TRUE(card.contains(sheet->doneButton().geometry()));
    EXPECT_EQ(sheet->doneButton().height(), 30);

    const QString artifacts = QStringLiteral(CORVELLE_BINARY_DIR "/test-artifacts");
    QDir().mkpath(artifacts);
    const QImage picture = host.grab().toImage();
    picture.save(artifacts + QStringLiteral("/privacy-sheet.png"));
    // The backdrop dims the window; the card is its own colour.
    EXPECT_TRUE(test::sameColor(picture.pixelColor(5, 5), QColor(0x0B, 0x0B, 0x0D), 3));
    EXPECT_TRUE(
        test::sameColor(picture.pixelColor(card.left() + 8, card.center().y()), QColor(0x1B, 0x1B, 0x21), 2));

    // Clicks on the backdrop or the card do not close it; Return does, also from the button.
    test::click(*sheet, QPoint(5, 5));
    test::click(*sheet, card.center());
    EXPECT_TRUE(state.showPrivacy());
    QTest::keyClick(&sheet->doneButton(), Qt::Key_Return);
    EXPECT_FALSE(state.showPrivacy());
    EXPECT_FALSE(sheet->isVisible());

    // Raised again to show that the sheet reopens after a close. Key_Enter is the keypad key, sent
    // to the sheet itself this time instead of the button.
    state.setShowPrivacy(true);
    QTest::keyClick(sheet, Qt::Key_Enter);
    EXPECT_FALSE(state.showPrivacy());

    // The flag is down here, yet the sheet must still follow its host's size, or the next opening
    // would cover only the old area.
    host.resize(900, 760);
    EXPECT_EQ(sheet->geometry(), host.rect());
}

TEST(PrivacySheet, DoneButtonCallsTheAction)
{
    int done = 0;
    PrivacySheet sheet([&] { ++done; });
    sheet.resize(600, 600);
    sheet.show();
    const QRect button = sheet.doneButton().geometry();
    test::click(sheet.doneButton(), QPoint(button.width() / 2, button.height() / 2));
    EXPECT_EQ(done, 1);
    QTest::keyClick(&sheet, Qt::Key_Escape); // no dismiss key
    EXPECT_EQ(done, 1);
}

} // namespace
} // namespace corvelle
