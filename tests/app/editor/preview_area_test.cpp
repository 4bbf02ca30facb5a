/*
 * Drives the preview widget over fixture projects and checks its geometry, its handling of presses
 * and drags, and the pixels it paints. Callouts go into the shared ProjectDocument, previewOf
 * builds and shows an area of known region size, and gestures are fed in as dragChanged calls
 * closed by dragEnded, with points made by at. Results are read back from the document and the
 * AppState, so a callout is looked up again by its id after an edit. Real mouse events go through
 * the gesture surface in one test, and PlayerLayerView is tested apart by handing frames straight
 * to its player's sink.
 */
#include "app/editor/player_layer_view.h"
#include "app/editor/preview_area.h"

#include "app/document/media_player.h"
#include "app/document/player_controller.h"
#include "app/document/player_frame_sink.h"
#include "app/editor/file_missing_card.h"
#include "app/editor/preview_replace_button.h"
#include "app/state/app_state.h"
#include "app/ui/theme.h"
#include "core/render/callout_renderer.h"
#include "editor_fixture.h"
#include "support/media_fixture.h"
#include "support/storage_fixtures.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace corvelle;

namespace {

// A preview of `fixture`'s project whose geometry region is `region`.
std::unique_ptr<PreviewArea> previewOf(AppState &app, QSizeF region = { 800, 500 })
{
    auto area = std::make_unique<PreviewArea>(app);
    area->resize(400, 400);
    // What surrounds the region is measured at a trial size and added to the wanted one. If the
    // region were 400 × 340 in a 400 × 400 widget, extra would be 0 × 60 and the final widget 800
    // × 560. This works only while the surroundings take the same space at both sizes.
    const QSizeF extra = QSizeF(area->size()) - area->regionRect().size();
    area->resize((region + extra).toSize());
    area->show();
    return area;
}

Callout textCallout(Rect rect, const QString &text = QStringLiteral("Click Save"), double start = 0, double end = 30)
{
    // Takes its style from the second default, so the default text styles must number at least
    // two. The shape style stays empty, as the text style does in shapeCallout.
    return Callout(QUuid::createUuid(), CalloutKind::text, start, end, rect, text, TextStyleDef::defaults()[1].id,
        std::nullopt);
}

Callout shapeCallout(Rect rect, double start = 0, double end = 30)
{
    return Callout(QUuid::createUuid(), CalloutKind::shape, start, end, rect, QString(), std::nullopt,
        ShapeStyleDef::defaults()[0].id);
}

void addCallouts(ProjectDocument &doc, const QList<Callout> &callouts)
{
    // All the callouts go in through a single mutation, added in the order given. The hit tests
    // below depend on that order, since it decides which of two overlapping callouts is on top.
    doc.mutate(std::nullopt, [&](Project &project) {
        for (const Callout &callout : callouts)
            project.edits.add(callout);
    });
}

// Area points of a normalised canvas point.
QPointF at(const PreviewArea &area, double x, double y)
{
    // canvas() is measured from the region's corner, not the widget's. With a canvas of 20, 36.25,
    // 760 × 427.5, the point 0.5, 0.5 becomes 400, 250. A point for the whole widget still needs
    // regionRect().topLeft() added.
    const QRectF canvas = area.canvas();
    return { canvas.left() + x * canvas.width(), canvas.top() + y * canvas.height() };
}

const Callout *find(const Project &project, const QUuid &id)
{
    // The result points into the project's own list, so it holds only until that list next
    // changes. The tests therefore copy the rect out or look the callout up again after each edit.
    for (const Callout &callout : project.edits.callouts)
        if (callout.id == id)
            return &callout;
    return nullptr;
}

} // namespace

TEST(PreviewArea, TheCanvasIsTheLargestRectOfTheAspectInsideTheInset)
{
    // The inset is 20 on each side. A region of 1000 × 600 leaves 960 × 560; at 16:9 the full
    // width needs a height of 540, and the spare 20 is halved, giving y = 30. At 0.5625 the height
    // binds instead: 560 × 0.5625 = 315 wide, so x = 20 + (960 - 315) / 2 = 342.5. A region of 20
    // × 20 would leave a negative size, which the floor of 10 × 10 replaces.
    const struct {
        QSizeF region;
        double aspect;
        QRectF canvas;
    } cases[] = {
        { { 1000, 600 }, 16.0 / 9.0, { 20, 30, 960, 540 } }, // width-bound: centred vertically
        { { 800, 500 }, 16.0 / 9.0, { 20, 36.25, 760, 427.5 } },
        { { 1000, 600 }, 0.5625, { 20 + (960 - 560 * 0.5625) / 2, 20, 560 * 0.5625, 560 } },
        { { 20, 20 }, 1.0, { 20, 20, 10, 10 } }, // never below 10 × 10
    };
    for (const auto &c : cases) {
        const QRectF canvas = PreviewArea::canvasRect(c.region, c.aspect);
        EXPECT_NEAR(canvas.x(), c.canvas.x(), 1e-6);
        EXPECT_NEAR(canvas.y(), c.canvas.y(), 1e-6);
        EXPECT_NEAR(canvas.width(), c.canvas.width(), 1e-6);
        EXPECT_NEAR(canvas.height(), c.canvas.height(), 1e-6);
    }

    // The widget's own region gives the same canvas.
    test::EditorFixture editor;
    const auto area = previewOf(*editor.app);
    // Also checks previewOf itself: the other tests rely on the region coming out at exactly 800 ×
    // 500. The canvas numbers hold because the fixture's project starts out wide.
    EXPECT_EQ(area->regionRect().size(), QSizeF(800, 500));
    EXPECT_EQ(area->canvas(), QRectF(20, 36.25, 760, 427.5));
}

TEST(PreviewArea, TheStatusLineShowsTheExportSizeAndAspect)
{
    // The resolution names the shorter side, so 1080 gives 1920 × 1080 when wide and 1080 × 1920
    // when vertical. The GIF case asks for 4K and still reads 960 × 540, so the label has to take
    // the format's limit into account.
    const struct {
        ExportFormat format;
        ExportResolution resolution;
        CanvasAspect aspect;
        const char *label;
    } cases[] = {
        { ExportFormat::mp4, ExportResolution::p1080, CanvasAspect::wide, "1920 × 1080 · 16:9" },
        { ExportFormat::mp4, ExportResolution::p1080, CanvasAspect::vertical, "1080 × 1920 · 9:16" },
        { ExportFormat::gif, ExportResolution::p4k, CanvasAspect::wide, "960 × 540 · 16:9" },
        { ExportFormat::mov, ExportResolution::p720, CanvasAspect::square, "720 × 720 · 1:1" },
    };
    test::EditorFixture editor;
    // One area serves all the cases, so the label must follow each mutation of the document. A
    // label computed once on construction would fail from the second differing case on. The area
    // is not shown, as the label does not need it.
    PreviewArea area(*editor.app);
    for (const auto &c : cases) {
        editor.doc().mutate(std::nullopt, [&](Project &project) {
            project.exportSettings.format = c.format;
            project.exportSettings.resolution = c.resolution;
            project.look.canvasAspect = c.aspect;
        });
        EXPECT_EQ(area.sizeLabel(), QString::fromUtf8(c.label));
    }
}

TEST(PreviewArea, AClickSelectsOrPlaysAndADragMovesTheCalloutInOneStep)
{
    test::EditorFixture editor(30);
    ProjectDocument &doc = editor.doc();
    // The boxes cover 0.2 to 0.6 and 0.3 to 0.7, so 0.35, 0.35 lies in both while 0.25, 0.25 lies
    // in the lower one alone. Of the two points left of the lower box, 0.195 is 0.005 away and
    // hits, and 0.185 is 0.015 away and misses.
    const Callout lower = shapeCallout(Rect { 0.2, 0.2, 0.4, 0.4 });
    const Callout upper = shapeCallout(Rect { 0.3, 0.3, 0.4, 0.4 });
    addCallouts(doc, { lower, upper });
    const auto area = previewOf(*editor.app);

    // Of two overlapping callouts the later one in the list wins; 0.01 outside the box still hits.
    EXPECT_EQ(area->hitTest(at(*area, 0.35, 0.35)), upper.id);
    EXPECT_EQ(area->hitTest(at(*area, 0.25, 0.25)), lower.id);
    EXPECT_EQ(area->hitTest(at(*area, 0.195, 0.25)), lower.id);
    EXPECT_EQ(area->hitTest(at(*area, 0.185, 0.25)), std::nullopt);

    // Movements of exactly 3 pt (city-block) are clicks; 2 + 2 is already a drag.
    const struct {
        QPointF move;
        bool drag;
    } cases[] = { { { 3, 0 }, false }, { { 1.5, -1.5 }, false }, { { 2, 2 }, true }, { { 0, -3.5 }, true } };
    for (const auto &c : cases) {
        // Cleared on each pass, so that the selection found afterwards comes from this gesture and
        // not from the previous one.
        doc.setSelection(std::nullopt);
        // Read afresh because the dragging cases really move the callout: 2 points are about
        // 0.0026 of the 760 wide canvas and 0.0047 of its height. Such shifts are small enough
        // that 0.25, 0.25 keeps hitting this callout alone.
        const Rect before = find(doc.project(), lower.id)->rect;
        const QPointF start = at(*area, 0.25, 0.25);
        // Equal points stand for a press that has not moved yet. The movement is always judged
        // from the start point, not from the last call.
        area->dragChanged(start, start);
        area->dragChanged(start, start + c.move);
        area->dragEnded(start, start + c.move);
        ASSERT_TRUE(doc.selection());
        EXPECT_EQ(*doc.selection(), TimelineSelection::callout(lower.id));
        const Rect after = find(doc.project(), lower.id)->rect;
        EXPECT_EQ(after.x != before.x || after.y != before.y, c.drag) << c.move.x() << "," << c.move.y();
        EXPECT_DOUBLE_EQ(after.width, before.width);
    }

    // A click away from every callout clears a callout selection; another kind of selection stays.
    const QPointF empty = at(*area, 0.9, 0.9);
    // A release without any dragChanged before it counts as a click too.
    area->dragEnded(empty, empty);
    EXPECT_FALSE(doc.selection());
    doc.setSelection(TimelineSelection::screen());
    area->dragEnded(empty, empty);
    EXPECT_EQ(doc.selection(), TimelineSelection::screen());

    // A far drag clamps the origin to 0.98 (0 off the top left), as one undo step.
    const qsizetype steps = doc.undoCount();
    const Rect original = find(doc.project(), upper.id)->rect;
    // The centre lies inside both boxes, so the drag takes hold of the upper callout.
    const QPointF start = at(*area, 0.5, 0.5);
    for (const QPointF &to : { start + QPointF(100, 50), start + QPointF(3000, 3000) })
        area->dragChanged(start, to);
    // Without the clamp, x would be 0.3 + 3000 / 760, about 4.25, and y about 7.32. Only the
    // origin is limited, so the box keeps its width of 0.4 and reaches past the canvas's edge.
    area->dragEnded(start, start + QPointF(3000, 3000));
    EXPECT_DOUBLE_EQ(find(doc.project(), upper.id)->rect.x, 0.98);
    EXPECT_DOUBLE_EQ(find(doc.project(), upper.id)->rect.y, 0.98);
    EXPECT_DOUBLE_EQ(find(doc.project(), upper.id)->rect.width, 0.4);
    // Two changes and a release add one step, so the intermediate moves must be merged. The undo
    // that follows has to lead back to the place before the first move, not to the position of the
    // first change.
    EXPECT_EQ(doc.undoCount(), steps + 1);
    doc.undo();
    EXPECT_DOUBLE_EQ(find(doc.project(), upper.id)->rect.x, original.x);
    EXPECT_DOUBLE_EQ(find(doc.project(), upper.id)->rect.y, original.y);
    // Works from the same start point only because the undo has put the callout back under it.
    // Here x would be 0.3 - 5000 / 760, about -6.3, and is held at 0.
    area->dragChanged(start, start - QPointF(5000, 5000));
    area->dragEnded(start, start - QPointF(5000, 5000));
    EXPECT_DOUBLE_EQ(find(doc.project(), upper.id)->rect.x, 0);
    EXPECT_DOUBLE_EQ(find(doc.project(), upper.id)->rect.y, 0);
}

TEST(PreviewArea, TheGestureSurfaceTakesPressesOverTheCanvas)
{
    test::EditorFixture editor(30);
    const Callout callout = shapeCallout(Rect { 0.1, 0.1, 0.3, 0.3 });
    addCallouts(editor.doc(), { callout });
    const auto area = previewOf(*editor.app);
    PreviewGestureSurface &surface = *area->gestureSurface();
    // A widget's geometry is in whole pixels, so the canvas is rounded outward: its span from
    // 36.25 to 463.75 becomes 36 to 464. Rounding inward would leave a strip of the canvas that
    // takes no presses.
    EXPECT_EQ(surface.geometry(), area->canvas().translated(area->regionRect().topLeft()).toAlignedRect());

    // Goes from region to widget coordinates by adding the region's corner, then to the surface's
    // own by subtracting its position. Rounding to a whole point does no harm, since press and
    // release share it and only their difference moves the callout.
    const QPoint inside = (at(*area, 0.2, 0.2) + area->regionRect().topLeft() - QPointF(surface.pos())).toPoint();
    test::mouse(surface, QEvent::MouseButtonPress, inside);
    test::mouse(surface, QEvent::MouseMove, inside + QPoint(40, 0));
    test::mouse(surface, QEvent::MouseButtonRelease, inside + QPoint(40, 0));
    // 40 points on a canvas 760 wide are about 0.0526, so x ends near 0.1526.
    EXPECT_NEAR(find(editor.doc().project(), callout.id)->rect.x, 0.1 + 40 / area->canvas().width(), 1e-9);
    EXPECT_EQ(editor.doc().selection(), TimelineSelection::callout(callout.id));

    // The crosshair only while a callout is armed, not for the Text tool alone.
    editor.app->assignTimelineTool(TimelineTool::text);
    test::mouse(surface, QEvent::MouseMove, inside);
    EXPECT_EQ(surface.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(area->hintText(), QStringLiteral("Click the preview where the words go"));
    editor.app->ui().setPending(PendingCallout { CalloutTool::shape, ShapeStyleDef::defaults()[0].id, std::nullopt });
    test::mouse(surface, QEvent::MouseMove, inside);
    EXPECT_EQ(surface.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(area->hintText(), QStringLiteral("Drag on the preview to draw"));
    // The callout is still armed at this point, so the arrow must come back because the pointer
    // left, not because the tool was dropped.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&surface, &leave);
    EXPECT_EQ(surface.cursor().shape(), Qt::ArrowCursor);
}

TEST(PreviewArea, PlacesAnArmedCalloutAndDisarms)
{
    test::EditorFixture editor(30);
    ProjectDocument &doc = editor.doc();
    const auto area = previewOf(*editor.app);
    // Deliberately not the first default: the check on shapeStyleID below would otherwise pass
    // even if placing ignored the armed style.
    const QUuid shapeStyle = ShapeStyleDef::defaults()[2].id;

    // A shape click creates nothing and stays armed; a small drag gets sides of 0.03; outside the canvas
    // clamps first.
    editor.app->ui().setPending(PendingCallout { CalloutTool::shape, shapeStyle, QStringLiteral("svg/a.svg") });
    area->dragChanged(at(*area, 0.5, 0.5), at(*area, 0.5, 0.5));
    // 2 + 1 is exactly 3 points by city-block distance, the largest movement that still counts as
    // a click.
    area->dragEnded(at(*area, 0.5, 0.5), at(*area, 0.5, 0.5) + QPointF(2, 1));
    EXPECT_TRUE(doc.project().edits.callouts.isEmpty());
    EXPECT_TRUE(editor.app->ui().pending());
    // The end point is 0.01 to the right and 1.0 down. Clamping brings y from 1.5 to 1, so the
    // height is 0.5; the width of 0.01 is then raised to the minimum of 0.03. Without the clamp
    // the height would come out as 1.0.
    area->dragChanged(at(*area, 0.5, 0.5), at(*area, 0.51, 1.5));
    EXPECT_TRUE(area->drawingRect());
    area->dragEnded(at(*area, 0.5, 0.5), at(*area, 0.51, 1.5));
    ASSERT_EQ(doc.project().edits.callouts.size(), 1);
    const Callout shape = doc.project().edits.callouts[0];
    EXPECT_EQ(shape.kind, CalloutKind::shape);
    EXPECT_NEAR(shape.rect.x, 0.5, 1e-9);
    EXPECT_NEAR(shape.rect.width, 0.03, 1e-9);
    EXPECT_NEAR(shape.rect.height, 0.5, 1e-9);
    EXPECT_EQ(shape.shapeStyleID, shapeStyle);
    EXPECT_EQ(shape.svgFile, QStringLiteral("svg/a.svg"));
    EXPECT_EQ(doc.selection(), TimelineSelection::callout(shape.id));
    EXPECT_FALSE(editor.app->ui().pending());
    EXPECT_FALSE(area->drawingRect());

    // The Text tool alone places text at the release point, even after a drag.
    editor.app->assignTimelineTool(TimelineTool::text);
    editor.app->ui().setStylePicker(CalloutTool::text);
    // The release point becomes the box's top left corner, and the dragged distance has no
    // influence on the size, which is fixed at 0.2 × 0.08.
    area->dragEnded(at(*area, 0.1, 0.1), at(*area, 0.3, 0.4));
    ASSERT_EQ(doc.project().edits.callouts.size(), 2);
    // Looked up by kind, so the test does not depend on where in the list a new callout is put.
    const Callout &text = *std::find_if(doc.project().edits.callouts.begin(), doc.project().edits.callouts.end(),
        [](const Callout &c) { return c.kind == CalloutKind::text; });
    EXPECT_EQ(text.text, QStringLiteral("Your text"));
    EXPECT_NEAR(text.rect.x, 0.3, 1e-9);
    EXPECT_NEAR(text.rect.y, 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(text.rect.width, 0.2);
    EXPECT_DOUBLE_EQ(text.rect.height, 0.08);
    // With only the tool chosen, no style was armed, so the project's first text style is used.
    EXPECT_EQ(text.textStyleID, doc.project().edits.textStyles.first().id);
    // Placing ends the whole mode: the tool returns to select, the style picker closes and the
    // hint goes. If the tool stayed on text, the next click would place another callout.
    EXPECT_EQ(editor.app->timelineTool(), TimelineTool::select);
    EXPECT_FALSE(editor.app->ui().stylePicker());
    EXPECT_TRUE(area->hintText().isEmpty());

    // Without styles of the tool's kind nothing is armed and a click plays as usual.
    doc.mutate(std::nullopt, [](Project &project) { project.edits.textStyles.clear(); });
    editor.app->assignTimelineTool(TimelineTool::text);
    // The tool is still text, but there is no style to give a new callout, so nothing may be
    // placed.
    EXPECT_FALSE(area->effectivePending());
}

TEST(PreviewArea, PlacedCalloutsStayInsideTheRecording)
{
    QTemporaryDir folder;
    const auto fixture = test::writeMediaBundle(QDir(folder.path()).filePath(QStringLiteral("Take.corvelle")));
    ASSERT_TRUE(fixture);
    AppState app(AppServices {});
    app.open(ProjectBundle(fixture->folder));
    ASSERT_TRUE(app.document());
    // A real movie is needed because placement reads the player's position, and seeking below
    // requires a player that is ready.
    ASSERT_TRUE(test::waitUntil([&] { return app.player().ready(); }, 20000));
    const auto area = previewOf(app);
    const double duration = combinedDuration(app.document()->project());
    ASSERT_NEAR(duration, 10, 0.1);

    // At the very end a callout would be zero long and never seen: it starts half a second before.
    const struct {
        // A placed callout normally lasts 5 seconds: from 2 it runs to 7. From 7 in a 10 second
        // recording it would run to 12, so its end is cut to 10. At 10 itself nothing would be
        // left, so it spans 9.5 to 10.
        double playhead, start, end;
    } cases[] = { { duration, duration - 0.5, duration }, { duration - 3, duration - 3, duration }, { 2, 2, 7 } };
    for (const auto &c : cases) {
        app.player().seek(c.playhead);
        // Asserted, because the placement takes its start from this time; a seek not yet in effect
        // would make the checks below meaningless.
        ASSERT_NEAR(app.player().currentSourceTime(), c.playhead, 1e-3);
        // Armed anew on each pass, since placing a callout disarms it.
        app.ui().setPending(PendingCallout { CalloutTool::text, TextStyleDef::defaults()[0].id, std::nullopt });
        const QPointF point = at(*area, 0.5, 0.5);
        area->dragEnded(point, point);
        const Callout &placed = app.document()->project().edits.callouts.last();
        EXPECT_NEAR(placed.start, c.start, 1e-3) << c.playhead;
        EXPECT_NEAR(placed.end, c.end, 1e-3) << c.playhead;
        // Emptied so that last() on the next pass can only be the callout placed then. The
        // reference placed must not be used after this.
        app.document()->mutate(std::nullopt, [](Project &project) { project.edits.callouts.clear(); });
    }
}

TEST(PreviewArea, TextBoxesMatchTheDrawnBoxOnEveryAspect)
{
    test::EditorFixture editor(30);
    ProjectDocument &doc = editor.doc();
    for (const CanvasAspect aspect : { CanvasAspect::vertical, CanvasAspect::wide }) {
        doc.mutate(std::nullopt, [&](Project &project) {
            // The fixture is shared by both passes, and callouts left from the first would be
            // drawn and hit in the second.
            project.look.canvasAspect = aspect;
            project.edits.callouts.clear();
        });
        // The two texts stand at 0.3 and 0.7, far enough apart that a hit on one cannot be taken
        // for the other.
        const Callout callout = textCallout(Rect { 0.2, 0.3, 0.2, 0.08 });
        const Callout empty = textCallout(Rect { 0.2, 0.7, 0.2, 0.08 }, QString());
        addCallouts(doc, { callout, empty });
        const auto area = previewOf(*editor.app);
        const QRectF canvas = area->canvas();

        // The renderer's own drawing of the callout at the canvas's size.
        QImage drawn(canvas.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        CalloutRenderer::overlay(drawn, { callout }, doc.project().edits.textStyles, doc.project().edits.shapeStyles, 1,
            std::nullopt);
        // Gathers the bounds of the clearly opaque pixels. The alpha threshold of 128 leaves out
        // faint edges from smoothing, which would make the box look larger than it is.
        QRect painted;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (qAlpha(drawn.pixel(x, y)) > 128)
                    painted |= QRect(x, y, 1, 1);
        ASSERT_FALSE(painted.isEmpty());
        // hitRect returns fractions of the canvas, scaled here to pixels. It is the plain box
        // without the 0.01 of slack that hitTest grants: on a canvas 760 wide that slack would be
        // 7.6 pixels and break the tolerance of 2.
        const QRectF hit = area->hitRect(callout, canvas);
        const QRectF box(hit.x() * canvas.width(), hit.y() * canvas.height(), hit.width() * canvas.width(),
            hit.height() * canvas.height());
        EXPECT_NEAR(box.left(), painted.left(), 2) << int(aspect);
        EXPECT_NEAR(box.top(), painted.top(), 2) << int(aspect);
        // QRect::right() is the last pixel inside, one less than the edge that QRectF::right()
        // gives, hence the + 1. The same holds for the bottom.
        EXPECT_NEAR(box.right(), painted.right() + 1, 2) << int(aspect);
        EXPECT_NEAR(box.bottom(), painted.bottom() + 1, 2) << int(aspect);

        // An empty text measures as a space, so it can still be hit.
        const QRectF emptyBox = area->hitRect(empty, canvas);
        EXPECT_GT(emptyBox.width(), 0);
        // Aims at the middle of the measured box, so even a box as narrow as a single space is hit
        // without help from the slack.
        EXPECT_EQ(area->hitTest(at(*area, 0.2 + emptyBox.width() / 2, 0.7 + emptyBox.height() / 2)), empty.id);

        // The selection outline stands 4 pt outside the box.
        doc.setSelection(TimelineSelection::callout(callout.id));
        // The outline is in region coordinates like the canvas, so the canvas's corner is added to
        // the box. 4 points on each side make it 8 wider and 8 taller.
        const std::optional<QRectF> outline = area->selectionOutline();
        ASSERT_TRUE(outline);
        EXPECT_NEAR(outline->left(), canvas.left() + box.left() - 4, 1e-6);
        EXPECT_NEAR(outline->width(), box.width() + 8, 1e-6);
        EXPECT_NEAR(outline->height(), box.height() + 8, 1e-6);
    }
}

TEST(PreviewArea, TheMissingCardCoversTheErrorAndOnlyForAMissingScreenFile)
{
    // The fixture's clip has no media: its screen file is missing and the player fails.
    test::EditorFixture editor(30);
    const auto area = previewOf(*editor.app);
    area->show();
    EXPECT_TRUE(area->recordingMissing());
    // The card is up at once, but the player fails later. Waiting for its error makes sure that
    // both reasons to show something exist when the checks run.
    ASSERT_TRUE(test::waitUntil([&] { return !editor.app->player().error().isEmpty(); }, 20000));
    EXPECT_TRUE(area->missingCard()->isVisible());
    const QRectF canvas = area->canvas().translated(area->regionRect().topLeft());
    const QRect card = area->missingCard()->geometry();
    // The canvas is 760 wide, so 720 would be free and the limit of 420 applies. The tolerance of
    // 1 allows for whole-pixel geometry.
    EXPECT_NEAR(card.width(), std::min(canvas.width() - 40, 420.0), 1);
    EXPECT_NEAR(card.center().x(), canvas.center().x(), 1);
    // The top is a fixed 70 above the canvas's centre, whatever the card's height, so a longer
    // message makes the card grow downward.
    EXPECT_NEAR(card.top(), canvas.center().y() - 70, 1);
    EXPECT_EQ(area->missingCard()->message(),
        QStringLiteral("“screen.mov” was moved or deleted. Your edits are safe; point to the file to keep going."));

    // The error box is not painted under the card: the overlay's corner stays clear.
    const QImage overlay = test::renderWidget(*area->overlay());
    // A point 30 inside the canvas's corner, in the overlay's coordinates, which are the region's.
    // It lies outside the centred card, so the error box would be seen here if it were painted.
    const QPoint corner = (area->canvas().topLeft() + QPointF(30, 30)).toPoint();
    EXPECT_EQ(qAlpha(overlay.pixel(corner)), 0);

    // Once a movie is there the card goes, and a failure of another kind shows as the player's error.
    ASSERT_TRUE(test::makeTestVideo(editor.bundle.file(QStringLiteral("screen.mov"))));
    // The cut covers the fixture's whole 30 seconds. The movie now exists, yet nothing is left to
    // play, which gives an error that has nothing to do with a missing file.
    editor.doc().mutate(std::nullopt, [](Project &project) { project.edits.cuts = { TimeRange(0, 30) }; });
    ASSERT_TRUE(test::waitUntil([&] { return editor.app->player().error().startsWith(QStringLiteral("Everything")); }, 20000));
    EXPECT_FALSE(area->missingCard()->isVisible());
    const QImage withError = test::renderWidget(*area->overlay());
    EXPECT_GT(qAlpha(withError.pixel(corner)), 0) << "the player's error shows instead";
}

TEST(PlayerLayerView, LetterboxesOnBlackAndKeepsTheSamePlayer)
{
    // 1920 × 1080 scaled to a width of 400 is 225 high, and the remaining 175 is split into two
    // bars of 87.5. The portrait case is the same turned on its side.
    EXPECT_EQ(PlayerLayerView::fittedRect({ 1920, 1080 }, { 0, 0, 400, 400 }), QRectF(0, 87.5, 400, 225));
    EXPECT_EQ(PlayerLayerView::fittedRect({ 1080, 1920 }, { 0, 0, 400, 400 }), QRectF(87.5, 0, 225, 400));

    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    AppState app(services);
    PlayerLayerView view;
    view.resize(320, 180);
    view.show();
    MediaPlayer *player = app.player().player();
    view.setPlayer(player);
    // Setting the same player again must count as no change, so the view can be updated freely
    // without attaching the player anew.
    view.setPlayer(player);
    EXPECT_EQ(view.playerChanges(), 1);
    // The sink's target is in device pixels, so the view's size is multiplied by the pixel ratio.
    // It must follow each resize as well.
    EXPECT_EQ(player->frameSink()->targetSize(), QSize(320, 180) * view.devicePixelRatio());
    view.resize(640, 360);
    EXPECT_EQ(player->frameSink()->targetSize(), QSize(640, 360) * view.devicePixelRatio());

    // A 4:3 frame in a 16:9 view: black bars left and right.
    QImage frame(480, 360, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::green);
    player->frameSink()->present(frame, {});
    // At the full height of 360 the frame is 480 wide in a view of 640, leaving bars of 80. So 20
    // and 620 fall on black, while 320, 5 shows that there is no bar at the top.
    const QImage drawn = view.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(320, 180), QColor(Qt::green));
    EXPECT_EQ(drawn.pixelColor(20, 180), QColor(Qt::black));
    EXPECT_EQ(drawn.pixelColor(620, 180), QColor(Qt::black));
    EXPECT_EQ(drawn.pixelColor(320, 5), QColor(Qt::green));

    // Another player is taken.
    PlayerController other;
    view.setPlayer(other.player());
    EXPECT_EQ(view.playerChanges(), 2);
}

TEST(PreviewArea, TheOutlineAndTheHintArePaintedOverThePicture)
{
    test::EditorFixture editor(30);
    // A regular file with contents in place of the screen movie: no missing card over the picture until
    // the player's build has read it, which this test, running no event loop, never takes in.
    test::writeFile(editor.bundle.file(QStringLiteral("screen.mov")), "not yet read");
    const Callout callout = shapeCallout(Rect { 0.3, 0.3, 0.3, 0.3 });
    addCallouts(editor.doc(), { callout });
    editor.doc().setSelection(TimelineSelection::callout(callout.id));
    // Chosen only to bring up the hint; the selection set above brings up the outline.
    editor.app->assignTimelineTool(TimelineTool::text);
    const auto area = previewOf(*editor.app);
    ASSERT_FALSE(area->missingCard()->isVisible());
    const QImage shot = area->grab().toImage();
    const QPointF region = area->regionRect().topLeft();

    const QRectF outline = *area->selectionOutline();
    // Samples halfway down the left side, away from the corners, and a quarter point in to land on
    // the stroke. The wide colour tolerance allows for the line blending with the black beneath
    // it.
    const QPoint edge = (region + QPointF(outline.left() + 0.25, outline.center().y())).toPoint();
    EXPECT_TRUE(test::sameColor(shot.pixelColor(edge), Theme::accent(), 40)) << "the accent outline over the black picture";
    // The middle must not be accent coloured: the selection is an outline and may not fill the
    // box.
    const QPoint inside = (region + outline.center()).toPoint();
    EXPECT_FALSE(test::sameColor(shot.pixelColor(inside), Theme::accent(), 40));

    // The hint's capsule sits 12 pt inside the canvas's corner.
    const QPointF corner = region + area->canvas().topLeft();
    // The capsule begins 12 points in, so 16 across is 4 points inside its left end, while the
    // point 6, 6 checked below is still outside it.
    const QColor capsule = shot.pixelColor((corner + QPointF(16, 25)).toPoint());
    EXPECT_GT(capsule.blue(), capsule.red() + 20) << "the accent-tinted capsule";
    EXPECT_EQ(shot.pixelColor((corner + QPointF(6, 6)).toPoint()), QColor(Qt::black));
}
