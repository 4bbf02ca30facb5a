#include "app/state/version_line.h"

#include "app/state/bundle_config.h"

namespace corvelle {

namespace {

QString textValue(const std::optional<QVariantMap> &info, const QString &key)
{
    if (!info)
        return QStringLiteral("?");
    const auto found = info->constFind(key);
    // Only real text counts: a number under the key is not a version string.
    if (found == info->constEnd() || found->metaType().id() != QMetaType::QString)
        return QStringLiteral("?");
    return found->toString();
}

} // namespace

QString versionLine(bool upToDate, const std::optional<QVariantMap> &info)
{
    QString line = QStringLiteral("Version ") + textValue(info, BundleConfig::shortVersionKey)
        + QStringLiteral(" (") + textValue(info, BundleConfig::buildVersionKey) + QStringLiteral(")");
    if (upToDate)
        line += QStringLiteral(" · up to date");
    return line;
}

} // namespace corvelle
