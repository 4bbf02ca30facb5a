/*
 * Drives the card that shows and edits the current timeline selection, then checks where its host
 * places it. Each card test builds a project in a fixture, selects something, and reads back the
 * card's texts and buttons; clicks are judged by what they change in the document. The document
 * and the card each hold a selection, so tests that click set both, or connect the document's
 * signal to the card. The placement tests check the arithmetic alone first, then the host's
 * geometry, mask and repaints inside a parent widget.
 */
#include "app/editor/card_chips.h"
#include "app/editor/edit_card_host.h"
#include "app/editor/edit_card_view.h"
#include "app/ui/styled_button.h"

#include "editor_fixture.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTest>

namespace corvelle {
namespace {

using test::EditorFixture;

// A StyledButton keeps its caption in label().title, so text() is read only for the other kinds of
// button.
QStringList buttonTexts(const EditCardView &card)
{
    QStringList texts;
    for (QAbstractButton *button : card.bodyButtons()) {
        if (auto *styled = qobject_cast<StyledButton *>(button))
            texts.append(styled->label().title);
        else
            texts.append(button->text());
    }
    return texts;
}

// Finds the first StyledButton with this exact title and gives null when there is none; buttons of
// other kinds are passed over.
StyledButton *bodyButton(const EditCardView &card, const QString &title)
{
    for (QAbstractButton *button : card.bodyButtons()) {
        auto *styled = qobject_cast<StyledButton *>(button);
        if (styled && styled->label().title == title)
            return styled;
    }
    return nullptr;
}

// The cut from 10 to 14 takes 4 seconds out of what comes after it: 65.4 becomes 61.4, shown as
// 01:01, and the callout's end at 70 becomes 66, shown as 01:06. Ids that are not in the project
// fall back to a bare title with no time. Time 12 lies inside the cut, so it maps to the cut's
// end, 14 - 4 = 10.
TEST(EditCard, TitlesAndTimeLabelInOutputTime)
{
    const QUuid zoom = QUuid::createUuid(), callout = QUuid::createUuid();
    EditorFixture f(120, [&](Project &p) {
        p.edits.cuts = { TimeRange(10, 14) };
        ZoomSegment segment;
        segment.id = zoom;
        segment.start = 65.4;
        segment.end = 68;
        p.edits.zooms = { segment };
        p.edits.callouts = { Callout(callout, CalloutKind::text, 65.4, 70.0, Rect { 0.1, 0.1, 0.2, 0.1 }, QStringLiteral("Hi"),
                                     std::nullopt, std::nullopt) };
    });
    EditCardView card(*f.app);
    struct Case {
        TimelineSelection selection;
        const char *title;
        const char *time;
    };
    for (const Case &c : {
             Case { TimelineSelection::zoom(zoom), "Zoom · 01:01", "" },
             Case { TimelineSelection::callout(callout), "Text", "01:01 to 01:06" },
             Case { TimelineSelection::zoom(QUuid::createUuid()), "Zoom", "" },
             Case { TimelineSelection::callout(QUuid::createUuid()), "Overlay", "" },
             Case { TimelineSelection::cut(TimeRange(10, 14)), "Part removed", "" },
             Case { TimelineSelection::screen(), "Recording", "" },
             Case { TimelineSelection::audio(), "Audio", "" },
         }) {
        card.setSelection(c.selection);
        EXPECT_EQ(card.titleText(), QString::fromUtf8(c.title));
        EXPECT_EQ(card.timeText(), QString::fromUtf8(c.time)) << c.title;
    }
    // A time inside the removed part shows where the next kept part starts; before everything 00:00.
    EXPECT_EQ(EditCardView::clockAt(f.doc(), 12), QStringLiteral("00:10"));
    EXPECT_EQ(EditCardView::clockAt(f.doc(), -3), QStringLiteral("00:00"));
}

TEST(EditCard, RangeCutsOnlyAboveAFiftiethAndShowsTheToast)
{
    EditorFixture f;
    EditCardView card(*f.app);
    const TimelineSelection tiny = TimelineSelection::range(TimeRange(20, 20.04));
    // Nothing connects the document to this card, so both are given the selection: the card for
    // what it shows, the document for what the click is checked against.
    f.doc().setSelection(tiny);
    card.setSelection(tiny);
    EXPECT_EQ(card.bodyTexts().value(0), QStringLiteral("0.0 seconds selected"));
    EXPECT_EQ(card.destructiveButton()->label().title, QStringLiteral("Cut"));
    // A range of 0.04 seconds is too short to cut: the click leaves the edits, the selection and
    // the toast as they were.
    card.destructiveButton()->click();
    EXPECT_TRUE(f.doc().project().edits.cuts.isEmpty());
    EXPECT_EQ(f.doc().selection(), tiny);
    EXPECT_FALSE(f.app->ui().cutToast());

    const TimelineSelection range = TimelineSelection::range(TimeRange(75.9, 78.16));
    f.doc().setSelection(range);
    card.setSelection(range);
    // The length 78.16 - 75.9 = 2.26 is rounded to one decimal.
    EXPECT_EQ(card.bodyTexts().value(0), QStringLiteral("2.3 seconds selected"));
    EXPECT_EQ(buttonTexts(card), (QStringList { QStringLiteral("1.5×"), QStringLiteral("2×"), QStringLiteral("4×") }));
    card.destructiveButton()->click();
    ASSERT_EQ(f.doc().project().edits.cuts.size(), 1);
    EXPECT_DOUBLE_EQ(f.doc().project().edits.cuts[0].start, 75.9);
    EXPECT_FALSE(f.doc().selection());
    EXPECT_EQ(f.app->ui().cutToast(), ProduceUI::cutToastText(78.16 - 75.9, 75.9));
}

TEST(EditCard, SpeedUpTurnsTheCardIntoTheSpeedCard)
{
    EditorFixture f;
    EditCardView card(*f.app);
    // With this connection the card follows the document. The click below makes a speed segment
    // and selects it, and the card turns to it without a direct setSelection() call.
    QObject::connect(&f.doc(), &ProjectDocument::selectionChanged, &card, [&](const auto &s) { card.setSelection(s); });
    f.doc().setSelection(TimelineSelection::range(TimeRange(5, 9)));
    bodyButton(card, QStringLiteral("1.5×"))->click();
    ASSERT_EQ(f.doc().project().edits.speeds.size(), 1);
    const SpeedSegment speed = f.doc().project().edits.speeds[0];
    EXPECT_DOUBLE_EQ(speed.start, 5);
    EXPECT_DOUBLE_EQ(speed.end, 9);
    EXPECT_DOUBLE_EQ(speed.speed, 1.5);
    EXPECT_EQ(card.selection(), TimelineSelection::speed(speed.id));
    EXPECT_TRUE(card.titleText().startsWith(QStringLiteral("Speed · ")));
    EXPECT_EQ(card.destructiveButton()->label().title, QStringLiteral("Remove"));
}

// The rate belongs to the whole project, not to the selected stretch, so a chip click changes
// typingSpeedUp.speed and leaves the selection alone. The starting rate of 2.5 matches none of the
// four chips, so none is lit.
TEST(EditCard, TypingSpeedUpChipsWriteTheRateForEveryStretch)
{
    EditorFixture f(120, [](Project &p) { p.edits.typingSpeedUp.speed = 2.5; });
    EditCardView card(*f.app);
    const TimelineSelection stretch = TimelineSelection::autoSpeed(TimeRange(3, 7.2));
    f.doc().setSelection(stretch);
    card.setSelection(stretch);
    EXPECT_EQ(card.bodyTexts(), (QStringList { QStringLiteral("4.2s of typing plays at 2.5×"), QStringLiteral("Applies to every typing stretch.") }));
    QList<CardChip *> chips = card.body()->findChildren<CardChip *>();
    ASSERT_EQ(chips.size(), 4);
    for (CardChip *chip : chips)
        EXPECT_FALSE(chip->isOn());
    chips[2]->click(); // 4×
    EXPECT_DOUBLE_EQ(f.doc().project().edits.typingSpeedUp.speed, 4);
    EXPECT_EQ(f.doc().selection(), stretch);
    // The same pointer is used after the click: the chips must be updated in place, not rebuilt.
    EXPECT_TRUE(chips[2]->isOn());
    EXPECT_EQ(card.bodyTexts().value(0), QStringLiteral("4.2s of typing plays at 4×"));
    // The card is never shown, so isVisible() would be false whatever the button's state;
    // isVisibleTo() tells whether the button itself is hidden within the card.
    EXPECT_FALSE(card.destructiveButton()->isVisibleTo(&card));
}

TEST(EditCard, WholeRecordingCountsAndRowsUpdateInPlace)
{
    EditorFixture f(62.0, [](Project &p) { p.edits.cuts = { TimeRange(30, 50.5) }; });
    EditCardView card(*f.app);
    f.doc().setSelection(TimelineSelection::screen());
    card.setSelection(TimelineSelection::screen());
    // Kept time is 62 - 20.5 = 41.5 seconds.
    EXPECT_EQ(card.bodyTexts().value(0), QStringLiteral("00:41.5 kept of 01:02.0 recorded"));
    EXPECT_EQ(card.bodyTexts().value(1), QStringLiteral("Trim 00:00.0 to 01:02.0 · 1 cut"));
    EXPECT_EQ(card.bodyTexts().value(2), QStringLiteral("Drag the white handles to trim. Drag across the lane to select a part to cut or speed up."));
    EXPECT_EQ(buttonTexts(card), QStringList { QStringLiteral("Restore all cuts") });

    // Twenty edits under the one selection, the first cut coming and going among them: no widget of
    // the card is destroyed or made.
    f.doc().restoreAllCuts();
    EXPECT_TRUE(buttonTexts(card).isEmpty()) << "trim start 0, no cuts: an empty row";
    // Taken while the row shows no buttons. Both buttons appear by the end, so they must already
    // exist here, merely left out of bodyButtons().
    QSet<QObject *> before;
    for (QObject *child : card.findChildren<QObject *>())
        before.insert(child);
    int destroyed = 0;
    for (QObject *child : std::as_const(before))
        QObject::connect(child, &QObject::destroyed, [&] { ++destroyed; });
    // Steps 3 and 11 add the two cuts and the others move the trim start, which ends at 0.1 * 19 =
    // 1.9.
    for (int i = 0; i < 20; ++i) {
        if (i == 3)
            f.doc().addCut(2, 3);
        else if (i == 11)
            f.doc().addCut(20, 21);
        else
            f.doc().mutate(std::nullopt, [i](Project &p) { p.edits.trimStart = 0.1 * i; });
    }
    // Objects passed to deleteLater() die only when this event is delivered, and no event loop
    // runs here. Without the flush, the count could stay 0 although widgets had been discarded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(destroyed, 0);
    // The destroyed count cannot see added objects; comparing the totals does.
    EXPECT_EQ(card.findChildren<QObject *>().size(), before.size());
    EXPECT_EQ(card.bodyTexts().value(1), QStringLiteral("Trim 00:01.9 to 01:02.0 · 2 cuts"));
    EXPECT_EQ(buttonTexts(card), (QStringList { QStringLiteral("Restore all cuts"), QStringLiteral("Reset trim") }));
}

TEST(EditCard, AVanishedItemShowsTheBareTitleAndRemoveOnlyClears)
{
    EditorFixture f;
    EditCardView card(*f.app);
    const TimelineSelection gone = TimelineSelection::zoom(QUuid::createUuid());
    f.doc().setSelection(gone);
    card.setSelection(gone);
    EXPECT_EQ(card.titleText(), QStringLiteral("Zoom"));
    EXPECT_TRUE(card.bodyTexts().isEmpty());
    // A copy, so that the project after the click can be compared with it.
    const Project before = f.doc().project();
    card.destructiveButton()->click();
    EXPECT_EQ(f.doc().project(), before);
    // Removing an item that no longer exists must not leave an empty undo step.
    EXPECT_FALSE(f.doc().canUndo());
    EXPECT_FALSE(f.doc().selection());
}

// The card is 290 wide and stays 8 from the sides. A middle of 100 wants x = 100 - 145 = -45,
// which becomes 8, and the arrow sits at 100 - 8 = 92. On the right x stops at 1200 - 290 - 8 =
// 902. The arrow keeps 22 from the card's ends, so 1195 - 902 = 293 becomes 268. In an area of 250
// the card cannot fit, and the left margin wins.
TEST(CardPlacement, CentresOnTheBlockWithinTheMargins)
{
    struct Case {
        double midX, areaWidth, x, arrowX;
    };
    for (const Case &c : { Case { 100, 1200, 8, 92 }, Case { 1150, 1200, 902, 248 }, Case { 10, 1200, 8, 22 },
                           Case { 1195, 1200, 902, 268 }, Case { 600, 250, 8, 268 } }) {
        const CardPlacement p = CardPlacement::compute(QRectF(c.midX - 20, 300, 40, 30), QSizeF(c.areaWidth, 900), 200);
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.midX;
        EXPECT_DOUBLE_EQ(p.arrowX, c.arrowX) << c.midX;
    }
    // 349 + 344 = 693 < 694: below; at 350 above.
    const CardPlacement below = CardPlacement::compute(QRectF(100, 319, 40, 30), QSizeF(1200, 700), 200);
    EXPECT_TRUE(below.below);
    // The block ends at 349; the arrow starts 3 lower and is 6 deep, which puts the card at 358.
    EXPECT_DOUBLE_EQ(below.arrow.top(), 352);
    EXPECT_DOUBLE_EQ(below.card.top(), 358);
    const CardPlacement above = CardPlacement::compute(QRectF(100, 320, 40, 30), QSizeF(1200, 700), 200);
    EXPECT_FALSE(above.below);
    EXPECT_DOUBLE_EQ(above.arrow.bottom(), 317); // the tip 3 pt above the block
    // Little room above: the frame stays 60 high and a taller card is centred on it.
    const CardPlacement high = CardPlacement::compute(QRectF(100, 40, 40, 660), QSizeF(1200, 700), 200);
    EXPECT_FALSE(high.below);
    // The 206 is the card's 200 plus the arrow's 6, so the top comes out at -73, above the area's
    // edge.
    EXPECT_DOUBLE_EQ(high.card.top(), (60 - 206) / 2.0);
}

TEST(EditCardHost, PaintsTheArrowUnderTheBlockAndMasksTheRest)
{
    EditorFixture f;
    QWidget area;
    area.resize(1200, 700);
    EditCardHost host(*f.app, &area);
    f.doc().setSelection(TimelineSelection::screen());
    host.present(f.doc().selection(), QRectF(500, 200, 100, 40));
    ASSERT_TRUE(host.isVisibleTo(&area));
    const CardPlacement &p = host.placement();
    EXPECT_TRUE(p.below);
    // arrowX is measured from the card's left edge, so the sum is the block's centre in the area:
    // 500 + 50.
    EXPECT_DOUBLE_EQ(p.x + p.arrowX, 550);
    EXPECT_DOUBLE_EQ(p.card.width(), 290);
    EXPECT_EQ(host.card()->geometry(), p.card.toAlignedRect());
    QImage image(area.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the area's own background, so the sampled pixel can only come
    // from the host's widgets.
    area.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(550, int(p.arrow.top() + 5)), QColor(0x22, 0x22, 0x29));
    EXPECT_TRUE(host.mask().contains(QPoint(550, int(p.arrow.top() + 5))));
    // A point outside the mask is not part of the host, so clicks there go to whatever lies
    // beneath.
    EXPECT_FALSE(host.mask().contains(QPoint(100, 100)));
    EXPECT_TRUE(host.shadowLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    host.present(std::nullopt, QRectF(500, 200, 100, 40));
    EXPECT_FALSE(host.isVisibleTo(&area));
}

TEST(EditCardHost, PlacingAgainWhereTheCardIsRepaintsNothing)
{
    // A block at a fractional x gives a card whose aligned rect is a pixel wider than the card's fixed
    // width: the card must still count as where it was, or every edit repaints it and all below it.
    for (const double left : { 500.0, 500.3 }) {
        // At 500.3 the card spans 405.3 to 695.3, and the aligned rect runs from 405 to 696: 291
        // pixels for a card of 290.
        SCOPED_TRACE(left);
        EditorFixture f;
        QWidget area;
        area.resize(1200, 700);
        EditCardHost host(*f.app, &area);
        f.doc().setSelection(TimelineSelection::screen());
        host.present(f.doc().selection(), QRectF(left, 200, 100, 40));
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        test::PaintRecorder recorder(&area);
        // The first showing causes paints of its own; they must be over before the calls under
        // test, or they would be counted against them.
        ASSERT_TRUE(recorder.waitForQuiet(50));
        host.place();
        host.present(f.doc().selection(), QRectF(left, 200, 100, 40));
        // Repaints are queued and arrive through the event loop, so it has to run before an empty
        // record means anything.
        QTest::qWait(30);
        EXPECT_TRUE(recorder.painted.isEmpty()) << recorder.painted.boundingRect().width();
    }
}

} // namespace
} // namespace corvelle
