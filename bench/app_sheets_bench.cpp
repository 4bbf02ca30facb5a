// Painting the board tip card and the keyboard shortcuts sheet, offscreen. The tip is its own
// top-level, so showing or repainting it never repaints the main window; these figures are its
// whole cost.
#include "app/ui/board_tip.h"
#include "app/window/shortcuts_sheet.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

using namespace corvelle;

namespace {

// The target is reused between paints, so it is cleared first; otherwise translucent pixels would
// build up over the previous picture. Passing DrawChildren alone leaves out the window background
// that render() draws by default.
void paintInto(QWidget &widget, QImage &target)
{
    target.fill(Qt::transparent);
    widget.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
}

void BM_BoardTipCardRepaint(benchmark::State &state)
{
    BoardTipCard card({ QStringLiteral("Record"),
        { QStringLiteral("\u2303"), QStringLiteral("\u2325"), QStringLiteral("\u2318"), QStringLiteral("R") },
        QStringLiteral("Start a new recording") });
    // The card is never shown, so no layout or window system sizes it; the target image then takes
    // the same size.
    card.resize(card.sizeHint());
    QImage target(card.size(), QImage::Format_ARGB32_Premultiplied);
    paintInto(card, target); // builds the shadow once
    for (auto _ : state) {
        paintInto(card, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_BoardTipCardRepaint)->Unit(benchmark::kMicrosecond);

void BM_ShortcutsSheetRepaint(benchmark::State &state)
{
    ShortcutsSheet sheet;
    QImage target(sheet.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paintInto(sheet, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ShortcutsSheetRepaint)->Unit(benchmark::kMicrosecond);

void BM_ShortcutsSheetTyping(benchmark::State &state)
{
    ShortcutsSheet sheet;
    const QStringList queries { QStringLiteral("z"), QStringLiteral("zo"), QStringLiteral("zoo"),
        QStringLiteral("zoom") };
    qsizetype i = 0;
    for (auto _ : state) {
        // The queries cycle z, zo, zoo, zoom and back to z (i = 4 gives index 0), so three steps
        // extend the text and the fourth shortens it. Each query differs from the one before, so
        // no call repeats the current text.
        sheet.setQuery(queries[i++ % queries.size()]);
        benchmark::DoNotOptimize(sheet.shownRightGroups().size());
    }
}
BENCHMARK(BM_ShortcutsSheetTyping)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
