#include "core/storage/bundle_path.h"

#include <QDir>
#include <QFileInfo>

namespace corvelle::BundlePath {

namespace {

bool isInside(const QString &canonicalPath, const QString &canonicalRoot, bool allowRoot)
{
    if (canonicalPath == canonicalRoot)
        return allowRoot;
    const QString prefix
        = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}

} // namespace

bool isSafeRelativeName(const QString &relativeName)
{
    if (relativeName.isEmpty() || relativeName.startsWith(QLatin1Char('/'))
        || relativeName.contains(QChar(0)))
        return false;
    bool namesSomething = false;
    for (const QString &component : relativeName.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".."))
            return false;
        if (component != QLatin1String("."))
            namesSomething = true;
    }
    return namesSomething;
}

std::optional<QString> resolve(const QString &bundleFolder, const QString &relativeName)
{
    if (bundleFolder.isEmpty() || !isSafeRelativeName(relativeName))
        return std::nullopt;

    const QString root = QDir::cleanPath(QDir(bundleFolder).absolutePath());
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + relativeName);
    if (!isInside(target, root, false))
        return std::nullopt;

    // Walk up from the target to the first entry that exists (a symlink counts, dangling or not) and check
    // where it really is. Entries below it do not exist yet, so they cannot be links.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QString probe = target;
    while (probe.size() > root.size()) {
        const QFileInfo info(probe);
        if (info.exists() || info.isSymLink()) {
            if (canonicalRoot.isEmpty())
                return std::nullopt; // something exists below a bundle folder that does not: a race; refuse
            const QString canonical = info.canonicalFilePath();
            if (canonical.isEmpty() || !isInside(canonical, canonicalRoot, probe != target))
                return std::nullopt;
            break;
        }
        probe = QFileInfo(probe).path();
    }
    return target;
}

} // namespace corvelle::BundlePath
