// The Text and Shape tools' popover holds the style picker at the picker's own size, and the picker's
// file dialog (another window) neither closes it by a click nor loses its Escape to it.
#include "app/editor/style_picker.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/timeline/timeline_assets.h"
#include "app/timeline/timeline_panel.h"

#include "../document/document_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

using namespace corvelle;

TEST(StylePopover, HoldsThePickerAtItsSizeAndLeavesOtherWindowsAlone)
{
    test::BundleFixture bundle(10);
    AppState app(AppServices {});
    app.open(bundle.bundle);
    TimelineAssets assets;
    TimelinePanel panel(app, &assets);
    panel.resize(1200, 420);
    panel.show();
    QApplication::processEvents();

    ProduceUI &ui = app.ui();
    QWidget *popover = panel.stylePopover();
    ui.setStylePicker(CalloutTool::text);
    ASSERT_TRUE(popover->isVisible());
    auto *picker = popover->findChild<StylePicker *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(popover->size(), picker->sizeHint() + QSize(2, 2));
    const int textWidth = popover->width();
    // The Shape list adds "Upload SVG"; the error face is its own fixed 260 wide.
    ui.setStylePicker(CalloutTool::shape);
    EXPECT_GT(popover->width(), textWidth);
    EXPECT_EQ(popover->size(), picker->sizeHint() + QSize(2, 2));
    ui.setSvgError(true);
    EXPECT_EQ(popover->width(), 262);

    // A press and an Escape in another window (the file dialog) leave the popover open.
    QWidget dialog;
    dialog.resize(200, 100);
    dialog.show();
    QTest::mouseClick(&dialog, Qt::LeftButton);
    EXPECT_EQ(ui.stylePicker(), CalloutTool::shape);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(ui.stylePicker(), CalloutTool::shape);
    // In the panel's own window both still close it.
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(ui.stylePicker());
    EXPECT_FALSE(popover->isVisible());
}
