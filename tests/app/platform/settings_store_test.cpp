/*
 * Checks the JSON format behind QSettings: what lands in the file, how damaged files are treated,
 * and how strict the typed readers are. The tests go through default-constructed QSettings
 * objects, which share one file, and look at that file directly with AtomicFile. Since QSettings
 * keeps values in memory, each direct write is followed by a sync before the values are read. The
 * tests share the file too, so each begins by writing what it needs.
 */
#include "app/platform/settings_store.h"

#include "core/storage/atomic_file.h"
#include "core/storage/project_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

using namespace corvelle;

namespace {

QString storeFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Wendlow/Wendlow.json");
}

void writeStoreFile(const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(storeFile()).absolutePath());
    AtomicFile::write(storeFile(), bytes);
    // QSettings objects on the same file share a cache; syncing makes it take in the bytes just
    // written.
    QSettings().sync();
}

} // namespace

TEST(SettingsStore, KeepsValueTypesInOneJsonFileThatTheCoreReadsToo)
{
    {
        QSettings defaults;
        EXPECT_EQ(defaults.format(), SettingsStore::format());
        EXPECT_EQ(defaults.fileName(), storeFile());
        defaults.setValue(QStringLiteral("exportFPS"), 60);
        defaults.setValue(QStringLiteral("highlightClicks"), false);
        defaults.setValue(QStringLiteral("recordingsDirectory"), QStringLiteral("/srv/takes"));
        // The explicit length is needed because the first byte is zero and would end a C string at
        // once. 3 raw bytes and 9 of text make 12; 0xff is not valid UTF-8, so the value cannot be
        // stored as plain JSON text.
        defaults.setValue(QStringLiteral("window.settings"), QByteArray("\x00\x01\xff geometry", 12));
        defaults.setValue(QStringLiteral("list"), QStringList { QStringLiteral("a"), QStringLiteral("b") });
        // setValue changes just the memory; the file is read directly below, so it must be written
        // by now.
        defaults.sync();
        ASSERT_EQ(defaults.status(), QSettings::NoError);
    }
    const QJsonObject file = QJsonDocument::fromJson(*AtomicFile::readWhole(storeFile())).object();
    // JSON has a single number type, so isDouble is also the test for a whole number. It would
    // fail for the text "60".
    EXPECT_TRUE(file.value(QStringLiteral("exportFPS")).isDouble());
    EXPECT_EQ(file.value(QStringLiteral("highlightClicks")), QJsonValue(false));

    // Read back through a fresh file parse, not Qt's in-memory cache.
    writeStoreFile(*AtomicFile::readWhole(storeFile()));
    const QSettings defaults;
    EXPECT_EQ(SettingsStore::readInteger(defaults, QStringLiteral("exportFPS")), 60);
    EXPECT_EQ(SettingsStore::readBool(defaults, QStringLiteral("highlightClicks")), false);
    EXPECT_EQ(defaults.value(QStringLiteral("window.settings")).toByteArray(),
        QByteArray("\x00\x01\xff geometry", 12));
    EXPECT_EQ(defaults.value(QStringLiteral("list")).toStringList(),
        (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    // The library finds its folder through the same key and file, without being handed the
    // QSettings object.
    EXPECT_EQ(ProjectLibrary::defaultDirectory(), QStringLiteral("/srv/takes"));
}

TEST(SettingsStore, AFileThatIsNotAJsonObjectReadsAsEmptyAndIsReplacedByTheNextWrite)
{
    // Not JSON at all, valid JSON with an array at the root, and bytes that are not even UTF-8.
    for (const QByteArray &bytes :
        { QByteArray("exportFPS=30\n"), QByteArray("[1, 2]"), QByteArray("\xff\xfe") }) {
        SCOPED_TRACE(bytes.toStdString());
        writeStoreFile(bytes);
        QSettings defaults;
        EXPECT_TRUE(defaults.allKeys().isEmpty());
        defaults.setValue(QStringLiteral("exportFPS"), 30);
        defaults.sync();
        // The unreadable old content must not leave an error that blocks saving.
        EXPECT_EQ(defaults.status(), QSettings::NoError);
        const QJsonObject file = QJsonDocument::fromJson(*AtomicFile::readWhole(storeFile())).object();
        EXPECT_EQ(file.value(QStringLiteral("exportFPS")), QJsonValue(30));
    }
}

TEST(SettingsStore, TypedReadsRefuseOtherTypes)
{
    writeStoreFile(
        R"({"int": 30, "whole": 30.0, "fraction": 30.5, "text": "30", "flag": true, "huge": 1e300})");
    const QSettings defaults;
    struct Case {
        const char *key;
        std::optional<qint64> integer;
        std::optional<bool> flag;
        std::optional<QString> text;
    };
    // No reader converts: "30" stays text, though QVariant would turn it into a number, and true
    // is not 1. A number counts as an integer when it is whole and fits qint64, so 30.0 gives 30,
    // while 30.5 is refused rather than rounded and 1e300 is out of range. An absent key gives
    // nullopt, not a default.
    const Case cases[] = {
        { "int", 30, std::nullopt, std::nullopt },
        { "whole", 30, std::nullopt, std::nullopt },
        { "fraction", std::nullopt, std::nullopt, std::nullopt },
        { "text", std::nullopt, std::nullopt, QStringLiteral("30") },
        { "flag", std::nullopt, true, std::nullopt },
        { "huge", std::nullopt, std::nullopt, std::nullopt },
        { "absent", std::nullopt, std::nullopt, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(SettingsStore::readInteger(defaults, key), c.integer);
        EXPECT_EQ(SettingsStore::readBool(defaults, key), c.flag);
        EXPECT_EQ(SettingsStore::readString(defaults, key), c.text);
    }
}
