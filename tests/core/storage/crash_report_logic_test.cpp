/*
 * Checks the text and list logic behind crash reports: choosing report files by name and time,
 * replacing home directories with a tilde, and building a JSON request body that stays within a
 * byte limit. Every input is passed as an argument, so no state carries over from one test to the
 * next. The truncation tests parse the finished body back, compare what was kept with the report
 * that went in, and build a slightly longer body to show that the cut came as late as possible.
 * The last test pins the opening and closing text of the privacy note.
 */
#include "core/storage/crash_report_logic.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

using namespace corvelle;

TEST(CrashReportLogic, ReportFiles)
{
    const QString app = QStringLiteral("Wendlow");
    // The extension also matches in upper case, while the app name in front must match letter for
    // letter.
    EXPECT_TRUE(CrashReportLogic::isReportFile(QStringLiteral("Wendlow-2025-01-02-101010.IPS"), app));
    EXPECT_TRUE(CrashReportLogic::isReportFile(QStringLiteral("Wendlow-1.ips"), app));
    EXPECT_FALSE(CrashReportLogic::isReportFile(QStringLiteral("wendlow-1.ips"), app));
    EXPECT_FALSE(CrashReportLogic::isReportFile(QStringLiteral("Wendlow-1.ips.txt"), app));
    EXPECT_FALSE(CrashReportLogic::isReportFile(QStringLiteral("Other-1.ips"), app));
}

TEST(CrashReportLogic, NewReportsAreStrictlyLaterOldestFirstAndStable)
{
    const QDateTime seen
        = QDateTime::fromString(QStringLiteral("2025-01-02T10:00:00.000Z"), Qt::ISODateWithMs);
    // The input is deliberately unsorted. The file stamped exactly at the seen time is left out
    // and the one a millisecond later is kept. The two at 60 seconds tie, so c stays ahead of d as
    // in the input.
    const QList<CrashReportCandidate> files {
        { QStringLiteral("/r/Wendlow-c.ips"), seen.addSecs(60) },
        { QStringLiteral("/r/Wendlow-same.ips"), seen },
        { QStringLiteral("/r/Wendlow-a.ips"), seen.addMSecs(1) },
        { QStringLiteral("/r/Other-x.ips"), seen.addSecs(5) },
        { QStringLiteral("/r/Wendlow-d.ips"), seen.addSecs(60) },
        { QStringLiteral("/r/Wendlow-old.ips"), seen.addSecs(-1) },
    };
    EXPECT_EQ(CrashReportLogic::newReports(files, seen, QStringLiteral("Wendlow")),
        (QStringList { QStringLiteral("/r/Wendlow-a.ips"), QStringLiteral("/r/Wendlow-c.ips"),
            QStringLiteral("/r/Wendlow-d.ips") }));
}

TEST(CrashReportLogic, StripHomePath)
{
    struct Case {
        const char *home;
        const char *in;
        const char *out;
    };
    // Paths under /Users and /home lose their user name whoever it is, but a home elsewhere, such
    // as /srv/u/anna, is replaced only when it is the one passed in. A home of "/" must not turn
    // each slash into a tilde. The general forms also match in the middle of a path, giving
    // /data~/x, whereas a passed home such as /mnt/anna does not.
    const Case cases[] = {
        { "/Users/anna", "at /Users/anna/Library/x", "at ~/Library/x" },
        { "/Users/anna", "peer /Users/ben/Desktop", "peer ~/Desktop" },
        { "/", "/Users/ben/Desktop and /tmp", "~/Desktop and /tmp" },
        { "", "/Users/ben/Desktop", "~/Desktop" },
        // whole components only
        { "/Users/anna", "/Users/annabel/x", "~/x" },
        { "/home/anna", "/home/annabel/x and /home/anna/y", "~/x and ~/y" },
        { "/srv/u/anna", "/srv/u/annabel/x /srv/u/anna/y /srv/u/anna", "/srv/u/annabel/x ~/y ~" },
        { "/home/anna/", "\"/home/anna/.config\"", "\"~/.config\"" },
        { "/mnt/anna", "/data/mnt/anna/x", "/data/mnt/anna/x" },
        { "", "/data/Users/bob/x and /srv/home/eve/y", "/data~/x and /srv~/y" },
        // Linux homes
        { "", "/root/.cache/x and /rootfs/y", "~/.cache/x and /rootfs/y" },
        { "", "'/home/carl/src/main.cpp'", "'~/src/main.cpp'" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CrashReportLogic::stripHomePath(QString::fromUtf8(c.in), QString::fromUtf8(c.home)),
            QString::fromUtf8(c.out))
            << c.in;
    }
}

TEST(CrashReportLogic, RequestBodyKeysAndLimit)
{
    const QByteArray small = CrashReportLogic::requestBody(QStringLiteral("1.0 (3)"),
        QStringLiteral("Debian 12"), QStringLiteral("PC"), QStringLiteral("a/b\"c"));
    // Keys come out in alphabetical order, so the model precedes the OS version although it is
    // passed after it. The quote is escaped and the slash is not.
    const QByteArray expected
        = R"x({"appVersion":"1.0 (3)","model":"PC","osVersion":"Debian 12","report":"a/b\"c"})x";
    EXPECT_EQ(small, expected);

    // Exactly at the limit is returned whole; one byte more shortens the report.
    const qint64 overhead = CrashReportLogic::requestBody(
        QStringLiteral("v"), QStringLiteral("o"), QStringLiteral("m"), QString())
                                .size();
    // An x takes one byte both in UTF-8 and in JSON, so filling the space left beside an empty
    // report hits the limit exactly.
    const QString exact(CrashReportLogic::maxBodyBytes - overhead, QLatin1Char('x'));
    const QByteArray whole
        = CrashReportLogic::requestBody(QStringLiteral("v"), QStringLiteral("o"), QStringLiteral("m"), exact);
    EXPECT_EQ(whole.size(), CrashReportLogic::maxBodyBytes);
    const QByteArray cut = CrashReportLogic::requestBody(
        QStringLiteral("v"), QStringLiteral("o"), QStringLiteral("m"), exact + QLatin1Char('y'));
    EXPECT_LE(cut.size(), CrashReportLogic::maxBodyBytes);
    const QString report = QJsonDocument::fromJson(cut).object().value(QStringLiteral("report")).toString();
    EXPECT_TRUE(report.endsWith(CrashReportLogic::truncationMarker()));
    EXPECT_EQ(CrashReportLogic::truncationMarker().toUtf8().size(), 15);
    // The marker's line break is escaped in JSON, so it takes 16 bytes of the body.
    EXPECT_EQ(report.size(), exact.size() - 16 + CrashReportLogic::truncationMarker().size());
}

TEST(CrashReportLogic, TruncationNeverSplitsACharacter)
{
    // Family emoji (a ZWJ sequence), flags and combining accents: each is one user-perceived character.
    const QString unit = QString::fromUtf8("👨‍👩‍👧e\u0301🇩🇪\"\\\n");
    QString report;
    // The report has to be larger than the biggest limit tried below, because each pass expects to
    // find the truncation marker.
    while (report.toUtf8().size() < 100000)
        report += unit;
    for (const qint64 limit : { qint64(300), qint64(301), qint64(1000), CrashReportLogic::maxBodyBytes }) {
        const QByteArray body = CrashReportLogic::requestBody(
            QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), report, limit);
        EXPECT_LE(body.size(), limit);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        QString kept = doc.object().value(QStringLiteral("report")).toString();
        ASSERT_TRUE(kept.endsWith(CrashReportLogic::truncationMarker()));
        // What remains without the marker must be an unaltered prefix of the report.
        kept.chop(CrashReportLogic::truncationMarker().size());
        EXPECT_TRUE(report.startsWith(kept));
        // The cut lies on a character boundary, and one more character would not have fitted.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, report);
        finder.setPosition(kept.size());
        EXPECT_TRUE(finder.isAtBoundary()) << kept.size();
        // The finder counts in UTF-16 units, the same as QString, so its result can be used
        // directly as a length for the prefix that is one character longer.
        const qsizetype next = finder.toNextBoundary();
        // The limit of 1 << 30 keeps this longer body from being cut itself, so its size is the
        // true cost of one more character.
        const QByteArray longer = CrashReportLogic::requestBody(QStringLiteral("1"), QStringLiteral("2"),
            QStringLiteral("3"), report.left(next) + CrashReportLogic::truncationMarker(), 1 << 30);
        EXPECT_GT(longer.size(), limit);
    }
    // Too small for even the marker: the body with only the marker is returned although it is too long.
    const QByteArray tiny = CrashReportLogic::requestBody(
        QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), report, 10);
    EXPECT_EQ(QJsonDocument::fromJson(tiny).object().value(QStringLiteral("report")).toString(),
        CrashReportLogic::truncationMarker());
}

TEST(PrivacyNote, MarkdownShape)
{
    const QString md = PrivacyNote::markdown();
    // The title becomes a heading, blank lines separate the blocks, and the text ends with a
    // single line break.
    EXPECT_TRUE(
        md.startsWith(QStringLiteral("# Privacy\n\n**Everything stays on this computer.** Recordings")));
    EXPECT_TRUE(md.endsWith(QStringLiteral("\n\n**No accounts, ads or tracking.**\n")));
    EXPECT_EQ(PrivacyNote::paragraphs().size(), 4);
    EXPECT_EQ(PrivacyNote::title(), QStringLiteral("Privacy"));
}
