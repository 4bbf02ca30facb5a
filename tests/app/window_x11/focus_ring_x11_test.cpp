// Keyboard focus in the real main window, met as a user meets it: Tab presses sent by xdotool move
// through the record pane in reading order and ring the control they reach on the screen; a click takes
// the ring away.
#include "app/recording/recording_controller.h"
#include "app/setup/record_setup_view.h"
#include "app/state/app_state.h"
#include "app/ui/focus_ring.h"
#include "app/ui/theme.h"
#include "app/window/main_window.h"
#include "app/window/record_pane.h"
#include "tests/support/wait_until.h"
#include "tests/support/widget_probe.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>

using namespace corvelle;

namespace {

QString nameOf(const QWidget *widget)
{
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    return QString::fromLatin1(widget->metaObject()->className());
}

QRect onScreen(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Whether the screen shows the ring's colour just left of the control, on its ring.
bool ringOnScreen(const QWidget *control)
{
    const QRect place = onScreen(control);
    const QPoint ring(place.left() - 2, place.center().y());
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, ring.x(), ring.y(), 1, 1).toImage();
    return test::sameColor(shot.pixelColor(0, 0), Theme::accent(), 40);
}

} // namespace

TEST(FocusRingX11, TabGoesThroughTheRecordPaneInReadingOrderAndRingsWhatItReaches)
{
    registerRecordSetup();
    QSettings().setValue(RecordSetupView::regionPickedOnceKey, true);
    AppState app(AppServices {});
    app.setShowPermissions(false);
    app.setPane(MainPane::record);
    app.recorder().setSourceMode(SourceMode::region);
    MainWindow window(app, nullptr);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    const QString id = QString::number(window.winId());
    ASSERT_EQ(test::xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), id }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
    RecordSetupPanel *panel = window.findChild<RecordSetupPanel *>();
    ASSERT_NE(panel, nullptr);
    // The window manager places the frame after the map: wait until the panel's points are ours.
    ASSERT_TRUE(test::waitUntil([&] {
        const QPoint centre = panel->mapToGlobal(panel->rect().center());
        return QApplication::widgetAt(centre) && panel->isAncestorOf(QApplication::widgetAt(centre));
    }));

    const auto tab = [&] {
        QWidget *before = QApplication::focusWidget();
        EXPECT_EQ(test::xdotool({ QStringLiteral("key"), QStringLiteral("Tab") }), 0);
        return test::waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() != before; })
            ? QApplication::focusWidget()
            : nullptr;
    };

    // Tab round the whole window, back to where it started (the window gave its first stop the focus
    // as it became active).
    QList<QWidget *> stops;
    if (QWidget *first = QApplication::focusWidget())
        stops.append(first);
    for (QWidget *stop = tab(); stop && !stops.contains(stop) && stops.size() < 60; stop = tab())
        stops.append(stop);
    ASSERT_GE(stops.size(), 10);
    QStringList names;
    QList<QWidget *> inPanel;
    for (QWidget *stop : stops) {
        names << nameOf(stop);
        if (panel->isAncestorOf(stop))
            inPanel << stop;
    }
    // The window as a reader meets it: the top bar's mode switch, the navigation column, then the pane's
    // controls: the sources, the region's options, the devices, the switches, the notes and their sizes,
    // the start button last.
    const QStringList expected { "corvelle::ModeSwitch", "corvelle::Sidebar", "Display", "Window", "Region", "16:9", "4:3", "1:1", "9:16", "Adjust region…", "Camera",
        "Microphone", "System audio", "3-2-1 countdown", "Speaker notes", "Notes text size A", "Notes text size A+",
        "Notes text size A++", "Start recording" };
    qsizetype at = 0;
    for (const QString &name : names)
        if (at < expected.size() && name == expected[at])
            ++at;
    EXPECT_EQ(at, expected.size()) << "missing or out of order: " << expected.value(at).toStdString()
                                   << "\nvisited: " << names.join(QStringLiteral(" | ")).toStdString();
    // Each stop lies below the one before, or beside it to the right on the same row.
    for (qsizetype i = 1; i < inPanel.size(); ++i) {
        const QRect previous = onScreen(inPanel[i - 1]);
        const QRect next = onScreen(inPanel[i]);
        const bool below = next.top() >= previous.bottom() - 2;
        const bool rightOnTheRow = next.left() >= previous.right() - 2 && next.top() < previous.bottom()
            && next.bottom() > previous.top();
        EXPECT_TRUE(below || rightOnTheRow) << nameOf(inPanel[i - 1]).toStdString() << " then "
                                            << nameOf(inPanel[i]).toStdString();
    }

    // Where Tab is, the screen shows the ring round the control.
    QWidget *windowTile = nullptr;
    QWidget *regionTile = nullptr;
    for (QWidget *stop : inPanel) {
        if (nameOf(stop) == QLatin1String("Window") && !windowTile)
            windowTile = stop;
        if (nameOf(stop) == QLatin1String("Region") && !regionTile)
            regionTile = stop;
    }
    ASSERT_TRUE(windowTile && regionTile);
    for (QWidget *stop = tab(); stop && stop != windowTile; stop = tab()) {
    }
    ASSERT_TRUE(windowTile->hasFocus());
    EXPECT_TRUE(test::waitUntil([&] { return ringOnScreen(windowTile); })) << "no ring after Tab";
    EXPECT_FALSE(ringOnScreen(regionTile));

    // A click moves the focus without a ring, and takes the Tab ring away.
    const QPoint click = onScreen(regionTile).center();
    ASSERT_EQ(test::xdotool({ QStringLiteral("mousemove"), QString::number(click.x()), QString::number(click.y()),
                  QStringLiteral("click"), QStringLiteral("1") }),
        0);
    ASSERT_TRUE(test::waitUntil([&] { return regionTile->hasFocus(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !ringOnScreen(windowTile); })) << "the ring stayed after a click";
    EXPECT_FALSE(ringOnScreen(regionTile)) << "a click shows a ring";
    EXPECT_FALSE(FocusRing::shows(regionTile));
}
