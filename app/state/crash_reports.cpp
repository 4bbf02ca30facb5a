/*
 * Finds crash report files newer than a stored watermark and posts them to a configured endpoint
 * as JSON. scan() fills the pending list; a report then leaves it through dismissAll() or through
 * a send that got a 2xx answer, and both can move the watermark in the settings. sendAll() chains
 * single sends through their callbacks, so one request of the chain runs at a time. Replies arrive
 * through the event loop, but a missing endpoint or an unreadable file calls back before send()
 * returns.
 */
#include "app/state/crash_reports.h"

#include "core/storage/crash_report_logic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSettings>
#include <QStringDecoder>
#include <QSysInfo>

#include <cmath>

namespace corvelle {

namespace {

const QString lastSeenKey = QStringLiteral("crash.lastSeen");
constexpr qint64 maxReportBytes = 256 * 1024;
constexpr int timeoutMs = 20000;

std::optional<qint64> modifiedMs(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified.toMSecsSinceEpoch();
}

// The first 256 KiB of a report as UTF-8, cut back to a character boundary; nothing when the file is
// gone or is not UTF-8.
std::optional<QString> readReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(maxReportBytes);
    // A full buffer means the file may go on past the limit. If it ends in E2 82, the loop steps
    // over 82, so back is 1; the lead E2 needs 3 bytes and 1 + 1 < 3, so both bytes go. A complete
    // sequence at the end stays.
    if (bytes.size() == maxReportBytes) {
        // Drop a cut-off multi-byte sequence at the end: continuation bytes, then their lead byte.
        qsizetype end = bytes.size();
        qsizetype back = 0;
        while (end > 0 && back < 4 && (uchar(bytes[end - 1]) & 0xC0) == 0x80) {
            --end;
            ++back;
        }
        if (end > 0 && uchar(bytes[end - 1]) >= 0xC0) {
            const uchar lead = uchar(bytes[end - 1]);
            const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (back + 1 < length)
                bytes.truncate(end - 1);
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    // The decoder converts only when its result becomes a QString, so the error flag has a meaning
    // only after the line above.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

CrashReports::CrashReports(const Configuration &configuration, QSettings &defaults, QObject *parent)
    : QObject(parent)
    , m_configuration(configuration)
    , m_defaults(defaults)
{
}

CrashReports::~CrashReports() = default;

qint64 CrashReports::lastSeenMs() const
{
    bool ok = false;
    const double seconds = m_defaults.value(lastSeenKey).toDouble(&ok);
    // The limit keeps the multiplication by 1000 well inside qint64. A missing, non-numeric or
    // out-of-range value counts as 0, which puts the watermark at the start of 1970.
    if (!ok || !std::isfinite(seconds) || std::abs(seconds) > 1e13)
        return 0;
    // Rounding undoes the tiny error of the stored double; truncating could land a millisecond
    // early and make a report already dealt with look new.
    return qint64(std::llround(seconds * 1000.0));
}

void CrashReports::storeLastSeenMs(qint64 ms)
{
    m_defaults.setValue(lastSeenKey, double(ms) / 1000.0);
    m_defaults.sync();
}

void CrashReports::scan()
{
    QList<CrashReportCandidate> candidates;
    const QDir dir(m_configuration.reportsDir);
    // The System filter also lists dangling links, which modifiedMs() then drops. Picking out the
    // application's own reports is left to newReports().
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const auto ms = modifiedMs(entry.absoluteFilePath());
        if (!ms)
            continue;
        candidates.append({entry.absoluteFilePath(), QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC)});
    }
    const QDateTime after = QDateTime::fromMSecsSinceEpoch(lastSeenMs(), Qt::UTC);
    m_pending = CrashReportLogic::newReports(candidates, after, QStringLiteral("Wendlow"));
    Q_EMIT pendingChanged();
}

void CrashReports::dismissAll()
{
    // A report deleted since the scan has no date and is skipped. When none has a date, the
    // watermark stays where it is, though the list is still emptied.
    std::optional<qint64> newest;
    for (const QString &report : std::as_const(m_pending)) {
        if (const auto ms = modifiedMs(report))
            newest = newest ? std::max(*newest, *ms) : *ms;
    }
    if (newest)
        storeLastSeenMs(*newest);
    m_pending.clear();
    Q_EMIT pendingChanged();
}

void CrashReports::removePending(const QString &report)
{
    if (m_pending.removeAll(report) > 0)
        Q_EMIT pendingChanged();
}

std::optional<QUrl> CrashReports::usableEndpoint(const QString &configured)
{
    const QUrl url(configured.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    if (scheme == QLatin1String("http")) {
        const QString host = url.host();
        // Only a literal address parses here. A host name gives a null address, which is not
        // loopback, so the sole name accepted for plain http is localhost.
        const QHostAddress address(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || address.isLoopback())
            return url;
    }
    return std::nullopt;
}

QString CrashReports::computerModel(const QString &dmiFolder)
{
    auto read = [&](const QString &name) {
        QFile file(dmiFolder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.read(256)).simplified();
    };
    // A file that cannot be read gives an empty string, and trimming then removes the joining
    // space, so one name alone still makes a model.
    const QString model = (read(QStringLiteral("sys_vendor")) + QLatin1Char(' ') + read(QStringLiteral("product_name"))).trimmed();
    return model.isEmpty() ? QStringLiteral("Unknown") : model;
}

void CrashReports::send(const QString &report, bool advanceWatermark, SendDone done)
{
    const auto endpoint = usableEndpoint(m_configuration.endpoint);
    if (!endpoint) {
        done(SendError::noEndpoint, 0);
        return;
    }
    const auto text = readReport(report);
    if (!text) {
        done(SendError::unreadable, 0);
        return;
    }
    const QString stripped = CrashReportLogic::stripHomePath(*text, m_configuration.home);
    const QByteArray body = CrashReportLogic::requestBody(m_configuration.appVersion,
        QSysInfo::prettyProductName() + QLatin1Char(' ') + QSysInfo::kernelVersion(), computerModel(), stripped,
        CrashReportLogic::maxBodyBytes);

    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(*endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(timeoutMs);
    // A redirect could lead to an endpoint that usableEndpoint() would refuse, so none is
    // followed: a 302 answer ends as badStatus with status 302.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network->post(request, body);
    QPointer<CrashReports> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, report, advanceWatermark, done] {
        reply->deleteLater();
        if (!self)
            return;
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Status 0 means no HTTP status came at all, as with a refused connection or a timeout
        // before the answer.
        const int status = statusValue.isValid() ? statusValue.toInt() : 0;
        if (status == 0) {
            done(SendError::transfer, 0);
            return;
        }
        if (status < 200 || status > 299) {
            done(SendError::badStatus, status);
            return;
        }
        if (advanceWatermark) {
            // The watermark only moves forward here, so resending an older report cannot bring
            // back newer ones already dealt with.
            if (const auto ms = modifiedMs(report); ms && *ms > self->lastSeenMs())
                self->storeLastSeenMs(*ms);
        }
        // The list is brought up to date before the callback runs, since in sendNext() that
        // callback starts the next request.
        self->removePending(report);
        done(std::nullopt, status);
    });
}

void CrashReports::sendAll(const QStringList &reports, std::function<void(bool anyFailed)> done)
{
    sendNext(reports, false, std::move(done));
}

// Takes the first report and continues from its callback until the list is empty. With A, B, C
// oldest first and B failing, A moves the watermark to its date, while B and C leave it there. The
// order matters: a newer report sent first would carry the watermark past an older one that fails
// later.
void CrashReports::sendNext(QStringList remaining, bool anyFailed, std::function<void(bool)> done)
{
    if (remaining.isEmpty()) {
        done(anyFailed);
        return;
    }
    const QString report = remaining.takeFirst();
    QPointer<CrashReports> self(this);
    send(report, !anyFailed, [self, remaining, anyFailed, done](std::optional<SendError> error, int) {
        // If the object is gone the chain ends here, and the caller's `done` is not called.
        if (!self)
            return;
        self->sendNext(remaining, anyFailed || error.has_value(), done);
    });
}

} // namespace corvelle
