#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace corvelle {

// Wendlow runs once per user and display, as a second launch of a desktop application brings the running
// one forward. The first launch listens on a local socket in the user's runtime folder; a later one hands
// it its request (the "-open" path, if any) and exits. A lock file around the check and the listen keeps
// two launches at the same moment from both becoming the first.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // $XDG_RUNTIME_DIR/wendlow-USER-DISPLAY (Qt's runtime folder when the variable is unset).
    static QString socketPath();

    explicit SingleInstance(QString path = socketPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Outcome {
        first, // this process listens now
        handedOver, // a running instance took the request
        alone, // no socket could be made: runs without the guarantee
    };
    // `openPath`: an absolute bundle path, or empty.
    Outcome claim(const QString &openPath);

Q_SIGNALS:
    // A later launch asked to be brought forward, opening `openPath` when it is not empty.
    void activationRequested(const QString &openPath);

private:
    void accept();

    QString m_path;
    QLocalServer *m_server = nullptr;
};

} // namespace corvelle
