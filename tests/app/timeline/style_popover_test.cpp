// The Text and Shape tools' popover holds the style picker at the picker's own size, and the picker's
// file dialog (another window) neither closes it by a click nor loses its Escape to it.
#include "app/editor/style_picker.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/timeline/timeline_assets.h"
#include "app/timeline/timeline_panel.h"
#include "app/ui/popover.h"
#include "app/ui/styled_button.h"

#include "../document/document_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

using namespace corvelle;

static void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

// A 10-second project in a shown timeline panel.
struct OpenPanel {
    test::BundleFixture bundle { 10 };
    AppState app { AppServices {} };
    TimelineAssets assets;
    std::unique_ptr<TimelinePanel> panel;

    OpenPanel()
    {
        app.open(bundle.bundle);
        panel = std::make_unique<TimelinePanel>(app, &assets);
        panel->resize(1200, 420);
        panel->show();
        QApplication::processEvents();
    }
};

} // namespace

TEST(StylePopover, HoldsThePickerAtItsSizeAndLeavesOtherWindowsAlone)
{
    OpenPanel open;
    AppState &app = open.app;
    TimelinePanel &panel = *open.panel;
    QApplication::processEvents();

    ProduceUI &ui = app.ui();
    ui.setStylePicker(CalloutTool::text);
    Popover *popover = panel.stylePopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(popover->isVisible());
    auto *picker = popover->findChild<StylePicker *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(popover->boxInHost().size().toSize(), picker->sizeHint() + QSize(2, 2));
    const double textWidth = popover->boxInHost().width();
    // The Shape list adds "Upload SVG"; the error face is its own fixed 260 wide.
    ui.setStylePicker(CalloutTool::shape);
    EXPECT_GT(popover->boxInHost().width(), textWidth);
    EXPECT_EQ(popover->boxInHost().size().toSize(), picker->sizeHint() + QSize(2, 2));
    ui.setSvgError(true);
    EXPECT_EQ(popover->boxInHost().width(), 262);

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

// The picker opens at the size it keeps: neither the box nor a button moves once shown, whichever
// list it had before, so a quick click lands on the button the user saw.
TEST(StylePopover, OpensWhereItStaysSoAQuickClickHitsTheButtonSeen)
{
    OpenPanel open;
    AppState &app = open.app;
    TimelinePanel &panel = *open.panel;
    ProduceUI &ui = app.ui();
    const auto shown = [&panel] {
        QList<QRect> rects { panel.stylePopover()->geometry() };
        for (StyledButton *button : panel.stylePopover()->findChild<StylePicker *>()->shownButtons())
            rects << QRect(button->mapTo(&panel, QPoint(0, 0)), button->size());
        return rects;
    };
    struct Step {
        std::optional<CalloutTool> before; // open before, or closed
        CalloutTool tool;
    };
    for (const Step step : { Step { CalloutTool::text, CalloutTool::shape }, Step { std::nullopt, CalloutTool::shape },
             Step { std::nullopt, CalloutTool::text }, Step { CalloutTool::shape, CalloutTool::text } }) {
        SCOPED_TRACE(int(step.tool));
        // The list the picker showed last, then closed or still open.
        ui.setStylePicker(step.before.value_or(step.tool == CalloutTool::text ? CalloutTool::shape : CalloutTool::text));
        QApplication::processEvents();
        if (!step.before)
            ui.setStylePicker(std::nullopt);
        QApplication::processEvents();
        ui.setStylePicker(step.tool);
        ASSERT_TRUE(panel.stylePopover() && panel.stylePopover()->isVisible());
        const QList<QRect> atOpen = shown();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        EXPECT_EQ(shown(), atOpen);
    }
}

// The Shape tool sits at the bottom of the window: each face of its picker stays inside the window,
// its arrow on the tool's button; so does the Text tool's.
TEST(StylePopover, EveryFaceStaysInsideTheWindowPointingAtItsTool)
{
    test::BundleFixture bundle(10);
    AppState app(AppServices {});
    app.open(bundle.bundle);
    TimelineAssets assets;
    for (const int height : { 420, 340 }) {
        SCOPED_TRACE(height);
        TimelinePanel panel(app, &assets);
        panel.resize(1200, height);
        panel.show();
        QApplication::processEvents();
        ProduceUI &ui = app.ui();
        for (const bool error : { false, true }) {
            for (const CalloutTool tool : { CalloutTool::text, CalloutTool::shape }) {
                ui.setSvgError(error);
                ui.setStylePicker(tool);
                QApplication::processEvents();
                Popover *popover = panel.stylePopover();
                ASSERT_NE(popover, nullptr);
                ASSERT_TRUE(popover->isVisible());
                EXPECT_TRUE(QRectF(panel.rect()).contains(popover->boxInHost())) << error << int(tool);
                EXPECT_TRUE(panel.rect().contains(popover->geometry()));
                QWidget *button = nullptr;
                for (QWidget *w : panel.toolColumn()->findChildren<QWidget *>())
                    if (w->property("timelineTool").toString() == (tool == CalloutTool::text ? "Text" : "Shape"))
                        button = w;
                ASSERT_NE(button, nullptr);
                const QRect anchor(button->mapTo(&panel, QPoint(0, 0)), button->size());
                EXPECT_EQ(popover->placement().side, PopoverSide::trailing);
                EXPECT_NEAR(popover->tipInHost().x(), anchor.x() + anchor.width(), 0.5);
                EXPECT_GE(popover->tipInHost().y(), anchor.top());
                EXPECT_LE(popover->tipInHost().y(), anchor.bottom() + 1);
            }
        }
        ui.setStylePicker(std::nullopt);
        ui.setSvgError(false);
    }
}
