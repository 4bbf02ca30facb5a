// Crash reports: the writer's report of a dying process, and the scan, consent and upload rules
// against a small HTTP server on loopback.
#include "app/state/crash_reports.h"
#include "app/state/crash_writer.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <utime.h>

namespace corvelle {
namespace {

// Answers each POST with the next status of its list (the last one repeats) and keeps the bodies.
class StatusServer : public QObject
{
public:
    // With no port given, listen() takes a free one from the system, so servers in parallel runs
    // don't collide. url() has to be asked after this.
    explicit StatusServer(QList<int> statuses)
        : m_statuses(std::move(statuses))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // A request can arrive in several pieces. The buffer belongs to one connection, is
                // kept alive by the lambda that holds it and goes when the socket's connection to
                // that lambda does.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                    if (headerEnd < 0)
                        return;
                    const QByteArray head = buffer->left(headerEnd).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    // 15 is the length of "content-length:", and the head was lower-cased so that
                    // any spelling of the name matches. For "content-length: 10" the cut gives "
                    // 10", trimmed to 10. A request without the header counts as having no body.
                    const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                    // The 4 is the blank line after the head. Answering before the full length is
                    // there would record a cut-off body.
                    if (buffer->size() < headerEnd + 4 + length)
                        return;
                    bodies.append(buffer->mid(headerEnd + 4, length));
                    // The body was appended just above, so the first request has size 1 and takes
                    // index 0. With {204, 500, 204} the second gets 500, and a fourth would stay
                    // at index 2. An empty list gives index -1, which falls back to 200.
                    const int status = m_statuses.value(qMin(int(bodies.size()) - 1, int(m_statuses.size()) - 1), 200);
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // The socket closes only after the pending answer is written, as the header
                    // announces.
                    socket->disconnectFromHost();
                    buffer->clear();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/crash").arg(m_server.serverPort()); }
    QList<QByteArray> bodies;

private:
    QTcpServer m_server;
    QList<int> m_statuses;
};

// Sets access and modification time in whole seconds. Scans compare and order reports by date, so
// the tests fix the dates instead of relying on how fast files are written.
void setModified(const QString &path, qint64 seconds)
{
    utimbuf times{time_t(seconds), time_t(seconds)};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

QString writeReport(const QString &dir, const QString &name, qint64 seconds, const QByteArray &text = "crash text")
{
    QFile file(dir + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing comes before dating: buffered bytes written out later would set the modification
    // time to now.
    file.close();
    setModified(file.fileName(), seconds);
    return file.fileName();
}

// The order of the members matters: reports and defaults are built from dir, so it must be
// declared first. It is also destroyed last, after QSettings has written its file into it.
struct Fixture {
    QTemporaryDir dir;
    QString reports = dir.filePath(QStringLiteral("reports"));
    QSettings defaults{dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat};
    Fixture() { QDir().mkpath(reports); }
    CrashReports::Configuration configuration(const QString &endpoint) const
    {
        // The fourth value is the home path that a report below contains and that must be gone
        // from the uploaded body.
        return {reports, endpoint, QStringLiteral("1.0 (1)"), QStringLiteral("/home/anna")};
    }
};

TEST(CrashWriter, ADyingProcessLeavesOneReportWithoutItsEnvironment)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("DiagnosticReports"));
    // The block runs in a child process, so the variable, the installed handler and the crash
    // don't touch the test itself, while the report stays on disk for it to read. The child must
    // really end by SIGSEGV: a writer that swallowed the signal or called exit() would fail here.
    EXPECT_EXIT(
        {
            setenv("CORVELLE_SECRET_TOKEN", "do-not-leak", 1);
            CrashWriter::install(folder, QStringLiteral("9.9 (42)"));
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].fileName().startsWith(QLatin1String("Wendlow-")));
    EXPECT_TRUE(files[0].fileName().endsWith(QLatin1String(".ips")));
    // Both masked bits must be off, so neither the group nor other users can read the report.
    EXPECT_EQ(files[0].permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QFile file(files[0].absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("SIGSEGV"));
    EXPECT_TRUE(text.contains("9.9 (42)"));
    EXPECT_TRUE(text.contains("Backtrace:"));
    EXPECT_FALSE(text.contains("do-not-leak"));
    EXPECT_FALSE(text.contains("CORVELLE_SECRET_TOKEN"));
}

TEST(CrashReports, ScanFindsOurNewReportsOldestFirst)
{
    Fixture f;
    const QString b = writeReport(f.reports, QStringLiteral("Wendlow-b.ips"), 2000);
    const QString a = writeReport(f.reports, QStringLiteral("Wendlow-a.ips"), 1000);
    // The newest file of the three, yet it must not show up: its name lacks the prefix the other
    // two share.
    writeReport(f.reports, QStringLiteral("Other-c.ips"), 3000);
    CrashReports reports(f.configuration(QString()), f.defaults);
    reports.scan();
    // b was written first but is dated later, so the order comes from the dates and not from the
    // order of writing.
    EXPECT_EQ(reports.pending(), QStringList({a, b}));

    // A report dated exactly at the watermark is old; one a second later is new.
    f.defaults.setValue(QStringLiteral("crash.lastSeen"), 1000.0);
    reports.scan();
    EXPECT_EQ(reports.pending(), QStringList({b}));
}

TEST(CrashReports, DismissMovesTheWatermarkToTheNewest)
{
    Fixture f;
    writeReport(f.reports, QStringLiteral("Wendlow-a.ips"), 1000);
    writeReport(f.reports, QStringLiteral("Wendlow-b.ips"), 2000);
    CrashReports reports(f.configuration(QString()), f.defaults);
    reports.scan();
    reports.dismissAll();
    EXPECT_TRUE(reports.pending().isEmpty());
    EXPECT_DOUBLE_EQ(f.defaults.value(QStringLiteral("crash.lastSeen")).toDouble(), 2000.0);
    // A second look at the same files finds nothing, because 2000 is not later than the stored
    // 2000. Emptying the list alone would bring both back.
    reports.scan();
    EXPECT_TRUE(reports.pending().isEmpty());
}

// A redirect such as 302 is a failure like 404 or 500. After a failure the report stays pending
// and no watermark is stored, so a later scan offers it again.
TEST(CrashReports, OnlyA2xxAnswerCountsAsDelivered)
{
    struct Case {
        int status;
        bool delivered;
    };
    for (const Case c : {Case{204, true}, Case{200, true}, Case{500, false}, Case{302, false}, Case{404, false}}) {
        SCOPED_TRACE(c.status);
        Fixture f;
        StatusServer server({c.status});
        const QString a = writeReport(f.reports, QStringLiteral("Wendlow-a.ips"), 1000, "in /home/anna/x");
        CrashReports reports(f.configuration(server.url()), f.defaults);
        reports.scan();
        // The outer optional stays empty until the callback has run; the inner one carries the
        // error and is empty after a delivery. One level could not tell "not finished" from
        // "delivered".
        std::optional<std::optional<CrashReports::SendError>> result;
        reports.send(a, true, [&](std::optional<CrashReports::SendError> error, int) { result = error; });
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 10000));
        EXPECT_EQ(!result->has_value(), c.delivered);
        EXPECT_EQ(reports.pending().isEmpty(), c.delivered);
        EXPECT_EQ(f.defaults.contains(QStringLiteral("crash.lastSeen")), c.delivered);
        // Exactly one request for each send, so a failed one is not repeated by itself.
        ASSERT_EQ(server.bodies.size(), 1);
        EXPECT_FALSE(server.bodies[0].contains("/home/anna"));
    }
}

TEST(CrashReports, AFailedReportHoldsTheWatermarkForItselfAndLaterOnes)
{
    Fixture f;
    // The reports dated 1000, 2000 and 3000 are sent in that order and get 204, 500 and 204. The
    // failure in the middle doesn't stop the third.
    StatusServer server({204, 500, 204});
    QStringList all;
    for (int i = 0; i < 3; ++i)
        all << writeReport(f.reports, QStringLiteral("Wendlow-%1.ips").arg(i), 1000 * (i + 1));
    CrashReports reports(f.configuration(server.url()), f.defaults);
    reports.scan();
    std::optional<bool> failed;
    reports.sendAll(reports.pending(), [&](bool anyFailed) { failed = anyFailed; });
    ASSERT_TRUE(test::waitUntil([&] { return failed.has_value(); }, 10000));
    EXPECT_TRUE(*failed);
    EXPECT_EQ(server.bodies.size(), 3);
    // Within this run only the failed report is left, since the third was delivered.
    EXPECT_EQ(reports.pending(), QStringList({all[1]}));

    // The next launch offers the failed report and the one after it.
    CrashReports next(f.configuration(server.url()), f.defaults);
    next.scan();
    // The watermark is a single date, so it can't record that the third went through while the
    // second did not. It has to stay below 2000, and the third report is offered again although it
    // was delivered.
    EXPECT_EQ(next.pending(), QStringList({all[1], all[2]}));
}

TEST(CrashReports, EndpointsAndUnreadableReports)
{
    struct Case {
        const char *endpoint;
        bool usable;
    };
    // Plain http is accepted for the loopback hosts here but not for another host, which needs
    // https. Other schemes and text that is no address are refused.
    for (const Case c : {Case{"https://reports.example.com/crash", true}, Case{"http://127.0.0.1:9/x", true},
                         Case{"http://localhost:9/x", true}, Case{"http://reports.example.com/crash", false},
                         Case{"file:///tmp/crash", false}, Case{"", false}, Case{"not a url", false}}) {
        SCOPED_TRACE(c.endpoint);
        EXPECT_EQ(CrashReports::usableEndpoint(QString::fromLatin1(c.endpoint)).has_value(), c.usable);
    }

    Fixture f;
    StatusServer server({204});
    // The byte 0xff never occurs in UTF-8, so this report can't be read as text. It must end with
    // an error before anything reaches the server.
    const QString bad = writeReport(f.reports, QStringLiteral("Wendlow-bad.ips"), 1000, QByteArray("\xff\xfe broken", 9));
    CrashReports reports(f.configuration(server.url()), f.defaults);
    reports.scan();
    std::optional<std::optional<CrashReports::SendError>> result;
    reports.send(bad, true, [&](std::optional<CrashReports::SendError> error, int) { result = error; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(*result, CrashReports::SendError::unreadable);
    EXPECT_TRUE(server.bodies.isEmpty());

    CrashReports offHost(f.configuration(QStringLiteral("http://192.0.2.1/crash")), f.defaults);
    // Without the reset the earlier result would satisfy the check below.
    result.reset();
    offHost.send(bad, true, [&](std::optional<CrashReports::SendError> error, int) { result = error; });
    // No waiting here: a refused endpoint is reported before send() returns. The same broken
    // report now gives noEndpoint, so the endpoint is checked before the file's content.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, CrashReports::SendError::noEndpoint);
}

TEST(CrashReports, ComputerModelFromFirmwareTables)
{
    QTemporaryDir dir;
    // A folder that doesn't exist gives a fixed word, not an empty text.
    EXPECT_EQ(CrashReports::computerModel(dir.filePath(QStringLiteral("missing"))), QStringLiteral("Unknown"));
    QFile vendor(dir.filePath(QStringLiteral("sys_vendor")));
    ASSERT_TRUE(vendor.open(QIODevice::WriteOnly));
    vendor.write("LENOVO\n");
    vendor.close();
    QFile product(dir.filePath(QStringLiteral("product_name")));
    ASSERT_TRUE(product.open(QIODevice::WriteOnly));
    product.write("20XW\n");
    product.close();
    // The line end of each file is dropped and the two are joined by one space, vendor first.
    EXPECT_EQ(CrashReports::computerModel(dir.path()), QStringLiteral("LENOVO 20XW"));
}

} // namespace
} // namespace corvelle
