#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace corvelle {

// "Version 1.4.0 (12)" from the configuration's "CFBundleShortVersionString" and "CFBundleVersion",
// each "?" unless it is there as text, with " · up to date" once the updater found no newer version.
QString versionLine(bool upToDate, const std::optional<QVariantMap> &info);

} // namespace corvelle
