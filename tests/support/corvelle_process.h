#pragma once

#include <QString>
#include <QStringList>

namespace corvelle::test {

struct CorvelleRun {
    int status = -1; // -1 when it crashed or timed out
    QString out;
    QString err;
};

// Runs the built `corvelle` program (or `program`, a copy of it) with the arguments and waits for it.
CorvelleRun runCorvelle(const QStringList &args, int timeoutMs = 300000, const QString &program = {});

} // namespace corvelle::test
