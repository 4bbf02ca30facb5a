#include "app/state/export_naming.h"

#include <gtest/gtest.h>

#include <QSet>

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

TEST(ExportNaming, FolderEndsInTheDisplayName)
{
    EXPECT_TRUE(ExportNaming::folder().endsWith(QLatin1String("/Wendlow")));
}

} // namespace
} // namespace corvelle
