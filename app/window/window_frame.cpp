/*
 * Writes a window's normal rectangle and maximized flag to the settings and applies them again on
 * a screen that is present now. The text written by save is the format parse accepts, so the two
 * must change together.
 */
#include "app/window/window_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace corvelle::WindowFrame {

namespace {

// Accepts only a string of exactly four integers with a positive size, such as "100 80 1280 720".
// A missing key yields a variant that is not a string and fails the first test.
std::optional<QRect> parse(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QStringList parts = value.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect rect(numbers[0], numbers[1], numbers[2], numbers[3]);
    if (rect.width() <= 0 || rect.height() <= 0)
        return std::nullopt;
    return rect;
}

QString maximizedKey(const QString &key)
{
    return key + QStringLiteral(".maximized");
}

} // namespace

void save(const QWidget &window, const QString &key)
{
    // A maximized or full-screen window reports the screen-filling rectangle as its geometry, so
    // the place it would return to is saved instead.
    const QRect rect = window.isMaximized() || window.isFullScreen() ? window.normalGeometry() : window.geometry();
    if (rect.isEmpty())
        return;
    const QString text = QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    QSettings settings;
    if (settings.value(key).toString() != text)
        settings.setValue(key, text);
    // The flag is stored only as true and removed otherwise, so a missing key means not maximized.
    if (window.isMaximized() && !settings.value(maximizedKey(key)).toBool())
        settings.setValue(maximizedKey(key), true);
    else if (!window.isMaximized() && settings.contains(maximizedKey(key)))
        settings.remove(maximizedKey(key));
}

bool restore(QWidget &window, const QString &key)
{
    const std::optional<QRect> saved = parse(QSettings().value(key));
    if (!saved)
        return false;
    QScreen *screen = nullptr;
    int shared = 0;
    for (QScreen *candidate : QGuiApplication::screens()) {
        const QRect overlap = candidate->availableGeometry().intersected(*saved);
        // The screen sharing the largest area wins, and a tie keeps the earlier one. A rectangle
        // touching no screen leaves the pointer null.
        if (overlap.width() * overlap.height() > shared) {
            shared = overlap.width() * overlap.height();
            screen = candidate;
        }
    }
    if (!screen)
        return false;
    const QRect available = screen->availableGeometry();
    // The minimum size is applied last, so it wins even over the screen's size.
    QRect rect(saved->topLeft(), saved->size().boundedTo(available.size()).expandedTo(window.minimumSize()));
    // With 1920 available from 0 and a width of 1280, the left edge is held between 0 and 640. The
    // inner max keeps the bounds in order for a window wider than the screen, as std::clamp
    // requires, and pins it to the left edge.
    rect.moveLeft(std::clamp(rect.left(), available.left(), std::max(available.left(), available.right() + 1 - rect.width())));
    rect.moveTop(std::clamp(rect.top(), available.top(), std::max(available.top(), available.bottom() + 1 - rect.height())));
    window.setGeometry(rect);
    // Set after the geometry, so that the window has its normal place to return to.
    if (QSettings().value(maximizedKey(key)).toBool())
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
}

} // namespace corvelle::WindowFrame
