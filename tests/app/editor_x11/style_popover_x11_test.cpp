// The Text and Shape tools' style picker in the real main window: clicks made by the X server on its
// buttons reach them (the press arrives at the top-level window first), and Tab and Return work it
// from the keyboard.
#include "app/editor/editor_view.h"
#include "app/editor/style_picker.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/timeline/timeline_panel.h"
#include "app/ui/popover.h"
#include "app/ui/styled_button.h"
#include "app/window/editor_pane.h"
#include "app/window/main_window.h"
#include "core/model/project.h"
#include "tests/app/document/document_fixture.h"
#include "tests/support/widget_probe.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace corvelle;

namespace {

using test::xdotool;

// Works the timeline's tool column and style popover with real pointer and key events, and reads
// the outcome from ProduceUI's pending callout and open picker. The lookups below return null
// while a widget is missing, so the test can poll them until a popover has appeared. The steps
// share one window and one app, so each of them starts from the state that the one before left
// behind.
void clickAt(QWidget &widget)
{
    // The X server knows only screen positions, so the widget's centre is mapped to global
    // coordinates; the pointer must have arrived there before the click is sent.
    const QPoint p = widget.mapToGlobal(widget.rect().center());
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y()) });
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
}

QWidget *toolButton(TimelinePanel &panel, TimelineTool tool)
{
    // Tool buttons are recognised by their timelineTool property, which holds the tool's raw
    // value, and not by their position or label.
    for (QWidget *w : panel.toolColumn()->findChildren<QWidget *>())
        if (w->property("timelineTool").toString() == rawValue(tool))
            return w;
    return nullptr;
}

StyledButton *pickerButton(TimelinePanel &panel, const QString &title)
{
    // Looked up afresh on every call instead of being kept, since the popover comes and goes
    // between steps. No popover, no picker inside it and no button with that title all give null.
    auto *picker = panel.stylePopover() ? panel.stylePopover()->findChild<StylePicker *>() : nullptr;
    if (!picker)
        return nullptr;
    for (StyledButton *button : picker->shownButtons())
        if (button->label().title == title)
            return button;
    return nullptr;
}

QUuid textStyle(const Project &project, const QString &name)
{
    for (const TextStyleDef &s : project.edits.textStyles)
        if (s.name == name)
            return s.id;
    // A null id when no style has that name.
    return {};
}

} // namespace

TEST(StylePopoverX11, ClicksAndKeysReachThePickersButtons)
{
    registerEditorViews();
    // Puts a real TimelinePanel in the editor's timeline slot; this must be registered before the
    // window builds its editor.
    EditorView::registerSlot(EditorSlot::timeline, [](EditorView &editor, QWidget *parent) -> QWidget * {
        return new TimelinePanel(editor.app(), editor.timelineAssets(), parent);
    });
    test::BundleFixture fixture(20);
    AppState app(AppServices {});
    MainWindow window(app, nullptr);
    window.resize(1400, 900);
    window.show();
    app.open(fixture.bundle);
    ASSERT_TRUE(app.document());
    TimelinePanel *panel = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        panel = window.findChild<TimelinePanel *>();
        return panel && panel->isVisible();
    }));
    ASSERT_EQ(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId()) }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
    // A reference, so the style lookups below read the document's current project.
    const Project &project = app.document()->project();
    ProduceUI &ui = app.ui();

    // Text tool, then "Label": the text tool is armed with that style.
    clickAt(*toolButton(*panel, TimelineTool::text));
    ASSERT_TRUE(test::waitUntil([&] { return pickerButton(*panel, QStringLiteral("Label")) && pickerButton(*panel, QStringLiteral("Label"))->isVisible(); }));
    clickAt(*pickerButton(*panel, QStringLiteral("Label")));
    ASSERT_TRUE(test::waitUntil([&] { return ui.pending().has_value(); }));
    EXPECT_EQ(ui.pending()->tool, CalloutTool::text);
    EXPECT_EQ(ui.pending()->styleID, textStyle(project, QStringLiteral("Label")));
    EXPECT_FALSE(ui.stylePicker());
    EXPECT_FALSE(app.document()->selection()) << "the press did not land on a lane";

    // Shape tool, then "Circle".
    clickAt(*toolButton(*panel, TimelineTool::shape));
    // Waiting for the pending text callout to go matters: otherwise the next wait for a pending
    // callout could be met by the old one, before "Circle" was pressed.
    ASSERT_TRUE(test::waitUntil([&] { return !ui.pending() && pickerButton(*panel, QStringLiteral("Circle")) && pickerButton(*panel, QStringLiteral("Circle"))->isVisible(); }));
    clickAt(*pickerButton(*panel, QStringLiteral("Circle")));
    ASSERT_TRUE(test::waitUntil([&] { return ui.pending().has_value(); }));
    EXPECT_EQ(ui.pending()->tool, CalloutTool::shape);
    // "Circle" is expected to be the second shape style, at index 1.
    EXPECT_EQ(ui.pending()->styleID, project.edits.shapeStyles[1].id);

    // "Upload SVG" opens the chooser.
    int asked = 0;
    // The replacement chooser counts its calls and returns an empty path, as a cancelled dialog
    // would, so no real dialog opens here.
    StylePicker::setFileChooser([&asked](QWidget *) {
        ++asked;
        return QString();
    });
    clickAt(*toolButton(*panel, TimelineTool::shape));
    ASSERT_TRUE(test::waitUntil([&] { return pickerButton(*panel, QStringLiteral("Upload SVG")) && pickerButton(*panel, QStringLiteral("Upload SVG"))->isVisible(); }));
    clickAt(*pickerButton(*panel, QStringLiteral("Upload SVG")));
    EXPECT_TRUE(test::waitUntil([&] { return asked == 1; }));
    // The chooser refers to the local counter, so it must be removed before the test returns.
    StylePicker::setFileChooser({});

    // The keyboard: Tab onto the first style, again onto "Label", Return chooses it.
    clickAt(*toolButton(*panel, TimelineTool::text));
    const auto focused = [&](const QString &title) {
        StyledButton *button = pickerButton(*panel, title);
        return button && button->hasFocus();
    };
    // The picker has to have switched to text styles before Tab is sent, or the focus would move
    // among the wrong buttons.
    ASSERT_TRUE(test::waitUntil([&] { return ui.stylePicker() == CalloutTool::text && pickerButton(*panel, QStringLiteral("Title")); }));
    xdotool({ QStringLiteral("key"), QStringLiteral("Tab") });
    // Each Tab is awaited before the next key, so Return cannot arrive while the focus is still on
    // "Title".
    ASSERT_TRUE(test::waitUntil([&] { return focused(QStringLiteral("Title")); }));
    xdotool({ QStringLiteral("key"), QStringLiteral("Tab") });
    ASSERT_TRUE(test::waitUntil([&] { return focused(QStringLiteral("Label")); }));
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(test::waitUntil([&] { return ui.pending().has_value(); }));
    EXPECT_EQ(ui.pending()->styleID, textStyle(project, QStringLiteral("Label")));
    EXPECT_FALSE(ui.stylePicker());
}
