// The Overlays and Layout tabs' bindings on a real document with a hand-moved clock: what each control
// reads, what it writes after its conversion, and the undo key it writes with.
#include "app/document/document_fixture.h"
#include "app/inspector/crop_editor.h"
#include "app/inspector/layout_bindings.h"
#include "app/inspector/overlays_bindings.h"
#include "app/ui/rp_slider.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvelle {
namespace {

// Checks the bindings without widgets: a Binding offers get, set and an undo key, and the tests
// compare what get returns with the project field that set changed. SetUp opens a default project,
// and open() can be called again to replace it, after which the same overlays and layout objects
// point to the new document. Undo steps are counted by moving the clock by hand: writes with the
// same non-empty key join when they are close in time, while keyless ones stay apart.
struct BindingsFixture : ::testing::Test {
    test::ManualClock clock;
    std::unique_ptr<test::BundleFixture> files;
    std::unique_ptr<ProjectDocument> doc;
    OverlaysBindings overlays;
    LayoutBindings layout;

    // Many expected values below are the defaults of this unadjusted project.
    void SetUp() override { open({}); }

    void open(const std::function<void(Project &)> &adjust)
    {
        // From here until setDocument() the two bindings objects still refer to the old document,
        // so nothing may use them in between.
        doc.reset();
        files = std::make_unique<test::BundleFixture>(10, adjust);
        DocumentOptions options;
        options.clock = clock.clock();
        // Saving is replaced by a function that does nothing; the tests look at the project in
        // memory.
        options.writeProject = [](const ProjectBundle &, const Project &) {};
        doc = std::make_unique<ProjectDocument>(files->bundle, options);
        overlays.setDocument(doc.get());
        layout.setDocument(doc.get());
    }
    // A reference to the live project, not a snapshot. Tests that compare with an earlier value
    // copy it before they write.
    const Project &project() const { return doc->project(); }
    // A second write of the same key well inside the coalescing window must join the first step; a
    // keyless write must not.
    template <typename T> void expectKeyJoins(const Binding<T> &binding, const T &first, const T &second)
    {
        const qsizetype before = doc->undoCount();
        // Longer than the joining window, so that the first write starts a step of its own even
        // when the caller has just written the same key.
        clock.advance(5);
        // Callers pass a first value that differs from the stored one and a second that differs
        // from the first, so both writes are real changes.
        binding.set(first);
        clock.advance(0.3);
        binding.set(second);
        EXPECT_EQ(doc->undoCount() - before, binding.key.isEmpty() ? 2 : 1) << binding.key.toStdString();
    }
};

TEST_F(BindingsFixture, SlidersReadWriteAndConvertWithTheirKeys)
{
    // One row per slider. The shown and written values are in the control's units, storedAfter is
    // in the project's.
    struct Case {
        const char *key;
        // A function and not a ready binding, because the table is built without reference to the
        // fixture; the loop passes it in.
        std::function<Binding<double>(BindingsFixture &)> make;
        std::function<double(const Project &)> stored;
        double shown; // for the defaults of a new project
        double written;
        double storedAfter;
    };
    // Two kinds of row: percent sliders divide by 100 on writing, so smoothing 30 is stored as 0.3
    // and padding 12.5 as 0.125, with the half percent kept. The others, such as angle, blur and
    // corner radius, store the number as shown.
    const Case cases[] = {
        { "cursor.size", [](auto &f) { return f.overlays.cursorSize(); },
            [](const Project &p) { return p.cursor.size; }, 1.5, 2.25, 2.25 },
        { "cursor.smooth", [](auto &f) { return f.overlays.smoothing(); },
            [](const Project &p) { return p.cursor.smoothing; }, 60, 30, 0.3 },
        { "cursor.delay", [](auto &f) { return f.overlays.idleDelay(); },
            [](const Project &p) { return p.cursor.idleDelay; }, 2.5, 4, 4 },
        { "look.angle", [](auto &f) { return f.layout.angle(); },
            [](const Project &p) { return p.look.background.angle; }, 135, 90, 90 },
        { "look.blur", [](auto &f) { return f.layout.blur(); },
            [](const Project &p) { return p.look.background.blur; }, 60, 100, 100 },
        { "look.pad", [](auto &f) { return f.layout.padding(); },
            [](const Project &p) { return p.look.padding; }, 7, 12.5, 0.125 },
        { "look.corner", [](auto &f) { return f.layout.corners(); },
            [](const Project &p) { return p.look.cornerRadius; }, 14, 20, 20 },
        { "look.shadow", [](auto &f) { return f.layout.shadow(); },
            [](const Project &p) { return p.look.shadow; }, 60, 30, 0.3 },
        { "cam.size", [](auto &f) { return f.layout.cameraSize(); },
            [](const Project &p) { return p.camera.size; }, 26, 40, 0.4 },
        { "cam.border", [](auto &f) { return f.layout.border(); },
            [](const Project &p) { return p.camera.borderWidth; }, 0, 3, 3 },
        { "cam.shadow", [](auto &f) { return f.layout.cameraShadow(); },
            [](const Project &p) { return p.camera.shadow; }, 50, 20, 0.2 },
    };
    for (const Case &c : cases) {
        const Binding<double> binding = c.make(*this);
        EXPECT_EQ(binding.key, QString::fromLatin1(c.key));
        // The percent rows go through a multiplication by 100, so they are compared with a
        // tolerance and not for equality.
        EXPECT_NEAR(binding.get(), c.shown, 1e-9) << c.key;
        binding.set(c.written);
        EXPECT_NEAR(c.stored(project()), c.storedAfter, 1e-12) << c.key;
        EXPECT_NEAR(binding.get(), c.written, 1e-9) << c.key;
        // Runs last because it leaves the value at written + 1. The rows use different fields, so
        // this does not disturb the next one.
        expectKeyJoins(binding, c.written + 0.5, c.written + 1);
    }
}

TEST_F(BindingsFixture, SwitchesReadWriteWithTheirKeys)
{
    // Same layout as the slider table, without conversion: shown is the default, and the opposite
    // is what gets written.
    struct Case {
        const char *key;
        std::function<Binding<bool>(BindingsFixture &)> make;
        std::function<bool(const Project &)> stored;
        bool shown;
    };
    // The empty key of fillFrame makes expectKeyJoins() expect two steps for it, where the other
    // rows expect one.
    const Case cases[] = {
        { "cursor.idle", [](auto &f) { return f.overlays.hideWhenIdle(); },
            [](const Project &p) { return p.cursor.hideWhenIdle; }, true },
        { "edits.ks", [](auto &f) { return f.overlays.keystrokes(); },
            [](const Project &p) { return p.edits.keystrokes.enabled; }, false },
        { "", [](auto &f) { return f.layout.fillFrame(); },
            [](const Project &p) { return p.look.fillFrame(); }, false },
        { "cam.mirror", [](auto &f) { return f.layout.mirror(); },
            [](const Project &p) { return p.camera.mirror; }, false },
    };
    for (const Case &c : cases) {
        const Binding<bool> binding = c.make(*this);
        EXPECT_EQ(binding.key, QString::fromLatin1(c.key));
        EXPECT_EQ(binding.get(), c.shown) << c.key;
        // Writing the opposite of the default makes sure that a set() without effect would be
        // noticed.
        binding.set(!c.shown);
        EXPECT_EQ(c.stored(project()), !c.shown) << c.key;
        expectKeyJoins(binding, c.shown, !c.shown);
    }
}

TEST_F(BindingsFixture, ChoicesAndColoursReadWriteWithTheirKeys)
{
    // The arguments run: the default, the value to write, and another value for the joining check.
    // That check ends by writing the second value again, so the project still holds it when the
    // lines after a call look at the fields.
    auto check = [this](auto binding, const char *key, auto shown, auto written, auto other) {
        EXPECT_EQ(binding.key, QString::fromLatin1(key));
        EXPECT_TRUE(binding.get() == shown) << key;
        binding.set(written);
        EXPECT_TRUE(binding.get() == written) << key;
        expectKeyJoins(binding, other, written);
    };
    const RGBA red = RGBA::fromHex(QStringLiteral("#EB5757"), 1);
    const RGBA white = RGBA::white();
    check(overlays.cursorKind(), "cursor.kind", CursorKind::arrowWhite, CursorKind::dot, CursorKind::arrow);
    // get() could agree with set() while both use the wrong field, so some results are also read
    // from the project itself.
    EXPECT_EQ(project().cursor.kind, CursorKind::dot);
    check(
        overlays.clickEffect(), "cursor.click", ClickEffect::ripple, ClickEffect::circle, ClickEffect::none);
    check(overlays.clickColor(), "cursor.ccolor", RGBA::fromHex(QStringLiteral("#7B61FF"), 1), red, white);
    EXPECT_EQ(project().cursor.clickColor, red);
    // Mode, position and style of the keystrokes share "edits.ks" with their switch, so quick
    // changes across these controls join into one step.
    check(overlays.keystrokeMode(), "edits.ks", KeystrokeMode::shortcuts, KeystrokeMode::allKeys,
        KeystrokeMode::shortcuts);
    check(overlays.keystrokePosition(), "edits.ks", VerticalSide::bottom, VerticalSide::top,
        VerticalSide::bottom);
    check(overlays.keystrokeStyle(), "edits.ks", QStringLiteral("Label"), QStringLiteral("Title"),
        QStringLiteral("Caption"));
    EXPECT_EQ(project().edits.keystrokes.style, QStringLiteral("Title"));
    check(layout.backgroundKind(), "look.bgkind", BackgroundKind::gradient, BackgroundKind::solid,
        BackgroundKind::blur);
    check(layout.backgroundColor(), "look.c1", RGBA::fromHex(QStringLiteral("#16161D"), 1), red, white);
    EXPECT_EQ(project().look.background.color, red);
    check(layout.backgroundColor2(), "look.c2", RGBA::fromHex(QStringLiteral("#3B2F7A"), 1), red, white);
    // The canvas has no key: two choices in quick succession stay two undo steps.
    check(layout.canvas(), "", CanvasAspect::wide, CanvasAspect::vertical, CanvasAspect::square);
    EXPECT_EQ(project().look.canvasAspect, CanvasAspect::vertical);
    check(layout.cameraShape(), "cam.shape", CameraShape::circle, CameraShape::rectangle,
        CameraShape::roundedSquare);
    check(layout.cameraCorner(), "cam.corner", CameraCorner::bottomLeft, CameraCorner::topRight,
        CameraCorner::topLeft);
    check(layout.borderColor(), "cam.bcolor", RGBA::white(), red, RGBA::black());
    check(layout.crop(), "cam.crop", (Rect { 0, 0, 1, 1 }), (Rect { 0.1, 0.2, 0.3, 0.4 }),
        (Rect { 0.2, 0.2, 0.3, 0.4 }));
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators of macro arguments.
    EXPECT_EQ(project().camera.crop, (Rect { 0.1, 0.2, 0.3, 0.4 }));
}

TEST_F(BindingsFixture, StyleEditorsWriteOneFieldOfTheirStyleUnderItsOwnKey)
{
    // The second entry is used so that a text style has a neighbour on either side to be checked
    // for unwanted changes.
    const QUuid label = project().edits.textStyles[1].id;
    const QUuid circle = project().edits.shapeStyles[1].id;
    const Binding<TextSize> size = overlays.textSize(label);
    // The key is a prefix plus the style's id without braces. QUuid prints lower case, hence
    // toUpper().
    EXPECT_EQ(size.key, QStringLiteral("tstyle.") + label.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(overlays.shapeFill(circle).key,
        QStringLiteral("sstyle.") + circle.toString(QUuid::WithoutBraces).toUpper());
    // A copy, needed because project() would show the list after the edits.
    const QList<TextStyleDef> before = project().edits.textStyles;
    // Two fields are written in turn through separate bindings. Both values are checked
    // afterwards, which fails if the second write puts back an older copy of the whole style.
    size.set(TextSize::large);
    overlays.textFont(label).set(QStringLiteral("Menlo"));
    EXPECT_EQ(project().edits.textStyles[1].size, TextSize::large);
    EXPECT_EQ(project().edits.textStyles[1].font, QStringLiteral("Menlo"));
    EXPECT_EQ(project().edits.textStyles[0], before[0]);
    EXPECT_EQ(project().edits.textStyles[2], before[2]);
    // The same for shapes: the colour written first must survive the change of kind.
    overlays.shapeColor(circle).set(RGBA::white());
    overlays.shapeKind(circle).set(ShapeKind::arrow);
    EXPECT_EQ(project().edits.shapeStyles[1].shape, ShapeKind::arrow);
    EXPECT_EQ(project().edits.shapeStyles[1].color, RGBA::white());
}

TEST_F(BindingsFixture, UndoStepsFollowTheKeys)
{
    // Counts the steps the actions add. The 10 s gap keeps them apart from the previous group.
    auto steps = [this](const std::function<void()> &actions) {
        clock.advance(10);
        const qsizetype before = doc->undoCount();
        actions();
        return doc->undoCount() - before;
    };
    // Imitates a slider being dragged: eleven writes, both ends included, 0.1 s apart. From 1 to
    // 2.5 the value moves by 0.15 at a time.
    auto drag = [this](const Binding<double> &binding, double from, double to) {
        for (int i = 0; i <= 10; ++i) {
            binding.set(from + (to - from) * i / 10);
            clock.advance(0.1);
        }
    };
    EXPECT_EQ(steps([&] { drag(overlays.cursorSize(), 1, 2.5); }), 1);
    // The second slider starts only 0.1 s after the last write of the first, so it is the change
    // of key, not the time, that opens the second step.
    EXPECT_EQ(steps([&] {
        drag(overlays.cursorSize(), 1, 2);
        drag(overlays.smoothing(), 10, 90);
    }),
        2);
    // Different controls, same key: switching keystrokes on and moving them half a second later is
    // undone as one.
    EXPECT_EQ(steps([&] {
        overlays.keystrokes().set(true);
        clock.advance(0.5);
        overlays.keystrokePosition().set(VerticalSide::top);
    }),
        1);
    // Adding a style and deleting it shortly afterwards also ends up in a single step.
    EXPECT_EQ(steps([&] {
        const QUuid id = overlays.addTextStyle();
        clock.advance(0.5);
        overlays.deleteTextStyle(id);
    }),
        1);
    const QUuid title = project().edits.textStyles[0].id;
    const QUuid label = project().edits.textStyles[1].id;
    // Two text styles have different keys because the key contains the id, so edits 0.3 s apart do
    // not join.
    EXPECT_EQ(steps([&] {
        overlays.textFont(title).set(QStringLiteral("Georgia"));
        clock.advance(0.3);
        overlays.textSize(label).set(TextSize::small);
    }),
        2);
    LookPreset preset(QStringLiteral("Calm"), Look {}, CameraStyle {}, CursorStyle {}, true);
    preset.look.background.kind = BackgroundKind::solid;
    preset.cursor.kind = CursorKind::dot;
    // Applying the same preset twice in a row costs one step, not two.
    EXPECT_EQ(steps([&] {
        layout.applyPreset(preset);
        layout.applyPreset(preset);
    }),
        1);
    // No time passes between these two writes, yet both count, since fillFrame is keyless.
    EXPECT_EQ(steps([&] {
        layout.fillFrame().set(true);
        layout.fillFrame().set(false);
    }),
        2);
    // Switching off stores an explicit false; it does not return the field to an empty optional.
    EXPECT_EQ(project().look.fillFrameOptional, std::optional<bool>(false));
    // Taken by value, as the undo check at the end needs the crop from before the first write.
    const Rect before = project().camera.crop;
    // The writes fall at 0, 0.3 and 0.8 s. resetCrop() joins the crop changes before it, so it
    // does not add a step.
    EXPECT_EQ(steps([&] {
        layout.crop().set(Rect { 0.2, 0.1, 0.3, 0.5 });
        clock.advance(0.3);
        layout.crop().set(Rect { 0.25, 0.1, 0.3, 0.5 });
        clock.advance(0.5);
        layout.resetCrop();
    }),
        1);
    // One undo goes back past the two crops and the reset together.
    doc->undo();
    EXPECT_EQ(project().camera.crop, before);
}

TEST_F(BindingsFixture, PercentLabelsShowTheWholePercentOfTheStoredFraction)
{
    // store puts a raw fraction into the project, shown reads it back through the binding, and
    // text is the label expected for it.
    struct Case {
        std::function<void(Project &)> store;
        std::function<double(BindingsFixture &)> shown;
        const char *text;
    };
    // The label cuts off instead of rounding: 0.999 gives 99%, not 100%, and 0.079 gives 7%. Plain
    // truncation is not enough, though: 0.29 * 100 is slightly below 29 in floating point and
    // would come out as 28%, so a tiny error has to be absorbed first.
    const Case cases[] = {
        { [](Project &p) { p.cursor.smoothing = 0.605; },
            [](auto &f) { return f.overlays.smoothing().get(); }, "60%" },
        { [](Project &p) { p.cursor.smoothing = 0.999; },
            [](auto &f) { return f.overlays.smoothing().get(); }, "99%" },
        { [](Project &p) { p.cursor.smoothing = 0.29; }, [](auto &f) { return f.overlays.smoothing().get(); },
            "29%" },
        { [](Project &p) { p.look.padding = 0.079; }, [](auto &f) { return f.layout.padding().get(); },
            "7%" },
        { [](Project &p) { p.look.padding = 0.07; }, [](auto &f) { return f.layout.padding().get(); }, "7%" },
        { [](Project &p) { p.camera.size = 0.6; }, [](auto &f) { return f.layout.cameraSize().get(); },
            "60%" },
        { [](Project &p) { p.camera.size = 0.26; }, [](auto &f) { return f.layout.cameraSize().get(); },
            "26%" },
    };
    for (const Case &c : cases) {
        // Written directly and not through the binding, so the fraction is stored exactly as the
        // row gives it.
        doc->mutate(std::nullopt, c.store);
        EXPECT_EQ(LayoutBindings::percentText(c.shown(*this)), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(OverlaysBindings::sizeText(1.5), QStringLiteral("1.5×"));
    EXPECT_EQ(OverlaysBindings::delayText(2.5), QStringLiteral("2.5s"));
}

TEST_F(BindingsFixture, ConditionalControlsFollowTheirValuesAndKeepTheHiddenOnes)
{
    // These four follow from the defaults: hiding when idle is on, the click effect is a ripple,
    // keystrokes are off and the border width is 0.
    EXPECT_TRUE(overlays.showsIdleDelay());
    EXPECT_TRUE(overlays.showsClickColor());
    EXPECT_FALSE(overlays.showsKeystrokeDetails());
    EXPECT_FALSE(layout.showsBorderColor());
    const RGBA color = project().cursor.clickColor;
    // Choosing no effect hides the colour control but leaves the stored colour, so switching the
    // effect back on finds it again.
    overlays.clickEffect().set(ClickEffect::none);
    EXPECT_FALSE(overlays.showsClickColor());
    EXPECT_EQ(project().cursor.clickColor, color);
    layout.border().set(1);
    EXPECT_TRUE(layout.showsBorderColor());
    // Back to a width of 0, which hides the colour again; the check below shows that this does not
    // clear it.
    layout.border().set(0);
    EXPECT_EQ(project().camera.borderColor, RGBA::white());
}

TEST_F(BindingsFixture, StyleListsAddNameOpenDeleteAndFallBack)
{
    QStringList names;
    for (const TextStyleDef &s : project().edits.textStyles)
        names.append(s.name);
    EXPECT_EQ(
        names, (QStringList { QStringLiteral("Title"), QStringLiteral("Label"), QStringLiteral("Caption") }));
    // The sizes of the lists matter for the names below: with three text styles the new one is
    // "Style 4", with five shapes it is "Shape 6".
    EXPECT_EQ(project().edits.shapeStyles.size(), 5);
    EXPECT_FALSE(overlays.selText.has_value());

    // Adding also selects the new style, which is what opens its editor in the checks on selText
    // and textEditorOpen().
    const QUuid added = overlays.addTextStyle();
    // Copied, so the field checks do not depend on the list staying unchanged.
    const TextStyleDef style = *overlays.textStyle(added);
    EXPECT_EQ(style.name, QStringLiteral("Style 4"));
    EXPECT_EQ(style.font, QStringLiteral("SF Pro"));
    EXPECT_EQ(style.size, TextSize::medium);
    EXPECT_EQ(style.weight, TextWeight::semibold);
    EXPECT_EQ(style.background, TextBackground::pill);
    EXPECT_EQ(style.backgroundColor, RGBA(0.07, 0.07, 0.09, 0.92));
    EXPECT_EQ(overlays.selText, std::optional<QUuid>(added));
    EXPECT_TRUE(overlays.textEditorOpen(added));
    const QUuid shape = overlays.addShapeStyle();
    EXPECT_EQ(overlays.shapeStyle(shape)->name, QStringLiteral("Shape 6"));
    EXPECT_EQ(overlays.shapeStyle(shape)->color.hex(), QStringLiteral("#F2C94C"));

    // A callout of the deleted style draws with the first remaining one; its reference stays.
    const QUuid label = project().edits.textStyles[1].id;
    Callout callout;
    callout.id = QUuid::createUuid();
    callout.kind = CalloutKind::text;
    callout.textStyleID = label;
    doc->addCallout(callout);
    // Selected on purpose, so that the deletion has a selection to clear.
    overlays.selText = label;
    overlays.deleteTextStyle(label);
    EXPECT_FALSE(overlays.selText.has_value());
    EXPECT_EQ(project().edits.callouts.first().textStyleID, std::optional<QUuid>(label));
    // Only the lookup falls back: resolvedText() does not find the id and takes the first style,
    // while the callout keeps the id it had.
    EXPECT_EQ(project().edits.callouts.first().resolvedText(project().edits.textStyles).font,
        project().edits.textStyles.first().font);
    // Keystrokes refer to a style by name, and this name stays too, although the list of choices
    // no longer offers it.
    EXPECT_EQ(project().edits.keystrokes.style, QStringLiteral("Label"));
    EXPECT_FALSE(overlays.keystrokeStyleOptions().contains(QStringLiteral("Label")));
    // An edit of the deleted style changes nothing.
    const qsizetype steps = doc->undoCount();
    // A binding can still be made for an id that is gone. Its write finds no style and must not
    // leave an empty undo step.
    overlays.textSize(label).set(TextSize::small);
    EXPECT_EQ(doc->undoCount(), steps);
}

TEST_F(BindingsFixture, DemoStylesOpenTheSecondOfEachList)
{
    overlays.openDemoStyles();
    EXPECT_EQ(overlays.selText, std::optional<QUuid>(project().edits.textStyles[1].id));
    EXPECT_EQ(overlays.selShape, std::optional<QUuid>(project().edits.shapeStyles[1].id));
    EXPECT_EQ(overlays.shapeStyle(*overlays.selShape)->name, QStringLiteral("Circle"));
    // Opens a second project with one text style, so there is no second entry to select. The
    // shapes are left as they were.
    open([](Project &p) { p.edits.textStyles = { p.edits.textStyles.first() }; });
    // Selects the remaining style first, to show that openDemoStyles() clears an existing
    // selection when there is no second style, and does not just leave it.
    overlays.selText = project().edits.textStyles[0].id;
    overlays.openDemoStyles();
    EXPECT_FALSE(overlays.selText.has_value());
    // The two lists are handled separately: the short text list does not stop the shape from being
    // selected.
    EXPECT_TRUE(overlays.selShape.has_value());
}

TEST_F(BindingsFixture, PresetKeepsCanvasCropAndDefaultLayout)
{
    // Gives the three fields that a preset must leave alone values of their own, so that being
    // overwritten by the preset's would show.
    doc->mutate(std::nullopt, [](Project &p) {
        p.look.canvasAspect = CanvasAspect::vertical;
        p.camera.crop = Rect { 0.1, 0.1, 0.5, 0.5 };
        p.camera.defaultLayout = LayoutKind::split;
    });
    LookPreset preset(QStringLiteral("Bold"), Look {}, CameraStyle {}, CursorStyle {}, true);
    preset.look.padding = 0.12;
    // An empty optional in the preset; applied, it reads as false.
    preset.look.fillFrameOptional.reset();
    preset.camera.shape = CameraShape::rectangle;
    preset.camera.mirror = true;
    preset.cursor.kind = CursorKind::dot;
    // Switched on first, so that the false read below can only come from the preset replacing it.
    layout.fillFrame().set(true);
    layout.applyPreset(preset);
    EXPECT_EQ(project().look.canvasAspect, CanvasAspect::vertical);
    EXPECT_EQ(project().camera.crop, (Rect { 0.1, 0.1, 0.5, 0.5 }));
    EXPECT_EQ(project().camera.defaultLayout, LayoutKind::split);
    EXPECT_DOUBLE_EQ(project().look.padding, 0.12);
    EXPECT_FALSE(layout.fillFrame().get());
    EXPECT_EQ(project().camera.shape, CameraShape::rectangle);
    EXPECT_TRUE(project().camera.mirror);
    EXPECT_EQ(project().cursor.kind, CursorKind::dot);
}

TEST_F(BindingsFixture, AChosenImageIsOneStepAndShowsItsFileName)
{
    EXPECT_EQ(layout.imageLabel(), QStringLiteral("No image chosen"));
    // The kind alone is not enough: without a path the label still says that no image is chosen.
    layout.backgroundKind().set(BackgroundKind::image);
    EXPECT_EQ(layout.imageLabel(), QStringLiteral("No image chosen"));
    // Gives the undo at the end a known kind to return to, different from image.
    layout.backgroundKind().set(BackgroundKind::solid);
    // Separates the choice of the image from the changes of kind just made.
    clock.advance(5);
    const qsizetype before = doc->undoCount();
    layout.setBackgroundImage(QStringLiteral("/home/me/Pictures/desk.png"));
    // The path and the kind change together in one step, so a single undo takes back both.
    EXPECT_EQ(doc->undoCount(), before + 1);
    EXPECT_EQ(project().look.background.imagePath,
        std::optional<QString>(QStringLiteral("/home/me/Pictures/desk.png")));
    EXPECT_EQ(project().look.background.kind, BackgroundKind::image);
    EXPECT_EQ(layout.imageLabel(), QStringLiteral("desk.png"));
    doc->undo();
    EXPECT_EQ(project().look.background.kind, BackgroundKind::solid);
}

// cropDragResult() is a pure function of the grab, the pointer and the shape, so no document is
// needed. The grab holds the crop and the pointer position at the press; whether that position
// lies in the crop decides between moving and drawing. Coordinates are fractions of the picture,
// from 0 to 1.
TEST(CropDrag, InsideMovesAndStopsAtTheEdgesOutsideDrawsANewCrop)
{
    const Rect centre { 0.4, 0.4, 0.2, 0.2 };
    struct Case {
        const char *name;
        CropGrab grab;
        QPointF location;
        CameraShape shape;
        Rect expected;
    };
    // Moving adds the pointer's travel: (0.1, -0.05) takes 0.4, 0.4 to 0.5, 0.35, and a far move
    // stops at 1 - 0.2 = 0.8. Drawing centres the crop on the press, at least 0.12 wide, and
    // doubles the sideways travel: 0.15 gives a rectangle 0.3 wide. At 0.4 sideways the width of
    // 0.8 would need a height of 0.8 / 0.5625, more than 1, so the height stops at 1 and the width
    // at 0.5625.
    const Case cases[] = {
        { "move", { centre, { 0.5, 0.5 } }, { 0.6, 0.45 }, CameraShape::circle, { 0.5, 0.35, 0.2, 0.2 } },
        { "move past the right and bottom", { centre, { 0.5, 0.5 } }, { 1.4, 1.3 }, CameraShape::circle,
            { 0.8, 0.8, 0.2, 0.2 } },
        { "move past the left and top", { centre, { 0.5, 0.5 } }, { -0.5, -0.2 }, CameraShape::circle,
            { 0, 0, 0.2, 0.2 } },
        { "top-left edge is inside", { centre, { 0.4, 0.4 } }, { 0.5, 0.4 }, CameraShape::circle,
            { 0.5, 0.4, 0.2, 0.2 } },
        { "press outside", { centre, { 0.2, 0.3 } }, { 0.2, 0.3 }, CameraShape::circle,
            { 0.14, 0.3 - 0.12 / 0.5625 / 2, 0.12, 0.12 / 0.5625 } },
        { "press outside near the corner", { centre, { 0.01, 0.99 } }, { 0.01, 0.99 }, CameraShape::circle,
            { 0, 1 - 0.12 / 0.5625, 0.12, 0.12 / 0.5625 } },
        { "0.4 sideways", { centre, { 0.2, 0.5 } }, { 0.6, 0.9 }, CameraShape::circle,
            { 0.2 - 0.5625 / 2, 0, 0.5625, 1 } },
        { "rectangle", { centre, { 0.2, 0.5 } }, { 0.35, 0.5 }, CameraShape::rectangle,
            { 0.05, 0.3, 0.3, 0.4 } },
    };
    for (const Case &c : cases) {
        const Rect r = cropDragResult(c.grab, c.location, c.shape);
        // The "0.4 sideways" row writes its x as the centred position, 0.2 - 0.28125, which is
        // negative; the maximum applies the stop at the left edge to the expectation.
        EXPECT_NEAR(r.x, std::max(0.0, c.expected.x), 1e-9) << c.name;
        EXPECT_NEAR(r.y, c.expected.y, 1e-9) << c.name;
        EXPECT_NEAR(r.width, c.expected.width, 1e-9) << c.name;
        EXPECT_NEAR(r.height, c.expected.height, 1e-9) << c.name;
    }
    // A press without movement inside changes nothing.
    EXPECT_EQ(cropDragResult({ centre, { 0.5, 0.5 } }, { 0.5, 0.5 }, CameraShape::circle), centre);
}

} // namespace
} // namespace corvelle
