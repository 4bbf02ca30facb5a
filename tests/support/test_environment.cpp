/*
 * Points HOME and the XDG variables of the whole process at folders under one temporary directory,
 * so code and child processes that read them later work there. The constructor does everything in
 * one pass, and the caller has to check isValid() before relying on it.
 */
#include "support/test_environment.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace corvelle::test {

TestEnvironment::TestEnvironment()
    : m_home(QDir::tempPath() + QStringLiteral("/corvelle-test-home-XXXXXX"))
{
    if (!m_home.isValid())
        return;
    const QByteArray root = m_home.path().toLocal8Bit();
    setenv("HOME", root.constData(), 1);
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        QByteArray dir = root + "/" + QByteArray(name).toLower();
        QDir().mkpath(QString::fromLocal8Bit(dir));
        setenv(name, dir.constData(), 1);
    }
    const QByteArray runtime = root + "/runtime";
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    // The XDG base directory rules want the runtime folder open to its owner alone, mode 0700.
    QFile::setPermissions(QString::fromLocal8Bit(runtime),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    QDir().mkpath(QString::fromLocal8Bit(root + "/Videos"));
    setenv("XDG_VIDEOS_DIR", (root + "/Videos").constData(), 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace corvelle::test
