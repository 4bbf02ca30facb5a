/*
 * Answers configuration lookups from two sources: the process environment first, then a table of
 * values compiled into the program. Every lookup here passes through value(), which turns empty
 * text into nothing, so info() and shortVersion() follow the same precedence without rules of
 * their own.
 */
#include "app/state/bundle_config.h"

#include <QtGlobal>

// CMake defines the CORVELLE_* values (app/CMakeLists.txt).
namespace corvelle::BundleConfig {

namespace {

struct BuiltIn {
    const QString &key;
    const char *value;
};

const BuiltIn builtIns[] = {
    { updateFeedURLKey, CORVELLE_UPDATE_FEED_URL },
    { crashReportURLKey, CORVELLE_CRASH_REPORT_URL },
    { designNotesPathKey, CORVELLE_DESIGN_NOTES_PATH },
    { shortVersionKey, CORVELLE_VERSION },
    { buildVersionKey, CORVELLE_BUILD_NUMBER },
};

} // namespace

std::optional<QString> value(const QString &key)
{
    QString text;
    const QByteArray name = key.toLocal8Bit();
    // A set variable ends the search even when it is empty, and it can also answer for a key the
    // table lacks.
    if (qEnvironmentVariableIsSet(name.constData())) {
        text = qEnvironmentVariable(name.constData());
    } else {
        for (const BuiltIn &builtIn : builtIns) {
            if (builtIn.key == key)
                text = QString::fromUtf8(builtIn.value);
        }
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QVariantMap info()
{
    QVariantMap map;
    for (const BuiltIn &builtIn : builtIns) {
        if (const std::optional<QString> text = value(builtIn.key))
            map.insert(builtIn.key, *text);
    }
    return map;
}

QString shortVersion()
{
    return value(shortVersionKey).value_or(QStringLiteral("?"));
}

} // namespace corvelle::BundleConfig
