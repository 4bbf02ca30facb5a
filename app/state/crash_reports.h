#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QSettings;

namespace corvelle {

// The crash reports of earlier runs, found in the diagnostic-reports folder and sent with consent. One
// object per run, on the GUI thread. "crash.lastSeen" is the watermark of reports already dealt with; it
// is compared in whole milliseconds, so a stored value always reads back as the same instant.
class CrashReports : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList pending READ pending NOTIFY pendingChanged)

public:
    enum class SendError { badStatus, noEndpoint, unreadable, transfer };

    struct Configuration {
        QString reportsDir;
        QString endpoint;   // "CrashReportURL"
        QString appVersion; // "1.4.0 (12)", "?" for a missing part
        QString home;       // stripped out of every report
    };
    using SendDone = std::function<void(std::optional<SendError> error, int status)>;

    CrashReports(const Configuration &configuration, QSettings &defaults, QObject *parent = nullptr);
    ~CrashReports() override;

    const QStringList &pending() const { return m_pending; }
    QString reportsDir() const { return m_configuration.reportsDir; }

    // Fills `pending` with the application's reports newer than the watermark, oldest first.
    void scan();
    // Marks every pending report as dealt with.
    void dismissAll();
    // Posts one report. Delivered only on an HTTP 2xx answer; then the watermark moves to the report's
    // date when `advanceWatermark` and that date is later, and the report leaves `pending`.
    void send(const QString &report, bool advanceWatermark, SendDone done);
    // Sends `reports` one after another. After the first failure the watermark stays where it is, so
    // the failed report and every later one are offered again next launch, as the failure toast says.
    void sendAll(const QStringList &reports, std::function<void(bool anyFailed)> done);

    // The endpoint a send may use: https anywhere, plain http only to a loopback host. Reports never
    // travel unencrypted off this computer.
    static std::optional<QUrl> usableEndpoint(const QString &configured);
    // Whether a send can succeed at all: the configured address is a usable endpoint.
    bool canSend() const { return usableEndpoint(m_configuration.endpoint).has_value(); }
    // "Vendor Product" from the firmware tables, else "Unknown".
    static QString computerModel(const QString &dmiFolder = QStringLiteral("/sys/class/dmi/id"));

Q_SIGNALS:
    void pendingChanged();

private:
    void sendNext(QStringList remaining, bool anyFailed, std::function<void(bool)> done);
    qint64 lastSeenMs() const;
    void storeLastSeenMs(qint64 ms);
    void removePending(const QString &report);

    Configuration m_configuration;
    QSettings &m_defaults;
    QStringList m_pending;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace corvelle
