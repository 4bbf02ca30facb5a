/*
 * Runs the updater against an HTTP server living in the same thread, so requests, answers and
 * state changes move only while a test turns the event loop. A check starts at the controller,
 * reaches FeedServer, and its result lands in the harness: in finished, and in presented when the
 * user is to be told. The delegate changes upToDate in a later turn, so tests wait for the result
 * first and turn the loop again before reading that state. The version, schedule and result window
 * tests need no server.
 */
#include "app/state/updater.h"

#include "app/window/update_result_window.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

using namespace corvelle;
using Kind = UpdateCheckResult::Kind;

namespace {

// A one-file HTTP server on 127.0.0.1 that answers every request with the same status and body.
class FeedServer {
public:
    FeedServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back, so two servers do not
        // collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Counted on connecting, before a request arrives, so even a silent connection
                // shows up where a test expects none.
                ++connections;
                // One request may arrive over several readyRead signals. The lambda shares
                // ownership of this buffer, which gives each connection its own and keeps it
                // between signals.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // The empty line ends the headers, and a GET has no body after it, so the
                    // request is complete only from here on.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    requests.append(*buffer);
                    buffer->clear();
                    socket->write("HTTP/1.1 " + QByteArray::number(status)
                        + " Answer\r\n"
                          "Content-Type: application/json\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes once the queued answer has been written; an abort would drop it.
                    socket->disconnectFromHost();
                });
                // The socket is still emitting its signal here, so it is deleted from the event
                // loop instead of at once.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/feed.json").arg(m_server.serverPort()); }

    // Status and body are read when an answer is written, so a test sets them before it starts the
    // check.
    int status = 200;
    QByteArray body;
    int connections = 0;
    QList<QByteArray> requests;

private:
    // Declared last and so destroyed first, together with its sockets, while the counters and
    // lists their lambdas write to still exist.
    QTcpServer m_server;
};

// The condition stays false, so this runs events for the full time; it is used where nothing is
// expected to happen or no result signals the end.
void turnEventLoop(int ms)
{
    test::waitUntil([] { return false; }, ms);
}

// Both strings go into the JSON unescaped, so they must hold no quotes or backslashes.
QByteArray feed(const char *version, const char *url = "https://wendlow.example/download")
{
    return QByteArray(R"({"version": ")") + version + R"(", "url": ")" + url + R"("})";
}

// The callbacks capture this object's address, so a Harness has to stay where it was built. A null
// feedURL means no feed; starting is passed to the Updater and decides whether scheduled checks
// run.
struct Harness {
    explicit Harness(std::optional<QString> feedURL, bool starting = false)
    {
        UpdateController::Options options;
        options.feedURL = std::move(feedURL);
        options.currentVersion = QStringLiteral("1.4.0");
        options.presentResult = [this](const UpdateCheckResult &result) { presented.append(result); };
        updater = std::make_unique<Updater>(starting, options);
        QObject::connect(&updater->controller(), &UpdateController::checkFinished,
            [this](const UpdateCheckResult &result) { finished.append(result); });
    }
    std::unique_ptr<Updater> updater;
    QList<UpdateCheckResult> presented;
    QList<UpdateCheckResult> finished;
};

class UpdaterTest : public ::testing::Test {
protected:
    // The automatic-check switch is kept in QSettings, so a value left by one test would change
    // how the next one starts.
    void SetUp() override { QSettings().clear(); }
};

} // namespace

TEST(UpdateFeedFormat, ComparesNumericVersionsAndReadsOnlyWellFormedFeeds)
{
    // Parts compare as numbers, so 1.10 is above 1.9, and a missing part counts as zero, so 1.4
    // equals 1.4.0. If either side is not purely dotted numbers there is no order at all, rather
    // than a guess.
    const struct {
        const char *a;
        const char *b;
        std::optional<int> order;
    } versions[] = {
        { "1.4.0", "1.4.0", 0 },
        { "1.4", "1.4.0", 0 },
        { "1.10", "1.9", 1 },
        { "1.4.0", "1.4.1", -1 },
        { "2", "1.99.99", 1 },
        { "1.4.0-beta", "1.4.0", std::nullopt },
        { "", "1.0", std::nullopt },
        { "1..2", "1.2", std::nullopt },
        { "+1.0", "1.0", std::nullopt },
        { "1.0", "?", std::nullopt },
    };
    for (const auto &c : versions) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(
            UpdateFeedFormat::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order);
    }

    const std::optional<UpdateFeed> good = UpdateFeedFormat::parse(feed("1.5.2"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->version, QStringLiteral("1.5.2"));
    EXPECT_EQ(good->pageURL, QUrl(QStringLiteral("https://wendlow.example/download")));
    // The filler alone is maximumBytes long, so the text around it pushes the feed over the limit
    // while its version and page stay well formed.
    const QByteArray padded = R"({"version": "1.5", "url": "https://a.example/", "notes": ")"
        + QByteArray(UpdateFeedFormat::maximumBytes, 'x') + "\"}";
    // In turn: a page that is not https, one with another scheme, one without a host, a version
    // with a letter, a version that is a number, an array instead of an object, no JSON, and too
    // many bytes.
    for (const QByteArray &bad : { feed("1.5", "http://wendlow.example/"), feed("1.5", "javascript:alert(1)"),
             feed("1.5", "https:///nohost"), feed("v1.5"), QByteArray(R"({"version": 1.5})"),
             QByteArray(R"(["1.5"])"), QByteArray("<html>"), padded }) {
        SCOPED_TRACE(bad.left(80).toStdString());
        EXPECT_FALSE(UpdateFeedFormat::parse(bad));
    }
}

TEST_F(UpdaterTest, ChecksAgainstTheFeedAndPublishesUpToDate)
{
    // A successful check starts from the opposite state, so the change is visible. A failed one
    // must keep what was there: status 500 comes with a readable feed that would flip the state if
    // the body were used, from true with 1.5 and from false with 1.4.0. The oversized feed is
    // padded with spaces, which leave the JSON valid, so its length is what fails it.
    const struct {
        const char *name;
        bool before;
        int status;
        QByteArray body;
        Kind kind;
        bool after;
    } cases[] = {
        { "equal", false, 200, feed("1.4.0"), Kind::upToDate, true },
        { "older", false, 200, feed("1.3.9"), Kind::upToDate, true },
        { "newer", true, 200, feed("1.5"), Kind::updateAvailable, false },
        { "server error", true, 500, feed("1.5"), Kind::failed, true },
        { "server error", false, 500, feed("1.4.0"), Kind::failed, false },
        { "not found", true, 404, QByteArray(), Kind::failed, true },
        { "not a feed", true, 200, QByteArray("<html></html>"), Kind::failed, true },
        { "plain http page", true, 200, feed("1.5", "http://wendlow.example/"), Kind::failed, true },
        { "too large", true, 200, feed("1.5") + QByteArray(UpdateFeedFormat::maximumBytes, ' '), Kind::failed,
            true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedServer server;
        server.status = c.status;
        server.body = c.body;
        Harness harness(server.url());
        harness.updater->setUpToDate(c.before);
        harness.updater->controller().checkForUpdates();
        ASSERT_TRUE(test::waitUntil([&] { return !harness.finished.isEmpty(); }));
        turnEventLoop(20); // the delegate's answer arrives through the event loop
        EXPECT_EQ(harness.finished.front().kind, c.kind);
        EXPECT_EQ(harness.updater->upToDate(), c.after);
        // A check asked for by hand presents its result whatever the kind, failures included.
        ASSERT_EQ(harness.presented.size(), 1);
        EXPECT_EQ(server.connections, 1);
    }
}

TEST_F(UpdaterTest, TheRequestCarriesOnlyTheVersions)
{
    FeedServer server;
    server.body = feed("1.4.0");
    Harness harness(server.url());
    harness.updater->controller().checkForUpdates();
    ASSERT_TRUE(test::waitUntil([&] { return !harness.finished.isEmpty(); }));
    ASSERT_EQ(server.requests.size(), 1);
    // Splitting at the line feed leaves a carriage return on each line, hence the trimming below.
    const QList<QByteArray> lines = server.requests.front().split('\n');
    EXPECT_EQ(lines.front().trimmed(), QByteArray("GET /feed.json HTTP/1.1"));
    std::vector<std::string> headers;
    for (const QByteArray &line : lines.mid(1)) {
        if (!line.trimmed().isEmpty())
            headers.push_back(line.left(line.indexOf(':')).toLower().toStdString());
    }
    std::sort(headers.begin(), headers.end());
    // The whole sorted list is compared, so one added header fails the test while a different
    // sending order does not.
    EXPECT_EQ(headers,
        (std::vector<std::string> {
            "accept-encoding", "accept-language", "connection", "host", "user-agent" }));
    // The fixed star keeps the user's own language out of the request.
    EXPECT_TRUE(server.requests.front().contains("\r\nAccept-Language: *\r\n"));
    EXPECT_TRUE(server.requests.front().contains("\r\nUser-Agent: Wendlow/1.4.0 ("));
}

TEST_F(UpdaterTest, MakesNoConnectionWhenNotStartedOrWithoutAFeed)
{
    FeedServer server;
    server.body = feed("1.5");
    {
        // Three reasons to stay silent: not started, no feed, and a feed address that is not http.
        // The block destroys all three before the next part counts connections on the same server.
        Harness notStarted(server.url(), false);
        Harness noFeed(std::nullopt, true);
        Harness badFeed(QStringLiteral("ftp://127.0.0.1/feed.json"), true);
        turnEventLoop(300);
        EXPECT_EQ(server.connections, 0);
        EXPECT_FALSE(notStarted.updater->upToDate());

        // A check by hand without a feed still tells the user, and asks nobody.
        noFeed.updater->controller().checkForUpdates();
        ASSERT_EQ(noFeed.presented.size(), 1);
        EXPECT_EQ(noFeed.presented.front().kind, Kind::noFeed);
    }
    {
        // Written before the Harness exists, so the controller starts with checks switched off.
        QSettings().setValue(QStringLiteral("update.automaticChecks"), false);
        Harness switchedOff(server.url(), true);
        EXPECT_FALSE(switchedOff.updater->controller().automaticallyChecksForUpdates());
        turnEventLoop(200);
        EXPECT_EQ(server.connections, 0);

        // Switched on, a launch that never checked checks at once, and says nothing about it.
        switchedOff.updater->controller().setAutomaticallyChecksForUpdates(true);
        ASSERT_TRUE(test::waitUntil([&] { return !switchedOff.finished.isEmpty(); }));
        EXPECT_EQ(server.connections, 1);
        EXPECT_TRUE(switchedOff.presented.isEmpty());
        EXPECT_EQ(QSettings().value(QStringLiteral("update.automaticChecks")), QVariant(true));
    }
    {
        // Checked a moment ago: the next scheduled check is a day away.
        Harness recent(server.url(), true);
        turnEventLoop(200);
        // Still the one connection from the block above. The switch was saved as on there, so only
        // the remembered time of that check holds this one back.
        EXPECT_EQ(server.connections, 1);
    }
}

TEST(UpdateController, SchedulesChecksADayApart)
{
    // The current time is passed in, so the results do not depend on the clock.
    const QDateTime now
        = QDateTime::fromString(QStringLiteral("2026-12-26T12:00:00.000Z"), Qt::ISODateWithMs);
    const qint64 day = UpdateController::checkIntervalMs;
    EXPECT_EQ(UpdateController::delayUntilNextCheckMs(std::nullopt, now), 0);
    EXPECT_EQ(UpdateController::delayUntilNextCheckMs(now.addDays(-2), now), 0);
    EXPECT_EQ(UpdateController::delayUntilNextCheckMs(now.addSecs(-3600), now), day - 3600 * 1000);
    // A last check three days ahead, as after the clock was set back, waits one interval and not
    // four days.
    EXPECT_EQ(UpdateController::delayUntilNextCheckMs(now.addDays(3), now), day);
}

TEST_F(UpdaterTest, ACallbackAfterTheWrapperIsGoneChangesNothing)
{
    auto harness = std::make_unique<Harness>(std::nullopt);
    // The delegate only queues its change, so the Updater is destroyed with the call still
    // pending, and turning the loop must not reach it. The second half makes the same call on a
    // living Updater to show that it does have an effect.
    harness->updater->delegate().didNotFindUpdate();
    harness.reset();
    turnEventLoop(20);

    Harness alive(std::nullopt);
    alive.updater->delegate().didNotFindUpdate();
    EXPECT_FALSE(alive.updater->upToDate()); // only on the event loop
    turnEventLoop(20);
    EXPECT_TRUE(alive.updater->upToDate());
    alive.updater->delegate().didFindValidUpdate();
    turnEventLoop(20);
    EXPECT_FALSE(alive.updater->upToDate());
}

TEST(UpdateResultWindow, OpensOnlyTheHttpsPageOfAFoundUpdate)
{
    QList<QUrl> opened;
    // The opener is passed in, so the test records addresses and no browser starts.
    UpdateResultWindow window([&](const QUrl &url) { opened.append(url); });
    UpdateCheckResult result;
    result.kind = Kind::updateAvailable;
    result.currentVersion = QStringLiteral("1.4.0");
    result.availableVersion = QStringLiteral("1.5.0");
    result.pageURL = QUrl(QStringLiteral("https://wendlow.example/download"));
    window.showResult(result);
    window.show();
    EXPECT_EQ(window.title(), QStringLiteral("Wendlow 1.5.0 is available"));
    const QImage image = window.grab().toImage();
    // A grabbed image is measured in device pixels, so this equality expects a pixel ratio of 1.
    EXPECT_EQ(image.size(), QSize(UpdateResultWindow::windowWidth, UpdateResultWindow::windowHeight));
    EXPECT_EQ(image.pixelColor(4, 4), QColor(0x1B, 0x1B, 0x21));

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_EQ(opened, (QList<QUrl> { result.pageURL }));
    EXPECT_FALSE(window.isVisible());

    result.kind = Kind::failed;
    result.failure = QStringLiteral("The update server answered with status 500.");
    window.showResult(result);
    window.show();
    QCoreApplication::sendEvent(&window, &enter);
    // The result still carries the page from before, so it is the kind that decides: Return on a
    // failure opens nothing and the count stays at 1.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(window.message(), result.failure);
}
