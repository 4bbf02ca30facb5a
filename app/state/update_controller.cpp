/*
 * Fetches a small JSON feed, compares its version with the running one and reports the outcome. A
 * timer or the user leads to check(), which starts at most one request; finish() turns the reply
 * into a result, conclude() hands that out, and scheduleNext() arms the timer again. m_reply is
 * non-null exactly while a request is open and m_presentNext remembers that someone wants to see
 * the outcome. The time of the last check lives in the settings, so the daily rhythm survives a
 * restart.
 */
#include "app/state/update_controller.h"

#include "app/platform/settings_store.h"
#include "app/state/bundle_config.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSysInfo>

#include <algorithm>

namespace corvelle {

namespace {

const QString lastCheckKey = QStringLiteral("update.lastCheck");
const QString automaticChecksKey = QStringLiteral("update.automaticChecks");
constexpr int transferTimeoutMs = 30000;

// Splits at dots and gives up on the first bad part, so "", "1..2" and "1.4b" all yield nothing,
// while "1.10" yields {1, 10}. The limit of 18 digits keeps toULongLong() from overflowing.
std::optional<QList<qulonglong>> versionComponents(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    QList<qulonglong> numbers;
    for (const QString &part : parts) {
        // Digits only: toULongLong would also take "+1" or " 1".
        if (part.isEmpty() || part.size() > 18
            || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        numbers.append(part.toULongLong());
    }
    return numbers;
}

// Text that is not a valid ISO date counts as no check at all, which makes the next scheduled one
// due at once.
std::optional<QDateTime> storedLastCheck()
{
    const std::optional<QString> text = SettingsStore::readString(QSettings(), lastCheckKey);
    if (!text)
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

QString userAgent(const QString &version)
{
    return QStringLiteral("Wendlow/%1 (%2; %3 %4)")
        .arg(version, QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion());
}

} // namespace

namespace UpdateFeedFormat {

std::optional<UpdateFeed> parse(const QByteArray &bytes)
{
    if (bytes.size() > maximumBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue url = object.value(QStringLiteral("url"));
    if (!version.isString() || !url.isString() || !versionComponents(version.toString()))
        return std::nullopt;
    const QUrl page(url.toString(), QUrl::StrictMode);
    // The page must be https with a host even though the feed itself may come over plain http.
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty())
        return std::nullopt;
    return UpdateFeed { version.toString(), page };
}

std::optional<int> compareVersions(const QString &a, const QString &b)
{
    const std::optional<QList<qulonglong>> left = versionComponents(a);
    const std::optional<QList<qulonglong>> right = versionComponents(b);
    if (!left || !right)
        return std::nullopt;
    const qsizetype count = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < count; ++i) {
        // A missing component counts as 0, so "1.4" against "1.4.0" gives 0. The first difference
        // decides: "1.10" against "1.9" compares 10 with 9 and gives 1.
        const qulonglong x = i < left->size() ? left->at(i) : 0;
        const qulonglong y = i < right->size() ? right->at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace UpdateFeedFormat

// Leaves presentResult unset; conclude() then skips it and still emits checkFinished.
UpdateController::Options UpdateController::Options::fromBundle()
{
    Options options;
    options.feedURL = BundleConfig::value(BundleConfig::updateFeedURLKey);
    options.currentVersion = BundleConfig::shortVersion();
    options.now = [] { return QDateTime::currentDateTimeUtc(); };
    return options;
}

UpdateController::UpdateController(
    bool startingUpdater, std::shared_ptr<UpdaterDelegate> delegate, Options options, QObject *parent)
    : QObject(parent)
    , m_delegate(std::move(delegate))
    , m_options(std::move(options))
    , m_started(startingUpdater)
    , m_network(new QNetworkAccessManager(this))
{
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    // Must be read before scheduleNext() below, which arms nothing while automatic checks are off.
    // Even a delay of 0 fires from the event loop, not inside the constructor.
    m_automaticChecks = SettingsStore::readBool(QSettings(), automaticChecksKey).value_or(true);
    m_schedule.setSingleShot(true);
    connect(&m_schedule, &QTimer::timeout, this, [this] { check(false); });
    scheduleNext();
}

UpdateController::~UpdateController()
{
    if (m_reply) {
        // abort() emits finished at once; without the disconnect, finish() would run and emit
        // signals on an object that is being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool UpdateController::isChecking() const
{
    return !m_reply.isNull();
}

void UpdateController::checkForUpdates()
{
    check(true);
}

void UpdateController::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (enabled == m_automaticChecks)
        return;
    m_automaticChecks = enabled;
    QSettings().setValue(automaticChecksKey, enabled);
    scheduleNext();
    Q_EMIT automaticallyChecksForUpdatesChanged();
}

// A check 20 hours ago leaves 86,400,000 - 72,000,000 = 14,400,000 ms, or 4 hours; one 30 hours
// ago is overdue and gives 0. The result never exceeds checkIntervalMs, so the cast to int in
// scheduleNext() loses nothing.
qint64 UpdateController::delayUntilNextCheckMs(
    const std::optional<QDateTime> &lastCheck, const QDateTime &now)
{
    if (!lastCheck)
        return 0;
    // A last check in the future (the clock was set back) counts as one made now.
    const qint64 sinceMs = std::max<qint64>(0, lastCheck->msecsTo(now));
    return std::max<qint64>(0, checkIntervalMs - sinceMs);
}

void UpdateController::scheduleNext()
{
    m_schedule.stop();
    // While a request is open nothing is armed; finish() calls this again when it ends.
    if (!m_started || !m_automaticChecks || isChecking())
        return;
    m_schedule.start(static_cast<int>(delayUntilNextCheckMs(storedLastCheck(), m_options.now())));
}

void UpdateController::check(bool userInitiated)
{
    // Accumulates instead of being overwritten: a user who asks during a silent check joins that
    // request and sees its result, with no second request sent.
    m_presentNext = m_presentNext || userInitiated;
    if (m_reply)
        return;
    const QUrl feed = m_options.feedURL ? QUrl(*m_options.feedURL, QUrl::StrictMode) : QUrl();
    const bool usable = feed.isValid() && !feed.host().isEmpty()
        && (feed.scheme() == QLatin1String("https") || feed.scheme() == QLatin1String("http"));
    // Ends without storing a check time or scheduling again. With no stored time the delay would
    // be 0, and a rearmed timer would come straight back here.
    if (!usable) {
        UpdateCheckResult result;
        result.kind = UpdateCheckResult::Kind::noFeed;
        result.currentVersion = m_options.currentVersion;
        conclude(result);
        return;
    }

    m_schedule.stop();
    // Stored when the request starts, so a failed check also counts and the next automatic one is
    // a day away rather than immediate.
    QSettings().setValue(lastCheckKey, m_options.now().toUTC().toString(Qt::ISODateWithMs));
    QNetworkRequest request(feed);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent(m_options.currentVersion));
    // Qt would otherwise send the user's languages.
    request.setRawHeader("Accept-Language", "*");
    // Manual control keeps stored cookies out of the request and cookies in the answer out of the
    // store.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(transferTimeoutMs);
    m_tooLarge = false;
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // total is -1 while the length is unknown, so the received bytes are tested too.
        // m_tooLarge has to be set before abort(), because abort() runs finish() synchronously and
        // finish() reads the flag.
        if (m_reply
            && (received > UpdateFeedFormat::maximumBytes || total > UpdateFeedFormat::maximumBytes)) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &UpdateController::finish);
}

// Tests the causes in order: size first, since an aborted reply also carries an error, then
// network and status, then the feed's format, then the comparison. Each branch before the last
// sets only failure and leaves kind at its default, failed.
void UpdateController::finish()
{
    QNetworkReply *reply = m_reply;
    // Cleared first, so isChecking() is already false for receivers of checkFinished and
    // scheduleNext() can arm the timer.
    m_reply = nullptr;
    if (!reply)
        return;
    // Deleted later because this runs inside one of the reply's own signals.
    reply->deleteLater();

    UpdateCheckResult result;
    result.currentVersion = m_options.currentVersion;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Reads up to 65,537 bytes, one over the limit, which tells an oversized body from one of
    // exactly 65,536.
    const QByteArray body = m_tooLarge ? QByteArray() : reply->read(UpdateFeedFormat::maximumBytes + 1);
    if (m_tooLarge || body.size() > UpdateFeedFormat::maximumBytes) {
        result.failure = QStringLiteral("The update information is larger than expected.");
    } else if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        // Without an HTTP answer the attribute is empty and status is 0, which selects the second
        // text.
        result.failure = status > 0 ? QStringLiteral("The update server answered with status %1.").arg(status)
                                    : QStringLiteral("The update server couldn't be reached.");
    } else if (const std::optional<UpdateFeed> feed = UpdateFeedFormat::parse(body); !feed) {
        result.failure = QStringLiteral("The update information couldn't be read.");
    } else if (const std::optional<int> order
               = UpdateFeedFormat::compareVersions(feed->version, m_options.currentVersion);
               !order) {
        result.failure = QStringLiteral("This version of Wendlow can't be compared with the newest one.");
    } else {
        result.availableVersion = feed->version;
        result.pageURL = feed->pageURL;
        result.kind
            = *order > 0 ? UpdateCheckResult::Kind::updateAvailable : UpdateCheckResult::Kind::upToDate;
        if (m_delegate) {
            if (*order > 0)
                m_delegate->didFindValidUpdate();
            else
                m_delegate->didNotFindUpdate();
        }
    }
    conclude(result);
    scheduleNext();
}

void UpdateController::conclude(const UpdateCheckResult &result)
{
    if (m_presentNext && m_options.presentResult)
        m_options.presentResult(result);
    // Reset so that the next scheduled check stays silent unless the user asks again.
    m_presentNext = false;
    Q_EMIT checkFinished(result);
}

} // namespace corvelle
