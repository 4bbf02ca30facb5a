#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvelle::SettingsStore {

// Makes the user defaults one JSON file ($XDG_CONFIG_HOME/Wendlow/Wendlow.json): registers the JSON
// format as QSettings' default format and names the organisation and application "Wendlow". Call it
// before any QSettings exists, and make every QSettings with the default constructor
// (QSettings(organisation, application) ignores the default format). JSON keeps value types, so a
// stored 60 reads back as a number and true as a Bool, which the typed reads below rely on.
// Idempotent.
void install();

// The registered format (valid after install()).
QSettings::Format format();

// Typed reads of one key: nothing when the key is absent or its value has another type, so callers
// fall back to their default without a message.
std::optional<bool> readBool(const QSettings &settings, const QString &key);
std::optional<QString> readString(const QSettings &settings, const QString &key);
// A whole number (an integral JSON number); strings, Bools and fractions give nothing.
std::optional<qint64> readInteger(const QSettings &settings, const QString &key);
// A finite number; anything else (strings, Bools, NaN, infinities) gives nothing.
std::optional<double> readDouble(const QSettings &settings, const QString &key);
// A list of strings (a JSON array); its elements that are not strings are left out. Any other type
// gives nothing.
std::optional<QStringList> readStringList(const QSettings &settings, const QString &key);

} // namespace corvelle::SettingsStore
