#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace corvelle::BundleConfig {

// The keys of the application's configuration. Values are fixed when the program is built (CMake cache
// variables); an environment variable of the same name wins, so tests and packagers can point the
// program elsewhere. A set but empty variable takes the value away.
inline const QString updateFeedURLKey = QStringLiteral("UpdateFeedURL");
inline const QString crashReportURLKey = QStringLiteral("CrashReportURL");
inline const QString designNotesPathKey = QStringLiteral("DesignNotesPath");
inline const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
inline const QString buildVersionKey = QStringLiteral("CFBundleVersion");

// The value of one key, or nothing when it is absent or empty.
std::optional<QString> value(const QString &key);

// Every key of the configuration that has a value, as text: the "information dictionary".
QVariantMap info();

// The short version ("0.1.0"), "?" when there is none.
QString shortVersion();

} // namespace corvelle::BundleConfig
