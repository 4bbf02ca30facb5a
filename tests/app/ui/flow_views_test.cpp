/*
 * Tests three pieces by what they paint: icons drawn on a 24-unit grid, flow buttons, and the
 * export thumbnail. The icon and button tests render and read pixels directly. The thumbnail tests
 * write a real media bundle, let a worker decode a still and wait for it to arrive. A load needs a
 * document, an existing screen file and a shown view, and loadsStarted() shows whether one began.
 */
#include "app/ui/export_thumb.h"
#include "app/ui/flow_button_style.h"
#include "app/ui/flow_icon.h"
#include "app/ui/palette.h"
#include "app/ui/theme.h"

#include "support/media_fixture.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

namespace corvelle {
namespace {

using test::renderWidget;
using test::sameColor;
using test::withAlpha;

// Coverage summed across one pixel row, over columns [from, to): the width of a vertical stroke.
double strokeWidth(const QImage &image, int row, int from, int to)
{
    double sum = 0;
    // Partly covered edge pixels count by their share: alphas 128, 255 and 127 add up to 2.0, so a
    // stroke that does not sit on pixel edges still measures its true width.
    for (int x = from; x < to; ++x)
        sum += qAlpha(image.pixel(x, row)) / 255.0;
    return sum;
}

TEST(FlowIcon, StrokeWidthScalesWithTheSize)
{
    struct Case {
        int size;
        double width;
    };
    for (const Case &c : { Case { 12, 1.0 }, Case { 24, 2.0 }, Case { 48, 4.0 } }) {
        FlowIcon icon(FlowIcon::Kind::warning, c.size, 2);
        QPalette palette = icon.palette();
        // An opaque foreground makes the alpha in the rendered image equal to the stroke's
        // coverage.
        palette.setColor(icon.foregroundRole(), Qt::white);
        icon.setPalette(palette);
        const QImage image = renderWidget(icon);
        ASSERT_EQ(image.size(), QSize(c.size, c.size));
        // The stem runs from 9.5 to 14 grid units at x = 12; look between the triangle's sides.
        const double unit = c.size / 24.0;
        // Rounds down to row 5, 11 or 23 for sizes 12, 24 and 48. Each lies fully within the stem:
        // row 5 at size 12 spans grid units 10 to 12. Columns 10 to 14 leave one unit free on both
        // sides of a stem 2 units wide.
        const int row = int(11.75 * unit);
        EXPECT_NEAR(strokeWidth(image, row, int(10 * unit), int(14 * unit)), c.width, 0.12) << c.size;
    }
}

TEST(FlowIcon, PathsFollowTheGrid)
{
    // Control points come first in Qt's quadTo: the folder's corners stay inside its 3..21 box.
    const QRectF folder = FlowIcon::gridPath(FlowIcon::Kind::folder).boundingRect();
    EXPECT_NEAR(folder.left(), 3, 1e-9);
    EXPECT_NEAR(folder.right(), 21, 1e-9);
    EXPECT_NEAR(folder.top(), 5, 1e-9);
    EXPECT_NEAR(folder.bottom(), 19, 1e-9);
    // The refresh arc starts at the left point, not at the origin, and ends near (17.16, 4.63).
    const QPainterPath refresh = FlowIcon::gridPath(FlowIcon::Kind::refresh);
    EXPECT_EQ(refresh.elementAt(0).x, 3);
    EXPECT_EQ(refresh.elementAt(0).y, 12);
    const QRectF bounds = refresh.boundingRect();
    EXPECT_GE(bounds.left(), 3 - 1e-9);
    EXPECT_GE(bounds.top(), 3.0);
    // The arc is stored as Bézier pieces, and more elements may follow its end, so the end point
    // is searched for instead of read at a fixed index.
    bool reachesEnd = false;
    for (int i = 0; i < refresh.elementCount(); ++i) {
        const QPainterPath::Element e = refresh.elementAt(i);
        reachesEnd = reachesEnd || (std::abs(e.x - 17.162) < 0.01 && std::abs(e.y - 4.627) < 0.01);
    }
    EXPECT_TRUE(reachesEnd);
}

TEST(FlowButtonStyle, LargeButtonsDrawNoBorderAndNeutralOnesIgnoreTheEnabledState)
{
    struct Case {
        bool primary;
        bool large;
        bool enabled;
        QColor edge; // at the left edge, mid height
        QColor fill;
    };
    const QColor accentDim = withAlpha(Theme::accent(), 0.4);
    // An edge equal to the fill means no border is drawn, as in the two large rows. A disabled
    // small primary button dims only its fill and keeps the full accent on its border. The neutral
    // rows expect the same fill enabled and disabled.
    const Case cases[] = {
        { true, true, false, accentDim, accentDim },
        { true, false, false, Theme::accent(), accentDim },
        { false, true, true, Palette::controlFill(), Palette::controlFill() },
        { false, false, false, Palette::controlBorder(), Palette::controlFill() },
        { true, false, true, Theme::accent(), Theme::accent() },
    };
    for (const Case &c : cases) {
        StyledButton button(std::make_shared<FlowButtonStyle>(c.primary, c.large, 30), QStringLiteral("Export"));
        button.setEnabled(c.enabled);
        const QImage image = renderWidget(button);
        ASSERT_EQ(image.height(), 30);
        // Mid height keeps the sample at x = 0 clear of the rounded corners.
        EXPECT_TRUE(sameColor(image.pixelColor(0, 15), c.edge, 4)) << c.primary << c.large << c.enabled;
        EXPECT_TRUE(sameColor(image.pixelColor(5, 15), c.fill, 4)) << c.primary << c.large << c.enabled;
    }
    StyledButton large(std::make_shared<FlowButtonStyle>(false, true, 36), QStringLiteral("Export"));
    StyledButton normal(std::make_shared<FlowButtonStyle>(false, false, 36), QStringLiteral("Export"));
    // Large buttons are about 6 wider for the same title. The 1 taken off allows for rounding: if
    // the normal one is 60 wide, the large one must be at least 66.
    EXPECT_GT(large.sizeHint().width(), normal.sizeHint().width() + 6 - 1);
    large.setDown(true);
    EXPECT_TRUE(sameColor(renderWidget(large).pixelColor(5, 18), Theme::raisedHigh()));
}

class ExportThumbTest : public ::testing::Test {
protected:
    // Shows the view and waits for the worker's picture; a hidden view would drop it. The limit is
    // long because a real file is decoded. On a timeout the test is marked failed and a null image
    // comes back.
    static QImage still(ExportThumb &thumb)
    {
        thumb.resize(320, 200);
        thumb.show();
        EXPECT_TRUE(test::waitUntil([&] { return !thumb.still().isNull(); }, 20000));
        return thumb.still();
    }

    // Made anew for each test and removed with it, so bundles do not carry over.
    QTemporaryDir m_dir;
};

TEST_F(ExportThumbTest, StillIsTheKeyFrameAtOneSecondFittedInto720By450)
{
    test::MediaFixtureOptions options;
    options.width = 1920;
    options.height = 1080;
    options.seconds = 2;
    options.audio = false;
    const QString folder = m_dir.filePath(QStringLiteral("Thumb.corvelle"));
    const std::optional<test::MediaFixture> fixture = test::writeMediaBundle(folder, options);
    ASSERT_TRUE(fixture);

    ExportThumb thumb;
    thumb.setDocument(ExportThumb::Document { ProjectBundle(folder), fixture->project });
    const QImage image = still(thumb);
    // 720 / 1920 = 0.375 is the smaller of the two ratios (450 / 1080 is about 0.417), so the
    // width sets the scale and the height becomes 1080 × 0.375 = 405.
    EXPECT_EQ(image.size(), QSize(720, 405));
    EXPECT_EQ(test::readFrameCode(image), 0) << "the key frame at or before 1 s (key frames every 2 s)";
    // The document was set before the view was sized and shown; those steps together must start
    // one load, not one each.
    EXPECT_EQ(thumb.loadsStarted(), 1);

    // Over the project's background colour, inset 14 × 12, the still's own picture.
    const QImage drawn = renderWidget(thumb);
    const RGBA &background = fixture->project.look.background.color;
    // x = 7 lies within the left inset of 14, where only the background shows.
    EXPECT_TRUE(sameColor(drawn.pixelColor(7, 100), QColor::fromRgbF(float(background.r), float(background.g), float(background.b))));
    // The inset leaves 292 of the 320 width, and a 16:9 picture that wide is about 164 high. The
    // check asks only that a frame code can be read after the scaling, not for a certain frame.
    EXPECT_GE(test::readFrameCode(drawn, QRect(14, 12 + 4, 292, 164)), 0);
}

TEST_F(ExportThumbTest, WithoutADocumentShowsTheDefaultCardAndStartsNoDecode)
{
    ExportThumb thumb;
    thumb.resize(320, 200);
    thumb.show();
    // A load started by mistake would have finished and delivered its result by the time the
    // checks run.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(thumb.loadsStarted(), 0);
    EXPECT_TRUE(thumb.still().isNull());
    const QImage drawn = renderWidget(thumb);
    EXPECT_TRUE(sameColor(drawn.pixelColor(10, 100), QColor(0x3B, 0x4A, 0x7A)));
    // The placeholder: white at 18 % over the card.
    const QColor expected = QColor::fromRgb(0x3B + int((255 - 0x3B) * 0.18), 0x4A + int((255 - 0x4A) * 0.18),
        0x7A + int((255 - 0x7A) * 0.18));
    // For red this is 59 + int(196 × 0.18) = 94; the tolerance covers rounding in the blend.
    EXPECT_TRUE(sameColor(drawn.pixelColor(160, 100), expected, 3));
    EXPECT_EQ(drawn.pixelColor(1, 1).alpha(), 0); // the card's rounded corner
}

TEST_F(ExportThumbTest, MissingScreenFileOrHiddenViewKeepsThePlaceholder)
{
    test::MediaFixtureOptions options;
    options.seconds = 2;
    options.audio = false;
    const QString folder = m_dir.filePath(QStringLiteral("Gone.corvelle"));
    const std::optional<test::MediaFixture> fixture = test::writeMediaBundle(folder, options);
    ASSERT_TRUE(fixture);
    const ExportThumb::Document document { ProjectBundle(folder), fixture->project };

    {
        // Hidden before the worker answers: the late result is dropped.
        ExportThumb thumb;
        thumb.setDocument(document);
        thumb.resize(320, 200);
        thumb.show();
        thumb.hide();
        // Waiting for the pool and then running the events hands the worker's answer to the hidden
        // view. Without both, the null still would prove nothing.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(thumb.loadsStarted(), 1);
        EXPECT_TRUE(thumb.still().isNull());
        // Shown again: a new load.
        EXPECT_FALSE(still(thumb).isNull());
        // The dropped result is not kept for later, so showing the view again costs a second load.
        EXPECT_EQ(thumb.loadsStarted(), 2);
    }

    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(fixture->project.clips.first().screenFile)));
    ExportThumb thumb;
    thumb.setDocument(document);
    thumb.resize(320, 200);
    thumb.show();
    // The file is looked for before a load is counted, so 0 can be checked right after show()
    // without waiting.
    EXPECT_EQ(thumb.loadsStarted(), 0);
    EXPECT_TRUE(thumb.still().isNull());

    // A file that is no movie clears the still instead of failing.
    QFile junk(QDir(folder).filePath(fixture->project.clips.first().screenFile));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a movie");
    // Closing flushes the bytes to disk before decodeStill opens the file by name.
    junk.close();
    EXPECT_TRUE(ExportThumb::decodeStill(junk.fileName()).isNull());
}

} // namespace
} // namespace corvelle
