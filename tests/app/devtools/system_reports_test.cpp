// The texts of "-permcheck" and "-resizewin", and the commands' handling of an unwritable report.
#include "app/devtools/system_reports.h"

#include "support/corvelle_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace corvelle::DevCommands {
namespace {

// The maps are made by hand, so the text doesn't depend on what this machine has granted. The
// second argument is the accessibility answer and becomes the last line.
TEST(PermissionReport, FiveLinesInOrderWithoutAFinalNewline)
{
    using S = PermissionStatus;
    const PermissionCenter::StatusMap all { { PermissionKind::screen, S::granted }, { PermissionKind::camera, S::granted },
        { PermissionKind::microphone, S::granted }, { PermissionKind::input, S::granted } };
    EXPECT_EQ(permissionReport(all, true),
        QStringLiteral("Screen Recording: granted\nCamera: granted\nMicrophone: granted\nInput Monitoring: granted\n"
                       "Accessibility (Make 16:9): true"));
    // A kind the centre holds nothing for is "?".
    const PermissionCenter::StatusMap mixed { { PermissionKind::screen, S::denied }, { PermissionKind::input, S::notDetermined } };
    EXPECT_EQ(permissionReport(mixed, false),
        QStringLiteral("Screen Recording: denied\nCamera: ?\nMicrophone: ?\nInput Monitoring: notDetermined\n"
                       "Accessibility (Make 16:9): false"));
}

// Only done prints its size; the other kinds carry an empty size that must not appear. A whole
// number gets ".0", so 1728 reads "1728.0", while 1599.5 stays as it is.
TEST(WindowReport, ResultTexts)
{
    using K = WindowSizer::Result::Kind;
    EXPECT_EQ(windowReport({ K::done, QSizeF(1728, 972) }), QStringLiteral("done((1728.0, 972.0))"));
    EXPECT_EQ(windowReport({ K::done, QSizeF(1599.5, 0.1) }), QStringLiteral("done((1599.5, 0.1))"));
    EXPECT_EQ(windowReport({ K::needsPermission, {} }), QStringLiteral("needsPermission"));
    EXPECT_EQ(windowReport({ K::notFound, {} }), QStringLiteral("notFound"));
    EXPECT_EQ(windowReport({ K::refused, {} }), QStringLiteral("refused"));
    // Shortest round trip, not a fixed number of digits.
    EXPECT_EQ(shortestWithPoint(1.0 / 3.0), QStringLiteral("0.3333333333333333"));
    EXPECT_EQ(shortestWithPoint(0), QStringLiteral("0.0"));
}

// Runs the real program, whose permissions vary from machine to machine, so only the labels and
// the number of lines are checked.
TEST(PermissionReport, CommandWritesFiveLinesAndAnUnwritablePathLeavesNothing)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("perm.txt"));
    const test::CorvelleRun run = test::runCorvelle({ QStringLiteral("-permcheck"), out });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.isEmpty());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Five lines joined without a final newline hold four newlines.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 4);
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Screen Recording: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nAccessibility (Make 16:9): ")));

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/perm.txt"));
    const test::CorvelleRun failed = test::runCorvelle({ QStringLiteral("-permcheck"), missing });
    // The status is 0 here as well, the same as after a written report, so a caller has to look
    // for the file itself.
    EXPECT_EQ(failed.status, 0);
    EXPECT_TRUE(failed.out.isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
    // The exact listing also shows that the command made none of the missing parent folders and
    // left no temporary file beside the first report.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries) == QStringList { QStringLiteral("perm.txt") });
}

} // namespace
} // namespace corvelle::DevCommands
