// "Make 16:9" of the record setup panel on the wrapper's X server with openbox.
#include "app/setup/record_setup_view.h"
#include "app/setup/source_options.h"
#include "app/ui/styled_button.h"

#include "app/setup/setup_rig.h"
#include "support/x11_driving.h"
#include "support/test_window.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTest>

namespace corvelle {
namespace {

using test::TestWindow;
using test::waitUntil;

// Runs the panel against the display's real windows, because a fit has to resize an actual window;
// camera, hotkeys and floating windows stay fake.
class MakeWideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the rig is built, so settings stored by an earlier test cannot reach the
        // new AppState.
        QSettings().clear();
        rig = std::make_unique<test::SetupRig>(true);
        rig->rec().setSourceMode(SourceMode::window);
        panel = new RecordSetupPanel(*rig->app, &host);
        host.resize(500, 900);
        panel->setGeometry(0, 0, 500, 900);
        host.show();
    }

    // Lists the window and chooses it.
    void choose(TestWindow &window, Size size)
    {
        window.setBytes("_NET_WM_NAME", "UTF8_STRING", QByteArray("Fit me"));
        window.map();
        // Mapping is asynchronous, so the list is refreshed on each try until the window shows up
        // at the expected size. A failure here leaves only this helper: the window is not chosen,
        // but the calling test goes on.
        ASSERT_TRUE(waitUntil([&] {
            rig->rec().refreshSources();
            for (const WindowOption &w : rig->rec().windows())
                if (w.id == window.id() && w.size == size)
                    return true;
            return false;
        }));
        rig->rec().setWindowID(window.id());
    }

    // Reads the list as it stands, without refreshing it, so a new size seen here comes from a
    // refresh the app made itself.
    std::optional<Size> listedSize(quint32 id)
    {
        for (const WindowOption &w : rig->rec().windows())
            if (w.id == id)
                return w.size;
        return std::nullopt;
    }

    // Declared before host, so it is destroyed after host and the app outlives the widgets that
    // refer to it.
    std::unique_ptr<test::SetupRig> rig;
    QWidget host;
    RecordSetupPanel *panel = nullptr;
};

// 1280 × 800 is 16:10, so a fit is on offer. The expected size is exactly 16:9: 1728 × 9 and 972 ×
// 16 are both 15552.
TEST_F(MakeWideTest, APlainWindowBecomes16By9AndTheListFollows)
{
    TestWindow window(1280, 800);
    choose(window, Size { 1280, 800 });
    StyledButton *fit = panel->fitRow()->fitButton();
    ASSERT_TRUE(fit->isVisible());
    EXPECT_EQ(fit->label().title, QStringLiteral("Make 16:9"));
    fit->click();
    EXPECT_EQ(rig->app->toast(), QStringLiteral("Window is now 1728×972, 16:9"));
    // The refresh after the fit re-reads the size, and the button follows.
    ASSERT_TRUE(waitUntil([&] { return listedSize(window.id()) == Size { 1728, 972 }; }));
    EXPECT_EQ(fit->label().title, QStringLiteral("Already 16:9"));
    EXPECT_FALSE(fit->isEnabled());
}

TEST_F(MakeWideTest, AWindowWithAMaximumSizeIsRefused)
{
    TestWindow window(700, 700);
    // The property is 18 words long: word 0 holds the flags, words 7 and 8 the maximum width and
    // height. It is set before choose() maps the window, so it is already there when the window
    // manager takes the window on.
    std::vector<uint32_t> hints(18, 0);
    hints[0] = 1u << 5; // PMaxSize
    hints[7] = 800;
    hints[8] = 800;
    window.setCardinals("WM_NORMAL_HINTS", window.atom("WM_SIZE_HINTS"), hints);
    choose(window, Size { 700, 700 });
    panel->fitRow()->fitButton()->click();
    EXPECT_EQ(rig->app->toast(), QStringLiteral("That app won't resize to 16:9. Turn on Fill frame in Look instead"));
}

TEST_F(MakeWideTest, AWindowGoneBeforeTheClickIsNotFound)
{
    auto window = std::make_unique<TestWindow>(1280, 800);
    choose(*window, Size { 1280, 800 });
    // Saved now, because the window object is gone by the time the id is needed.
    const quint32 id = window->id();
    window.reset(); // its connection closes: the window is destroyed
    // The server handles the closed connection in its own time, so wait until it no longer reports
    // a geometry for the id.
    ASSERT_TRUE(test::waitUntil([&] { return test::serverGeometry(id).isEmpty(); }));
    // The row's window as it was drawn, though the list may have dropped it meanwhile.
    panel->fitRow()->fitWindow(id);
    EXPECT_EQ(rig->app->toast(), QStringLiteral("Couldn't find that window. Click Refresh and try again"));
}

} // namespace
} // namespace corvelle
