/*
 * Builds the About window as a column of centred widgets, and brings it to the front on request.
 * makeAboutWindow() returns it hidden, so showAboutWindow() can place it before it appears.
 */
#include "app/window/about_window.h"

#include "app/ui/app_mark.h"
#include "app/ui/theme.h"

#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

namespace corvelle {

QWidget *makeAboutWindow(const QString &versionText)
{
    // It has no parent, so deleting it is up to the caller; the layout and labels belong to the
    // window and go with it.
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("about"));
    window->setWindowTitle(QStringLiteral("About Wendlow"));
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Theme::background());
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(48, 36, 48, 28);
    layout->setSpacing(14);
    auto *mark = new AppMark(true, window);
    mark->setFixedSize(96, 96);
    auto *name = new QLabel(window);
    name->setPixmap(QPixmap::fromImage(BrandAssets::image(BrandAssets::Asset::wordmark, QSizeF(160, 24), window->devicePixelRatioF())));
    // The label holds only a picture, so the name has to be given as text as well.
    name->setAccessibleName(QStringLiteral("Wendlow"));
    name->setAlignment(Qt::AlignCenter);
    auto *version = new QLabel(QStringLiteral("Version ") + versionText, window);
    version->setFont(Theme::font(12));
    version->setStyleSheet(QStringLiteral("color: #A0A0AD"));
    version->setAlignment(Qt::AlignCenter);
    auto *notice = new QLabel(QStringLiteral("© 2026 the Wendlow developers"), window);
    notice->setFont(Theme::font(11));
    notice->setStyleSheet(QStringLiteral("color: #7A7A86"));
    notice->setAlignment(Qt::AlignCenter);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(notice);
    window->setFixedWidth(320);
    // With the width fixed at 320, this fits the height to the contents, which gives
    // showAboutWindow() a real size to centre.
    window->adjustSize();
    return window;
}

void showAboutWindow(QWidget &about, const QWidget &over)
{
    // An About window that is already open stays where the user put it, and a hidden main window
    // gives no place to centre on.
    if (!about.isVisible() && over.isVisible()) {
        QRect frame = about.frameGeometry();
        frame.moveCenter(over.frameGeometry().center());
        // move() positions a top-level window by its frame, so the frame's corner is the right one
        // to pass.
        about.move(frame.topLeft());
    }
    about.show();
    about.raise();
    about.activateWindow();
}

} // namespace corvelle
