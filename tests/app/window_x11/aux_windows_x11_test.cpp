// The Presets and Settings windows under a real window manager, driven by xdotool: the last preset's
// menu stays inside its window with every row reachable and closes on Escape and on a click outside;
// Settings' "All shortcuts" brings the main window forward with the sheet.
#include "app/settings/presets_view.h"
#include "app/settings/settings_view.h"
#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "app/state/library_ui_state.h"
#include "app/ui/popup_surface.h"
#include "app/ui/styled_button.h"
#include "app/window/auxiliary_windows.h"
#include "app/window/main_view.h"
#include "app/window/main_window.h"
#include "app/window/shell_nav.h"
#include "core/storage/look_preset.h"
#include "tests/support/wait_until.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

using namespace corvelle;

namespace {

StyledButton *buttonTitled(QWidget *root, const QString &title)
{
    for (StyledButton *button : root->findChildren<StyledButton *>()) {
        if (button->label().title == title)
            return button;
    }
    return nullptr;
}

// Clicks the middle of `widget` with the real pointer, once the window manager has put it where Qt
// thinks it is.
bool click(QWidget *widget, QPoint local = {})
{
    if (local.isNull())
        local = widget->rect().center();
    const QPoint global = widget->mapToGlobal(local);
    if (!test::waitUntil([&] {
            QWidget *under = QApplication::widgetAt(global);
            return under && (under == widget || widget->isAncestorOf(under));
        }))
        return false;
    return test::xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
               QStringLiteral("click"), QStringLiteral("1") })
        == 0;
}

bool press(const QString &keys)
{
    return test::xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys }) == 0;
}

// The panes as the program registers them (app/application.cpp).
void registerSettingsPanes()
{
    MainView::registerPane(MainPane::settings,
        [](AppState &app, QWidget *parent) -> QWidget * { return new SettingsView(app, AppSettings::shared(), parent); });
    MainView::registerPane(MainPane::presets,
        [](AppState &app, QWidget *parent) -> QWidget * { return new PresetsView(app, AppSettings::shared(), parent); });
}

QStringList presetNames(const QList<LookPreset> &presets)
{
    QStringList names;
    for (const LookPreset &preset : presets)
        names.append(preset.name);
    return names;
}

AppServices builtInPresetsOnly()
{
    QDir(PresetStore::directory()).removeRecursively();
    registerSettingsPanes();
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    return services;
}

// The Presets window over the built-in presets alone, opened as the sidebar opens it; `view` stays null
// when the window did not come on screen.
struct PresetsWindow {
    AppState app { builtInPresetsOnly() };
    QWidget *window = nullptr;
    PresetsView *view = nullptr;

    PresetsWindow()
    {
        app.setPresets(PresetStore::load());
        ShellNav::openPresets(app);
        window = AuxiliaryWindows::window(QStringLiteral("presets"));
        if (window && test::waitUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }))
            view = window->findChild<PresetsView *>();
    }
};

} // namespace

TEST(AuxiliaryWindowsX11, TheLastPresetsMenuShowsEveryRowInsideItsWindow)
{
    PresetsWindow presets;
    ASSERT_NE(presets.view, nullptr);
    AppState &app = presets.app;
    QWidget *window = presets.window;
    EXPECT_EQ(window->size(), QSize(460, 700));
    PresetsView *view = presets.view;

    // New preset, named: a user's own preset is listed after the built-ins.
    ASSERT_TRUE(click(buttonTitled(view, QStringLiteral("New preset"))));
    ASSERT_TRUE(test::waitUntil([&] { return view->renameField() && view->renameField()->hasFocus(); }));
    ASSERT_EQ(test::xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Mine") }), 0);
    ASSERT_TRUE(press(QStringLiteral("Return")));
    ASSERT_TRUE(test::waitUntil([&] { return presetNames(app.presets()).contains(QStringLiteral("Mine")); }));
    ASSERT_EQ(presetNames(app.presets()).last(), QStringLiteral("Mine"));
    PresetRow *row = view->row(QStringLiteral("Mine"));
    ASSERT_NE(row, nullptr);
    // Scrolled to the end, as a user would to reach it.
    auto *list = view->findChild<QScrollArea *>();
    ASSERT_TRUE(test::waitUntil([&] {
        // Once the list is laid out with the new row: a pending layout would move the row after the click.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        list->ensureWidgetVisible(row, 0, 0);
        const QPoint more = row->moreButton()->mapTo(list->viewport(), row->moreButton()->rect().bottomRight());
        return list->viewport()->rect().contains(more);
    })) << "the row never came into view";
    const QRect inWindow(window->mapToGlobal(QPoint(0, 0)), window->size());

    const auto openMenu = [&] {
        if (!click(row->moreButton())) {
            ADD_FAILURE() << "the More button is not under the pointer";
            return false;
        }
        const bool shown = test::waitUntil([&] { return view->menu() && view->menu()->isVisible(); });
        if (!shown) {
            QString where;
            test::xdotool({ QStringLiteral("getmouselocation") }, &where);
            ADD_FAILURE() << "menu " << app.libraryUI().presetMenu().value_or("none").toStdString() << " pointer "
                          << where.toStdString() << " button at " << row->moreButton()->mapToGlobal(QPoint(0, 0)).y()
                          << " under " << (QApplication::widgetAt(QCursor::pos()) ? QApplication::widgetAt(QCursor::pos())->metaObject()->className() : "nothing");
        }
        return shown;
    };
    ASSERT_TRUE(openMenu());
    QStringList titles;
    for (PopupMenuRow *item : view->menu()->findChildren<PopupMenuRow *>()) {
        titles.append(item->text());
        const QRect rect(item->mapToGlobal(QPoint(0, 0)), item->size());
        EXPECT_TRUE(inWindow.contains(rect)) << item->text().toStdString() << " at " << rect.y() << ", the window ends at "
                                             << inWindow.bottom();
    }
    EXPECT_EQ(titles, (QStringList { "Make default", "Rename", "Duplicate", "Delete" }));

    // Escape closes it, and so does a click outside it.
    ASSERT_TRUE(press(QStringLiteral("Escape")));
    EXPECT_TRUE(test::waitUntil([&] { return !app.libraryUI().presetMenu() && !view->menu(); }));
    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(click(view, QPoint(30, 30)));
    EXPECT_TRUE(test::waitUntil([&] { return !app.libraryUI().presetMenu() && !view->menu(); }));

    // Its last row deletes the preset.
    ASSERT_TRUE(openMenu());
    PopupMenuRow *remove = view->menu()->findChildren<PopupMenuRow *>().last();
    ASSERT_TRUE(click(remove));
    EXPECT_TRUE(test::waitUntil([&] { return !presetNames(app.presets()).contains(QStringLiteral("Mine")); }));
    EXPECT_FALSE(presetNames(PresetStore::load()).contains(QStringLiteral("Mine")));
    QDir(PresetStore::directory()).removeRecursively();
}

// "New preset" lists the new row after the built-ins, below the list's end at the window's default size:
// the list scrolls to it, its name field open, and keeps it in view while it is named, also when the
// window is made shorter. A duplicate's row is scrolled to the same way.
TEST(AuxiliaryWindowsX11, ANewOrDuplicatedPresetsRowComesIntoViewAndStaysThereWhileItIsNamed)
{
    PresetsWindow presets;
    ASSERT_NE(presets.view, nullptr);
    AppState &app = presets.app;
    QWidget *window = presets.window;
    ASSERT_EQ(window->size(), QSize(460, 700));
    PresetsView *view = presets.view;
    auto *list = view->findChild<QScrollArea *>();
    ASSERT_NE(list, nullptr);

    const auto inView = [&](QWidget *widget) {
        const QRect rect(widget->mapTo(list->viewport(), QPoint(0, 0)), widget->size());
        return widget->isVisible() && list->viewport()->rect().contains(rect);
    };
    ASSERT_TRUE(click(buttonTitled(view, QStringLiteral("New preset"))));
    ASSERT_TRUE(test::waitUntil([&] { return view->renameField() && view->renameField()->hasFocus(); }));
    PresetRow *row = view->row(QStringLiteral("New preset"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(view->rowNames().last(), QStringLiteral("New preset"));
    EXPECT_TRUE(test::waitUntil([&] { return inView(row); }))
        << "the new row lies at " << row->mapTo(list->viewport(), QPoint(0, 0)).y() << ", the list shows "
        << list->viewport()->height();
    EXPECT_GT(list->verticalScrollBar()->value(), 0); // the list did scroll: the row was below its end

    // Named in place: a click in the field reaches it, and it stays in view as the window gets shorter.
    ASSERT_TRUE(click(view->renameField()));
    ASSERT_EQ(test::xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+a") }), 0);
    ASSERT_EQ(test::xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Mine") }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return view->renameField() && view->renameField()->text() == QStringLiteral("Mine"); }));
    ASSERT_EQ(test::xdotool({ QStringLiteral("windowsize"), QString::number(window->winId()), QStringLiteral("460"),
                  QStringLiteral("560") }),
        0);
    ASSERT_TRUE(test::waitUntil([&] { return window->height() == 560; }));
    EXPECT_TRUE(test::waitUntil([&] { return inView(row); }));
    ASSERT_TRUE(press(QStringLiteral("Return")));
    EXPECT_TRUE(test::waitUntil([&] { return presetNames(app.presets()).contains(QStringLiteral("Mine")); }));

    // A copy of the first preset is listed at the end, and the list scrolls to it.
    list->verticalScrollBar()->setValue(0);
    const QString first = view->rowNames().first();
    PresetRow *top = view->row(first);
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return inView(top); }));
    ASSERT_TRUE(click(top->moreButton()));
    ASSERT_TRUE(test::waitUntil([&] { return view->menu() && view->menu()->isVisible(); }));
    PopupMenuRow *duplicate = nullptr;
    for (PopupMenuRow *item : view->menu()->findChildren<PopupMenuRow *>())
        if (item->text() == QStringLiteral("Duplicate"))
            duplicate = item;
    ASSERT_NE(duplicate, nullptr);
    ASSERT_TRUE(click(duplicate));
    const QString copyName = first + QStringLiteral(" copy");
    ASSERT_TRUE(test::waitUntil([&] { return view->row(copyName) != nullptr; }));
    EXPECT_EQ(view->rowNames().last(), copyName);
    EXPECT_TRUE(test::waitUntil([&] { return inView(view->row(copyName)); }))
        << "the copy lies at " << view->row(copyName)->mapTo(list->viewport(), QPoint(0, 0)).y() << ", the list shows "
        << list->viewport()->height();
    QDir(PresetStore::directory()).removeRecursively();
}

TEST(AuxiliaryWindowsX11, AllShortcutsInSettingsBringsTheMainWindowForward)
{
    registerSettingsPanes();
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    AppState app(services);
    MainWindow main(app, nullptr);
    main.show();
    ASSERT_TRUE(test::waitUntil([&] { return main.isVisible() && main.windowHandle()->isExposed(); }));
    ShellNav::openSettings(app);
    QWidget *settings = AuxiliaryWindows::window(QStringLiteral("settings"));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == settings; }));
    auto *page = settings->findChild<SettingsView *>();
    ASSERT_NE(page, nullptr);
    StyledButton *all = buttonTitled(page, QStringLiteral("All shortcuts"));
    ASSERT_NE(all, nullptr);
    page->scrollArea()->ensureWidgetVisible(all); // where the user scrolls to

    ASSERT_TRUE(click(all));
    ASSERT_TRUE(test::waitUntil([&] { return app.showShortcuts(); }));
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &main; }));
    QString active;
    EXPECT_TRUE(test::waitUntil([&] {
        return test::xdotool({ QStringLiteral("getactivewindow") }, &active) == 0
            && active.trimmed().toULongLong() == main.winId();
    }));
    QWidget *sheet = main.findChild<QWidget *>(QStringLiteral("shortcuts"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
}
