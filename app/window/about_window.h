#pragma once

#include <QString>

class QWidget;

namespace corvelle {

// The About window: the mark, the wordmark, "Version VERSION" and the notice. Made once, kept hidden
// between showings.
QWidget *makeAboutWindow(const QString &version);
// Shows it centred on `over` (the main window), not where the window manager would put a new window.
void showAboutWindow(QWidget &about, const QWidget &over);

} // namespace corvelle
