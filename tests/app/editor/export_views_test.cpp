/*
 * Takes an export job through running, cancelled, failed and done, and checks what the card, the
 * chip and the toasts show and do. The widgets share one ProduceUI: the tests set state there or
 * on the job, click, and then read texts, pixels, hit tests and the calls noted by a recording
 * desktop that stands in for the clipboard and the file manager. State flags are read at once, but
 * a widget may take a while to appear or hide, so those checks wait.
 */
#include "app/document/desktop_services.h"
#include "app/document/export_center.h"
#include "app/editor/export_card.h"
#include "app/editor/export_chip.h"
#include "app/editor/produce_toasts.h"
#include "app/state/produce_ui.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/render/exporter.h"

#include "../document/recording_desktop.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>

using namespace corvelle;
using corvelle::test::RecordingDesktop;

namespace {

// A window-sized host with the card, the chip and the toasts over it, and a job in the centre.
struct Views {
    // Declared first and so destroyed last. The destructor body uninstalls it before any member
    // goes, so the installed services do not point at a dead recorder.
    RecordingDesktop desktop;
    QWidget window;
    ProduceUI ui;
    ExportCenter exports;
    ExportCard *card;
    ProduceToasts *toasts;
    ExportChip chip { &ui };
    ExportJob *job;

    Views()
    {
        DesktopServices::install(&desktop);
        window.resize(1000, 700);
        // Built before the card, so the card starts out above the toasts: later siblings stack on
        // top.
        toasts = new ProduceToasts(&ui, &exports, &window);
        card = new ExportCard(&ui, &exports, &window);
        ExportSettings settings;
        job = new ExportJob(QStringLiteral("Demo"), QStringLiteral("/videos/Wendlow/Demo.mp4"), settings);
        // The later texts rest on these 100 seconds: a failure at 0.3 reads 0:30, and the finished
        // video lasts 1:40.
        job->setDuration(100);
        exports.appendJob(job);
        chip.setJob(job);
        window.show();
    }
    ~Views() { DesktopServices::install(nullptr); }

    void openCard()
    {
        // The job is named before the card opens, so the card has a job to show when the flag
        // turns. The condition of the wait below is never true; it just runs out its 260 ms.
        ui.setExportCardJob(job->id());
        ui.setExportCardOpen(true);
        test::waitUntil([&] { return false; }, 260); // the fade
    }

    QImage grab(QWidget &widget)
    {
        QImage image = test::renderWidget(widget);
        // The name is made of the test and the widget's class, so a later grab of the same class
        // in one test replaces the earlier one: the four progress cases leave only the last
        // picture of the card.
        if (qEnvironmentVariableIsSet("CORVELLE_GRAB_DIR"))
            image.save(QDir(qEnvironmentVariable("CORVELLE_GRAB_DIR"))
                           .filePath(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())
                               + QLatin1Char('-') + widget.metaObject()->className() + QStringLiteral(".png")));
        return image;
    }
};

// The run of accent pixels along a row, from `from` on.
int accentRun(const QImage &image, int y, int from, int to)
{
    // Matches count even with gaps between them, and `to` itself is left out. Anything else in the
    // accent colour on that row would make the result too long.
    int n = 0;
    for (int x = from; x < to; ++x)
        n += test::sameColor(image.pixelColor(x, y), Theme::accent(), 40);
    return n;
}

} // namespace

TEST(ExportViews, RunningCardAndChipShowTheProgressClamped)
{
    Views views;
    views.openCard();
    ASSERT_TRUE(views.card->isVisible());
    // Only the bars are clamped, not the labels: 1.5 reads 150% yet fills 340 and 60. A fill is
    // the progress times the full width, 0.425 * 340 = 144.5 and 0.425 * 60 = 25.5, while the
    // label for 0.425 is 42%, not rounded up to 43.
    const struct {
        double progress;
        const char *percent;
        double cardFill; // of 340
        double chipFill; // of 60
    } cases[] = {
        { 0.425, "42%", 144.5, 25.5 },
        { 1.0, "100%", 340, 60 },
        { 1.5, "150%", 340, 60 },
        { -0.2, "-20%", 0, 0 },
    };
    for (const auto &c : cases) {
        views.job->reportProgress(c.progress);
        const QStringList texts = views.card->texts();
        ASSERT_EQ(texts.size(), 4);
        EXPECT_EQ(texts[0], QStringLiteral("Exporting\u2026"));
        EXPECT_EQ(texts[1], QStringLiteral("Demo.mp4 \u00B7 1080p \u00B7 60 fps"));
        EXPECT_EQ(texts[2], QString::fromUtf8(c.percent));
        EXPECT_EQ(views.chip.labelText(), QStringLiteral("Exporting ") + QString::fromUtf8(c.percent));

        const QImage card = views.grab(*views.card);
        const QRectF box = views.card->cardRect();
        // The bar sits in the card's padding, 340 wide; probe its middle row over the whole card.
        int bestRun = 0;
        // Each row is measured and the fullest one taken for the bar. With an empty bar this also
        // means that no row of the card may hold more than 2 accent pixels.
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            bestRun = std::max(bestRun, accentRun(card, y, int(box.left()), int(box.right())));
        EXPECT_NEAR(bestRun, c.cardFill, 2) << c.progress;

        const QImage chip = views.grab(views.chip);
        const QRectF bar = views.chip.barRect();
        EXPECT_NEAR(accentRun(chip, int(bar.center().y()), 0, chip.width()), c.chipFill, 2) << c.progress;
    }
}

TEST(ExportViews, CancelStopsTheJobOnceAndClosesTheCard)
{
    Views views;
    views.job->reportProgress(0.3);
    views.openCard();
    int stateChanges = 0;
    // Connected once the card is open, so the count covers the click alone.
    QObject::connect(views.job, &ExportJob::stateChanged, [&] { ++stateChanges; });
    StyledButton *cancel = views.card->button(QStringLiteral("Cancel"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(cancel->isVisible());
    cancel->click();
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(views.job->state(), ExportJob::State::cancelled);
    EXPECT_TRUE(views.job->exporter().isCancelled());
    // The flag falls at once, while the widget gets up to a second to hide.
    EXPECT_FALSE(views.ui.exportCardOpen());
    EXPECT_EQ(views.chip.labelText(), QStringLiteral("Export cancelled"));
    EXPECT_TRUE(test::waitUntil([&] { return !views.card->isVisible(); }, 1000));

    // Reopened from the chip, a cancelled job shows the empty card.
    views.chip.click();
    EXPECT_TRUE(views.ui.exportCardOpen());
    EXPECT_EQ(views.ui.exportCardJob(), views.job->id());
    EXPECT_TRUE(views.card->texts().isEmpty());
}

TEST(ExportViews, FailedCardExplainsAndPutsTheMessageOnTheClipboard)
{
    Views views;
    views.job->reportProgress(0.3);
    // The job keeps its last progress when it fails: 0.3 of 100 seconds is the 0:30 in the text.
    views.job->markFailed(QStringLiteral("Couldn't write the file: disk full"));
    views.openCard();
    const QStringList texts = views.card->texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Export didn\u2019t finish"));
    EXPECT_EQ(texts[1],
        QStringLiteral("Something went wrong at 0:30 while encoding. Nothing was lost; your project is untouched."));
    EXPECT_EQ(texts[2], QStringLiteral("Couldn't write the file: disk full \u00B7 copied to clipboard"));
    // Showing the card is enough to copy the message, without a click, and the copy lacks the note
    // added on screen.
    EXPECT_EQ(views.desktop.calls, QStringList { QStringLiteral("copyText Couldn't write the file: disk full") });
    EXPECT_EQ(views.chip.labelText(), QStringLiteral("Export failed"));
    views.grab(*views.card);

    int exports = 0;
    // The action only counts here, so the job stays failed and the card can be opened on the same
    // failure again.
    views.card->setExportAction([&] { ++exports; });
    views.card->button(QStringLiteral("Try again"))->click();
    EXPECT_EQ(exports, 1);
    EXPECT_FALSE(views.ui.exportCardOpen());
    // Shown again: copied again.
    views.openCard();
    EXPECT_EQ(views.desktop.calls.size(), 2);
}

TEST(ExportViews, DoneCardOffersTheFileAndTheBackdropSwallowsClicks)
{
    Views views;
    auto *behind = new QPushButton(QStringLiteral("behind"), &views.window);
    behind->setGeometry(10, 10, 100, 30);
    behind->show();
    behind->lower();
    views.job->markDone();
    views.openCard();
    const QStringList texts = views.card->texts();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], QStringLiteral("Exported"));
    EXPECT_EQ(texts[1], QStringLiteral("Demo.mp4"));
    EXPECT_EQ(texts[2], QStringLiteral(" \u00B7 1:40")) << "no size for a missing file";
    EXPECT_EQ(texts[3], QStringLiteral("Saved to Wendlow"));
    EXPECT_EQ(views.chip.labelText(), QStringLiteral("Exported"));
    views.grab(*views.card);

    // The button row stays inside the 20-pt margin, ends at it on the right, 8 apart, labels whole.
    const QRectF content = views.card->cardRect().adjusted(20, 20, -20, -20);
    const QStringList row { QStringLiteral("Copy file"), QStringLiteral("Show in file manager"),
        QStringLiteral("Done") };
    QRect previous;
    // The titles must run from left to right, as each button is measured against the one before;
    // the null rectangle marks the first, which has no neighbour. QRect::right() is one short of
    // the true edge, hence the + 1 here and after the loop.
    for (const QString &title : row) {
        StyledButton *button = views.card->button(title);
        ASSERT_NE(button, nullptr) << title.toStdString();
        const QRect frame = button->geometry();
        EXPECT_GE(frame.left(), content.left()) << title.toStdString();
        EXPECT_GE(frame.width(),
            TrailingIconLabelStyle::size(button->label(), button->buttonStyle().font()).width() + 8)
            << title.toStdString();
        if (!previous.isNull()) {
            EXPECT_EQ(frame.left() - (previous.right() + 1), 8) << title.toStdString();
        }
        previous = frame;
    }
    EXPECT_EQ(previous.right() + 1, int(content.right()));

    EXPECT_EQ(views.window.childAt(20, 20), views.card) << "the backdrop covers the window";
    views.card->button(QStringLiteral("Copy file"))->click();
    views.card->button(QStringLiteral("Show in file manager"))->click();
    EXPECT_EQ(views.desktop.calls,
        (QStringList { QStringLiteral("copyFile /videos/Wendlow/Demo.mp4"), QStringLiteral("reveal /videos/Wendlow/Demo.mp4") }));
    // Copying and revealing leave the card open; of the three buttons only Done closes it.
    EXPECT_TRUE(views.ui.exportCardOpen());
    views.card->button(QStringLiteral("Done"))->click();
    EXPECT_FALSE(views.ui.exportCardOpen());
    EXPECT_TRUE(test::waitUntil([&] { return !views.card->isVisible(); }, 1000));
    EXPECT_EQ(views.window.childAt(20, 20), behind);

    // Reopened from the chip: the same done card.
    views.chip.click();
    EXPECT_TRUE(test::waitUntil([&] { return views.card->isVisible(); }, 1000));
    EXPECT_EQ(views.card->texts(), texts);
    EXPECT_TRUE(views.card->button(QStringLiteral("Done"))->isVisible());
    // Cancel still exists in this state and is merely hidden, so button() finds it.
    EXPECT_FALSE(views.card->button(QStringLiteral("Cancel"))->isVisible());
}

TEST(ExportViews, ToastsStackInTheCornerAndTakeClicksOnlyWhileShown)
{
    Views views;
    const QPoint corner(990, 690);
    auto *behind = new QPushButton(QStringLiteral("behind"), &views.window);
    behind->setGeometry(700, 600, 300, 100);
    behind->show();
    behind->lower();
    views.toasts->raise();
    EXPECT_EQ(views.window.childAt(corner), behind) << "no toast: clicks pass through";

    views.ui.setFinishedToast(views.job->id());
    // 83.4 seconds are 1 minute and 23.4 seconds; the toast drops the fraction and shows 01:23.
    views.ui.showCutToast(2.5, 83.4);
    EXPECT_TRUE(test::waitUntil([&] { return views.toasts->finishedToast()->isVisible() && views.toasts->cutToast()->isVisible(); }, 1000));
    EXPECT_EQ(views.toasts->finishedTexts(), QStringList { QStringLiteral("Demo.mp4 is ready") });
    EXPECT_EQ(views.toasts->cutTexts(), (QStringList { QStringLiteral("Part removed"), QStringLiteral("2.5 s cut from 01:23.") }));
    EXPECT_LT(views.toasts->finishedToast()->geometry().center().y(), views.toasts->cutToast()->geometry().center().y());
    // The geometry includes room for the shadow, so that is taken off first; the body then ends at
    // 984 and 684. The corner point (990, 690) lies outside the body, yet the check below finds
    // that it no longer reaches the button behind.
    const QRect cutBody = views.toasts->cutToast()->geometry().marginsRemoved(ToastBody::shadowMargins());
    EXPECT_EQ(cutBody.right() + 1, 1000 - 16) << "16 from the trailing edge";
    EXPECT_EQ(cutBody.bottom() + 1, 700 - 16) << "16 from the bottom";
    EXPECT_NE(views.window.childAt(corner), behind);
    // Away from the toasts the layer lets clicks through while they show.
    auto *elsewhere = new QPushButton(QStringLiteral("elsewhere"), &views.window);
    elsewhere->setGeometry(10, 10, 200, 100);
    elsewhere->show();
    elsewhere->lower();
    EXPECT_EQ(views.window.childAt(QPoint(100, 50)), elsewhere);
    EXPECT_EQ(views.window.childAt(cutBody.center()), views.toasts->cutToast());
    test::waitUntil([&] { return false; }, 250);
    views.grab(views.window);

    views.toasts->revealButton()->click();
    EXPECT_EQ(views.desktop.calls, QStringList { QStringLiteral("reveal /videos/Wendlow/Demo.mp4") });
    EXPECT_TRUE(views.ui.finishedToast()) << "the toast stays";
    // Undo without a document only hides the cut toast.
    views.toasts->undoButton()->click();
    EXPECT_FALSE(views.ui.cutToast());
    views.ui.setFinishedToast(std::nullopt);
    // Read without a wait, so a toast has to stop taking clicks as soon as it is dismissed, even
    // if it has not vanished yet.
    EXPECT_EQ(views.window.childAt(corner), behind);

    // A finished toast for a job the centre does not know shows nothing.
    views.ui.setFinishedToast(QUuid::createUuid());
    // Waits out the full time, so that a toast appearing late would still be caught.
    test::waitUntil([&] { return false; }, 250);
    EXPECT_FALSE(views.toasts->finishedToast()->isVisible());
}
