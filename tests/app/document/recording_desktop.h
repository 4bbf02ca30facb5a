/*
 * Logs each desktop request as a verb, a space and its argument in one shared list, so a test can
 * compare what was asked and in what order, without these overrides touching the real desktop.
 */
#pragma once

#include "app/document/desktop_services.h"

#include <QStringList>

namespace corvelle::test {

// Records what the export asks of the desktop.
struct RecordingDesktop : DesktopServices {
    QStringList calls;
    void copyFile(const QString &path) override { calls << QStringLiteral("copyFile ") + path; }
    void copyText(const QString &text) override { calls << QStringLiteral("copyText ") + text; }
    void reveal(const QString &path) override { calls << QStringLiteral("reveal ") + path; }
    void openUrl(const QUrl &url) override { calls << QStringLiteral("open ") + url.toString(); }
    void playSound(const QString &eventId) override { calls << QStringLiteral("sound ") + eventId; }
};

} // namespace corvelle::test
