#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace corvelle {

// The settings and presets windows: made on first request, kept (hidden) when closed, so asking again
// brings the same window with its state back. Each window's frame is kept in the settings under
// "window." + its id; a saved frame wins over the placement rules. GUI thread only.
namespace AuxiliaryWindows {

using ContentFactory = std::function<QWidget *()>;

// Shows the window `id`, making it with `content()` the first time. With `windowshot` (the screenshot
// harness) the window is shown without activation and kept behind the others.
QWidget *openWindow(const QString &id, const QString &title, QSize size, QSize minSize,
                    const ContentFactory &content, bool windowshot);
// The registered window, or nullptr.
QWidget *window(const QString &id);
// Hides every registered window.
void closeAuxiliaryWindows();
// Writes every shown registered window's frame to the settings (a window's frame is also written as it
// hides).
void saveFrames();

} // namespace AuxiliaryWindows

} // namespace corvelle
