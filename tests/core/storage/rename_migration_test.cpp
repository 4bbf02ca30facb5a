/*
 * Checks that RenameMigration::run renames a Corvelle folder to Wendlow under the Movies and the
 * Support root, and that the stored recordings folder follows the move. Each case starts from a
 * fresh Roots, puts folders, files or a setting in place, calls run, and then looks at the
 * returned list, the disk or the setting. The list names the new paths of the folders that moved,
 * so an empty list means that nothing did.
 */
#include "core/storage/rename_migration.h"

#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

using namespace corvelle;

namespace {

// dir has to stay the first member: the initialisers below call dir.filePath, and members are
// built in order of declaration. It is also destroyed last, so settings can still write its file
// before the folder goes.
struct Roots {
    QTemporaryDir dir;
    QString movies = dir.filePath(QStringLiteral("Movies"));
    QString support = dir.filePath(QStringLiteral("Support"));
    // An INI file inside the temporary folder keeps the tests away from the user's own settings.
    QSettings settings { dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat };

    Roots()
    {
        QDir().mkpath(movies);
        QDir().mkpath(support);
    }
};

const QString key = QStringLiteral("recordingsDirectory");

} // namespace

TEST(RenameMigration, MovesOldFoldersOnceMoviesFirst)
{
    Roots roots;
    test::writeFile(roots.movies + QStringLiteral("/Corvelle/A.corvelle/project.json"), "{}");
    test::writeFile(roots.support + QStringLiteral("/Corvelle/Presets/x.json"), "{}");

    const QStringList moved = RenameMigration::run(roots.movies, roots.support, roots.settings);
    // The lists are compared in order, so this also fixes that Movies is handled before Support.
    EXPECT_EQ(moved,
        (QStringList {
            roots.movies + QStringLiteral("/Wendlow"), roots.support + QStringLiteral("/Wendlow") }));
    EXPECT_TRUE(QFile::exists(roots.movies + QStringLiteral("/Wendlow/A.corvelle/project.json")));
    EXPECT_TRUE(QFile::exists(roots.support + QStringLiteral("/Wendlow/Presets/x.json")));
    EXPECT_FALSE(QFile::exists(roots.movies + QStringLiteral("/Corvelle")));
    // After the first run neither root has a Corvelle folder, so the second has nothing to move.
    EXPECT_TRUE(RenameMigration::run(roots.movies, roots.support, roots.settings).isEmpty());
}

TEST(RenameMigration, LeavesThingsAloneWhenItCannotOrNeedNotMove)
{
    Roots roots;
    // Movies holds both names, so a move would run into an existing Wendlow. Support has a plain
    // file under the old name, which is no folder to move.
    QDir().mkpath(roots.movies + QStringLiteral("/Corvelle"));
    QDir().mkpath(roots.movies + QStringLiteral("/Wendlow"));
    test::writeFile(roots.support + QStringLiteral("/Corvelle"), "a file");
    roots.settings.setValue(key, roots.movies + QStringLiteral("/Corvelle"));

    EXPECT_TRUE(RenameMigration::run(roots.movies, roots.support, roots.settings).isEmpty());
    EXPECT_TRUE(QFileInfo(roots.movies + QStringLiteral("/Corvelle")).isDir());
    EXPECT_TRUE(QFileInfo(roots.support + QStringLiteral("/Corvelle")).isFile());
    EXPECT_EQ(roots.settings.value(key).toString(), roots.movies + QStringLiteral("/Corvelle"));

    // A failed move records nothing and keeps the setting.
    QDir(roots.movies + QStringLiteral("/Wendlow")).removeRecursively();
    // With Wendlow gone nothing on disk blocks the move any more, so the outcome rests on this
    // replacement for the move step, which reports failure.
    const auto failing = [](const QString &, const QString &) { return false; };
    EXPECT_TRUE(RenameMigration::run(roots.movies, roots.support, roots.settings, failing).isEmpty());
    EXPECT_EQ(roots.settings.value(key).toString(), roots.movies + QStringLiteral("/Corvelle"));
}

TEST(RenameMigration, SettingFollowsTheMovedFolder)
{
    struct Case {
        QString stored;
        QString expected;
    };
    const QString m = QStringLiteral("/MOVIES");
    // Paths are given relative to the Movies root (placeholder /MOVIES) and filled in per case.
    const Case cases[] = {
        { m + QStringLiteral("/Corvelle"), m + QStringLiteral("/Wendlow") },
        { m + QStringLiteral("/Corvelle/"), m + QStringLiteral("/Wendlow") },
        { m + QStringLiteral("/./Corvelle"), m + QStringLiteral("/Wendlow") },
        // A folder inside the old one is rewritten to the same place inside the new one (whole components).
        { m + QStringLiteral("/Corvelle/Work"), m + QStringLiteral("/Wendlow/Work") },
        { m + QStringLiteral("/Corvelle/Work/../Other"), m + QStringLiteral("/Wendlow/Other") },
        { m + QStringLiteral("/CorvelleOld"), m + QStringLiteral("/CorvelleOld") },
        { QStringLiteral("/elsewhere/Corvelle"), QStringLiteral("/elsewhere/Corvelle") },
    };
    for (const Case &c : cases) {
        // Every case needs new roots, because run moves the folder and a second case would find it
        // already renamed.
        Roots roots;
        // The old folder exists in every case, so a setting that stays the same does so because of
        // its path and not for want of a move. Other and CorvelleOld are never created: the
        // rewrite works on the path alone.
        QDir().mkpath(roots.movies + QStringLiteral("/Corvelle/Work"));
        QString stored = c.stored;
        stored.replace(m, roots.movies);
        QString expected = c.expected;
        expected.replace(m, roots.movies);
        roots.settings.setValue(key, stored);
        RenameMigration::run(roots.movies, roots.support, roots.settings);
        EXPECT_EQ(roots.settings.value(key).toString(), expected) << c.stored.toStdString();
    }
}
