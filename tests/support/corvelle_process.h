#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace corvelle::test {

struct CorvelleRun {
    int status = -1; // -1 when it crashed or timed out
    QString out;
    QString err;
};

// Runs the built `corvelle` program with the arguments and waits for it.
CorvelleRun runCorvelle(const QStringList &args, int timeoutMs = 300000);

// The environment of a `corvelle` run on the X server in private folders under `root`, made here: HOME,
// the XDG config, data, cache, state and (user-only) runtime folders, and an XDG videos folder.
QProcessEnvironment privateEnvironment(const QString &root);

} // namespace corvelle::test
