/*
 * Checks how an export's output path is built from a project name, a format, a folder and a
 * callback that says whether a path is taken. Short names go through a table of fixed results,
 * while over-long ones are also created on disk to prove that the file system accepts them. The
 * callback stands in for a look at the folder, so collisions need no real files.
 */
#include "app/state/export_naming.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace corvelle {
namespace {

TEST(ExportNaming, NamesAndCounters)
{
    struct Case {
        const char *name;
        ExportFormat format;
        QSet<QString> taken;
        const char *file;
    };
    // Numbering starts at 2 and compares whole file names, so Tour.mp4 blocks another mp4 but not
    // Tour.gif. A name that is empty or only spaces becomes Untitled.
    const Case cases[] = {
        {"Tour", ExportFormat::mp4, {}, "Tour.mp4"},
        {"Tour", ExportFormat::mp4, {QStringLiteral("/v/Tour.mp4")}, "Tour 2.mp4"},
        {"Tour", ExportFormat::mp4, {QStringLiteral("/v/Tour.mp4"), QStringLiteral("/v/Tour 2.mp4")}, "Tour 3.mp4"},
        {"Tour", ExportFormat::gif, {QStringLiteral("/v/Tour.mp4")}, "Tour.gif"},
        {"a/b:c", ExportFormat::mp4, {}, "a-b.c.mp4"},
        {"Clip", ExportFormat::mov, {}, "Clip.mov"},
        {"", ExportFormat::mp4, {}, "Untitled.mp4"},
        {"   ", ExportFormat::mp4, {}, "Untitled.mp4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = ExportNaming::outputPath(QString::fromUtf8(c.name), c.format, QStringLiteral("/v"),
                                                      [&](const QString &p) { return c.taken.contains(p); });
        EXPECT_EQ(path, QStringLiteral("/v/") + QString::fromUtf8(c.file));
    }
}

// A name longer than a file-name component holds (255 bytes) is cut at a character boundary so that it
// fits with its number and extension, and the file can then be made.
TEST(ExportNaming, LongNamesAreShortenedToFitAComponent)
{
    QTemporaryDir dir;
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 18 bytes
    struct Case {
        const char *name;
        QString project;
        int taken;
        QString expectedBase;
    };
    // The extension takes 4 of the 255 bytes and leaves 251. At 2 bytes each, 125 é fit (250); "
    // 2" lowers the room to 249, so 124 fit. At 3 bytes, 83 CJK characters fit (249). With 14
    // families the emoji name needs 254 bytes, so a whole family goes, leaving 236.
    const Case cases[] = {
        { "300 \u00E9", QString(300, QChar(0xE9)), 0, QString(125, QChar(0xE9)) },
        { "300 \u00E9, \" 2\"", QString(300, QChar(0xE9)), 1, QString(124, QChar(0xE9)) },
        { "85 CJK", QString(85, QChar(0x6F22)), 0, QString(83, QChar(0x6F22)) },
        { "300 ASCII", QString(300, QLatin1Char('a')), 0, QString(251, QLatin1Char('a')) },
        { "family emoji", QStringLiteral("ab") + family.repeated(14), 0, QStringLiteral("ab") + family.repeated(13) },
        { "251 ASCII fits", QString(251, QLatin1Char('b')), 0, QString(251, QLatin1Char('b')) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSet<QString> taken;
        // Calls the first c.taken paths taken, so a case need not know the shortened name
        // beforehand.
        const QString path = ExportNaming::outputPath(c.project, ExportFormat::mp4, dir.path(), [&](const QString &p) {
            if (taken.size() < c.taken) {
                taken.insert(p);
                return true;
            }
            return false;
        });
        const QString expected = c.expectedBase + (c.taken ? QStringLiteral(" 2.mp4") : QStringLiteral(".mp4"));
        EXPECT_EQ(QFileInfo(path).fileName(), expected);
        // The limit counts encoded bytes, not QChars.
        EXPECT_LE(QFile::encodeName(QFileInfo(path).fileName()).size(), 255);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
        file.close();
        file.remove();
    }
}

TEST(ExportNaming, FolderEndsInTheDisplayName)
{
    EXPECT_TRUE(ExportNaming::folder().endsWith(QLatin1String("/Wendlow")));
}

} // namespace
} // namespace corvelle
