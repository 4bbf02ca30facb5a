/*
 * Lets one process per user and display listen on a local socket, and lets later launches pass it
 * a path. claim() takes the lock, tries to connect, then either sends one line of JSON or clears
 * the old socket file and listens itself; a failed connect while holding the lock is what marks
 * that file as stale. In the listening process accept() reads the line, acknowledges it and then
 * emits activationRequested. claim() blocks its caller while it waits.
 */
#include "app/state/single_instance.h"

#include "app/platform/system_log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace corvelle {

namespace {

const QString openKey = QStringLiteral("open");
// The whole answer, newline included: claim() compares it byte for byte, so both ends must change
// together.
const QByteArray acknowledgement = "ok\n";
constexpr int connectMs = 1000;
constexpr int answerMs = 3000;

QString userName()
{
    if (const passwd *entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::getuid());
}

// A file name part of any text: letters, digits, '.', '_' and '-' stay, the rest becomes '_'.
QString fileNamePart(const QString &text)
{
    QString part;
    for (const QChar c : text)
        part += c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-')
            ? c
            : QLatin1Char('_');
    return part;
}

} // namespace

QString SingleInstance::socketPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString display = qEnvironmentVariable("DISPLAY");
    // User "ann b" on display ":0" gives "wendlow-ann_b-_0"; without a display the last part is
    // "none".
    return QDir(folder).filePath(QStringLiteral("wendlow-%1-%2")
                                     .arg(fileNamePart(userName()),
                                          display.isEmpty() ? QStringLiteral("none") : fileNamePart(display)));
}

SingleInstance::SingleInstance(QString path, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

SingleInstance::Outcome SingleInstance::claim(const QString &openPath)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // Waits up to 3000 + 1000 = 4000 ms, one connect wait plus one answer wait of another launch.
    // Failure is not final yet, since a running instance may still take the request. The lock is a
    // local object, so every return releases it.
    const bool locked = lock.tryLock(answerMs + connectMs);

    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (socket.waitForConnected(connectMs)) {
        QJsonObject request;
        if (!openPath.isEmpty())
            request.insert(openKey, openPath);
        socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        socket.flush();
        QByteArray answer;
        // The answer may come in pieces; a timeout or a disconnect ends the loop with whatever has
        // arrived.
        while (!answer.contains('\n') && socket.waitForReadyRead(answerMs))
            answer += socket.readAll();
        if (answer == acknowledgement)
            return Outcome::handedOver;
        // A running instance that does not answer (stopped, hung) is left alone: this one starts beside
        // it rather than not at all.
        systemLog(QStringLiteral("[instance] The running Wendlow did not answer; starting another."));
        return Outcome::alone;
    }
    if (!locked) {
        systemLog(QStringLiteral("[instance] Couldn't lock %1; starting without the single-instance check.")
                      .arg(lock.fileName()));
        return Outcome::alone;
    }
    // No one answers: a socket file left there belongs to an instance that was killed.
    QLocalServer::removeServer(m_path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        systemLog(QStringLiteral("[instance] Couldn't listen on %1: %2").arg(m_path, server->errorString()));
        delete server;
        return Outcome::alone;
    }
    // Set only once listening works, so the destructor has nothing to close after any other
    // outcome.
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Outcome::first;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto *received = new QByteArray;
        // The buffer outlives single readyRead calls, because a request can arrive split; it is
        // freed with its socket.
        connect(socket, &QObject::destroyed, [received] { delete received; });
        QPointer<SingleInstance> self(this);
        connect(socket, &QLocalSocket::readyRead, this, [self, socket, received] {
            *received += socket->readAll();
            const qsizetype end = received->indexOf('\n');
            if (end < 0) {
                if (received->size() > 64 * 1024)
                    socket->abort(); // no request is that long
                return;
            }
            const QJsonObject request = QJsonDocument::fromJson(received->left(end)).object();
            received->clear();
            // Acknowledged before the signal, so the launching process does not wait for whatever
            // the signal's receivers do. Text that is not a JSON object yields an empty path and
            // still asks for activation.
            socket->write(acknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            if (self)
                Q_EMIT self->activationRequested(request.value(openKey).toString());
        });
    }
}

} // namespace corvelle
