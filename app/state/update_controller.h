#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace corvelle {

// What the update feed says: {"version": "1.4.0", "url": "https://…"}.
struct UpdateFeed {
    QString version;
    QUrl pageURL;
};

namespace UpdateFeedFormat {

// Larger answers are refused unread.
inline constexpr qint64 maximumBytes = 64 * 1024;

// The feed, or nothing unless it is a JSON object with a numeric version and an https page.
std::optional<UpdateFeed> parse(const QByteArray &bytes);
// Compares numeric versions component by component ("1.10" > "1.9", "1.4" == "1.4.0"): negative,
// zero or positive; nothing when either is not made of dot-separated decimal numbers.
std::optional<int> compareVersions(const QString &a, const QString &b);

} // namespace UpdateFeedFormat

// How one check ended, for the result window.
struct UpdateCheckResult {
    enum class Kind { updateAvailable, upToDate, failed, noFeed };
    Kind kind = Kind::failed;
    QString currentVersion;
    QString availableVersion;
    QUrl pageURL;
    // Why a check failed, in the user's words.
    QString failure;
};

// The two callbacks that end a check that got an answer.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual void didFindValidUpdate() = 0;
    virtual void didNotFindUpdate() = 0;
};

// Our update checker: reads a small JSON feed over HTTP(S) and compares its version with ours. Nothing
// is downloaded or run; a found update only offers its web page. Started, it checks when
// "update.lastCheck" is a day old and then daily, while "update.automaticChecks" (default true) holds.
// A request carries the application and system versions only. Without a feed URL nothing is requested.
// GUI thread only.
class UpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
            setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)

public:
    struct Options {
        // The feed; nothing (or not http/https) means no checks.
        std::optional<QString> feedURL;
        QString currentVersion;
        std::function<QDateTime()> now;
        // Shows the outcome of a check the user asked for.
        std::function<void(const UpdateCheckResult &)> presentResult;

        // The feed and version of the configuration and the wall clock; the entry adds the result window.
        static Options fromBundle();
    };

    static constexpr qint64 checkIntervalMs = 24LL * 60 * 60 * 1000;

    UpdateController(bool startingUpdater, std::shared_ptr<UpdaterDelegate> delegate, Options options,
        QObject *parent = nullptr);
    ~UpdateController() override;

    // The "Check for Updates…" action: checks now and shows the result, whatever the schedule.
    void checkForUpdates();

    bool automaticallyChecksForUpdates() const { return m_automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool enabled);

    bool isStarted() const { return m_started; }
    bool isChecking() const;

    // How long after `now` the next scheduled check is due, given the last one (none: never checked).
    static qint64 delayUntilNextCheckMs(const std::optional<QDateTime> &lastCheck, const QDateTime &now);

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged();
    // A check ended, however it ended.
    void checkFinished(const corvelle::UpdateCheckResult &result);

private:
    void check(bool userInitiated);
    void finish();
    void conclude(const UpdateCheckResult &result);
    void scheduleNext();

    std::shared_ptr<UpdaterDelegate> m_delegate;
    Options m_options;
    bool m_started = false;
    bool m_automaticChecks = true;
    bool m_presentNext = false;
    bool m_tooLarge = false;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer m_schedule;
};

} // namespace corvelle
