/*
 * Checks the look shared by the app: fonts, button styles, rounded shapes, switches, slider rows,
 * badges, symbols, panel borders and shadows. A widget or shape is rendered into an image and a
 * few chosen pixels are compared with theme colours, with a tolerance where blending or
 * antialiasing shifts them. Probe positions follow from the sizes asserted beside them, so a
 * change of size usually means moving the probes too. Interaction tests send synthetic pointer
 * events and count the signals or commits that result.
 */
#include "app/ui/accent_switch.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/shared_styles.h"
#include "app/ui/slider_row.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "app/ui/toggle_row.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontInfo>
#include <QPainter>

namespace corvelle {
namespace {

using test::click;
using test::fillAt;
using test::hover;
using test::mouse;
using test::renderWidget;
using test::sameColor;
using test::withAlpha;

TEST(Theme, FontsAreSizedInPixelsWithRealWeights)
{
    // A font sized in points reports a pixel size of -1, so this also proves that the size was set
    // in pixels.
    EXPECT_EQ(Theme::bodyFont().pixelSize(), 13);
    EXPECT_EQ(Theme::labelFont().weight(), QFont::Medium);
    // QFontInfo describes the font actually found and not the one asked for. These lines fail if
    // Inter is not available and a fallback takes its place.
    EXPECT_EQ(QFontInfo(Theme::bodyFont()).pixelSize(), 13);
    EXPECT_EQ(QFontInfo(Theme::bodyFont()).family(), QStringLiteral("Inter"));
    EXPECT_TRUE(QFontInfo(Theme::monoFont()).fixedPitch());
}

TEST(PrimaryButtonStyle, AccentFillFollowsPressedAndEnabled)
{
    struct Case {
        bool enabled;
        bool pressed;
        double opacity;
    };
    // The three cases scale the accent's alpha: 1.0 at rest, 0.8 while pressed and 0.4 when
    // disabled.
    for (const Case &c : { Case { true, false, 1.0 }, Case { true, true, 0.8 }, Case { false, false, 0.4 } }) {
        StyledButton button(std::make_shared<PrimaryButtonStyle>(), QStringLiteral("Start recording"));
        button.setEnabled(c.enabled);
        button.setDown(c.pressed);
        EXPECT_TRUE(sameColor(fillAt(button), withAlpha(Theme::accent(), c.opacity)))
            << c.enabled << c.pressed << fillAt(button).name(QColor::HexArgb).toStdString();
    }
}

TEST(PrimaryButtonStyle, FrameIsAtLeast44HighAndFullWidthDropsThePadding)
{
    StyledButton natural(std::make_shared<PrimaryButtonStyle>(), QStringLiteral("Go"));
    StyledButton wide(std::make_shared<PrimaryButtonStyle>(true), QStringLiteral("Go"));
    EXPECT_EQ(natural.sizeHint().height(), 44);
    // Both buttons have the same text, so the difference is the horizontal padding alone, 44 px
    // for the two sides together. The full-width one leaves its width to the layout.
    EXPECT_EQ(natural.sizeHint().width() - wide.sizeHint().width(), 44);
    EXPECT_EQ(wide.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST(SecondaryButtonStyle, HoverLightsTheFillUntilThePointerLeaves)
{
    StyledButton button(std::make_shared<SecondaryButtonStyle>(), QStringLiteral("Cancel"));
    EXPECT_EQ(button.sizeHint().height(), 34);
    EXPECT_TRUE(sameColor(fillAt(button), Theme::raised()));
    hover(button, true);
    EXPECT_TRUE(button.isHovered());
    EXPECT_TRUE(sameColor(fillAt(button), QColor(0x23, 0x23, 0x2C)));
    // The pointer leaves before the press is tested, so the pressed fill is not mixed up with the
    // hover fill.
    hover(button, false);
    EXPECT_TRUE(sameColor(fillAt(button), Theme::raised()));
    button.setDown(true);
    EXPECT_TRUE(sameColor(fillAt(button), Theme::raisedHigh()));

    StyledButton compact(std::make_shared<SecondaryButtonStyle>(true), QStringLiteral("Cancel"));
    EXPECT_EQ(compact.sizeHint().height(), 28);
    // The compact form is 6 px lower and also 8 px narrower for the same text.
    EXPECT_EQ(button.sizeHint().width() - compact.sizeHint().width(), 8);
}

TEST(IconButtonStyle, ActiveKeepsItsWashWhenHoveredAndInactiveIsClearAtRest)
{
    StyledButton active(std::make_shared<IconButtonStyle>(28, true), ButtonLabel { {}, LabelIcon::symbol("film", 14), 0 });
    // The frame has a fixed side of 28 whatever the icon's size. The probe at (3, 14) lies left of
    // the 14 px icon, where just the background shows.
    EXPECT_EQ(active.sizeHint(), QSize(28, 28));
    hover(active, true);
    // A translucent fill loses a little precision through premultiplied alpha.
    EXPECT_TRUE(sameColor(renderWidget(active).pixelColor(3, 14), Theme::accentSoft(), 5))
        << renderWidget(active).pixelColor(3, 14).name(QColor::HexArgb).toStdString();

    StyledButton idle(std::make_shared<IconButtonStyle>(28), ButtonLabel { {}, LabelIcon::symbol("film", 14), 0 });
    EXPECT_EQ(renderWidget(idle).pixelColor(3, 14).alpha(), 0);
    hover(idle, true);
    EXPECT_TRUE(sameColor(renderWidget(idle).pixelColor(3, 14), Theme::raisedHigh()));
}

TEST(RoundedShape, BorderStaysInsideTheShape)
{
    QImage image(60, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope destroys the painter, which ends the painting before the pixels are
        // read.
        QPainter painter(&image);
        RoundedShape::border(painter, QRectF(0, 0, 60, 30), 8, Qt::white);
    }
    // The edge rows and columns carry the whole line; the next ones in are untouched.
    EXPECT_EQ(qAlpha(image.pixel(30, 0)), 255);
    // A 1 px line centred on the rectangle's edge would spread over two rows at half strength and
    // lose its outer half. Full alpha on row 0 and none on row 1 show that the line is moved
    // inwards by half its width.
    EXPECT_EQ(qAlpha(image.pixel(30, 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(30, 29)), 255);
    EXPECT_EQ(qAlpha(image.pixel(0, 15)), 255);
    EXPECT_EQ(qAlpha(image.pixel(59, 15)), 255);
    EXPECT_EQ(qAlpha(image.pixel(58, 15)), 0);
}

TEST(RoundedShape, ContinuousCornersReachFurtherAlongTheEdgesThanCircularOnes)
{
    const QRectF rect(0, 0, 200, 100);
    const QPainterPath continuous = RoundedShape::path(rect, 20);
    // The plain rounded rectangle of the same radius is the yardstick: a point inside it but
    // outside the continuous path lies where the latter bends away earlier or later.
    QPainterPath circular;
    circular.addRoundedRect(rect, 20, 20);
    // Near the end of a circular corner the continuous one is still bending away from the edge.
    EXPECT_TRUE(circular.contains(QPointF(17.2, 0.3)));
    EXPECT_FALSE(continuous.contains(QPointF(17.2, 0.3)));
    // At x = 21 the circular corner of radius 20 is over and its edge is straight. The continuous
    // corner is still curving there, so a point 0.05 below the edge falls outside it.
    EXPECT_TRUE(circular.contains(QPointF(21, 0.05)));
    EXPECT_FALSE(continuous.contains(QPointF(21, 0.05)));
    // Half way round the corner it passes close to the circular arc (0.293 × radius from the edges).
    EXPECT_TRUE(continuous.contains(QPointF(6.2, 6.2)));
    // On the diagonal a circular arc of radius 20 passes 0.293 × 20 = 5.86 from both edges. The
    // probes at 6.2 and 5.5 bracket that distance.
    EXPECT_FALSE(continuous.contains(QPointF(5.5, 5.5)));
    // A capsule falls back to circular ends.
    EXPECT_TRUE(RoundedShape::path(QRectF(0, 0, 30, 18), 9).contains(QPointF(9, 0.5)));
}

TEST(AccentSwitch, ClickFlipsTheValueAndTheAccessibleValueSaysOnOrOff)
{
    ToggleRow row(QStringLiteral("Show cursor"), std::nullopt);
    row.resize(row.sizeHint().width() + 100, row.sizeHint().height());
    int changes = 0;
    QObject::connect(&row, &ToggleRow::isOnChanged, [&changes] { ++changes; });
    AccentSwitch *toggle = row.toggle();
    // Qt keeps this interface in its own cache, so the test must not delete it. The same pointer
    // is asked again after each change and has to give the current value.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Off"));
    // The switch has no text of its own, so it takes its accessible name from the row's title.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Show cursor"));

    click(*toggle, QPoint(2, 2)); // near the corner, still the switch
    EXPECT_TRUE(row.isOn());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("On"));
    EXPECT_TRUE(accessible->state().checked);

    row.setIsOn(false);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Off"));
    // Setting the value from code also emits the change signal, so a caller that reacts by setting
    // it again has to allow for that.
    EXPECT_EQ(changes, 2);
}

TEST(AccentSwitch, TrackAndKnobFollowTheValue)
{
    AccentSwitch toggle;
    EXPECT_EQ(toggle.sizeHint(), QSize(30, 18));
    toggle.resize(toggle.sizeHint());
    QImage off = renderWidget(toggle);
    // The knob's centre is 9 px from the left when off and 21 px when on. Columns 24 and 6 are the
    // bare track on the opposite side.
    EXPECT_TRUE(sameColor(off.pixelColor(24, 9), Theme::faint(), 3));
    EXPECT_TRUE(sameColor(off.pixelColor(9, 9), Qt::white));
    toggle.setChecked(true); // from outside: no animation
    // The rendering follows at once, so a knob still sliding to the right would be caught on the
    // way and fail here.
    QImage on = renderWidget(toggle);
    EXPECT_TRUE(sameColor(on.pixelColor(6, 9), Theme::accent()));
    EXPECT_TRUE(sameColor(on.pixelColor(21, 9), Qt::white));
}

TEST(ToggleRow, SubtitleAddsASecondLine)
{
    ToggleRow single(QStringLiteral("Title"), std::nullopt);
    ToggleRow twoLines(QStringLiteral("Title"), QStringLiteral("Subtitle"));
    // A single-line row is as high as the taller of the 18 px switch and the font's line, rounded
    // up to whole pixels.
    EXPECT_EQ(single.sizeHint().height(), int(std::ceil(std::max(18.0, QFontMetricsF(Theme::bodyFont()).height()))));
    EXPECT_GT(twoLines.sizeHint().height(), single.sizeHint().height());
}

TEST(SliderRow, DragAcrossTheRangeCommitsOnceAtRelease)
{
    int commits = 0;
    // The first function turns the value into the row's text, and the last is called when an edit
    // is finished.
    SliderRow row(QStringLiteral("Zoom"), 1.5, 1.0, 3.0, [](double v) { return QString::number(v, 'f', 1) + "×"; },
        [&commits] { ++commits; });
    row.resize(240, row.sizeHint().height());
    RowSlider *slider = row.slider();
    int values = 0;
    QObject::connect(&row, &SliderRow::valueChanged, [&values] { ++values; });

    // The press alone already moves the value, here from 1.5 to the lower bound at the left end.
    mouse(*slider, QEvent::MouseButtonPress, QPoint(0, 8));
    EXPECT_DOUBLE_EQ(row.value(), 1.0);
    for (int x = 10; x <= 240; x += 10)
        mouse(*slider, QEvent::MouseMove, QPoint(x, 8));
    // The moves have changed the value many times by now, but the commit waits for the release, so
    // a drag counts as one edit.
    EXPECT_EQ(commits, 0);
    EXPECT_TRUE(slider->isEditing());
    mouse(*slider, QEvent::MouseButtonRelease, QPoint(240, 8));
    EXPECT_EQ(commits, 1);
    EXPECT_DOUBLE_EQ(row.value(), 3.0);
    EXPECT_GT(values, 5);

    // The clamp matters because 99 is far above the upper bound of 3.0. A commit stands for a
    // finished user edit, which a value set by code is not.
    row.setValue(99); // programmatic: clamped, no commit
    EXPECT_DOUBLE_EQ(row.value(), 3.0);
    EXPECT_EQ(commits, 1);
}

TEST(Badge, CapsuleOfRaisedFillSixteenHigh)
{
    Badge badge(QStringLiteral("NEW"));
    EXPECT_EQ(badge.sizeHint().height(), 16);
    badge.resize(badge.sizeHint());
    const QImage image = renderWidget(badge);
    // Column 3 at half height is inside the rounded left end, before the text. The corner pixel
    // lies outside the capsule and must stay clear.
    EXPECT_TRUE(sameColor(image.pixelColor(3, 8), Theme::raised(), 3));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(Symbols, EveryNameRastersTintedAndUnknownNamesDrawNothing)
{
    const QColor tint(0x12, 0xAB, 0xEF);
    for (const QString &name : Symbols::names()) {
        const QImage image = Symbols::image(name, 16, tint);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // One fully opaque pixel in the tint is enough. Antialiased edge pixels are skipped, since
        // their colour loses precision with falling alpha. The flag also ends both loops early.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                drawn = pixel.alpha() == 255 && sameColor(pixel, tint);
            }
        EXPECT_TRUE(drawn) << name.toStdString();
    }
    EXPECT_TRUE(Symbols::image(QStringLiteral("no.such.symbol"), 16, tint).isNull());
    // A size of zero gives a null image even for a known name, so callers have to be ready for
    // one.
    EXPECT_TRUE(Symbols::image(QStringLiteral("film"), 0, tint).isNull());
}

// The theme's pictures for these read as something else (a gear-like badge, a backspace key): ours are
// a ring around an up arrow and a disc with a cross cut out.
TEST(Symbols, TheUploadAndClearSymbolsArePaintedAsTheirNamesSay)
{
    // Takes positions as shares of the image, so the probes hold at another raster size. They have
    // to stay below 1.0, which would index one past the last pixel; with 40 px, 0.95 reads column
    // 38.
    const auto alpha = [](const QImage &image, double x, double y) {
        return qAlpha(image.pixel(int(x * image.width()), int(y * image.height())));
    };
    const QImage up = Symbols::image(QStringLiteral("arrow.up.circle"), 40, Qt::white);
    ASSERT_FALSE(up.isNull());
    // An empty icon path means that the symbol is painted by code and not loaded from a picture.
    EXPECT_TRUE(Symbols::iconPath(QStringLiteral("arrow.up.circle")).isEmpty());
    for (const QPointF ring : { QPointF(0.5, 0.05), QPointF(0.95, 0.5), QPointF(0.5, 0.95), QPointF(0.05, 0.5) })
        EXPECT_GT(alpha(up, ring.x(), ring.y()), 200) << ring.x() << "," << ring.y();
    EXPECT_GT(alpha(up, 0.5, 0.5), 200) << "the arrow's shaft";
    EXPECT_GT(alpha(up, 0.5, 0.31), 200) << "the arrow's head";
    // These two points lie inside the ring on either side of the shaft, where a filled disc would
    // show up.
    EXPECT_EQ(alpha(up, 0.3, 0.6), 0);
    EXPECT_EQ(alpha(up, 0.7, 0.6), 0);

    const QImage clear = Symbols::image(QStringLiteral("xmark.circle.fill"), 40, Qt::white);
    ASSERT_FALSE(clear.isNull());
    EXPECT_TRUE(Symbols::iconPath(QStringLiteral("xmark.circle.fill")).isEmpty());
    for (const QPointF disc : { QPointF(0.5, 0.15), QPointF(0.85, 0.5), QPointF(0.5, 0.85), QPointF(0.15, 0.5) })
        EXPECT_GT(alpha(clear, disc.x(), disc.y()), 200) << disc.x() << "," << disc.y();
    EXPECT_EQ(alpha(clear, 0.5, 0.5), 0) << "the cross is cut out";
    // Both points are on the upper arms of the cross. They are clear like the centre, so the cross
    // is a hole in the disc and not a shape in another colour.
    EXPECT_EQ(alpha(clear, 0.38, 0.38), 0);
    EXPECT_EQ(alpha(clear, 0.62, 0.38), 0);
}

// More of the theme's pictures read as something else (a tray, a caret under a bar, a loudspeaker, a
// backspace key): ours are drawn, each with its strokes where the name puts them and space between.
TEST(Symbols, TheThemesLookalikesArePaintedAsTheirNamesSay)
{
    // Positions are shares of the image. Those in the first list must be almost opaque, and those
    // in the second fully clear, so a thicker stroke can fail a case as well as a missing one.
    struct Case {
        const char *name;
        QList<QPointF> drawn;
        QList<QPointF> empty;
    };
    const Case cases[] = {
        { "arrow.up.forward.square", { { 0.09, 0.5 }, { 0.5, 0.09 }, { 0.91, 0.5 }, { 0.5, 0.5 }, { 0.65, 0.45 }, { 0.55, 0.36 } },
            { { 0.3, 0.3 }, { 0.7, 0.7 }, { 0.5, 0.75 } } },
        { "arrow.up.to.line", { { 0.25, 0.1 }, { 0.75, 0.1 }, { 0.5, 0.6 }, { 0.5, 0.88 }, { 0.35, 0.45 } },
            { { 0.5, 0.2 }, { 0.3, 0.8 }, { 0.7, 0.8 } } },
        { "waveform.slash", { { 0.373, 0.75 }, { 0.627, 0.25 }, { 0.12, 0.6 }, { 0.88, 0.45 }, { 0.5, 0.5 } },
            { { 0.25, 0.5 }, { 0.75, 0.3 }, { 0.627, 0.5 } } },
        { "xmark.circle", { { 0.5, 0.05 }, { 0.95, 0.5 }, { 0.5, 0.95 }, { 0.05, 0.5 }, { 0.5, 0.5 }, { 0.38, 0.38 } },
            { { 0.5, 0.3 }, { 0.3, 0.5 }, { 0.5, 0.7 } } },
    };
    // A symbol that falls back to a theme picture fails on its path first, before its pixels are
    // looked at.
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_TRUE(Symbols::iconPath(name).isEmpty()) << c.name;
        // The outlined xmark.circle is the reverse of the filled one above: its centre is drawn
        // and the space between cross and ring is clear.
        const QImage image = Symbols::image(name, 40, Qt::white);
        ASSERT_FALSE(image.isNull()) << c.name;
        const auto alpha = [&](const QPointF &at) {
            return qAlpha(image.pixel(int(at.x() * image.width()), int(at.y() * image.height())));
        };
        for (const QPointF &at : c.drawn)
            EXPECT_GT(alpha(at), 200) << c.name << " at " << at.x() << "," << at.y();
        for (const QPointF &at : c.empty)
            EXPECT_EQ(alpha(at), 0) << c.name << " at " << at.x() << "," << at.y();
    }
}

} // namespace
} // namespace corvelle

namespace corvelle {
namespace {

// Child widgets are painted after their parent, so a border drawn in the panel's own painting
// would vanish under content that fills it. The border has to lie above children that are added
// after the panel was built.
TEST(PanelBackground, BorderIsDrawnOverContentAddedLater)
{
    PanelBackground panel(10, Theme::surface());
    panel.resize(120, 60);
    auto *content = new QWidget(&panel);
    // Without this flag a plain child widget does not fill itself with its palette's window
    // colour, and nothing would cover the panel.
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor(200, 0, 0));
    content->setPalette(palette);
    content->setGeometry(panel.rect());
    const QImage image = test::renderWidget(panel);
    EXPECT_EQ(image.pixelColor(60, 30), QColor(200, 0, 0));
    // The hairline (white at 8 %) lies over the content's edge.
    const QColor edge = image.pixelColor(60, 0);
    // White at 8 % over (200, 0, 0) gives 200 + 0.08 × 55 ≈ 204 for red and 0.08 × 255 ≈ 20 for
    // the other two channels.
    EXPECT_TRUE(test::sameColor(edge, QColor(204, 20, 20), 2)) << edge.name().toStdString();
}

TEST(FloatingShadow, FallsBelowTheShapeAndFadesOut)
{
    QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF shape(60, 60, 120, 60);
    {
        QPainter painter(&image);
        FloatingShadow::paint(painter, shape, 12);
    }
    // The shape covers rows 60 to 120, so both probes are 8 px away from it. At equal distance, a
    // darker pixel below can come just from the shadow's downward shift.
    const int above = qAlpha(image.pixel(120, 52));
    const int below = qAlpha(image.pixel(120, 128));
    EXPECT_GT(below, above + 20);
    // This point is inside the shape: the shadow is painted there too, near its full strength of
    // 0.4 × 255 = 102, with one step allowed for rounding.
    EXPECT_LE(qAlpha(image.pixel(120, 100)), 103); // black at 40 % at most
    EXPECT_GE(qAlpha(image.pixel(120, 100)), 95);
    // The last row is 79 px below the shape, where the blur must have run out completely.
    EXPECT_EQ(qAlpha(image.pixel(120, 199)), 0);
    const QMargins margins = FloatingShadow::margins();
    // The margins are uneven for the same reason as the shadow: its shift down needs more room
    // below than above.
    EXPECT_GT(margins.bottom(), margins.top());
}

} // namespace
} // namespace corvelle
