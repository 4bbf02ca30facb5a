/*
 * Drives the crash card through a whole MainView: the state opens it, a grab of the window is
 * checked for the dimming and the card's place, and then the card is answered by ticking the box
 * and sending. The answer has to close the card in the state and store the auto-send choice in
 * QSettings.
 */
#include "app/window/crash_report_overlay.h"

#include "app/state/app_state.h"
#include "app/ui/styled_button.h"
#include "app/window/main_view.h"
#include "quiet_services.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSettings>
#include <QTest>

namespace corvelle {
namespace {

std::unique_ptr<AppState> makeState()
{
    const AppServices services = test::quietServices();
    return std::make_unique<AppState>(services);
}

// The first styled button below `parent` with exactly this title, or null. The title has to match
// to the character, the curly apostrophe included.
StyledButton *button(QWidget &parent, const QString &title)
{
    for (StyledButton *b : parent.findChildren<StyledButton *>()) {
        if (b->label().title == title)
            return b;
    }
    return nullptr;
}

TEST(CrashReportOverlay, CardOverTheDimmedWindowAndItsAnswers)
{
    // Declared before the view that refers to it, so it is destroyed after it.
    auto state = makeState();
    MainView view(*state);
    view.resize(1680, 1020);
    EXPECT_FALSE(view.crashOverlay()->isVisible());

    state->setCrashCardOpen(true);
    view.show();
    QTest::qWait(50);
    CrashReportOverlay &overlay = *view.crashOverlay();
    ASSERT_TRUE(overlay.isVisible());
    const QImage shot = view.grab().toImage();
    shot.save(QStringLiteral(CORVELLE_BINARY_DIR "/crash-card.png"));
    // 45 % black over #0A0A0D at the bottom corner (below the shell row), the card's #1B1B21 inside it.
    const QColor corner = shot.pixelColor(shot.width() - 5, shot.height() - 5);
    // 45 % black leaves 55 % of 0x0A, 10 × 0.55 = 5.5. The limit of 7 gives room for rounding,
    // while an undimmed 10 would fail.
    EXPECT_LE(corner.red(), 7);
    const QRect card = overlay.cardRect();
    EXPECT_EQ(card.width(), 420);
    EXPECT_EQ(card.left(), (1680 - 420) / 2);
    // Half the card's width in and 8 above its bottom, away from the edges, where the plain card
    // colour is expected.
    const QColor inside = shot.pixelColor(card.left() + 210, card.bottom() - 8);
    EXPECT_EQ(inside, QColor(0x1B, 0x1B, 0x21));

    ASSERT_NE(button(overlay, QStringLiteral("Don’t send")), nullptr);
    StyledButton *send = button(overlay, QStringLiteral("Send report"));
    ASSERT_NE(send, nullptr);
    // The box has a rect in the overlay but is not looked up as a button, so the click goes to the
    // overlay itself.
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, overlay.checkBoxRect().center());
    EXPECT_TRUE(overlay.always());
    send->click();
    EXPECT_FALSE(state->crashCardOpen());
    EXPECT_TRUE(state->crashAutoSend());
    EXPECT_TRUE(QSettings().value(QStringLiteral("crash.autoSend")).toBool());
    // QSettings outlives this state, so the choice is switched off again.
    state->setCrashAutoSend(false);
}

} // namespace
} // namespace corvelle
