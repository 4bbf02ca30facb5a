/*
 * Checks how BundlePath::resolve turns a relative name into a path inside a bundle, or refuses it.
 * The first test feeds it plain strings, the second puts real symlinks on disk so that a link's
 * target decides, and the third reaches the bundle itself through a link. Each test works in its
 * own temporary folder.
 */
#include "core/storage/bundle_path.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvelle;

namespace {

// Creates an empty file along with its parent folders. ASSERT_TRUE returns from this helper alone,
// so after a failed open the calling test is marked as failed but keeps running.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(BundlePath, LexicalRules)
{
    struct Case {
        const char *name;
        bool accepted;
    };
    // Dots matter as a whole path component: "a..b/c" and "..hidden" pass, while
    // "clips/../screen.mov" is refused although it would end inside the bundle.
    const Case cases[] = {
        { "screen.mov", true },
        { "clips/0B0E9E34-7D6E-4C8B-9C51-3C8B1F1E2A10/screen.mov", true },
        { "./screen.mov", true },
        { "clips/./x/screen.mov", true },
        { "clips//x.mov", true },
        { "", false },
        { ".", false },
        { "./", false },
        { "/etc/passwd", false },
        { "../other.corvelle/screen.mov", false },
        { "clips/../screen.mov", false },
        { "clips/..", false },
        { "..", false },
        { "..hidden", true },
        { "a..b/c", true },
    };
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("A.corvelle"));
    QDir().mkpath(bundle);
    for (const Case &c : cases) {
        const auto resolved = BundlePath::resolve(bundle, QString::fromUtf8(c.name));
        EXPECT_EQ(resolved.has_value(), c.accepted) << c.name;
        if (resolved) {
            // The trailing slash in the prefix rules out the bundle folder itself and a sibling
            // whose name merely starts the same.
            EXPECT_TRUE(resolved->startsWith(bundle + QLatin1Char('/'))) << c.name;
        }
    }
    // The NUL is joined on as a QChar because the table's names pass through C strings, which
    // would end at it.
    EXPECT_FALSE(BundlePath::resolve(bundle, QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

TEST(BundlePath, SymlinksMustStayInside)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("A.corvelle"));
    const QString outside = dir.filePath(QStringLiteral("secret.txt"));
    touch(outside);
    touch(bundle + QStringLiteral("/screen.mov"));
    QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));

    ASSERT_TRUE(QFile::link(outside, bundle + QStringLiteral("/leak.mov")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), bundle + QStringLiteral("/clips")));
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("missing")), bundle + QStringLiteral("/dangling.mov")));
    // An absolute link target is no reason to refuse: this one points back into the bundle.
    ASSERT_TRUE(QFile::link(bundle + QStringLiteral("/screen.mov"), bundle + QStringLiteral("/alias.mov")));

    EXPECT_FALSE(BundlePath::resolve(bundle, QStringLiteral("leak.mov")));
    // A folder link leads out even for a file that does not exist yet below it.
    EXPECT_FALSE(BundlePath::resolve(bundle, QStringLiteral("clips/X/screen.mov")));
    EXPECT_FALSE(BundlePath::resolve(bundle, QStringLiteral("dangling.mov")));
    EXPECT_TRUE(BundlePath::resolve(bundle, QStringLiteral("alias.mov")));
    EXPECT_TRUE(BundlePath::resolve(bundle, QStringLiteral("screen.mov")));
    EXPECT_TRUE(BundlePath::resolve(bundle, QStringLiteral("not-yet/there.mov")));
}

TEST(BundlePath, BundleReachedThroughALinkStillWorks)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.corvelle"));
    touch(real + QStringLiteral("/screen.mov"));
    const QString linked = dir.filePath(QStringLiteral("linked.corvelle"));
    ASSERT_TRUE(QFile::link(real, linked));
    const auto resolved = BundlePath::resolve(linked, QStringLiteral("screen.mov"));
    ASSERT_TRUE(resolved);
    // The result keeps the spelling the caller used, not the real folder behind the link.
    EXPECT_EQ(*resolved, linked + QStringLiteral("/screen.mov"));
}
